#include "publish/store_parts.h"

namespace pictora::publish {

std::optional<PartLayout> PartsOf(qint64 size) {
    if (size <= MultipartAbove || size > MaxObjectSize) return std::nullopt;
    constexpr qint64 MiB = qint64{1} << 20;
    // The smallest whole-MiB part that keeps the count within MaxParts, but no smaller than preferred.
    const qint64 needed = (size + MaxParts - 1) / MaxParts;
    const qint64 partSize = std::max(PreferredPartSize, (needed + MiB - 1) / MiB * MiB);
    return PartLayout{partSize, static_cast<int>((size + partSize - 1) / partSize)};
}

DeviceWindow::DeviceWindow(QIODevice& whole, std::mutex& lock, qint64 start, qint64 length)
    : whole_(whole), lock_(lock), start_(start), length_(length) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool DeviceWindow::seek(qint64 pos) {
    if (pos < 0 || pos > length_) return false;
    QIODevice::seek(pos);
    at_ = pos;
    return true;
}

qint64 DeviceWindow::readData(char* data, qint64 maxSize) {
    const qint64 want = std::min(maxSize, length_ - at_);
    if (want <= 0) return 0;
    std::lock_guard lock(lock_);
    if (!whole_.seek(start_ + at_)) return -1;
    qint64 got = 0;
    // A device may hand out less than asked while more is there; a short part would be a wrong one.
    while (got < want) {
        const qint64 n = whole_.read(data + got, want - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    at_ += got;
    return got;
}

} // namespace pictora::publish
