// Thumbnails made during one generation run, so a page whose cells are as wide as an earlier page's
// reuses them instead of decoding every picture again.
#pragma once

#include "imaging/thumbnail.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pictora {

// Identifies one picture file as it was when its thumbnail was made, and the box it was made for.
struct ThumbnailKey {
    QString path; // absolute
    std::int64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    int box = 0;
    bool operator==(const ThumbnailKey&) const = default;
};

// The key of the file at path for box, read from the file system; nothing when the file is not there.
std::optional<ThumbnailKey> KeyForFile(const QString& path, int box);

// Holds the outcome of every picture made in the run, up to a memory budget (the oldest go first).
// Used from one thread at a time.
class ThumbnailCache {
public:
    // The budget counts towards the pass's memory; 64 MiB hold some 6000 thumbnails of 150 pixels.
    explicit ThumbnailCache(std::size_t budgetBytes = std::size_t{64} << 20) : budget_(budgetBytes) {}

    std::optional<Thumbnail> find(const ThumbnailKey& key) const;
    void insert(const ThumbnailKey& key, const Thumbnail& thumbnail);

    std::size_t size() const { return map_.size(); }
    std::size_t bytes() const { return bytes_; }
    void clear();

    // Every entry, oldest first.
    template <typename F> void forEach(F&& f) const {
        for (const ThumbnailKey& key : order_)
            f(key, map_.at(key).thumbnail);
    }

    // Whether entries were added since the last markSaved (the store on disk is then behind).
    bool changed() const { return changed_; }
    void markChanged() { changed_ = true; }
    void markSaved() { changed_ = false; }

    // True the first time it is asked for folder: the thumbnails kept there are then loaded once a run.
    bool firstVisit(const QString& folder) { return visited_.insert(folder).second; }

private:
    struct Hash {
        std::size_t operator()(const ThumbnailKey& k) const noexcept;
    };
    using Order = std::list<ThumbnailKey>;
    struct Entry {
        Thumbnail thumbnail;
        Order::iterator position;
    };
    static std::size_t cost(const ThumbnailKey& key, const Thumbnail& t);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    Order order_; // oldest first
    std::unordered_map<ThumbnailKey, Entry, Hash> map_;
    bool changed_ = false;
    std::unordered_set<QString> visited_;
};

} // namespace pictora
