/*
 * Loads libheif at run time into a table of function pointers, opens contexts through it and maps
 * libheif's errors to the program's own numbers. Constructing a HeifContext fills the table on
 * first use; if that fails the context stays empty, so callers test it before read or limitSide,
 * which use both table and context unchecked.
 */
#include "imaging/heifcontext.h"

#include "model/safefile.h"

#include <cerrno>
#include <dlfcn.h>

namespace pictora {

// The library's name as the system's loader knows it; its major version is the one built against.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "the library name below names libheif 1");
constexpr char HeifLibrary[] = "libheif.so.1";

const HeifFunctions* Heif() {
    // Threads arriving during the first call wait for it to finish. A failed load is kept too:
    // later calls get nullptr without trying again.
    static const HeifFunctions* const loaded = []() -> const HeifFunctions* {
        // Never unloaded: contexts may live until the process ends.
        void* library = dlopen(HeifLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) return nullptr;
        static HeifFunctions f;
        // One missing symbol rejects the whole table, so callers need not test single pointers.
        bool complete = true;
#define PICTORA_HEIF_LOAD(name)                                                                            \
    f.name = reinterpret_cast<decltype(f.name)>(dlsym(library, #name));                                   \
    complete = complete && f.name != nullptr;
        PICTORA_HEIF_FUNCTIONS(PICTORA_HEIF_LOAD)
#undef PICTORA_HEIF_LOAD
        if (!complete) return nullptr;
        // libheif sets up its plugins and tables on first use, which threads would otherwise race to do.
        f.heif_init(nullptr);
        return &f;
    }();
    return loaded;
}

HeifContext::HeifContext() {
    const HeifFunctions* heif = Heif();
    if (!heif) return;
    context_.reset(heif->heif_context_alloc());
    if (!context_) return;
    heif->heif_context_set_maximum_image_size_limit(context_.get(), MaxHeifSide);
    heif->heif_context_set_max_decoding_threads(context_.get(), 0);
}

heif_error HeifContext::read(const heif_reader& reader, void* userdata) {
    return Heif()->heif_context_read_from_reader(context_.get(), &reader, userdata, nullptr);
}

heif_error HeifContext::read(QByteArrayView bytes) {
    return Heif()->heif_context_read_from_memory_without_copy(context_.get(), bytes.data(),
                                                              static_cast<std::size_t>(bytes.size()), nullptr);
}

// Replaces the constructor's bound. For a long side of 4000 the reader passes 4097: 32 blocks of
// 128, plus one.
void HeifContext::limitSide(int side) {
    Heif()->heif_context_set_maximum_image_size_limit(context_.get(), side);
}

int HeifErrorNumber(const heif_error& e) {
    switch (e.code) {
    case heif_error_Ok:
        return 0;
    case heif_error_Input_does_not_exist:
        return ENOENT;
    case heif_error_Memory_allocation_error:
        // An allocation refused by libheif's own limit is put down to the picture's size, not to
        // the machine running out of memory.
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
    // A missing message gives a null string.
    return e.message ? QString::fromUtf8(e.message) : QString();
}

} // namespace pictora
