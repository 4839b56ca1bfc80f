// How an object store takes a file too large for one request: in numbered parts sent side by side,
// then joined by the store into one object. The arithmetic here; the requests in s3_remote.cpp.
#pragma once

#include <QIODevice>

#include <mutex>
#include <optional>

namespace pictora::publish {

// Files larger than this go in parts: one PUT of a big clip that breaks off costs the whole clip
// again, a part costs only itself, and parts go over several connections at once.
inline constexpr qint64 MultipartAbove = qint64{64} << 20;
// The stores' own bounds: parts of at least 5 MiB (but the last), at most 10,000 parts, objects of
// at most 5 TiB.
inline constexpr qint64 MinPartSize = qint64{5} << 20;
inline constexpr int MaxParts = 10000;
inline constexpr qint64 MaxObjectSize = qint64{5} << 40;
// Parts of this size unless the file needs larger ones to stay within MaxParts: large enough that
// a part's request overhead is nothing, small enough that a part tried again costs little.
inline constexpr qint64 PreferredPartSize = qint64{16} << 20;

struct PartLayout {
    qint64 partSize = 0; // every part but the last, which holds what is left (1..partSize bytes)
    int count = 0;
    qint64 startOf(int index) const { return qint64{index} * partSize; } // index from 0
    qint64 sizeOf(int index, qint64 total) const { return std::min(partSize, total - startOf(index)); }
};

// The parts of a file of size bytes, whole mebibytes each; nullopt for a file the store cannot
// hold (over MaxObjectSize) or one that needs no parts (MultipartAbove or less).
std::optional<PartLayout> PartsOf(qint64 size);

// A stretch of a device shared by several threads, read as a device of its own: each read takes the
// shared device's lock, seeks and reads, so parts of one file go out side by side from one handle.
class DeviceWindow final : public QIODevice {
public:
    DeviceWindow(QIODevice& whole, std::mutex& lock, qint64 start, qint64 length);
    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& whole_;
    std::mutex& lock_;
    const qint64 start_;
    const qint64 length_;
    qint64 at_ = 0;
};

} // namespace pictora::publish
