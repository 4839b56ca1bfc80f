#include "imaging/heifcontext.h"

#include "model/safefile.h"

#include <cerrno>
#include <mutex>

namespace pictora {

HeifContext::HeifContext() {
    // libheif sets up its plugins and tables on first use, which threads would otherwise race to do.
    static std::once_flag initialised;
    std::call_once(initialised, [] { heif_init(nullptr); });
    context_.reset(heif_context_alloc());
    if (!context_) return;
    heif_context_set_maximum_image_size_limit(context_.get(), MaxHeifSide);
    heif_context_set_max_decoding_threads(context_.get(), 0);
}

heif_error HeifContext::read(const heif_reader& reader, void* userdata) {
    return heif_context_read_from_reader(context_.get(), &reader, userdata, nullptr);
}

heif_error HeifContext::read(QByteArrayView bytes) {
    return heif_context_read_from_memory_without_copy(context_.get(), bytes.data(),
                                                      static_cast<std::size_t>(bytes.size()), nullptr);
}

void HeifContext::limitSide(int side) {
    heif_context_set_maximum_image_size_limit(context_.get(), side);
}

int HeifErrorNumber(const heif_error& e) {
    switch (e.code) {
    case heif_error_Ok:
        return 0;
    case heif_error_Input_does_not_exist:
        return ENOENT;
    case heif_error_Memory_allocation_error:
        return e.subcode == heif_suberror_Security_limit_exceeded ? PictureTooLarge : ENOMEM;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return FormatUnsupported;
    case heif_error_Invalid_input:
        if (e.subcode == heif_suberror_End_of_data) return FileCutShort;
        if (e.subcode == heif_suberror_Security_limit_exceeded) return PictureTooLarge;
        return FileNotOurs;
    default:
        return FileNotOurs;
    }
}

QString HeifErrorDetail(const heif_error& e) {
    return e.message ? QString::fromUtf8(e.message) : QString();
}

} // namespace pictora
