/*
 * Writes HEIF files in memory through libheif and decodes them again, so that tests can compare
 * pictures as well as metadata. HeifWithMetadata encodes the picture first, because metadata items
 * are attached to the image handle that encoding yields, then adds an optional thumbnail and
 * writes the context into a byte array. A failing libheif call while writing is reported as a test
 * failure, whereas DecodeHeifPrimary reports failure only by a null image. Owning pointers release
 * the libheif objects on every way out.
 */
#include "support/heic_metadata_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace pictora::test {
namespace {

// The deleters below hand each object back to the libheif function made for it. unique_ptr does
// not call them for a null pointer, as left by a failed call.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// The callback through which heif_context_write delivers the file; userdata is the QByteArray
// passed there. The returned message must outlive the call, which a string literal does.
heif_error Append(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

ImagePtr RgbImage(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    EXPECT_EQ(
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
            .code,
        heif_error_Ok);
    // Owned at once, so that the image is released however the function ends.
    ImagePtr owned(image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one by one because either side may pad them: a QImage row 15 pixels wide
    // holds 45 bytes of colour but takes 48, and libheif picks its own stride.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), static_cast<std::size_t>(rgb.width()) * 3);
    return owned;
}

// Used for the primary image and the thumbnail alike; each call makes new items linked to the
// image given.
void AddMetadata(heif_context* context, heif_image_handle* image, const HeifMetadata& m) {
    if (!m.exifItem.isEmpty()) {
        // The generic call stores the item untouched. libheif's own EXIF call would work out the
        // TIFF offset itself, and a test could not then choose those four bytes.
        EXPECT_EQ(heif_context_add_generic_metadata(context, image, m.exifItem.constData(),
                                                    static_cast<int>(m.exifItem.size()), "Exif", nullptr)
                      .code,
                  heif_error_Ok);
    }
    if (!m.xmp.isEmpty()) {
        EXPECT_EQ(
            heif_context_add_XMP_metadata(context, image, m.xmp.constData(), static_cast<int>(m.xmp.size()))
                .code,
            heif_error_Ok);
    }
}

} // namespace

QByteArray HeifExifItem(const QByteArray& exifBlock) {
    // The offset is big-endian and counts from the byte after itself; 6 skips "Exif\0\0". The
    // explicit length keeps the leading zeros from ending the string.
    return QByteArray("\0\0\0\x06", 4) + exifBlock;
}

QByteArray HeifWithMetadata(const HeifMetadata& metadata, heif_compression_format format,
                            const QImage& picture, bool thumbnailMetadata) {
    QImage img = picture;
    if (img.isNull()) {
        img = QImage(64, 48, QImage::Format_RGB888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    // Declared before the encoder, image and handles, so it is destroyed after them.
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context.get(), format, &encoder).code, heif_error_Ok);
    // libheif may have been built without an encoder for the format; the test has then failed
    // already and gets an empty file.
    if (!encoder) return {};
    const std::unique_ptr<heif_encoder, EncoderRelease> ownedEncoder(encoder);
    heif_encoder_set_lossy_quality(encoder, 80);
    const ImagePtr image = RgbImage(img);
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(heif_context_encode_image(context.get(), image.get(), encoder, nullptr, &handle).code,
              heif_error_Ok);
    const HandlePtr primary(handle);
    AddMetadata(context.get(), primary.get(), metadata);
    if (thumbnailMetadata) {
        heif_image_handle* thumb = nullptr;
        // 32 is the side of the square the thumbnail has to fit in, so the default 64 x 48 picture
        // gives 32 x 24.
        EXPECT_EQ(heif_context_encode_thumbnail(context.get(), image.get(), primary.get(), encoder, nullptr,
                                                32, &thumb)
                      .code,
                  heif_error_Ok);
        const HandlePtr thumbnail(thumb);
        AddMetadata(context.get(), thumbnail.get(), metadata);
    }
    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = Append;
    EXPECT_EQ(heif_context_write(context.get(), &writer, &out).code, heif_error_Ok);
    return out;
}

QImage DecodeHeifPrimary(const QByteArray& file) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    // The context reads from the caller's bytes without copying, so file has to stay alive and
    // unchanged while the context exists, which ends with this function.
    if (heif_context_read_from_memory_without_copy(context.get(), file.constData(),
                                                   static_cast<size_t>(file.size()), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok) return {};
    const HandlePtr primary(handle);
    heif_image* decoded = nullptr;
    if (heif_decode_image(primary.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return {};
    const ImagePtr image(decoded);
    const int w = heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    QImage out(w, h, QImage::Format_RGB888);
    // The decoded plane's stride can differ from the QImage's, so only the w * 3 bytes of colour
    // are taken from each row.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), plane + y * stride, static_cast<std::size_t>(w) * 3);
    return out;
}

} // namespace pictora::test
