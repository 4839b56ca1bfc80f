#include "imaging/jpegcodec.h"

#include "imaging/colourprofile.h"
#include "imaging/memorybudget.h"
#include "imaging/orientation.h"
#include "imaging/picturelimits.h"
#include "imaging/resampler.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <vector>

// jpeglib.h first: it says which messages jerror.h defines.
#include <jpeglib.h>

#include <jerror.h>

#include <unistd.h>

namespace pictora {
namespace {

// libjpeg reports errors through these hooks; we jump back to the call that started the work, so a bad
// file ends only its own decoding. Nothing is ever printed.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings that mean the picture data itself is missing or damaged: libjpeg would go on and fill the
// rest with grey, we call the file unreadable.
bool MeansDamagedData(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && MeansDamagedData(cinfo->err->msg_code)) JumpOnError(cinfo);
}

void Silent(j_common_ptr) {}

void InitErrorManager(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = Silent;
}

// A JPEG file read as decoding goes, in large reads: stdio's source reads 4 KiB at a time, some three
// hundred system calls for a 12-megapixel photo. Plain data, so libjpeg's pointer to pub is one to
// the whole.
struct FileSource {
    jpeg_source_mgr pub{};
    int fd = -1;
    JOCTET* buffer = nullptr;
    std::size_t size = 0;
    bool started = false;
};

constexpr std::size_t FileReadBytes = std::size_t{64} << 10;

void InitFileSource(j_decompress_ptr) {}

boolean FillFromFile(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got = 0;
    do
        got = ::read(src->fd, src->buffer, src->size);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // The file ends early: a warning our handler takes for damaged data, after which libjpeg sees
        // an end of image, as with its own sources.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<std::size_t>(got);
    src->started = true;
    return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillFromFile(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void TermFileSource(j_decompress_ptr) {}

// Everything the decoding keeps that has a destructor lives here, outside the function that holds the
// jump target, so a jump never skips a destructor.
struct DecodeState {
    const QByteArray* data = nullptr; // the whole file, or
    UniqueFd fd;                      // the file read as decoding goes
    std::vector<JOCTET> readBuffer;
    FileSource file;
    MemoryBudget* budget = nullptr;
    std::optional<MemoryBudget::Lease> lease;
    int box = 1;
    int copyLong = 0;
    int orientation = 1;
    PictureColour colour;
    SrgbConversion conversion;   // into sRGB, when the picture is in another colour space
    bool convertResults = false; // after resampling (RGB and grey); CMYK is converted row by row
    bool tooSmall = false;
    ThumbSize thumb;                   // upright
    std::unique_ptr<Resampler> scaler; // in stored orientation
    std::unique_ptr<Resampler> copier; // the web-sized copy, in stored orientation
    std::vector<JSAMPLE> rows;         // the scanlines of one read
    std::vector<JSAMPROW> rowPointers;
    std::vector<std::uint8_t> rgb; // one row converted from CMYK
};

// The orientation and the colour space from the saved markers: EXIF's (the first orientation other
// than upright) and the ICC profile, which may come in several APP2 chunks in any order. A profile
// whose chunks do not add up is ignored, and the picture taken as untagged.
void ReadMarkers(j_decompress_ptr cinfo, DecodeState* st) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        const ExifFacts facts = ReadExifFacts(m->data, m->data_length);
        if (st->orientation == 1) st->orientation = facts.orientation;
        st->colour.adobeRgb = st->colour.adobeRgb || facts.adobeRgb;
    }
    JOCTET* icc = nullptr;
    unsigned int size = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &size) && icc) {
        st->colour.icc = QByteArray(reinterpret_cast<const char*>(icc), static_cast<qsizetype>(size));
        std::free(icc);
    }
}

PixelLayout LayoutOf(j_decompress_ptr cinfo) {
    switch (cinfo->jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK:
        return cinfo->saw_Adobe_marker ? PixelLayout::CmykInverted : PixelLayout::Cmyk;
    case JCS_GRAYSCALE:
        return PixelLayout::Gray;
    default:
        return PixelLayout::Rgb;
    }
}

// CMYK as libjpeg hands it out. Adobe's files (the ones that carry its APP14 marker, YCCK always does)
// hold the inks inverted: 255 means no ink.
void CmykRowToRgb(const JSAMPLE* cmyk, std::uint8_t* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        rgb[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        rgb[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

// What decoding the picture whose header cinfo holds will allocate, generously: the whole-image
// coefficient buffers of a progressive or multi-scan file (kept at full size whatever the scaling),
// and the row buffers of libjpeg's stages and ours, all as wide as the picture.
std::size_t DecodeBytes(j_decompress_ptr cinfo, int targetHeight) {
    std::size_t bytes = std::size_t{4} << 20;
    if (jpeg_has_multiple_scans(cinfo)) {
        for (int i = 0; i < cinfo->num_components; ++i) {
            const jpeg_component_info& c = cinfo->comp_info[i];
            bytes += (std::size_t{c.width_in_blocks} + static_cast<std::size_t>(c.h_samp_factor)) *
                     (std::size_t{c.height_in_blocks} + static_cast<std::size_t>(c.v_samp_factor)) *
                     DCTSIZE2 * sizeof(JCOEF);
        }
    }
    bytes += std::size_t{cinfo->image_width} * static_cast<std::size_t>(cinfo->num_components) * 64;
    bytes += std::size_t{cinfo->output_width} * 4 * 16 +
             Resampler::WorkingBytes(static_cast<int>(cinfo->output_width),
                                     static_cast<int>(cinfo->output_height), targetHeight);
    return bytes;
}

// Runs libjpeg from the header to the last scanline. Returns false on any error of the library or of the
// data. Holds no object with a destructor of its own (see DecodeState).
bool RunDecoder(jpeg_decompress_struct* cinfo, ErrorManager* err, DecodeState* st) {
    if (setjmp(err->jump)) return false;

    jpeg_create_decompress(cinfo);
    // Caps libjpeg's whole-image buffers (progressive and multi-scan files), which a header can ask for.
    cinfo->mem->max_memory_to_use = static_cast<long>(PictureMemoryCap);
    if (st->fd.valid()) {
        FileSource& src = st->file;
        src.fd = st->fd.get();
        src.buffer = st->readBuffer.data();
        src.size = st->readBuffer.size();
        src.pub.init_source = InitFileSource;
        src.pub.fill_input_buffer = FillFromFile;
        src.pub.skip_input_data = SkipInFile;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = TermFileSource;
        cinfo->src = &src.pub;
    } else
        jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(st->data->constData()),
                     static_cast<unsigned long>(st->data->size()));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;

    ReadMarkers(cinfo, st);
    const bool swap = SwapsSides(st->orientation);
    const int w = static_cast<int>(cinfo->image_width), h = static_cast<int>(cinfo->image_height);
    st->thumb = ThumbnailSize(swap ? h : w, swap ? w : h, st->box);
    st->tooSmall = st->thumb.isEmpty();
    // A picture too small to show is still read through, at the smallest scale, to tell it from a
    // broken file.
    const int targetW = st->tooSmall ? 1 : (swap ? st->thumb.height : st->thumb.width);
    const int targetH = st->tooSmall ? 1 : (swap ? st->thumb.width : st->thumb.height);

    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGB;
    // RGB and grey are converted once resampled: a tenth of the pixels, and filtering in the
    // profile's own curve instead of sRGB's costs 0.15 dB against the colour-managed reduction
    // (ProPhoto's 1.8 the most, 0.3 dB), where converting every decoded row costs a tagged photo 9 %
    // more time. Inks must become RGB before they can be filtered.
    st->conversion = SrgbConversion::For(st->colour, LayoutOf(cinfo));
    st->convertResults = st->conversion && !cmyk;
    // A copy is made only of a picture larger than it, or asked for at the picture's own size; the
    // decoding then covers the copy too.
    int copyW = 0, copyH = 0;
    if (st->copyLong > 0 && !st->tooSmall &&
        (st->copyLong == FullSizeCopy || std::max(w, h) > st->copyLong)) {
        const ThumbSize copy = ThumbnailSize(swap ? h : w, swap ? w : h, st->copyLong);
        copyW = swap ? copy.height : copy.width;
        copyH = swap ? copy.width : copy.height;
    }
    cinfo->scale_denom = 8;
    for (unsigned int num = 1; num <= 8; ++num) {
        cinfo->scale_num = num;
        jpeg_calc_output_dimensions(cinfo);
        if (cinfo->output_width >= static_cast<JDIMENSION>(std::max(targetW, copyW)) &&
            cinfo->output_height >= static_cast<JDIMENSION>(std::max(targetH, copyH)))
            break;
    }
    if (static_cast<std::int64_t>(cinfo->output_width) * cinfo->output_height > MaxDecodedPixels)
        return false;
    std::size_t need = DecodeBytes(cinfo, targetH);
    if (copyW > 0)
        need += Resampler::WorkingBytes(static_cast<int>(cinfo->output_width),
                                        static_cast<int>(cinfo->output_height), copyH) +
                static_cast<std::size_t>(copyW) * static_cast<std::size_t>(copyH) * 3 * 3;
    need += static_cast<std::size_t>(st->colour.icc.size());
    if (need > PictureMemoryCap) return false;
    if (st->budget) st->lease = st->budget->acquire(need);

    jpeg_start_decompress(cinfo);
    const int outW = static_cast<int>(cinfo->output_width);
    const int outH = static_cast<int>(cinfo->output_height);
    const int batch = std::max(1, cinfo->rec_outbuf_height);
    const std::size_t stride =
        static_cast<std::size_t>(outW) * static_cast<std::size_t>(cinfo->output_components);
    st->scaler = std::make_unique<Resampler>(outW, outH, std::min(targetW, outW), std::min(targetH, outH));
    if (!st->scaler->isValid()) return false;
    if (copyW > 0) {
        st->copier = std::make_unique<Resampler>(outW, outH, std::min(copyW, outW), std::min(copyH, outH));
        if (!st->copier->isValid()) return false;
    }
    st->rows.resize(stride * static_cast<std::size_t>(batch));
    st->rowPointers.resize(static_cast<std::size_t>(batch));
    for (int i = 0; i < batch; ++i)
        st->rowPointers[static_cast<std::size_t>(i)] = &st->rows[stride * static_cast<std::size_t>(i)];
    if (cmyk) st->rgb.resize(static_cast<std::size_t>(outW) * 3);

    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION got =
            jpeg_read_scanlines(cinfo, st->rowPointers.data(), static_cast<JDIMENSION>(batch));
        if (got == 0) return false; // cannot happen with data in memory; never loop forever
        for (JDIMENSION i = 0; i < got; ++i) {
            const JSAMPLE* row = st->rowPointers[i];
            if (cmyk) {
                if (st->conversion)
                    st->conversion.convert(row, st->rgb.data(), outW);
                else
                    CmykRowToRgb(row, st->rgb.data(), outW, cinfo->saw_Adobe_marker);
                row = st->rgb.data();
            }
            st->scaler->pushRow(row);
            if (st->copier) st->copier->pushRow(row);
        }
    }
    return true;
}

bool RunEncoder(jpeg_compress_struct* cinfo, ErrorManager* err, const QImage* image, int quality,
                ChromaSampling chroma, unsigned char** buffer, unsigned long* size) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = static_cast<JDIMENSION>(image->width());
    cinfo->image_height = static_cast<JDIMENSION>(image->height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (chroma == ChromaSampling::Full) {
        // libjpeg's defaults halve the colour both ways through the luminance component's factors.
        cinfo->comp_info[0].h_samp_factor = 1;
        cinfo->comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image->constScanLine(static_cast<int>(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

namespace {

ThumbnailPicture Decode(DecodeState& st, int box) {
    st.box = std::max(box, 1);
    jpeg_decompress_struct cinfo{};
    ErrorManager err;
    InitErrorManager(err);
    cinfo.err = &err.pub;
    bool ok = false;
    try {
        ok = RunDecoder(&cinfo, &err, &st);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    jpeg_destroy_decompress(&cinfo);

    ThumbnailPicture out;
    if (!ok || !st.scaler || !st.scaler->isComplete()) return out;
    if (st.tooSmall) {
        out.status = ThumbnailStatus::TooSmall;
        return out;
    }
    const auto finish = [&](Resampler& r) {
        QImage picture = r.takeResult();
        if (st.convertResults) st.conversion.convertInPlace(picture);
        return ApplyOrientation(picture, st.orientation);
    };
    out.image = finish(*st.scaler);
    if (!out.image.isNull()) out.status = ThumbnailStatus::Made;
    if (st.copier && st.copier->isComplete()) out.copy = finish(*st.copier);
    return out;
}

} // namespace

ThumbnailPicture DecodeJpegThumbnail(const QByteArray& data, int box) {
    DecodeState st;
    st.data = &data;
    return Decode(st, box);
}

ThumbnailPicture DecodeJpegThumbnail(UniqueFd file, int box, MemoryBudget* budget, int copyLong) {
    if (!file.valid()) return {};
    DecodeState st;
    st.fd = std::move(file);
    st.readBuffer.resize(FileReadBytes);
    st.budget = budget;
    st.copyLong = copyLong;
    return Decode(st, box);
}

QByteArray EncodeJpeg(const QImage& picture, int quality, ChromaSampling chroma) {
    if (picture.isNull()) return {};
    const QImage image =
        picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    ErrorManager err;
    InitErrorManager(err);
    cinfo.err = &err.pub;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = RunEncoder(&cinfo, &err, &image, quality, chroma, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes;
    if (ok && buffer) bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

} // namespace pictora
