/*
 * Makes picture files for tests, in memory or straight on disk, and offers small helpers to
 * compare colours and to run code in a child process. JPEGs go through libjpeg, GIF and BMP are
 * put together byte by byte, and icons are merged from single ones that Qt writes. A libjpeg error
 * aborts the program, while a fixture that cannot be created or built throws std::runtime_error.
 * RunInChild turns either of these into an exit code, so that a crash or a memory peak stays with
 * the child.
 */
#include "support/picturefixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictora::test {
namespace {

// Only the low 16 bits are kept: 70000 would be written as 4464.
void Append16BE(QByteArray& b, int v) {
    b.append(static_cast<char>((v >> 8) & 0xFF));
    b.append(static_cast<char>(v & 0xFF));
}

void Append16LE(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

void Append32LE(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The fixtures are written by test code only: a libjpeg error is a broken test.
[[noreturn]] void FailTest(j_common_ptr cinfo) {
    // libjpeg cannot go on after error_exit, so this must not return. Within RunInChild the abort
    // ends only the child.
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "libjpeg failed writing a fixture: %s\n", text);
    std::abort();
}

} // namespace

// One row of pixels is held at a time. With progressive, though, libjpeg itself keeps the
// coefficients of the whole picture until the last row is in, so memory then grows with w x h.
void WriteLargeJpeg(const QString& path, int w, int h, bool progressive) {
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) throw std::runtime_error("cannot create the fixture");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    // Set after jpeg_std_error, which fills in all the handlers, and before jpeg_create_compress,
    // which can already fail.
    err.error_exit = FailTest;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that comes first; it also resets quality and scans, so those come
    // after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * 3);
    // jpeg_write_scanlines moves next_scanline on, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < w; ++x) {
            // With w = 100, x = 50 gives 127 and the last column, x = 99, gives 252.
            row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(x * 255 / w);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(y * 255 / h);
            row[static_cast<std::size_t>(x) * 3 + 2] = 128;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what is still buffered, so it must come before the file is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

// Forks, runs body in the child and waits for it without a time limit. If fork or wait4 fails, the
// outcome keeps its defaults, -1 and 0.
ChildOutcome RunInChild(const std::function<int()>& body) {
    // The child inherits a copy of unwritten output and could print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 99 when body throws, so a body should not return 99 itself.
        int code = 99;
        try {
            // Only the low 8 bits reach the parent: 256 would read as 0. _exit then ends the child
            // without running the destructors and exit handlers it inherited from the test
            // program.
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    ChildOutcome outcome;
    if (pid < 0) return outcome;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not the highest of all children so far.
    if (::wait4(pid, &status, 0, &usage) != pid) return outcome;
    outcome.peakKiB = usage.ru_maxrss;
    // A child ended by a signal, such as an abort, leaves exitCode at -1.
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

// Offsets in the TIFF block count from "MM", not from "Exif", so the 8 points just past the 8-byte
// TIFF header.
QByteArray ExifOrientationSegment(int orientation) {
    QByteArray b("Exif", 4);
    b.append('\0').append('\0');
    b.append("MM", 2);
    Append16BE(b, 42);
    b.append(QByteArray::fromHex("00000008")); // IFD0 at offset 8
    Append16BE(b, 1);                          // one entry
    Append16BE(b, 0x0112);                     // Orientation
    Append16BE(b, 3);                          // SHORT
    b.append(QByteArray::fromHex("00000001")); // one value
    // A SHORT fills the first half of the 4-byte value field and zeros follow: orientation 6
    // becomes 00 06 00 00.
    Append16BE(b, orientation);
    Append16BE(b, 0);
    b.append(QByteArray::fromHex("00000000")); // no next IFD
    return b;
}

// Sets up libjpeg for the chosen colour, then converts and writes one row at a time. The order of
// the settings matters, as several calls reset what earlier ones chose.
QByteArray WriteJpeg(const QImage& picture, const JpegOptions& o) {
    // Gives three bytes a pixel in the order R, G, B, as the row loop reads them; alpha is
    // dropped.
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = FailTest;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates its own and enlarges it as needed; it belongs to us and
    // is freed below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    const bool cmyk = o.colour == JpegColour::Cmyk || o.colour == JpegColour::Ycck;
    if (o.colour == JpegColour::Gray) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&cinfo);
    if (o.colour == JpegColour::Cmyk) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    if (o.colour == JpegColour::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // jpeg_set_colorspace turns the marker on for both ink spaces, so the option must be applied
    // after it.
    if (cmyk) cinfo.write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    // The scans are laid out for the colour space and its components, so this follows the choice
    // of both.
    if (o.progressive) jpeg_simple_progression(&cinfo);
    // A libjpeg built without arithmetic coding fails at this, which ends in FailTest.
    if (o.arithmetic) cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers may only be written between jpeg_start_compress and the first row. The pixels are
    // not turned; 0 or any other value outside 1 to 8 leaves the segment out.
    if (o.orientation >= 1 && o.orientation <= 8) {
        const QByteArray exif = ExifOrientationSegment(o.orientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          static_cast<unsigned int>(exif.size()));
    }
    // Wide enough for four inks a pixel; gray and RGB use only the front of it.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uchar* src = image.constScanLine(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            const int r = src[x * 3], g = src[x * 3 + 1], b = src[x * 3 + 2];
            if (o.colour == JpegColour::Gray) {
                // qGray weighs the channels 11, 16 and 5 out of 32, so pure red gives 87.
                row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(qGray(r, g, b));
            } else if (cmyk) {
                // Inks without black; Adobe stores 255 for no ink.
                const int ink[4] = {255 - r, 255 - g, 255 - b, 0};
                // Pure red needs the inks 0, 255, 255, 0 and is stored as 255, 0, 0, 255 with the
                // Adobe marker.
                for (int i = 0; i < 4; ++i)
                    row[static_cast<std::size_t>(x * 4 + i)] =
                        static_cast<JSAMPLE>(o.adobeMarker ? 255 - ink[i] : ink[i]);
            } else {
                for (int i = 0; i < 3; ++i)
                    row[static_cast<std::size_t>(x * 3 + i)] = src[x * 3 + i];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress; the bytes are copied before the
    // buffer is freed.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// Reads the header only and compares the sampling factors of brightness and the first colour
// component: 2 x 2 against 1 x 1 gives 4, 2 x 1 gives 2. Gray and four-ink files do not have three
// components and give 0.
int ChromaShare(const QByteArray& jpeg) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = FailTest;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    int share = 0;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.num_components == 3)
        share = cinfo.comp_info[0].h_samp_factor * cinfo.comp_info[0].v_samp_factor /
                (cinfo.comp_info[1].h_samp_factor * cinfo.comp_info[1].v_samp_factor);
    jpeg_destroy_decompress(&cinfo);
    return share;
}

// Looks for the first frame header, starting after the two bytes that open the file, and throws
// when there is none. The markers are listed one by one because others in the same range, such as
// 0xC4 for Huffman tables, are no frame headers.
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height) {
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
            (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA)) {
            // Marker, length and precision take the first five bytes; the height comes before the
            // width. A width of 30000 is stored as 75 30.
            jpeg[i + 5] = static_cast<char>((height >> 8) & 0xFF);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>((width >> 8) & 0xFF);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

// Goes over the frames twice: first to collect the palette, then to write each one as indexes into
// it. frames must not be empty when a screen size is left at 0, since the first frame then
// supplies it.
QByteArray WriteGif(const std::vector<QImage>& frames, int screenWidth, int screenHeight) {
    // One palette for all frames; entry 255 is the transparent one.
    QList<QRgb> palette;
    for (const QImage& f : frames) {
        const QImage img = f.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // Alpha is forced to full, so a half-transparent pixel counts as its plain colour;
                // only alpha 0 stays transparent.
                if (qAlpha(c) != 0 && !palette.contains(c | 0xFF000000)) palette << (c | 0xFF000000);
            }
    }
    // Colours may take indexes 0 to 254, which keeps 255 free for transparency.
    if (palette.size() > 255) throw std::runtime_error("too many colours for the GIF fixture");
    palette.resize(256, qRgb(0, 0, 0));

    QByteArray b("GIF89a");
    Append16LE(b, screenWidth ? screenWidth : frames.front().width());
    Append16LE(b, screenHeight ? screenHeight : frames.front().height());
    b.append(static_cast<char>(0xF7)); // global palette of 256 entries
    b.append('\0').append('\0');
    for (QRgb c : palette)
        b.append(static_cast<char>(qRed(c)))
            .append(static_cast<char>(qGreen(c)))
            .append(static_cast<char>(qBlue(c)));
    for (const QImage& f : frames) {
        const QImage img = f.convertToFormat(QImage::Format_ARGB32);
        b.append(QByteArray::fromHex("21F904"));
        b.append(static_cast<char>(0x01 | (1 << 2))); // transparent index given; keep the frame
        // The delay is in hundredths of a second, so each frame shows for 0.1 s.
        Append16LE(b, 10);
        b.append(static_cast<char>(255)).append('\0');
        b.append(',');
        // Every frame is placed at the top left corner of the screen, whatever its size.
        Append16LE(b, 0);
        Append16LE(b, 0);
        Append16LE(b, img.width());
        Append16LE(b, img.height());
        b.append('\0');
        // LZW with 8-bit literals only, a clear code every 100 pixels so the code width stays at 9 bits.
        b.append(static_cast<char>(8));
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        // Packs 9-bit codes lowest bit first. The clear code 256 gives the byte 00 and leaves one
        // bit, a 1; a literal 5 after it gives 5 * 2 + 1 = 0B and leaves two bits.
        auto put = [&](int code) {
            acc |= static_cast<quint32>(code) << bits;
            bits += 9;
            while (bits >= 8) {
                data.append(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        int run = 0;
        put(256);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // A decoder adds an entry for each code after the first, from 258 on, so 100
                // literals reach 356. At 512 it would expect 10-bit codes and misread the rest.
                if (run == 100) {
                    put(256);
                    run = 0;
                }
                const QRgb c = img.pixel(x, y);
                // The first pass put every visible colour in the palette, so indexOf finds it.
                put(qAlpha(c) == 0 ? 255 : static_cast<int>(palette.indexOf(c | 0xFF000000)));
                ++run;
            }
        put(257);
        // The last code may end inside a byte; the unused high bits are zero.
        if (bits > 0) data.append(static_cast<char>(acc & 0xFF));
        // Data goes in blocks of at most 255 bytes, each after its length: 600 bytes become 255,
        // 255 and 90. The zero after the loop ends the frame's data.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - i);
            b.append(static_cast<char>(n));
            b.append(data.mid(i, n));
        }
        b.append('\0');
    }
    b.append(';');
    return b;
}

// Has Qt write each image as an icon of its own, splits that into directory entry and body, and
// joins all entries and then all bodies under one new header.
QByteArray WriteIco(const std::vector<QImage>& images) {
    std::vector<QByteArray> entries, bodies;
    for (const QImage& image : images) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (!writer.write(image)) throw std::runtime_error("Qt cannot write the icon fixture");
        const QByteArray one = buffer.data(); // 6-byte header, one 16-byte entry, the image
        entries.push_back(one.mid(6, 16));
        bodies.push_back(one.mid(22));
    }
    QByteArray b;
    Append16LE(b, 0);
    Append16LE(b, 1);
    Append16LE(b, static_cast<int>(images.size()));
    // The first body follows the header and all entries. With two images that is 38, and if the
    // first body has 100 bytes, the second starts at 138.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        QByteArray e = entries[i];
        const QByteArray off(reinterpret_cast<const char*>(&offset), 4); // little-endian host
        // The last four bytes of an entry say where its body starts; Qt's value was right only for
        // an icon with one image.
        e.replace(12, 4, off);
        b.append(e);
        offset += static_cast<quint32>(bodies[i].size());
    }
    // Must keep the order of the entries, as the offsets were added up in it.
    for (const QByteArray& body : bodies)
        b.append(body);
    return b;
}

// The two headers take 14 and 40 bytes, hence 54 as the start of the pixels. A 10 x 10 picture
// claims 354 bytes while only these 54 are returned.
QByteArray BmpHeaderOnly(int width, int height) {
    QByteArray b("BM");
    Append32LE(b, 54 + static_cast<quint32>(width) * 3 * static_cast<quint32>(height));
    Append32LE(b, 0);
    Append32LE(b, 54);
    Append32LE(b, 40);
    Append32LE(b, static_cast<quint32>(width));
    Append32LE(b, static_cast<quint32>(height));
    Append16LE(b, 1);
    Append16LE(b, 24);
    Append32LE(b, 0);
    Append32LE(b, 0);
    Append32LE(b, 2835);
    Append32LE(b, 2835);
    Append32LE(b, 0);
    Append32LE(b, 0);
    return b;
}

QImage Quadrants(int width, int height, QColor tl, QColor tr, QColor bl, QColor br, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the right and bottom parts get the extra pixel: a width of 5 splits
            // into 2 and 3.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixelColor(x, y, bottom ? (right ? br : bl) : (right ? tr : tl));
        }
    return image;
}

QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write throws too, so a test does not go on with half a fixture. The directory must
    // already exist.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened looks the same to the caller as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The tolerance is inclusive and alpha is not compared: at 2, the values 100 and 102 are near, 100
// and 103 are not.
bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace pictora::test
