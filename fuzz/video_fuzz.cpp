// Feeds arbitrary bytes to the video clip reader as a file: the demuxers it allows (MP4/MOV, Matroska,
// AVI, MPEG-TS/PS, ASF), the header checks, the keyframe seek and decoding, the filters that turn and
// tone-map the poster. It must never crash, hang or leak, and whatever it accepts must be within the
// reader's bounds.
#include "imaging/memorybudget.h"
#include "imaging/picturelimits.h"
#include "imaging/videoreader.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file in memory, rewritten for every input: the reader takes a path, as in the pass.
    static const int fd = memfd_create("clip", 0);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    const VideoProbe probe = ProbeVideo(path);
    if (probe.facts) {
        const VideoFacts& f = *probe.facts;
        if (f.width <= 0 || f.height <= 0 || f.width > MaxVideoSide || f.height > MaxVideoSide) std::abort();
        if (f.rotation % 90 != 0 || f.rotation < 0 || f.rotation >= 360) std::abort();
        (void)PlaybackOf(QStringLiteral("clip.mp4"), f);
        (void)Mp4TypeOf(f);
    }
    MemoryBudget budget(PassMemoryBudget);
    const VideoPoster poster = ReadVideoPoster(path, &budget);
    if (!poster.image.isNull()) {
        if (poster.image.width() > 1920 || poster.image.height() > 1920) std::abort();
        if (poster.image.format() != QImage::Format_RGB888) std::abort();
    } else if (poster.failure.error == 0) {
        std::abort(); // a poster refused says why
    }
    if (budget.held() != 0) std::abort();
    return 0;
}
