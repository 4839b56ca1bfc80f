// Captions from the photo: what the camera (or a later tool) wrote into a JPEG's EXIF and XMP data, made
// into a comment for the picture.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace pictora {

// What a photo says about itself.
struct PhotoCaption {
    QString description; // XMP dc:description, else ImageDescription, else UserComment; may be empty
    QDate taken;         // DateTimeOriginal, else DateTime; invalid when neither holds a date
};

// Reads the EXIF and XMP data at the start of a JPEG file (the whole file or only its first bytes).
// Data without them, or damaged data, gives an empty caption.
PhotoCaption ReadPhotoCaption(const QByteArray& fileStart);

// The day in the interface language: "14 July 2003", "14 июля 2003".
QString DateTakenText(const QDate& day, int lang);

// The comment a photo gives itself: its description, otherwise the day it was taken, otherwise nothing.
QString CameraCaption(const PhotoCaption& caption, int lang);

// The same for a file on disk; a file that cannot be read gives nothing.
QString CameraCaptionOfFile(const QString& path, int lang);

} // namespace pictora
