// Captions from the photo: what the camera (or a later tool) wrote into a JPEG's EXIF and XMP data, made
// into a comment for the picture.
#pragma once

#include "model/album.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace pictora {

// What a photo says about itself.
struct PhotoCaption {
    QString description; // XMP dc:description, else ImageDescription, else UserComment; may be empty
    QDate taken;         // DateTimeOriginal, else DateTime; invalid when neither holds a date
    QString altText;     // the IPTC "Alt Text (Accessibility)" (XMP Iptc4xmpCore:AltTextAccessibility)
};

// Whether pictures of the kind (a PictureKind) carry EXIF and XMP data that is read: JPEGs.
bool CarriesPhotoMetadata(int kind);

// Reads the EXIF and XMP data at the start of a JPEG file (the whole file or only its first bytes).
// Data without them, or damaged data, gives an empty caption.
PhotoCaption ReadPhotoCaption(const QByteArray& fileStart);

// The day in the interface language: "14 July 2003", "14 июля 2003".
QString DateTakenText(const QDate& day, int lang);

// The comment a photo gives itself: its description, otherwise the day it was taken, otherwise nothing.
QString CameraCaption(const PhotoCaption& caption, int lang);

// What a file on disk says about itself; nothing when it cannot be read.
std::optional<PhotoCaption> PhotoCaptionOfFile(const QString& path);

// The comment a file on disk gives itself; a file that cannot be read gives nothing.
QString CameraCaptionOfFile(const QString& path, int lang);

// Fills PhotoAltTexts for the pictures of the last scan not yet in it (an empty text for a picture
// without one), so that each file is read once a run however many pages show it.
void ReadPhotoAltTexts(Album& album);

} // namespace pictora
