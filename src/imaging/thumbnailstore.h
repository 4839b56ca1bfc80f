// Thumbnails kept from one run to the next. One file in the thumbnails folder records, for every
// picture and box, the picture file's size and modification time (in nanoseconds) when its thumbnail
// was made, the maker's version, and the thumbnail itself. A later run takes a thumbnail from it only
// when the picture file is provably the same, so it decodes only what changed.
//
// The thumbnails themselves cannot carry this record: the picture page pass deletes the thumbnails
// of every picture a page does not place, which in a large album are most of them.
#pragma once

#include "imaging/thumbnailcache.h"

#include <QString>

#include <cstdint>
#include <map>
#include <set>

namespace pictora {

// The store's file name in the thumbnails folder (no picture pattern matches it).
inline constexpr char ThumbnailStoreName[] = ".pictora-thumbnails";

// Puts into cache every thumbnail of the store in thumbDir whose box is one of boxes and whose picture
// in imageDir still has the recorded size and time. A store that is missing, damaged or written by
// another version of the thumbnail maker gives nothing.
void LoadThumbnailStore(const QString& thumbDir, const QString& imageDir, const std::set<int>& boxes,
                        ThumbnailCache& cache);

// The size and modification time each picture of the store had when its thumbnails were made, by
// picture file name: what a plan compares the folder with to tell a changed picture without reading it.
struct ThumbnailStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
};
std::map<QString, ThumbnailStamp> ThumbnailStoreStamps(const QString& thumbDir);

// Writes the cache's thumbnails of pictures in imageDir for the given boxes into the store in
// thumbDir, safely. False when it could not be written (the next run then makes them again).
bool SaveThumbnailStore(const QString& thumbDir, const QString& imageDir, const std::set<int>& boxes,
                        const ThumbnailCache& cache);

} // namespace pictora
