/*
 * Keeps finished thumbnails in memory under a byte budget, keyed by the picture file's path, size,
 * modification time and box, so a changed file simply misses. map_ holds the entries and order_
 * their age; each entry remembers its place in the list, and bytes_ has to follow both. Finding an
 * entry does not renew it, so eviction goes by the time of insertion.
 */
#include "imaging/thumbnailcache.h"

#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace pictora {

std::optional<ThumbnailKey> KeyForFile(const QString& path, int box) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    ThumbnailKey key;
    key.path = QFileInfo(path).absoluteFilePath();
    key.size = static_cast<std::int64_t>(st.st_size);
    key.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    key.box = box;
    return key;
}

std::size_t ThumbnailCache::Hash::operator()(const ThumbnailKey& k) const noexcept {
    std::size_t h = qHash(k.path);
    for (std::int64_t v : {k.size, k.modified, static_cast<std::int64_t>(k.box)})
        h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::size_t ThumbnailCache::cost(const ThumbnailKey& key, const Thumbnail& t) {
    return static_cast<std::size_t>(t.jpeg.size()) + static_cast<std::size_t>(key.path.size()) * 2 + 128;
}

std::optional<Thumbnail> ThumbnailCache::find(const ThumbnailKey& key) const {
    const auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second.thumbnail;
}

void ThumbnailCache::insert(const ThumbnailKey& key, const Thumbnail& thumbnail) {
    const std::size_t c = cost(key, thumbnail);
    // Refused before anything is evicted: it would empty the cache and still not fit.
    if (c > budget_) return;
    if (const auto it = map_.find(key); it != map_.end()) {
        // A replaced entry counts as new: its old cost comes off and the key moves to the back.
        bytes_ -= cost(key, it->second.thumbnail);
        order_.erase(it->second.position);
        map_.erase(it);
    }
    while (bytes_ + c > budget_ && !order_.empty()) {
        const auto it = map_.find(order_.front());
        bytes_ -= cost(it->first, it->second.thumbnail);
        map_.erase(it);
        order_.pop_front();
    }
    order_.push_back(key);
    map_.emplace(key, Entry{thumbnail, std::prev(order_.end())});
    bytes_ += c;
    changed_ = true;
}

void ThumbnailCache::clear() {
    map_.clear();
    order_.clear();
    bytes_ = 0;
}

} // namespace pictora
