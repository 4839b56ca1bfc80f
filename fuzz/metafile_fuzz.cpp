// Feeds arbitrary bytes to the metafile reader (both formats). Pictures are limited to a small
// size here so that the fuzzer spends its time in the parsers rather than in filling pixels.
#include "imaging/metafile.h"
#include "imaging/metafile/limits.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Text is drawn only with a GUI application, which the fuzzer keeps for the whole run.
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QImage img = pictora::RenderMetafileWithin(bytes, pictora::MetafileLimits{1024, 256 * 1024});
    if (!img.isNull() && img.format() != QImage::Format_RGB32) std::abort();
    return 0;
}
