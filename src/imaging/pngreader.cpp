#include "imaging/pngreader.h"

#include "imaging/colourprofile.h"
#include "imaging/filebytes.h"
#include "imaging/rendering.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

namespace pictora {
namespace {

// No real picture has a side this long; libpng refuses a header that claims more before anything else.
constexpr png_uint_32 MaxPngSide = png_uint_32{1} << 20;

// The most one ancillary chunk may unpack to (an iCCP profile is a few kilobytes, a large one 1 MiB).
constexpr png_alloc_size_t MaxPngChunkBytes = png_alloc_size_t{8} << 20;

// A picture stored without interlacing is read this many rows at a time and scaled as it comes, so it
// is never held whole; an interlaced one has to be.
constexpr int StripRows = 64;

// What libpng keeps besides the rows we ask for: zlib's window and state, the chunk being read.
constexpr std::size_t PngStateBytes = std::size_t{1} << 20;

// Chunks the thumbnail has no use for: skipped (their CRC still checked) instead of stored.
constexpr png_byte IgnoredChunks[] = {
    'b',  'K', 'G',  'D',  '\0', 'e',  'X', 'I',  'f',  '\0', 'h',  'I', 'S',  'T', '\0', 'i',  'T',
    'X',  't', '\0', 'o',  'F',  'F',  's', '\0', 'p',  'C',  'A',  'L', '\0', 'p', 'H',  'Y',  's',
    '\0', 's', 'B',  'I',  'T',  '\0', 's', 'C',  'A',  'L',  '\0', 's', 'P',  'L', 'T',  '\0', 't',
    'E',  'X', 't',  '\0', 't',  'I',  'M', 'E',  '\0', 'z',  'T',  'X', 't',  '\0'};

// gAMA as PNG stores it (times 100000) for the curve sRGB approximates, and how far a file's may be
// from it and still be taken for sRGB: writers round 1/2.2 either way.
constexpr png_fixed_point SrgbGamma = 45455;
constexpr png_fixed_point SrgbGammaTolerance = 900;

// Everything the reading keeps that has a destructor lives here, outside the function that holds the
// jump target, so a jump never skips a destructor.
struct PngRead {
    std::FILE* file = nullptr;
    MemoryBudget* budget = nullptr;
    int box = 1;
    int copyLong = 0;
    std::optional<MemoryBudget::Lease> lease;
    PictureColour colour;
    PixelLayout layout = PixelLayout::Rgb;
    std::optional<OnWhiteScaling> scaling;
    QImage rows; // a strip of rows, or the whole picture when interlaced
    std::vector<png_bytep> rowPointers;
    int error = FileNotOurs;   // why reading stopped
    char libpngSays[128] = {}; // libpng's words for it (copied before the jump: no allocation there)
};

[[noreturn]] void JumpOnError(png_structp png, png_const_charp message) {
    if (auto* st = static_cast<PngRead*>(png_get_error_ptr(png)); st && message)
        std::snprintf(st->libpngSays, sizeof st->libpngSays, "%s", message);
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) {}

bool NearSrgbPrimaries(png_const_structrp png, png_const_inforp info) {
    png_fixed_point c[8] = {};
    if (!png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) return false;
    constexpr png_fixed_point srgb[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    for (int i = 0; i < 8; ++i)
        if (std::abs(c[i] - srgb[i]) > 1000) return false;
    return true;
}

// The colour space of the file: its profile, or sRGB (the chunk, or no word at all), or the curve and
// primaries it gives. A gAMA near sRGB's without primaries of its own (or with sRGB's) is how most
// writers say sRGB, and costs nothing.
void ReadColour(png_structp png, png_infop info, PngRead* st) {
    const int type = png_get_color_type(png, info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
        st->colour.icc = QByteArray(reinterpret_cast<const char*>(profile), static_cast<qsizetype>(length));
        if (!(type & PNG_COLOR_MASK_COLOR)) st->layout = PixelLayout::Gray;
        return;
    }
    png_fixed_point gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_sRGB) || !png_get_gAMA_fixed(png, info, &gamma) || gamma <= 0)
        return;
    const bool primaries = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    if (std::abs(gamma - SrgbGamma) <= SrgbGammaTolerance && (!primaries || NearSrgbPrimaries(png, info)))
        return;
    CalibratedRgb& c = st->colour.calibration;
    // sRGB's primaries (D65) unless the file gives its own.
    c.primaries = {{{0.4124, 0.2126, 0.0193}, {0.3576, 0.7152, 0.1192}, {0.1805, 0.0722, 0.9505}}};
    if (primaries) {
        double xyz[9] = {};
        if (!png_get_cHRM_XYZ(png, info, &xyz[0], &xyz[1], &xyz[2], &xyz[3], &xyz[4], &xyz[5], &xyz[6],
                              &xyz[7], &xyz[8]))
            return;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                c.primaries[i][k] = xyz[i * 3 + k];
    }
    c.gamma.fill(100000.0 / gamma); // gAMA is the encoding's exponent; the curve's is its inverse
    st->colour.calibrated = true;
}

// Pushes the first count rows of the strip into the scaling.
void PushRows(PngRead* st, int count) {
    const QImage rows(st->rows.constBits(), st->rows.width(), count, st->rows.bytesPerLine(),
                      st->rows.format());
    st->scaling->push(rows);
}

// Reads the file from its header to the last row, scaling as rows come. Returns false on any error of
// libpng or of the data. Holds no object with a destructor of its own (see PngRead).
bool RunReader(png_structp png, png_infop info, PngRead* st) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_init_io(png, st->file);
    png_set_user_limits(png, MaxPngSide, MaxPngSide);
    png_set_chunk_malloc_max(png, MaxPngChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IgnoredChunks,
                                static_cast<int>(sizeof IgnoredChunks / 5));
    png_read_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    if (!WithinPixelLimit(QSize(w, h))) {
        st->error = PictureTooLarge;
        return false;
    }
    ReadColour(png, info, st);

    // Whatever the file holds becomes 8-bit RGB, with alpha where it has any.
    const int type = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_COLOR)) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4)) return false;

    const ThumbSize thumb = ThumbnailSize(w, h, st->box);
    const ThumbSize copy = thumb.isEmpty() ? ThumbSize{} : CopySize(w, h, st->copyLong);
    const int strip = passes > 1 ? h : std::min(h, StripRows);
    const QImage::Format format = channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // libpng's row and the previous one, at up to 64 bits a pixel before its transforms.
    const std::size_t own = PngStateBytes + PixelBytes(QSize(w, 2), 8);
    st->lease = Reserve(st->budget, own + PixelBytes(QSize(w, strip), channels) +
                                        OnWhiteScaling::WorkingBytes(QSize(w, h), thumb, copy) +
                                        static_cast<std::size_t>(st->colour.icc.size()));
    if (!st->lease) {
        st->error = PictureTooLarge;
        return false;
    }
    st->scaling.emplace(QSize(w, h), thumb, copy);
    st->rows = QImage(w, strip, format);
    if (!st->scaling->isValid() || st->rows.isNull()) return false;
    st->rowPointers.resize(static_cast<std::size_t>(strip));
    for (int y = 0; y < strip; ++y)
        st->rowPointers[static_cast<std::size_t>(y)] = st->rows.scanLine(y);

    if (passes > 1) {
        png_read_image(png, st->rowPointers.data());
        PushRows(st, h);
        return true;
    }
    for (int top = 0; top < h; top += strip) {
        const int count = std::min(strip, h - top);
        png_read_rows(png, st->rowPointers.data(), nullptr, static_cast<png_uint_32>(count));
        PushRows(st, count);
    }
    return true;
}

ThumbnailPicture Decode(std::FILE* file, int box, MemoryBudget* budget, int copyLong) {
    if (!file) return DecodeFailed(errno ? errno : ENOMEM);
    PngRead st;
    st.file = file;
    st.box = std::max(box, 1);
    st.budget = budget;
    st.copyLong = copyLong;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, JumpOnError, Silent);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool created = info != nullptr;
    bool ok = false;
    if (created) {
        try {
            ok = RunReader(png, info, &st);
        } catch (const std::bad_alloc&) {
            ok = false;
            st.error = ENOMEM;
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!created) return DecodeFailed(ENOMEM);
    if (!ok || !st.scaling) return DecodeFailed(st.error, QString::fromUtf8(st.libpngSays));
    ThumbnailPicture t = st.scaling->finish();
    // Converted once resampled, like a JPEG: white (where transparent) stays white.
    if (const SrgbConversion toSrgb = SrgbConversion::For(st.colour, st.layout)) {
        toSrgb.convertInPlace(t.image);
        toSrgb.convertInPlace(t.copy);
    }
    return t;
}

} // namespace

ThumbnailPicture DecodePngThumbnail(const QByteArray& data, int box, MemoryBudget* budget, int copyLong) {
    if (data.isEmpty()) return DecodeFailed(FileCutShort);
    // Read, never written: fmemopen wants a writable buffer only for writing.
    return Decode(fmemopen(const_cast<char*>(data.constData()), static_cast<std::size_t>(data.size()), "rb"),
                  box, budget, copyLong);
}

ThumbnailPicture DecodePngThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    int error = 0;
    UniqueFd fd = OpenPictureFile(path, &error);
    if (!fd.valid()) return DecodeFailed(error);
    std::FILE* file = fdopen(fd.get(), "rb");
    if (!file) return DecodeFailed(errno);
    fd.release(); // the FILE closes it now
    // libpng asks for 8 KiB of picture data at a time; larger reads mean fewer system calls.
    std::setvbuf(file, nullptr, _IOFBF, std::size_t{64} << 10);
    return Decode(file, box, budget, copyLong);
}

} // namespace pictora
