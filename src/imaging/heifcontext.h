// The one way into libheif: its one-time set-up, a context that frees itself, and the bounds every file
// is read within. The reader, the metadata and privacy code and the copies all open files through it.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <libheif/heif.h>

#include <memory>

namespace pictora {

// The libheif functions that opening a file and reading its metadata need. libheif is loaded when the
// first HEIF file is opened: a program that may never meet one (the uploader) then starts without
// libheif and the codecs it brings. In a program linked with libheif this is the library already there.
#define PICTORA_HEIF_FUNCTIONS(X)                                                                          \
    X(heif_init)                                                                                           \
    X(heif_context_alloc)                                                                                  \
    X(heif_context_free)                                                                                   \
    X(heif_context_set_maximum_image_size_limit)                                                           \
    X(heif_context_set_max_decoding_threads)                                                               \
    X(heif_context_read_from_reader)                                                                       \
    X(heif_context_read_from_memory_without_copy)                                                          \
    X(heif_context_get_primary_image_handle)                                                               \
    X(heif_context_get_primary_image_ID)                                                                   \
    X(heif_context_get_number_of_top_level_images)                                                         \
    X(heif_context_get_list_of_top_level_image_IDs)                                                        \
    X(heif_context_get_image_handle)                                                                       \
    X(heif_image_handle_release)                                                                           \
    X(heif_image_handle_get_number_of_thumbnails)                                                          \
    X(heif_image_handle_get_list_of_thumbnail_IDs)                                                         \
    X(heif_image_handle_get_thumbnail)                                                                     \
    X(heif_image_handle_get_number_of_metadata_blocks)                                                     \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                                    \
    X(heif_image_handle_get_metadata_type)                                                                 \
    X(heif_image_handle_get_metadata_content_type)                                                         \
    X(heif_image_handle_get_metadata_size)                                                                 \
    X(heif_image_handle_get_metadata)                                                                      \
    X(heif_image_release)                                                                                  \
    X(heif_decoding_options_free)                                                                          \
    X(heif_nclx_color_profile_free)

struct HeifFunctions {
#define PICTORA_HEIF_POINTER(name) decltype(&::name) name = nullptr;
    PICTORA_HEIF_FUNCTIONS(PICTORA_HEIF_POINTER)
#undef PICTORA_HEIF_POINTER
};

// libheif's functions, loaded and set up (heif_init) once for the whole process; nullptr when the
// library cannot be loaded.
const HeifFunctions* Heif();

// Frees what libheif handed out (which only happens once it is loaded).
struct HeifDeleter {
    void operator()(heif_context* c) const { Heif()->heif_context_free(c); }
    void operator()(heif_image_handle* h) const { Heif()->heif_image_handle_release(h); }
    void operator()(const heif_image_handle* h) const { Heif()->heif_image_handle_release(h); }
    void operator()(heif_image* i) const { Heif()->heif_image_release(i); }
    void operator()(const heif_image* i) const { Heif()->heif_image_release(i); }
    void operator()(heif_decoding_options* o) const { Heif()->heif_decoding_options_free(o); }
    void operator()(heif_color_profile_nclx* n) const { Heif()->heif_nclx_color_profile_free(n); }
};
template <class T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

// libheif's own bound on either side of an image (its default, kept explicitly) while a file is read.
inline constexpr int MaxHeifSide = 32768;

// A libheif context, set up for reading one file: libheif loaded and initialised once for the whole
// process (the pass's threads would otherwise race to do it), at most MaxHeifSide a side, no decoding
// threads of its own (the pass already decodes a picture on every core).
class HeifContext {
public:
    HeifContext();
    HeifContext(const HeifContext&) = delete;
    HeifContext& operator=(const HeifContext&) = delete;

    // False when libheif could not be loaded or could not make a context.
    explicit operator bool() const { return context_ != nullptr; }
    heif_context* get() const { return context_.get(); }

    // Reads the file's boxes through reader (userdata is its source). The error says why not.
    heif_error read(const heif_reader& reader, void* userdata);
    // Reads the file's boxes from bytes, which must outlive the context (nothing is copied).
    heif_error read(QByteArrayView bytes);

    // Narrows the bound on either side of an image, for what is decoded next.
    void limitSide(int side);

private:
    std::unique_ptr<heif_context, HeifDeleter> context_;
};

inline bool HeifOk(const heif_error& e) {
    return e.code == heif_error_Ok;
}

// The error number (as FileErrorReason reads them) that libheif's error comes closest to.
int HeifErrorNumber(const heif_error& e);

// libheif's own words for the error.
QString HeifErrorDetail(const heif_error& e);

} // namespace pictora
