// Feeds arbitrary bytes to the WebP thumbnail reader (still, animated, with a profile). It must never
// crash, and whatever it accepts must be a thumbnail that fits its box, with a copy of its size.
// libwebp is the system's, not instrumented: the fuzzer is guided by our side of the reader, and
// AddressSanitizer sees libwebp's heap misuse through its allocator, not every overrun inside it.
#include "imaging/memorybudget.h"
#include "imaging/webpreader.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MemoryBudget budget(std::size_t{64} << 20);
    for (const auto& [box, copyLong] : {std::pair{1, 0}, {150, 300}}) {
        const ThumbnailPicture t = DecodeWebpThumbnail(bytes, box, &budget, copyLong);
        if (t.status == ThumbnailStatus::Made) {
            if (t.image.isNull() || t.image.width() > box || t.image.height() > box) std::abort();
            if (!t.copy.isNull() && (t.copy.width() > copyLong || t.copy.height() > copyLong)) std::abort();
        } else if (!t.image.isNull()) {
            std::abort();
        }
    }
    if (budget.held() != 0) std::abort();
    return 0;
}
