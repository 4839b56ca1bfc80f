/*
 * Turns what a photo file says about itself into text for the album. Single captions are read
 * afresh on each call, while alternative texts are gathered for the whole album into
 * PhotoAltTexts, keyed by file name. Both take the file through PhotoCaptionOfFile, so a file that
 * gives no metadata bytes ends as empty text.
 */
#include "creation/camera_caption.h"

#include "imaging/thumbnail.h"
#include "model/names.h"

#include <QLocale>

namespace pictora {

bool CarriesPhotoMetadata(int kind) {
    return kind == KindJpg || kind == KindJpeg || kind == KindHeic || kind == KindHeif || kind == KindAvif;
}

// Language 0 gives Russian month names, any other number English; the day has no leading zero, as
// in 5 July 2024.
QString DateTakenText(const QDate& day, int lang) {
    // Qt's month names in a date format are the forms that follow a day: "июля", not "июль".
    const QLocale locale(lang == 0 ? QLocale::Russian : QLocale::English);
    return locale.toString(day, QStringLiteral("d MMMM yyyy"));
}

// The description wins over the date, and with neither the result is empty.
QString CameraCaption(const PhotoCaption& caption, int lang) {
    if (!caption.description.isEmpty()) return caption.description;
    if (caption.taken.isValid()) return DateTakenText(caption.taken, lang);
    return {};
}

std::optional<PhotoCaption> PhotoCaptionOfFile(const QString& path) {
    const std::optional<QByteArray> bytes = ReadMetadataBytes(path);
    if (!bytes) return std::nullopt;
    return ReadPhotoCaption(*bytes);
}

QString CameraCaptionOfFile(const QString& path, int lang) {
    const std::optional<PhotoCaption> caption = PhotoCaptionOfFile(path);
    return caption ? CameraCaption(*caption, lang) : QString();
}

void ReadPhotoAltTexts(Album& a) {
    for (int k = 1; k <= a.ImageCount; ++k) {
        // Names count from 0 and kinds from 1: picture 1 has ImageNames[0] and ImageKinds[1].
        const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
        // A name already in the map is not read again. Empty results are stored too, so a repeated
        // call skips those files.
        if (name.isEmpty() || a.PhotoAltTexts.count(name)) continue;
        if (!CarriesPhotoMetadata(a.ImageKinds[static_cast<std::size_t>(k)])) {
            a.PhotoAltTexts[name] = QString();
            continue;
        }
        const std::optional<PhotoCaption> caption = PhotoCaptionOfFile(JoinPath(a.ImageDir, name));
        a.PhotoAltTexts[name] = caption ? caption->altText : QString();
    }
}

} // namespace pictora
