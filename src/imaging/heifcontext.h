// The one way into libheif: its one-time set-up, a context that frees itself, and the bounds every file
// is read within. The reader, the metadata and privacy code and the copies all open files through it.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <libheif/heif.h>

#include <memory>

namespace pictora {

struct HeifDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(heif_image* i) const { heif_image_release(i); }
    void operator()(const heif_image* i) const { heif_image_release(i); }
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};
template <class T> using HeifPtr = std::unique_ptr<T, HeifDeleter>;

// libheif's own bound on either side of an image (its default, kept explicitly) while a file is read.
inline constexpr int MaxHeifSide = 32768;

// A libheif context, set up for reading one file: libheif initialised once for the whole process (the
// pass's threads would otherwise race to do it), at most MaxHeifSide a side, no decoding threads of
// its own (the pass already decodes a picture on every core).
class HeifContext {
public:
    HeifContext();
    HeifContext(const HeifContext&) = delete;
    HeifContext& operator=(const HeifContext&) = delete;

    // False when libheif could not make a context.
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
