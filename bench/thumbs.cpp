// Times the thumbnail pass of one page over a folder, and the decode-only floors it is measured
// against: every JPEG of the folder decoded at 1/8 scale by libjpeg on all cores, nothing else; or every
// HEIF/AVIF decoded by libheif to RGB.
//
//   bench_thumbs pass  FOLDER [--cell 160] [--threads N] [--thumbs DIR] [--newer-formats] [--videos]
//   bench_thumbs floor FOLDER [--threads N]
//   bench_thumbs heif-floor FOLDER [--threads N] [--box N]   (the primary image; with a box, the
//                                            smallest thumbnail image that covers it where there is one)
//   bench_thumbs resample W H DW DH [TIMES]  (the resampler alone on a W x H noise picture)
//   bench_thumbs thumb BOX OUTDIR FILE...   (each file's thumbnail written as OUTDIR/<its name>)
//   bench_thumbs copy LONG OUTDIR FILE...   (each file's web-sized copy, as the pass writes it)
//   bench_thumbs tag ICC OUTDIR FILE...     (each JPEG with the profile put in, pixel data untouched)
//   bench_thumbs clipcopy LONG OUTDIR FILE... (each clip's copy for browsers, as its page gets it, two
//                                            at a time as the page's workers make them)
//   bench_thumbs p3-profile OUT.icc         (Display P3, which no Debian package ships, for the
//                                            colour bench)
#include "creation/folderlisting.h"
#include "creation/thumbnailpass.h"
#include "creation/webcopies.h"
#include "imaging/filebytes.h"
#include "imaging/resampler.h"
#include "imaging/thumbnail.h"
#include "imaging/thumbnailcache.h"
#include "imaging/videoreader.h"
#include "model/album.h"
#include "model/names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>

using namespace pictora;

namespace {

class CountingDialogs : public Dialogs {
public:
    bool askYesNo(int, const QString&) override { return true; }
    Answer askYesNoCancel(int, const QString&) override { return Answer::Yes; }
    void showError(const QString& text) override {
        if (++errors <= 5) std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    std::optional<QString> chooseSaveFile(FileKind) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(FileKind) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return std::nullopt; }
    std::optional<int32_t> chooseColor() override { return std::nullopt; }
    void progress(int, int) override {}
    int errors = 0;
};

int RunPass(const QString& folder, int cell, int threads, QString thumbs, bool newerFormats, bool videos) {
    Album album;
    album.ImageDir = folder;
    album.Options.NewerFormats = newerFormats;
    album.Options.Videos = videos;
    album.ThumbDir = thumbs.isEmpty() ? JoinPath(folder, QStringLiteral("small")) : thumbs;
    album.SmallFolder = true;
    QDir().mkpath(album.ThumbDir);
    album.ResizePages(1);
    album.PageCount = 1;
    album.CurPage = 1;
    album.Pages[1].CellWidth = cell;
    album.ScanTotal = CountFolderEntries(folder);
    CountingDialogs dialogs;
    ThumbnailCache cache;
    QElapsedTimer timer;
    timer.start();
    MakeThumbnails(album, dialogs, cache, {threads});
    std::printf("pass: %d pictures, %d messages, %.3f s\n", album.ImageCount, dialogs.errors,
                static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return album.Cancelled ? 1 : 0;
}

// libjpeg's defaults, scaled 1/8, every scanline read and thrown away.
bool DecodeEighth(const QString& path, std::vector<JSAMPLE>& rows) {
    const std::optional<QByteArray> data = ReadPictureFile(path, std::int64_t{1} << 30);
    if (!data) return false;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err); // the corpus is known good: libjpeg may end the bench on error
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data->constData()),
                 static_cast<unsigned long>(data->size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    rows.resize(stride * static_cast<std::size_t>(cinfo.rec_outbuf_height));
    std::vector<JSAMPROW> pointers(static_cast<std::size_t>(cinfo.rec_outbuf_height));
    for (std::size_t i = 0; i < pointers.size(); ++i)
        pointers[i] = &rows[i * stride];
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, pointers.data(), static_cast<JDIMENSION>(pointers.size()));
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The files of the folder that match one of patterns, in listing order.
std::vector<QString> FilesOf(const QString& folder, std::initializer_list<const char*> patterns) {
    std::vector<QString> files;
    for (const FolderEntry& e : ListFolder(folder))
        if (std::any_of(patterns.begin(), patterns.end(),
                        [&](const char* p) { return IsPictureCandidate(e, p); }))
            files.push_back(JoinPath(folder, e.name));
    return files;
}

// Runs decode on every file, threads at a time, and prints how many it decoded and how long it took.
template <typename Decode>
int RunFloorOf(const char* name, const std::vector<QString>& files, int threads, Decode decode) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> decoded{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();)
                if (decode(files[i])) ++decoded;
        });
    for (std::thread& t : pool)
        t.join();
    std::printf("%s: %d pictures, %.3f s\n", name, decoded.load(),
                static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return 0;
}

int RunFloor(const QString& folder, int threads) {
    return RunFloorOf("floor", FilesOf(folder, {"*.jpg", "*.jpeg"}), threads, [](const QString& path) {
        thread_local std::vector<JSAMPLE> rows;
        return DecodeEighth(path, rows);
    });
}

// libheif's own decoding to interleaved 8-bit RGB, rotation and mirroring applied as libheif does by
// default, nothing else: the primary image, or with box above 0 the smallest thumbnail image whose long
// side reaches box, where the file holds one.
bool DecodeHeif(const QString& path, int box) {
    const std::optional<QByteArray> data = ReadPictureFile(path, std::int64_t{1} << 30);
    if (!data) return false;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    heif_image_handle* chosen = nullptr;
    heif_image* image = nullptr;
    int chosenLong = 0;
    bool ok = heif_context_read_from_memory_without_copy(ctx, data->constData(),
                                                         static_cast<std::size_t>(data->size()), nullptr)
                      .code == heif_error_Ok &&
              heif_context_get_primary_image_handle(ctx, &primary).code == heif_error_Ok;
    if (ok && box > 0) {
        const int n = heif_image_handle_get_number_of_thumbnails(primary);
        std::vector<heif_item_id> ids(static_cast<std::size_t>(n));
        heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), n);
        for (heif_item_id id : ids) {
            heif_image_handle* t = nullptr;
            if (heif_image_handle_get_thumbnail(primary, id, &t).code != heif_error_Ok) continue;
            const int longSide = std::max(heif_image_handle_get_width(t), heif_image_handle_get_height(t));
            if (longSide >= box && (!chosen || longSide < chosenLong)) {
                if (chosen) heif_image_handle_release(chosen);
                chosen = t;
                chosenLong = longSide;
            } else {
                heif_image_handle_release(t);
            }
        }
    }
    ok = ok && heif_decode_image(chosen ? chosen : primary, &image, heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGB, nullptr)
                       .code == heif_error_Ok;
    if (image) heif_image_release(image);
    if (chosen) heif_image_handle_release(chosen);
    if (primary) heif_image_handle_release(primary);
    heif_context_free(ctx);
    return ok;
}

int RunHeifFloor(const QString& folder, int threads, int box) {
    return RunFloorOf("heif-floor", FilesOf(folder, {"*.heic", "*.heif", "*.avif"}), threads,
                      [box](const QString& path) { return DecodeHeif(path, box); });
}

// The picture kind a file's name gives, 0 for none.
int KindOfFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    for (std::size_t k = 0; k < KindPatterns.size(); ++k)
        if (MatchesPattern(name, KindPatterns[k])) return static_cast<int>(k + 1);
    for (int k = FirstVideoKind; k <= LastVideoKind; ++k)
        if (MatchesPattern(name, KindPattern(k))) return k;
    return 0;
}

// Each clip's copy for browsers (remuxed or encoded again, as its page needs), two clips at a time.
int RunClipCopy(int longSide, const QString& outDir, const std::vector<QString>& files) {
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < files.size();) {
            const QString& path = files[i];
            const VideoProbe probe = ProbeVideo(path);
            const ClipPlayback playback =
                probe.facts ? PlaybackOf(QFileInfo(path).fileName(), *probe.facts) : ClipPlayback::WebCopy;
            const QString target = QDir(outDir).filePath(QFileInfo(path).fileName() + QStringLiteral(".mp4"));
            const DecodeFailure f = WriteClipCopy(path, target, playback, longSide);
            if (f.error != 0 || !f.detail.isEmpty()) {
                std::fprintf(stderr, "no copy: %s (%s)\n", qPrintable(path), qPrintable(f.detail));
                ++failed;
            }
        }
    };
    std::thread second(work);
    work();
    second.join();
    return failed ? 1 : 0;
}

// The thumbnails the pass would write, one file per picture, for comparing them with other tools'.
int RunThumb(int box, const QString& outDir, const std::vector<QString>& files) {
    int failed = 0;
    for (const QString& path : files) {
        const Thumbnail t = MakeThumbnail(path, KindOfFile(path), box);
        QFile out(QDir(outDir).filePath(QFileInfo(path).fileName()));
        if (t.status != ThumbnailStatus::Made || !out.open(QIODevice::WriteOnly) ||
            out.write(t.jpeg) != t.jpeg.size()) {
            std::fprintf(stderr, "no thumbnail: %s\n", qPrintable(path));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

int RunCopy(int longSide, const QString& outDir, const std::vector<QString>& files) {
    int failed = 0;
    for (const QString& path : files) {
        const ThumbnailPicture t = RenderThumbnail(path, KindOfFile(path), 150, nullptr, longSide);
        const QByteArray jpeg = EncodeJpeg(t.copy, WebCopyQuality, WebCopySampling);
        QFile out(QDir(outDir).filePath(QFileInfo(path).fileName()));
        if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "no copy: %s\n", qPrintable(path));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

// Puts the profile into each JPEG right after its start of image, in APP2 chunks as cameras write them.
int RunTag(const QString& iccPath, const QString& outDir, const std::vector<QString>& files) {
    const std::optional<QByteArray> icc = ReadPictureFile(iccPath, std::int64_t{16} << 20);
    if (!icc) return 1;
    constexpr qsizetype Chunk = 65519;
    const auto chunks = static_cast<int>((icc->size() + Chunk - 1) / Chunk);
    QByteArray segments;
    for (int n = 1; n <= chunks; ++n) {
        const QByteArray data = icc->mid((n - 1) * Chunk, Chunk);
        const auto length = static_cast<int>(2 + 14 + data.size());
        segments +=
            QByteArray("\xFF\xE2", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
        segments += QByteArray("ICC_PROFILE\0", 12) + static_cast<char>(n) + static_cast<char>(chunks) + data;
    }
    for (const QString& path : files) {
        const std::optional<QByteArray> jpeg = ReadPictureFile(path, std::int64_t{1} << 30);
        QFile out(QDir(outDir).filePath(QFileInfo(path).fileName()));
        if (!jpeg || !out.open(QIODevice::WriteOnly) ||
            out.write(jpeg->left(2) + segments + jpeg->mid(2)) < 0)
            return 1;
    }
    return 0;
}

// Display P3 as phones embed it: D65, the DCI-P3 primaries, sRGB's curve.
int WriteP3Profile(const char* path) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsMLU* name = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(name, "en", "US", "Display P3");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, name);
    cmsMLUfree(name);
    const bool ok = p && cmsSaveProfileToFile(p, path);
    if (p) cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return ok ? 0 : 1;
}

int RunResample(int w, int h, int dw, int dh, int times) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * 3 * 64);
    std::uint32_t seed = 1;
    for (std::uint8_t& v : rows)
        v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    QElapsedTimer timer;
    timer.start();
    int checksum = 0;
    for (int i = 0; i < times; ++i) {
        Resampler r(w, h, dw, dh);
        for (int y = 0; y < h; ++y)
            r.pushRow(&rows[static_cast<std::size_t>(y % 64) * static_cast<std::size_t>(w) * 3]);
        checksum += r.result().constScanLine(dh / 2)[dw / 2];
    }
    std::printf("resample %dx%d -> %dx%d: %.3f ms each (%d)\n", w, h, dw, dh,
                static_cast<double>(timer.nsecsElapsed()) / 1e6 / times, checksum);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && qstrcmp(argv[1], "resample") == 0)
        return RunResample(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                           argc > 6 ? std::atoi(argv[6]) : 500);
    std::vector<QString> files; // from the fourth argument on
    for (int i = 4; i < argc; ++i)
        files.push_back(QString::fromLocal8Bit(argv[i]));
    if (argc >= 4 && (qstrcmp(argv[1], "thumb") == 0 || qstrcmp(argv[1], "copy") == 0))
        return (qstrcmp(argv[1], "thumb") == 0 ? RunThumb : RunCopy)(std::atoi(argv[2]),
                                                                     QString::fromLocal8Bit(argv[3]), files);
    if (argc >= 4 && qstrcmp(argv[1], "clipcopy") == 0)
        return RunClipCopy(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), files);
    if (argc == 3 && qstrcmp(argv[1], "p3-profile") == 0) return WriteP3Profile(argv[2]);
    if (argc >= 4 && qstrcmp(argv[1], "tag") == 0)
        return RunTag(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), files);
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s pass|floor|heif-floor FOLDER [--cell N] [--threads N] [--thumbs DIR] [--box N] "
            "[--newer-formats]\n",
            argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    int cell = 160;
    int box = 0;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    QString thumbs;
    bool newerFormats = false, videos = false;
    for (int i = 3; i < argc; ++i) {
        const QString opt = QString::fromLocal8Bit(argv[i]);
        if (opt == QLatin1String("--newer-formats")) {
            newerFormats = true;
            continue;
        }
        if (opt == QLatin1String("--videos")) {
            videos = true;
            continue;
        }
        if (i + 1 == argc) break;
        const QString val = QString::fromLocal8Bit(argv[++i]);
        if (opt == QLatin1String("--cell"))
            cell = val.toInt();
        else if (opt == QLatin1String("--threads"))
            threads = val.toInt();
        else if (opt == QLatin1String("--thumbs"))
            thumbs = val;
        else if (opt == QLatin1String("--box"))
            box = val.toInt();
    }
    if (mode == QLatin1String("pass")) return RunPass(folder, cell, threads, thumbs, newerFormats, videos);
    if (mode == QLatin1String("floor")) return RunFloor(folder, threads);
    if (mode == QLatin1String("heif-floor")) return RunHeifFloor(folder, threads, box);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
