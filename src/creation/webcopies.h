// Web-sized copies of the pictures: JPEGs no larger than the album's size for them, kept in their own
// folder inside the picture folder, shown by the picture pages instead of the originals. A record in
// that folder says which picture, as it was then, each copy was made from, so a later run makes only
// the copies whose picture changed.
#pragma once

#include "imaging/thumbnail.h"
#include "imaging/thumbnailcache.h"
#include "model/album.h"
#include "model/dialogs.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <set>

namespace pictora {

// JPEG quality of the copies: they are looked at full screen, but a photograph's size matters on a
// phone.
inline constexpr int WebCopyQuality = 85;
// Colour at half resolution: at a copy's size the eye does not miss it, and the copies stay a third
// smaller than at full resolution.
inline constexpr ChromaSampling WebCopySampling = ChromaSampling::Half;
// The quality of the copies' WebP twins: about the JPEG's look at two thirds of its bytes.
inline constexpr int WebpCopyQuality = 80;

// Which copies this program made in the copies' folder, and from which picture as it was then. Only
// the files it records are ever overwritten or deleted there.
class WebCopyIndex {
public:
    struct Entry {
        std::int64_t size = 0;      // the picture file's size
        std::int64_t modified = 0;  // and modification time (ns) when the copy was made
        int longSide = 0;           // the copy's limit it was made for
        std::int64_t copyBytes = 0; // the copy file's size; 0: the picture needs no copy
        QString file;               // the copy's file name in the folder; empty when there is none
        int maker = 0;              // the thumbnail maker's version that made it
        bool operator==(const Entry&) const = default;
    };

    // The record of the album's copies folder; empty when missing or damaged. A record of an older
    // version still says which files are ours, but none of its copies counts as up to date.
    static WebCopyIndex Load(const Album& album);
    // Writes it safely; false when it could not be written (the copies are then made again next time).
    bool save(const Album& album) const;

    // Whether the picture's copy (or the knowledge that it needs none) is still good for longSide;
    // picture: the picture file as it is now.
    // copyFile: the name its copy goes by (WebCopyName).
    bool upToDate(const Album& album, const QString& pictureName, const QString& copyFile,
                  const std::optional<ThumbnailKey>& picture, int longSide) const;
    // Whether a file of the copies' folder is one this program made (and so may replace or delete).
    bool owns(const QString& fileName) const;
    // The copy files recorded here that other does not record: left over from pictures gone or renamed.
    std::set<QString> filesNotIn(const WebCopyIndex& other) const;
    // Records what was made for the picture, as it was before it was read: copyBytes 0 when it needs
    // no copy.
    void record(const QString& pictureName, const QString& copyFile, const ThumbnailKey& picture,
                int longSide, std::int64_t copyBytes);
    // Keeps the record of a picture that was up to date, and of its smaller copies.
    void keep(const QString& pictureName, const WebCopyIndex& from);
    // Keeps the record of its smaller copies only.
    void keepSized(const QString& pictureName, const WebCopyIndex& from);

    bool operator==(const WebCopyIndex&) const = default;

private:
    std::map<QString, Entry> entries_;
};

// The name a picture's smaller copy (SizedCopyName) is recorded by: the picture's name and the copy's.
QString SizedCopyKey(const QString& pictureName, const QString& copyFile);

// What became of a picture's web-sized copy.
struct CopyOutcome {
    std::int64_t bytes = -1; // the copy's size, 0 for none needed, -1 when there is no good copy
    int error = 0;           // why it could not be written (errno, FileNotRegular, EEXIST)
};

// Writes the picture's web-sized copy, or removes a stale one when the picture needs none (copy is
// null). Only a file the record says we made is replaced or removed; a failure leaves the picture page
// showing the original, and the next run tries again. copyFile: the copy's name (WebCopyName), worked
// out before the workers start, since the album's picture list may still be filling.
CopyOutcome WriteWebCopy(const Album& album, const QString& copyFile, const QImage& copy,
                         const WebCopyIndex& ours);

// Whether a picture of that kind is shown through a copy however small it is, made when its page is
// written: browsers cannot show it (ShownThroughCopy), or the album leaves its originals out, so that no
// page shows one.
bool ShownThroughCopy(const Album& album, const QString& pictureName, int kind);

// The long side the copy of a picture shown through one is made for: the album's web size, else the
// picture's own size.
int BrowserCopyLongSide(const Album& album);

// Makes the copies of the pictures placed on the current page (its cells in EditCells) that are shown
// through one, and with pages for today's browsers their smaller copies (SizedCopyLongSides), where
// missing or stale, decoding on every core (threads 0) or as many as
// given. A copy that cannot be written is said once (through dialogs.showError); the page then shows the
// original. With the copies' folder not ours nothing is made. Returns whether any copy was written.
bool MakeBrowserCopies(Album& album, Dialogs& dialogs, int threads = 0);

// Makes what the pages of the clips placed on the current page show: the poster's copy, and the MP4 a
// browser plays where the clip itself will not do (remuxed, or encoded again), each when missing or
// stale, on every core (threads 0) or as many as given. A clip whose copy cannot be made is said once a
// run through dialogs.showError; its page then offers the clip itself. Returns whether any was written.
bool MakeClipCopies(Album& album, Dialogs& dialogs, int threads = 0);

// Deletes the copies no page of the album shows any more: those of pictures placed on no page, and
// without web-sized copies all but those of pictures shown through one. Only files the record names as ours
// are touched.
void PruneWebCopies(const Album& album);

} // namespace pictora
