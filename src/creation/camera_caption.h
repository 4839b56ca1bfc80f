// Captions from the photo: what the camera (or a later tool) wrote into a photo's EXIF and XMP data,
// made into a comment for the picture. The reading itself is imaging's (photometadata.h).
#pragma once

#include "imaging/photometadata.h"
#include "model/album.h"

#include <QDate>
#include <QString>

#include <optional>

namespace pictora {

// Whether pictures of the kind (a PictureKind) carry EXIF and XMP data that is read: JPEG, HEIC, HEIF
// and AVIF.
bool CarriesPhotoMetadata(int kind);

// The day in the interface language: "14 July 2003", "14 июля 2003".
QString DateTakenText(const QDate& day, int lang);

// The comment a photo gives itself: its description, otherwise the day it was taken, otherwise nothing.
QString CameraCaption(const PhotoCaption& caption, int lang);

// What a file on disk says about itself, whether it is a JPEG or a HEIF file (told by its content);
// nothing when it cannot be read.
std::optional<PhotoCaption> PhotoCaptionOfFile(const QString& path);

// The comment a file on disk gives itself; a file that cannot be read gives nothing.
QString CameraCaptionOfFile(const QString& path, int lang);

// Fills PhotoAltTexts for the pictures of the last scan not yet in it (an empty text for a picture
// without one), so that each file is read once a run however many pages show it.
void ReadPhotoAltTexts(Album& album);

} // namespace pictora
