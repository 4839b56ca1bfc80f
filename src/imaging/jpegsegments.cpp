#include "imaging/jpegsegments.h"

#include "model/safefile.h"

#include <algorithm>
#include <cstdint>

namespace pictora {
namespace {

constexpr std::int64_t FirstReadBytes = 16 * 1024;
constexpr std::int64_t MetadataReadBytes = 128 * 1024;

} // namespace

qsizetype JpegMetadataEnd(QByteArrayView head) {
    return WalkJpegSegments(head, [](const JpegSegment& s) {
        return (s.marker >= 0xE0 && s.marker <= 0xEF) || s.marker == 0xFE;
    });
}

QByteArray JpegApp1Segment(QByteArrayView jpeg, const QByteArray& name) {
    QByteArray found;
    WalkJpegSegments(jpeg, [&](const JpegSegment& s) {
        if (s.marker != 0xE1 || !s.body.startsWith(name)) return true;
        found = s.body.toByteArray();
        return false;
    });
    return found;
}

std::optional<QByteArray> ReadJpegMetadataStart(const QString& path) {
    // Most files say all they say in their first few kilobytes, and a file without metadata says nothing
    // there: more is read only while the metadata segments go on.
    std::int64_t want = FirstReadBytes;
    for (;;) {
        int error = 0;
        std::optional<QByteArray> start = ReadRegularFileStart(path, want, error);
        if (!start) return start;
        if (start->size() < want || want >= MetadataReadBytes) return start; // the whole file, or all we read
        const qsizetype end = JpegMetadataEnd(*start);
        if (end >= 0 && end <= start->size()) return start;
        want = std::min(std::max<std::int64_t>(end, 2 * want), MetadataReadBytes);
    }
}

} // namespace pictora
