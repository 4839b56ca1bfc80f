/*
 * Turns video clips into facts, still posters and MP4 copies for browsers through the FFmpeg
 * libraries. Reading starts with a Clip, which opens the file on its own descriptor, picks the
 * video stream and fills facts. The poster path seeks to a keyframe, decodes it and filters it to
 * RGB. The copy path either repackages packets (Remux) or sends them through a Lane of decoder,
 * filters and encoder (Transcode). Both write through Mp4Writer in the order open, add streams,
 * start, packets, finish.
 */
#include "imaging/videoreader.h"

#include "imaging/filebytes.h"
#include "imaging/memorybudget.h"
#include "imaging/rendering.h"
#include "model/safefile.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace pictora {
namespace {

using Clock = std::chrono::steady_clock;

// A read that takes longer than this (a file on a stalled network share) ends the clip's reading.
constexpr auto ReadDeadline = std::chrono::seconds(20);

// The demuxers of the clips we take; any other format is refused before its parser runs.
constexpr char Demuxers[] = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,asf,mpeg";

// The poster is never larger than a full-HD screen: its copy is what a video page shows before
// playing, and tone-mapping a 4K frame in floating point would cost more than all the rest.
constexpr int MaxPosterSide = 1920;

// Keyframes looked for after a seek before the clip counts as unreadable there.
constexpr int MaxPacketsToKeyframe = 4096;

// The clip's file as FFmpeg reads it: our own descriptor of a regular file, so no protocol of the
// library is opened and a named pipe cannot hang the pass.
struct Source {
    UniqueFd fd;
    std::int64_t size = 0;
    // The limit starts with the object, so opening the file counts against it;
    // Clip::restartDeadline moves it on for later work.
    Clock::time_point deadline = Clock::now() + ReadDeadline;
    bool expired() const { return Clock::now() > deadline; }
};

// FFmpeg fills its buffer through this callback. The deadline is checked between reads, not during
// one. The library wants AVERROR_EOF at the end of the file, so a 0 from read() is translated.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<Source*>(opaque);
    if (s->expired()) return AVERROR_EXIT;
    ssize_t n;
    do {
        n = ::read(s->fd.get(), buffer, static_cast<std::size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// With AVSEEK_SIZE the library asks for the file's size rather than for a move, and gets the one
// fstat gave when the clip was opened. AVSEEK_FORCE is the library's own hint, unknown to lseek,
// so it is masked off.
int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Source*>(opaque);
    if (whence & AVSEEK_SIZE) return s->size;
    const off_t at = ::lseek(s->fd.get(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// FFmpeg polls this in its own longer loops. A 1 makes it give up with AVERROR_EXIT, the code
// ReadPacket returns too, so both ways of running out of time get the same message from
// FailureOfAv.
int Interrupted(void* opaque) {
    return static_cast<Source*>(opaque)->expired() ? 1 : 0;
}

// Sorts an FFmpeg error into an error number of ours and keeps the library's words as the detail.
// When what is given it goes in front: "libavfilter" with AVERROR(EINVAL) reads "libavfilter:
// Invalid argument". A time-out drops those words for a plainer text, and a code not listed counts
// as FileNotOurs.
DecodeFailure FailureOfAv(int error, const char* what = nullptr) {
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, words, sizeof words);
    QString detail = what ? QString::fromUtf8(what) + QStringLiteral(": ") : QString();
    detail += QString::fromUtf8(words);
    switch (error) {
    case AVERROR(ENOMEM):
        return {ENOMEM, detail};
    case AVERROR_EOF:
        return {FileCutShort, detail};
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_PATCHWELCOME:
        return {FormatUnsupported, detail};
    case AVERROR_EXIT:
        return {UnexpectedFailure, QStringLiteral("no answer from the file in time")};
    default:
        return {FileNotOurs, detail};
    }
}

// An enumerated field as the library filled it in: a file can put any number there (a colour
// transfer of 129), which C++ may not load as the enumeration itself.
template <typename Enum> int EnumValue(const Enum& field) {
    // The memcpy below fills exactly one int, so an enumeration of another width has to stop the
    // build.
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// A step that went well. Not DecodeFailure{}: that is a failure without its reason.
DecodeFailure Succeeded() {
    return {0, {}};
}
// Either half is enough: an error number without words is a failure, and so are words with error
// 0.
bool Failed(const DecodeFailure& f) {
    return f.error != 0 || !f.detail.isEmpty();
}

// These deleters take the pointer by value because the library's free functions want the address
// of a pointer they can set to null. Here that is the parameter, not the unique_ptr's own.
struct FormatDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct IoDeleter {
    // The buffer is freed through io->buffer, not through the pointer once given to
    // avio_alloc_context, since the library may have put another buffer in its place.
    // avio_context_free does not free it.
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct GraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct InOutDeleter {
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};

// One clip opened for reading: its header read and its video stream chosen.
class Clip {
public:
    // Works in steps that each need the one before: descriptor, size, I/O context, format context,
    // stream choice, facts. A step that fails leaves format_ empty, so a Clip has to be tested as
    // a bool before facts or stream() is used. failure alone does not tell, as it starts out as
    // FileNotOurs.
    explicit Clip(const QString& path) {
        // The reasons the library gives come back in our errors, named with the file and in pass order;
        // its own lines on the error stream would say them again without either.
        static std::once_flag quiet;
        // The log level belongs to the whole process and clips may be opened on several threads,
        // so it is set a single time.
        std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
        source_.fd = OpenPictureFile(path, &failure.error);
        if (!source_.fd.valid()) return;
        struct stat st {};
        if (::fstat(source_.fd.get(), &st) != 0) {
            failure = {errno, {}};
            return;
        }
        source_.size = st.st_size;
        if (source_.size <= 0) {
            failure = {FileCutShort, {}};
            return;
        }
        constexpr int BufferBytes = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
        if (!buffer) {
            failure = {ENOMEM, {}};
            return;
        }
        // The 0 means read-only, hence no write callback. On success io_ is responsible for the
        // buffer; on failure nothing has taken it, so it is freed by hand below.
        io_.reset(avio_alloc_context(buffer, BufferBytes, 0, &source_, ReadPacket, nullptr, SeekSource));
        if (!io_) {
            av_free(buffer);
            failure = {ENOMEM, {}};
            return;
        }
        // Stays a raw pointer until avformat_open_input succeeds, because that call frees the
        // context itself on failure. A unique_ptr already holding it would free it a second time.
        AVFormatContext* f = avformat_alloc_context();
        if (!f) {
            failure = {ENOMEM, {}};
            return;
        }
        f->pb = io_.get();
        // Marks pb as ours: closing the format context then leaves the I/O context alone, and io_
        // frees it.
        f->flags |= AVFMT_FLAG_CUSTOM_IO;
        f->interrupt_callback = {Interrupted, &source_};
        f->format_whitelist = av_strdup(Demuxers);
        // What a demuxer would open beside the clip (a QuickTime reference) stays a local file.
        f->protocol_whitelist = av_strdup("file");
        if (const int e = avformat_open_input(&f, nullptr, nullptr, nullptr); e < 0) {
            failure = FailureOfAv(e); // avformat_open_input freed the context
            return;
        }
        format_.reset(f);
        video_ = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Transport and program streams say nothing of their pictures until some are parsed.
        const bool headerKnows = video_ >= 0 && f->streams[video_]->codecpar->width > 0 &&
                                 f->streams[video_]->codecpar->height > 0;
        // Reading stream information costs packets and perhaps decoding, so it is done here only
        // when the header gave no video stream or no size. It gets a fresh deadline because
        // opening may have used up much of the first. The stream is chosen again afterwards, since
        // streams can turn up during the parse.
        if (!headerKnows) {
            restartDeadline();
            if (const int e = avformat_find_stream_info(f, nullptr); e < 0) {
                failure = FailureOfAv(e);
                format_.reset();
                return;
            }
            video_ = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            streamsKnown_ = true;
        }
        if (video_ < 0) {
            failure = {FileNotOurs, QStringLiteral("no video stream")};
            format_.reset();
            return;
        }
        readFacts();
    }

    // format_ is set once the open succeeded and reset by each later step that fails, so it stands
    // for the whole construction having gone well.
    explicit operator bool() const { return format_ != nullptr; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* stream() const { return format_->streams[video_]; }
    int videoIndex() const { return video_; }
    void restartDeadline() { source_.deadline = Clock::now() + ReadDeadline; }
    // What only some of the packets tell, such as the pixel and sample formats an AVI header leaves
    // out: decoding the whole clip needs them, a poster does not.
    DecodeFailure learnStreams() {
        // Nothing to do when the constructor already had to parse the streams, or when this ran
        // before.
        if (streamsKnown_) return Succeeded();
        restartDeadline();
        if (const int e = avformat_find_stream_info(format_.get(), nullptr); e < 0) return FailureOfAv(e);
        streamsKnown_ = true;
        return Succeeded();
    }

    VideoFacts facts;
    DecodeFailure failure;

private:
    // Fills facts from the stream's parameters, with no frame handed back by a decoder. A size out
    // of bounds resets format_, so code that has tested the Clip can count on both sides being
    // above 0 and at most MaxVideoSide.
    void readFacts() {
        AVFormatContext* f = format_.get();
        const AVStream* st = stream();
        const AVCodecParameters* par = st->codecpar;
        facts.width = par->width;
        facts.height = par->height;
        if (facts.width <= 0 || facts.height <= 0 || facts.width > MaxVideoSide ||
            facts.height > MaxVideoSide || std::int64_t{facts.width} * facts.height > MaxVideoPixels) {
            failure = {facts.width <= 0 || facts.height <= 0 ? FileNotOurs : PictureTooLarge, {}};
            format_.reset();
            return;
        }
        // Pixels need not be square: a 720x576 frame with a ratio of 64:45 is shown 720 * 64 / 45
        // = 1024 wide. Only the width is stretched, the height stays as coded. An unknown ratio
        // (0) and an even one keep the coded width.
        const AVRational sar = av_guess_sample_aspect_ratio(f, const_cast<AVStream*>(st), nullptr);
        facts.displayWidth = facts.width;
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
            facts.displayWidth =
                std::clamp(static_cast<int>(std::lround(facts.width * av_q2d(sar))), 2, MaxVideoSide);
        facts.displayWidth &= ~1; // the encoders' 4:2:0 wants even sides
        // A width of 1 becomes 0 when made even, so it is brought back up to 2.
        if (facts.displayWidth < 2) facts.displayWidth = 2;
        // The angle is rounded to quarter turns and brought into the range 0 to 270. A matrix
        // angle of -90 gives a turn of 90 and rotation 90; an angle of 90 gives -90, and -90 + 360
        // = 270. The last % 360 brings 0 + 360 back to 0. A matrix without a usable scale gives
        // NaN, and rotation then keeps its value.
        if (const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            // The matrix turns counter-clockwise; what the viewer sees is turned the other way.
            const double turn = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
            if (std::isfinite(turn))
                facts.rotation = ((static_cast<int>(std::lround(turn / 90)) * 90) % 360 + 360) % 360;
        }
        facts.container = QString::fromUtf8(f->iformat->name);
        facts.videoCodec = QString::fromUtf8(avcodec_get_name(par->codec_id));
        facts.profile = par->profile;
        facts.level = par->level;
        // A first byte of 1 is the version of the avcC record that MP4 and Matroska carry. A
        // stream in Annex B form begins with the zeros of a start code instead and leaves
        // avcConfig empty. Mp4TypeOf reads bytes 1 to 3, hence the minimum of 4.
        if (par->codec_id == AV_CODEC_ID_H264 && par->extradata_size >= 4 && par->extradata[0] == 1)
            facts.avcConfig = QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
        setPixelFormat(static_cast<AVPixelFormat>(par->format));
        setTransfer(EnumValue(par->color_trc));
        const int fields = EnumValue(par->field_order);
        // An unknown field order counts as progressive here; the first decoded frame can still set
        // interlaced in ReadVideoPoster.
        facts.interlaced = fields != AV_FIELD_UNKNOWN && fields != AV_FIELD_PROGRESSIVE;
        const AVRational rate =
            st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) facts.frameRate = av_q2d(rate);
        // The longest of the container's duration and the streams' own wins. The container counts
        // in microseconds, a stream in its time base: 900000 ticks of 1/90000 are 10 seconds.
        // Missing or negative durations are passed over, so a clip that states none ends with 0.
        double seconds = f->duration != AV_NOPTS_VALUE && f->duration > 0
                             ? static_cast<double>(f->duration) / AV_TIME_BASE
                             : 0;
        for (unsigned i = 0; i < f->nb_streams; ++i) {
            const AVStream* s = f->streams[i];
            if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                seconds = std::max(seconds, static_cast<double>(s->duration) * av_q2d(s->time_base));
        }
        facts.seconds = std::isfinite(seconds) ? seconds : 0;
        // Naming video_ as the related stream prefers sound of the same program where a transport
        // stream carries several.
        const int audio = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, video_, nullptr, 0);
        if (audio >= 0) {
            facts.audioCodec = QString::fromUtf8(avcodec_get_name(f->streams[audio]->codecpar->codec_id));
            facts.audioProfile = f->streams[audio]->codecpar->profile;
        }
    }

public:
    // Called with the header's format and again with that of a decoded frame. A format the library
    // does not know changes nothing, so it cannot wipe out what an earlier call found. The depth
    // is that of the first component: 8 for yuv420p, 10 for yuv420p10le.
    void setPixelFormat(AVPixelFormat format) {
        const AVPixFmtDescriptor* d = format == AV_PIX_FMT_NONE ? nullptr : av_pix_fmt_desc_get(format);
        if (!d) return;
        facts.pixelFormat = QString::fromUtf8(d->name);
        facts.bitDepth = d->comp[0].depth;
    }
    // The check keeps the cast below inside the enumeration, and leaves transfer and hdr alone
    // when the stream does not say. A value that is stated decides hdr both ways: a frame marked
    // BT.709 clears an hdr set from the header.
    void setTransfer(int trc) {
        if (trc <= AVCOL_TRC_RESERVED0 || trc >= AVCOL_TRC_NB || trc == AVCOL_TRC_UNSPECIFIED ||
            trc == AVCOL_TRC_RESERVED)
            return;
        if (const char* name = av_color_transfer_name(static_cast<AVColorTransferCharacteristic>(trc)))
            facts.transfer = QString::fromUtf8(name);
        facts.hdr = trc == AVCOL_TRC_SMPTE2084 || trc == AVCOL_TRC_ARIB_STD_B67;
    }

private:
    // io_ and the interrupt callback hold the address of source_, so a Clip must stay where it was
    // built. Members are destroyed from the last up: the format context goes while io_ still
    // exists, and io_ goes before the descriptor is closed. The order of these declarations has to
    // stay.
    Source source_;
    std::unique_ptr<AVIOContext, IoDeleter> io_;
    std::unique_ptr<AVFormatContext, FormatDeleter> format_;
    int video_ = -1;
    bool streamsKnown_ = false;
};

// The filters that bring a decoded frame to an upright sRGB picture of at most MaxPosterSide.
QByteArray PosterFilters(const AVFrame* frame, const VideoFacts& facts) {
    QByteArray chain;
    const auto add = [&](const QByteArray& f) { chain += (chain.isEmpty() ? "" : ",") + f; };
    // Worked out for the picture before turning, as its long side is the same either way.
    // 3840x2160 gives 1920 / 3840 = 0.5 and so 1920x1080; a clip with a long side below 1920 keeps
    // scale 1 and is not enlarged. The sides are made even, and a very thin picture still gets 2
    // pixels.
    const int shownLong = std::max(facts.displayWidth, facts.height);
    const double scale = std::min(1.0, static_cast<double>(MaxPosterSide) / std::max(shownLong, 1));
    const int w = std::max(2, static_cast<int>(facts.displayWidth * scale) & ~1);
    const int h = std::max(2, static_cast<int>(facts.height * scale) & ~1);
    const int trc = EnumValue(frame->color_trc);
    // The frame or the facts may mark HDR. When the frame names neither curve, facts.transfer
    // chooses: a frame without a transfer, in a clip whose header says arib-std-b67, is read as
    // arib-std-b67, and with any other header value as smpte2084.
    const bool hdr = trc == AVCOL_TRC_SMPTE2084 || trc == AVCOL_TRC_ARIB_STD_B67 || facts.hdr;
    if (hdr) {
        // Light made linear, squeezed into the SDR range by a filmic curve, then BT.709 again.
        const char* tin = (trc == AVCOL_TRC_ARIB_STD_B67 ||
                           (trc != AVCOL_TRC_SMPTE2084 && facts.transfer == QLatin1String("arib-std-b67")))
                              ? "arib-std-b67"
                              : "smpte2084";
        // A frame that is not marked as full range is read as limited.
        const char* rin = EnumValue(frame->color_range) == AVCOL_RANGE_JPEG ? "full" : "limited";
        add(QByteArray("zscale=w=") + QByteArray::number(w) + ":h=" + QByteArray::number(h) +
            ":filter=bicubic:tin=" + tin + ":min=2020_ncl:pin=2020:rin=" + rin + ":t=linear:npl=100");
        // tonemap works on linear light in floating-point RGB, so this format has to stand between
        // the zscale that makes the light linear and the one that brings BT.709 back.
        add("format=gbrpf32le");
        add("zscale=p=bt709");
        add("tonemap=tonemap=hable:desat=0");
        add("zscale=t=bt709:m=bt709:r=full");
    } else {
        add(QByteArray("scale=w=") + QByteArray::number(w) + ":h=" + QByteArray::number(h) +
            ":flags=bicubic+accurate_rnd+full_chroma_int");
    }
    // Turned after scaling, because w and h are the sides before the turn. facts.rotation counts
    // clockwise, as transpose=clock does.
    switch (facts.rotation) {
    case 90:
        add("transpose=clock");
        break;
    case 180:
        add("hflip,vflip");
        break;
    case 270:
        add("transpose=cclock");
        break;
    default:
        break;
    }
    // FrameToPicture copies three bytes a pixel, so this format has to come last.
    add("format=rgb24");
    return chain;
}

// Builds a graph for this one frame (buffer source, the chain of PosterFilters, buffer sink),
// sends the frame through and copies the result into a QImage. A null image means that failure has
// been filled in. The frame stays the caller's.
QImage FrameToPicture(AVFrame* frame, const VideoFacts& facts, DecodeFailure& failure) {
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph(avfilter_graph_alloc());
    if (!graph) {
        failure = {ENOMEM, {}};
        return {};
    }
    graph->nb_threads = 1; // the pass already makes a poster on every core
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    // The graph is configured before a frame arrives, so the source has to be told the frame's
    // exact size and format. A time base of 1/1 will do, as a single frame needs no timing.
    const QByteArray args =
        "video_size=" + QByteArray::number(frame->width) + "x" + QByteArray::number(frame->height) +
        ":pix_fmt=" + QByteArray::number(frame->format) +
        ":time_base=1/1:pixel_aspect=" + QByteArray::number(sar.num) + "/" + QByteArray::number(sar.den);
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int e = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.constData(),
                                         nullptr, graph.get());
    if (e >= 0)
        e = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph.get());
    if (e < 0) {
        failure = FailureOfAv(e, "libavfilter");
        return {};
    }
    std::unique_ptr<AVFilterInOut, InOutDeleter> outputs(avfilter_inout_alloc()),
        inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) {
        failure = {ENOMEM, {}};
        return {};
    }
    // The names seem swapped because they are seen from outside the chain: outputs is the open
    // output of our source, which feeds the chain's input "in", and inputs is the open input of
    // our sink, fed by the chain's "out".
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    const QByteArray chain = PosterFilters(frame, facts);
    // The parser changes both pointers to whatever it left unconnected. The unique_ptrs therefore
    // let go first, and the remainder is freed by hand on success and failure alike.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    e = avfilter_graph_parse_ptr(graph.get(), chain.constData(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (e >= 0) e = avfilter_graph_config(graph.get(), nullptr);
    // KEEP_REF leaves the caller its frame. The null frame after it says that nothing follows, so
    // a filter that holds frames back gives its result.
    if (e >= 0) e = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (e >= 0) e = av_buffersrc_add_frame(source, nullptr);
    std::unique_ptr<AVFrame, FrameDeleter> rgb(av_frame_alloc());
    if (!rgb) {
        failure = {ENOMEM, {}};
        return {};
    }
    if (e >= 0) e = av_buffersink_get_frame(sink, rgb.get());
    if (e < 0) {
        failure = FailureOfAv(e, "libavfilter");
        return {};
    }
    QImage picture(rgb->width, rgb->height, QImage::Format_RGB888);
    if (picture.isNull()) {
        failure = {ENOMEM, {}};
        return {};
    }
    // Copied row by row because the two sides pad their rows differently. At 101 pixels the pixels
    // take 303 bytes, a QImage row takes 304, and the library's row takes linesize[0].
    for (int y = 0; y < rgb->height; ++y)
        std::memcpy(picture.scanLine(y), rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0],
                    static_cast<std::size_t>(rgb->width) * 3);
    return picture;
}

// The first keyframe at or after the given share of the clip, decoded alone.
std::unique_ptr<AVFrame, FrameDeleter> KeyframeAt(Clip& clip, AVCodecContext* decoder, double share,
                                                  DecodeFailure& failure) {
    AVFormatContext* f = clip.format();
    AVStream* st = clip.stream();
    const std::int64_t start = f->start_time != AV_NOPTS_VALUE ? f->start_time : 0;
    // Stream -1 in the seeks below means times in microseconds. A 60 second clip that starts at
    // 1.4 seconds gives, for a share of 0.10, 1400000 + 6000000 = 7400000.
    const std::int64_t target = start + std::llround(clip.facts.seconds * share * AV_TIME_BASE);
    clip.restartDeadline();
    // With target as the lower bound the library looks for a place at or after it. A share of 0
    // skips this with -1, and the next call, where target is the upper bound, goes to the start.
    int e = share > 0 ? avformat_seek_file(f, -1, target, target, INT64_MAX, 0) : -1;
    // No keyframe after it (one keyframe at the start of a short clip): the one before it.
    if (e < 0) e = avformat_seek_file(f, -1, INT64_MIN, target, target, 0);
    if (e < 0)
        e = av_seek_frame(f, clip.videoIndex(), st->start_time != AV_NOPTS_VALUE ? st->start_time : 0,
                          AVSEEK_FLAG_BACKWARD);
    (void)e; // a clip that cannot seek is read from where it stands: its start
    // Needed between two attempts: the last one drained the decoder with a null packet, and after
    // that it takes no packets until it is flushed.
    avcodec_flush_buffers(decoder);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) {
        failure = {ENOMEM, {}};
        return {};
    }
    bool sent = false;
    // Packets of all streams count towards the limit. Only a video packet marked as a keyframe is
    // sent, since the others lean on frames that were never decoded. The deadline starts anew for
    // each packet, so it bounds one read and not the whole search.
    for (int i = 0; i < MaxPacketsToKeyframe && !sent; ++i) {
        clip.restartDeadline();
        e = av_read_frame(f, packet.get());
        if (e < 0) break;
        if (packet->stream_index == clip.videoIndex() && (packet->flags & AV_PKT_FLAG_KEY)) {
            e = avcodec_send_packet(decoder, packet.get());
            sent = e >= 0;
            if (!sent) {
                av_packet_unref(packet.get());
                failure = FailureOfAv(e, avcodec_get_name(decoder->codec_id));
                return {};
            }
        }
        av_packet_unref(packet.get());
    }
    // A stream without an index (MPEG-TS) may land past every keyframe marked as one: from the start.
    if (!sent && share > 0) return KeyframeAt(clip, decoder, 0.0, failure);
    if (!sent) {
        // e still holds the last read's result. It is negative when reading stopped; otherwise the
        // packet limit was reached and there is no library error to name.
        failure = e < 0 ? FailureOfAv(e) : DecodeFailure{FileNotOurs, QStringLiteral("no keyframe")};
        if (e == AVERROR_EOF) failure.error = FileCutShort;
        return {};
    }
    // Only that frame is wanted: the decoder gives it up at once when told nothing follows.
    avcodec_send_packet(decoder, nullptr);
    // An error here means that the packet was accepted but gave no picture.
    e = avcodec_receive_frame(decoder, frame.get());
    if (e < 0) {
        failure = FailureOfAv(e, avcodec_get_name(decoder->codec_id));
        return {};
    }
    return frame;
}

} // namespace

// Judges the picture by a grid of samples, so the cost hardly grows with its size: 1920x1080 is
// stepped by 30 and 16, which makes 64 by 68 samples. A null image counts as dull. Any other has
// at least one pixel, so n is above 0 at the divisions.
bool IsNearBlackOrFlat(const QImage& image) {
    if (image.isNull()) return true;
    const QImage rgb =
        image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888);
    const int stepX = std::max(1, rgb.width() / 64), stepY = std::max(1, rgb.height() / 64);
    double sum = 0, squares = 0;
    std::int64_t n = 0;
    for (int y = 0; y < rgb.height(); y += stepY) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); x += stepX) {
            const uchar* p = row + 3 * x;
            // Brightness as the brightest channel: a deep blue is dark in luma but far from black.
            const double value = std::max({p[0], p[1], p[2]});
            sum += value;
            squares += value * value;
            ++n;
        }
    }
    // The spread is the standard deviation, taken from the two sums. Half the samples at 20 and
    // half at 40 give a mean of 30, a mean square of 1000 and a spread of sqrt(1000 - 900) = 10,
    // which passes; an even 200 has spread 0 and does not. The max keeps a tiny negative left by
    // rounding out of the root.
    const double mean = sum / static_cast<double>(n);
    const double spread = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
    // A fade from black still shows a little; a title card of one colour shows nothing.
    return mean < 24 || spread < 5;
}

// Gives what opening the clip has found. No poster is decoded and no memory is taken from a
// budget.
VideoProbe ProbeVideo(const QString& path) {
    Clip clip(path);
    if (!clip) return {std::nullopt, clip.failure};
    return {clip.facts, {}};
}

// Tries up to three places in the clip and keeps the first picture that is not dull; when all are
// dull, the one from 10% stays. Callers go by image being set, and facts are filled in only at the
// very end.
VideoPoster ReadVideoPoster(const QString& path, MemoryBudget* budget) {
    VideoPoster poster;
    Clip clip(path);
    if (!clip) {
        poster.failure = clip.failure;
        return poster;
    }
    const AVCodecParameters* par = clip.stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        poster.failure = {FormatUnsupported, clip.facts.videoCodec};
        return poster;
    }
    // What the decoder holds (a few frames of the coded size, up to 16 bits a sample), the filters'
    // frames at poster size (floating point for HDR) and the picture.
    const QSize coded(clip.facts.width, clip.facts.height);
    const std::size_t posterPixels = std::size_t{MaxPosterSide} * MaxPosterSide;
    // Taken before the decoder exists and held until the function returns. The poster's part
    // assumes a full square of 1920: 3686400 pixels at 12 bytes are 44236800 bytes, and at the 40
    // bytes for HDR 147456000.
    const auto lease =
        Reserve(budget, PixelBytes(coded, 2) * 3 / 2 * 4 + posterPixels * (clip.facts.hdr ? 40 : 12) +
                            (std::size_t{16} << 20));
    if (!lease) {
        poster.failure = {PictureTooLarge, {}};
        return poster;
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        poster.failure = {ENOMEM, {}};
        return poster;
    }
    int e = avcodec_parameters_to_context(decoder.get(), par);
    decoder->thread_count = 1; // one poster per core already
    // The stream can state another size than the header did; the decoder then refuses frames
    // beyond this bound.
    decoder->max_pixels = MaxVideoPixels;
    decoder->pkt_timebase = clip.stream()->time_base;
    if (e >= 0) e = avcodec_open2(decoder.get(), codec, nullptr);
    if (e < 0) {
        poster.failure = FailureOfAv(e, codec->name);
        return poster;
    }
    // This also holds for a clip of unknown length, whose seconds are 0. Such a clip gets one
    // attempt, at its start.
    const bool short_ = clip.facts.seconds < 1.0;
    for (const double share : {0.10, 0.25, 0.50}) {
        auto frame = KeyframeAt(clip, decoder.get(), short_ ? 0.0 : share, poster.failure);
        if (!frame) {
            // KeyframeAt has put its reason into poster.failure by now; when an earlier picture is
            // kept, the line after the loop clears it.
            if (!poster.image.isNull()) break; // the picture we have is better than none
            return poster;
        }
        if (frame->width > MaxVideoSide || frame->height > MaxVideoSide) {
            poster.failure = {PictureTooLarge, {}};
            return poster;
        }
        // The decoded frame knows its format better than a header does.
        if (share == 0.10) {
            // Has to come before FrameToPicture, whose filters go by facts.hdr and facts.transfer.
            // Later attempts leave these facts as the first frame set them.
            clip.setPixelFormat(static_cast<AVPixelFormat>(frame->format));
            clip.setTransfer(EnumValue(frame->color_trc));
            if (frame->interlaced_frame) clip.facts.interlaced = true;
        }
        DecodeFailure failure;
        QImage picture = FrameToPicture(frame.get(), clip.facts, failure);
        if (picture.isNull()) {
            if (!poster.image.isNull()) break;
            poster.failure = failure;
            return poster;
        }
        const bool dull = IsNearBlackOrFlat(picture);
        // A dull picture only fills an empty place. With black at 10% and a scene at 25%, the
        // scene replaces the black and 50% is not tried.
        if (poster.image.isNull() || !dull) poster.image = std::move(picture);
        if (!dull || short_) break;
    }
    poster.failure = {};
    poster.facts = clip.facts;
    return poster;
}

// The thumbnail and the web copy are both scaled from the poster, so the clip is decoded once for
// the two.
ThumbnailPicture RenderVideoThumbnail(const QString& path, int box, MemoryBudget* budget, int copyLong) {
    const VideoPoster poster = ReadVideoPoster(path, budget);
    if (poster.image.isNull()) return DecodeFailed(poster.failure.error, poster.failure.detail);
    return ScaleOntoWhite(poster.image, box, copyLong);
}

} // namespace pictora

namespace pictora {

// Decides from the facts and the name, without opening the file. With H.264 at 8 bits and AAC
// sound, a.mp4 is AsIs, a.mov and a.mkv are Remux, and a.avi is WebCopy because of its container.
// HEVC in a.mp4 is WebCopy because of its stream.
ClipPlayback PlaybackOf(const QString& fileName, const ClipFacts& f) {
    const bool h264 = f.videoCodec == QLatin1String("h264");
    // 4:2:0 at 8 bits; a header that did not say (no frame decoded yet) is judged by H.264's profile:
    // the High 10, 4:2:2 and 4:4:4 profiles are the ones that allow more.
    const bool eightBit420 =
        f.pixelFormat.isEmpty()
            ? f.profile != 110 && f.profile != 122 && f.profile != 244 && f.profile != 44
            : f.pixelFormat == QLatin1String("yuv420p") || f.pixelFormat == QLatin1String("yuvj420p");
    // A clip without sound fits. Sound in any codec but AAC asks for a whole new copy, even where
    // the picture would fit.
    const bool audioFits = f.audioCodec.isEmpty() || f.audioCodec == QLatin1String("aac");
    const bool streamsFit = h264 && eightBit420 && f.bitDepth == 8 && !f.hdr && !f.interlaced && audioFits;
    if (!streamsFit) return ClipPlayback::WebCopy;
    const QString lower = fileName.toLower();
    // The demuxer goes by one name for its whole family, a list that begins with "mov,", for .mov
    // and .mp4 files alike. The file name has to tell them apart.
    const bool isoFamily = f.container.startsWith(QLatin1String("mov,"));
    if (isoFamily && (lower.endsWith(QLatin1String(".mp4")) || lower.endsWith(QLatin1String(".m4v"))))
        return ClipPlayback::AsIs;
    if (isoFamily || f.container.startsWith(QLatin1String("matroska"))) return ClipPlayback::Remux;
    return ClipPlayback::WebCopy;
}

// Builds the type string that lets a browser judge a clip before loading it. A configuration
// record that begins 01 64 00 28 gives avc1.640028; toUpper is there for the hex digits but raises
// the prefix too, which is then put back. When no codec can be named, plain video/mp4 is given.
QString Mp4TypeOf(const ClipFacts& f) {
    QString codecs;
    if (f.videoCodec == QLatin1String("h264")) {
        // avc1.PPCCLL: profile, constraint flags and level as the decoder configuration record holds them.
        if (f.avcConfig.size() >= 4)
            codecs = QStringLiteral("avc1.%1%2%3")
                         .arg(static_cast<uchar>(f.avcConfig[1]), 2, 16, QLatin1Char('0'))
                         .arg(static_cast<uchar>(f.avcConfig[2]), 2, 16, QLatin1Char('0'))
                         .arg(static_cast<uchar>(f.avcConfig[3]), 2, 16, QLatin1Char('0'))
                         .toUpper()
                         .replace(QLatin1String("AVC1"), QLatin1String("avc1"));
        else if (f.profile > 0 && f.level > 0)
            codecs = QStringLiteral("avc1.%100%2")
                         .arg(f.profile, 2, 16, QLatin1Char('0'))
                         .arg(f.level, 2, 16, QLatin1Char('0'))
                         .toUpper()
                         .replace(QLatin1String("AVC1"), QLatin1String("avc1"));
    }
    if (f.audioCodec == QLatin1String("aac")) {
        // The audio object type: 2 (LC) unless the stream says HE-AAC (5) or HE-AAC v2 (29).
        const int objectType = f.audioProfile == 4 ? 5 : f.audioProfile == 28 ? 29 : 2;
        // The comma is left out when there is no video entry before it. With both, the list reads
        // avc1.640028, mp4a.40.2.
        codecs += (codecs.isEmpty() ? QString() : QStringLiteral(", ")) +
                  QStringLiteral("mp4a.40.%1").arg(objectType);
    }
    return codecs.isEmpty() ? QStringLiteral("video/mp4")
                            : QStringLiteral("video/mp4; codecs=\"%1\"").arg(codecs);
}

} // namespace pictora

// --- Copies for browsers ---

namespace pictora {
namespace {

// avformat_free_context does not close the file, so that is done first, while pb can still be
// reached. pb is null when the file was never opened. This also runs on the failing paths, where
// finish was not reached.
struct OutputDeleter {
    void operator()(AVFormatContext* f) const {
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Graph = std::unique_ptr<AVFilterGraph, GraphDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// An MP4 file being written, its index moved to the front when it is finished.
struct Mp4Writer {
    Output format;
    DecodeFailure open(const QString& target) {
        // Through the file protocol only, whatever the name holds. The muxer keeps the name: it opens the
        // file again to move the index to the front.
        const QByteArray url = "file:" + QFile::encodeName(target);
        AVFormatContext* f = nullptr;
        if (const int e = avformat_alloc_output_context2(&f, nullptr, "mp4", url.constData()); e < 0)
            return FailureOfAv(e);
        // Owned from here on, so the returns below free the context.
        format.reset(f);
        f->protocol_whitelist = av_strdup("file");
        if (!f->protocol_whitelist) return {ENOMEM, {}};
        if (const int e = avio_open2(&f->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, nullptr); e < 0)
            return {AVUNERROR(e) > 0 ? AVUNERROR(e) : FileNotOurs, QString::fromUtf8(url)};
        return Succeeded();
    }
    // Called when all streams have been added, as the header fixes them. The muxer may pick other
    // time bases here, so packets must be rescaled to each stream's time_base as it stands after
    // this call.
    DecodeFailure start() {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int e = avformat_write_header(format.get(), &options);
        av_dict_free(&options);
        return e < 0 ? FailureOfAv(e, "mp4") : Succeeded();
    }
    // Writes the packets still waiting to be interleaved and then the index, without which players
    // cannot read the file. The target is complete only when this has succeeded.
    DecodeFailure finish() {
        const int e = av_write_trailer(format.get());
        return e < 0 ? FailureOfAv(e, "mp4") : Succeeded();
    }
};

// Copies the compressed packets of the video stream and the best sound stream into an MP4 without
// decoding them; what changes is their times and stream numbers. Other streams, such as subtitles,
// are left out.
DecodeFailure Remux(Clip& clip, const QString& target) {
    AVFormatContext* in = clip.format();
    Mp4Writer out;
    if (DecodeFailure f = out.open(target); Failed(f)) return f;
    const int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, clip.videoIndex(), nullptr, 0);
    // Leads from a stream's number in the clip to its number in the copy, with -1 for a stream not
    // copied. With video 0, subtitles 1 and sound 2 it ends as 0, -1, 1.
    std::vector<int> map(in->nb_streams, -1);
    for (const int index : {clip.videoIndex(), audio}) {
        if (index < 0) continue;
        const AVStream* ist = in->streams[index];
        AVStream* ost = avformat_new_stream(out.format.get(), nullptr);
        if (!ost) return {ENOMEM, {}};
        if (const int e = avcodec_parameters_copy(ost->codecpar, ist->codecpar); e < 0) return FailureOfAv(e);
        // The tag belongs to the source's container and may mean nothing in MP4; 0 lets the muxer
        // choose its own.
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        // Browsers turn the picture by the matrix, as the clip's own player did.
        size_t size = 0;
        if (const uint8_t* matrix = av_stream_get_side_data(ist, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
            uint8_t* copy = av_stream_new_side_data(ost, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (!copy) return {ENOMEM, {}};
            std::memcpy(copy, matrix, size);
        }
        map[static_cast<std::size_t>(index)] = ost->index;
    }
    if (DecodeFailure f = out.start(); Failed(f)) return f;
    clip.restartDeadline();
    av_seek_frame(in, -1, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    Packet packet(av_packet_alloc());
    if (!packet) return {ENOMEM, {}};
    std::vector<std::int64_t> lastDts(map.size(), INT64_MIN);
    for (;;) {
        clip.restartDeadline();
        const int e = av_read_frame(in, packet.get());
        if (e == AVERROR_EOF) break;
        if (e < 0) return FailureOfAv(e);
        const int to = packet->stream_index >= 0 && packet->stream_index < static_cast<int>(map.size())
                           ? map[static_cast<std::size_t>(packet->stream_index)]
                           : -1;
        if (to < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // Matroska gives no decoding times; MP4 needs them rising.
        std::int64_t& last = lastDts[static_cast<std::size_t>(packet->stream_index)];
        if (packet->dts == AV_NOPTS_VALUE)
            packet->dts = packet->pts != AV_NOPTS_VALUE ? packet->pts : last + 1;
        // Kept for each stream by itself: after a time of 100, a packet with 100 or 95 is written
        // with 101.
        if (last != INT64_MIN && packet->dts <= last) packet->dts = last + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts) packet->pts = packet->dts;
        last = packet->dts;
        // Goes from the clip's ticks to the copy's: 3000 ticks of 1/90000 are 512 ticks of
        // 1/15360.
        av_packet_rescale_ts(packet.get(), in->streams[packet->stream_index]->time_base,
                             out.format->streams[to]->time_base);
        packet->stream_index = to;
        // The byte position in the source file means nothing in the copy; -1 stands for unknown.
        packet->pos = -1;
        // The call takes over the packet's data and leaves the packet blank, so the next read can
        // use it without an unref.
        if (const int w = av_interleaved_write_frame(out.format.get(), packet.get()); w < 0)
            return FailureOfAv(w, "mp4");
    }
    return out.finish();
}

// A filter graph with one source and one sink, from a description.
struct FilterChain {
    Graph graph;
    // source and sink belong to graph: they are valid as long as it lives and are not freed on
    // their own.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;

    // Serves picture and sound, which differ in the names of the end filters and in the two
    // descriptions. After success the sink can be asked for the resulting size, rate and time
    // base, which is where the video encoder gets its settings.
    DecodeFailure build(const char* sourceFilter, const QByteArray& sourceArgs, const char* sinkFilter,
                        const QByteArray& chain) {
        graph.reset(avfilter_graph_alloc());
        if (!graph) return {ENOMEM, {}};
        graph->nb_threads = 1;
        int e = avfilter_graph_create_filter(&source, avfilter_get_by_name(sourceFilter), "in",
                                             sourceArgs.constData(), nullptr, graph.get());
        if (e >= 0)
            e = avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr,
                                             graph.get());
        if (e < 0) return FailureOfAv(e, "libavfilter");
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        if (outputs && inputs) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink;
            e = avfilter_graph_parse_ptr(graph.get(), chain.constData(), &inputs, &outputs, nullptr);
        } else {
            e = AVERROR(ENOMEM);
        }
        // Freeing a null list does nothing, so these lines serve a failed allocation as well as
        // what the parser left over.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (e >= 0) e = avfilter_graph_config(graph.get(), nullptr);
        return e < 0 ? FailureOfAv(e, "libavfilter") : Succeeded();
    }
};

// One stream of the clip on its way into the copy: decoder, filters, encoder.
struct Lane {
    // The number of the clip's stream that feeds this lane; Transcode matches packets by it.
    int input = -1;
    std::int64_t start = 0; // the clip's start in the stream's time base: the copy starts at zero
    // Owned by the copy's format context, which has to outlive the lane.
    AVStream* output = nullptr;
    Codec decoder, encoder;
    FilterChain filters;
};

// Where the clip starts, in a stream's time base: a transport stream's clock does not start at zero.
std::int64_t StartIn(const AVFormatContext* f, const AVStream* st) {
    // A start of 1400000 microseconds is 126000 ticks of 1/90000. The container's start serves
    // both lanes instead of each stream's own, so sound that begins after the picture still does
    // so in the copy.
    return f->start_time != AV_NOPTS_VALUE ? av_rescale_q(f->start_time, AV_TIME_BASE_Q, st->time_base) : 0;
}

// pkt_timebase is set before opening so the decoder can work out frame times, and max_pixels so it
// refuses frames beyond the bound when the stream states a larger size.
DecodeFailure OpenDecoder(Lane& lane, const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return {FormatUnsupported, QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id))};
    lane.decoder.reset(avcodec_alloc_context3(codec));
    if (!lane.decoder) return {ENOMEM, {}};
    int e = avcodec_parameters_to_context(lane.decoder.get(), st->codecpar);
    lane.decoder->pkt_timebase = st->time_base;
    lane.decoder->max_pixels = MaxVideoPixels;
    if (e >= 0) e = avcodec_open2(lane.decoder.get(), codec, nullptr);
    return e < 0 ? FailureOfAv(e, codec->name) : Succeeded();
}

// Encodes a frame (null: the end) and writes what comes out.
DecodeFailure EncodeAndWrite(Lane& lane, AVFrame* frame, AVFormatContext* out, AVPacket* packet) {
    // A null frame starts the draining of the encoder. AVERROR_EOF says that it is draining
    // already, which is no failure.
    int e = avcodec_send_frame(lane.encoder.get(), frame);
    if (e < 0 && e != AVERROR_EOF) return FailureOfAv(e, lane.encoder->codec->name);
    for (;;) {
        // One frame may give no packet or several, as the encoder looks ahead. EAGAIN means that
        // it wants another frame, AVERROR_EOF that it is empty.
        e = avcodec_receive_packet(lane.encoder.get(), packet);
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return Succeeded();
        if (e < 0) return FailureOfAv(e, lane.encoder->codec->name);
        // The packet's times are in the encoder's base, and the muxer may have chosen another one
        // for the stream in start().
        av_packet_rescale_ts(packet, lane.encoder->time_base, lane.output->time_base);
        packet->stream_index = lane.output->index;
        if (const int w = av_interleaved_write_frame(out, packet); w < 0) return FailureOfAv(w, "mp4");
    }
}

// Takes what the filters have ready (all of it at the end) to the encoder.
DecodeFailure DrainFilters(Lane& lane, AVFrame* filtered, AVFormatContext* out, AVPacket* packet) {
    // One frame put in may come out as none or as several, for instance from fps or when sound is
    // regrouped, so this asks until the filters want more input or have ended.
    for (;;) {
        const int e = av_buffersink_get_frame(lane.filters.sink, filtered);
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return Succeeded();
        if (e < 0) return FailureOfAv(e, "libavfilter");
        // The frame still carries the type it had in the clip (I, P or B), which x264 would take
        // as an order. Cleared, it leaves the choice to the encoder.
        filtered->pict_type = AV_PICTURE_TYPE_NONE;
        // The filters may have changed the time base (a resampler does); the encoder counts in its own.
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts = av_rescale_q(filtered->pts, av_buffersink_get_time_base(lane.filters.sink),
                                         lane.encoder->time_base);
        DecodeFailure f = EncodeAndWrite(lane, filtered, out, packet);
        // Done before the test, so the reused frame is empty on the failing path too.
        av_frame_unref(filtered);
        if (Failed(f)) return f;
    }
}

// Decodes a packet (null: the end) and takes every frame through the filters to the encoder.
DecodeFailure Decode(Lane& lane, const AVPacket* in, AVFrame* decoded, AVFrame* filtered,
                     AVFormatContext* out, AVPacket* packet) {
    // The loop below runs until the decoder asks for input, so it has room for this packet on the
    // next call.
    int e = avcodec_send_packet(lane.decoder.get(), in);
    // A damaged packet in the middle of a clip costs a moment of picture, not the copy.
    if (e < 0 && e != AVERROR_EOF && e != AVERROR_INVALIDDATA)
        return FailureOfAv(e, lane.decoder->codec->name);
    for (;;) {
        e = avcodec_receive_frame(lane.decoder.get(), decoded);
        if (e == AVERROR(EAGAIN)) return Succeeded();
        if (e == AVERROR_EOF) break;
        if (e == AVERROR_INVALIDDATA) continue;
        if (e < 0) return FailureOfAv(e, lane.decoder->codec->name);
        decoded->pts = decoded->best_effort_timestamp;
        // A time of 216000 with a start of 126000 becomes 90000, one second into the copy at
        // 1/90000. AV_NOPTS_VALUE is left alone, since subtracting from it would turn the marker
        // into an ordinary number.
        if (decoded->pts != AV_NOPTS_VALUE) decoded->pts -= lane.start;
        e = av_buffersrc_add_frame(lane.filters.source, decoded);
        av_frame_unref(decoded);
        if (e < 0) return FailureOfAv(e, "libavfilter");
        if (DecodeFailure f = DrainFilters(lane, filtered, out, packet); Failed(f)) return f;
    }
    // The end: what the filters and the encoder still hold.
    if (in == nullptr) {
        // The order matters: the filters are ended first, their last frames go to the encoder, and
        // only then is the encoder ended, as it takes no frames after that.
        if ((e = av_buffersrc_add_frame(lane.filters.source, nullptr)) < 0)
            return FailureOfAv(e, "libavfilter");
        if (DecodeFailure f = DrainFilters(lane, filtered, out, packet); Failed(f)) return f;
        return EncodeAndWrite(lane, nullptr, out, packet);
    }
    return Succeeded();
}

// size is the picture as shown. A clip with rotation 90 that is shown at 720x1280 is therefore
// scaled to 1280x720 and gets its final shape from transpose.
QByteArray VideoCopyFilters(const Clip& clip, QSize size) {
    const VideoFacts& f = clip.facts;
    // The size before turning: a quarter turn swaps the sides.
    const int w = f.rotation % 180 ? size.height() : size.width();
    const int h = f.rotation % 180 ? size.width() : size.height();
    QByteArray chain;
    const auto add = [&](const QByteArray& filter) { chain += (chain.isEmpty() ? "" : ",") + filter; };
    // Comes before scaling, which would blend the lines of the two fields. send_frame gives one
    // frame for each frame in, and deint=interlaced passes over frames not marked as interlaced.
    if (f.interlaced) add("yadif=mode=send_frame:parity=auto:deint=interlaced");
    const QByteArray wh = "w=" + QByteArray::number(w) + ":h=" + QByteArray::number(h);
    if (f.hdr) {
        // The same steps as in PosterFilters, but ending in limited range (r=tv) to agree with the
        // AVCOL_RANGE_MPEG that SetUpVideoLane states. A transfer other than arib-std-b67, or
        // none, is read as smpte2084.
        const char* tin = f.transfer == QLatin1String("arib-std-b67") ? "arib-std-b67" : "smpte2084";
        add("zscale=" + wh + ":filter=bicubic:tin=" + tin + ":min=2020_ncl:pin=2020:t=linear:npl=100");
        add("format=gbrpf32le");
        add("zscale=p=bt709");
        add("tonemap=tonemap=hable:desat=0");
        add("zscale=t=bt709:m=bt709:r=tv");
    } else {
        add("scale=" + wh + ":flags=bicubic:out_color_matrix=bt709:out_range=tv");
    }
    if (f.rotation == 90) add("transpose=clock");
    if (f.rotation == 180) add("hflip,vflip");
    if (f.rotation == 270) add("transpose=cclock");
    // The 0.01 leaves room for the rounding of a rate held as a double, so a clip right at the
    // limit keeps all its frames.
    if (f.frameRate > ClipCopyMaxFrameRate + 0.01) add("fps=" + QByteArray::number(ClipCopyMaxFrameRate));
    // The scaled size already has the shown proportions. If the source's pixel ratio were passed
    // on, players would stretch the picture a second time.
    add("setsar=1");
    add("format=yuv420p");
    return chain;
}

// The copy's stream of a lane whose encoder is open.
DecodeFailure AddOutputStream(Lane& lane, AVFormatContext* out) {
    lane.output = avformat_new_stream(out, nullptr);
    if (!lane.output) return {ENOMEM, {}};
    // The encoder has to be open because opening fills its extradata, which the parameters copied
    // below carry into the file. The time base is a wish that the muxer may replace when it writes
    // the header.
    lane.output->time_base = lane.encoder->time_base;
    if (const int e = avcodec_parameters_from_context(lane.output->codecpar, lane.encoder.get()); e < 0)
        return FailureOfAv(e);
    return Succeeded();
}

// The clip's frame rate for the filters' source, so the encoder knows it: without it x264 would take
// the time base (1/90000 in a transport stream) for the rate and state a level no player expects.
QByteArray FrameRateArgument(const AVStream* st) {
    const AVRational rate =
        st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    // Without a usable rate the argument is left out altogether. A rate of 30000/1001 gives
    // ":frame_rate=30000/1001".
    if (rate.num <= 0 || rate.den <= 0) return {};
    return ":frame_rate=" + QByteArray::number(rate.num) + "/" + QByteArray::number(rate.den);
}

// Built from front to back, each stage set up from the one before: the decoder describes the
// filters' source, the sink gives the encoder its size, time base and rate, and the open encoder
// describes the output stream. The decoder's pixel format has to be known by now, which is why
// WriteClipCopy calls learnStreams first.
DecodeFailure SetUpVideoLane(Lane& lane, Clip& clip, AVFormatContext* out, int longSide) {
    const AVStream* st = clip.stream();
    lane.input = clip.videoIndex();
    lane.start = StartIn(clip.format(), st);
    if (DecodeFailure f = OpenDecoder(lane, st); Failed(f)) return f;
    lane.decoder->thread_count = 0; // a copy is long work: the decoder takes every core it finds
    const QSize size = ClipCopySize(clip.facts.shownWidth(), clip.facts.shownHeight(), longSide);
    const AVCodecContext* d = lane.decoder.get();
    const AVRational sar = d->sample_aspect_ratio.num > 0 ? d->sample_aspect_ratio : AVRational{1, 1};
    const QByteArray args =
        "video_size=" + QByteArray::number(d->width) + "x" + QByteArray::number(d->height) +
        ":pix_fmt=" + QByteArray::number(d->pix_fmt) + ":time_base=" + QByteArray::number(st->time_base.num) +
        "/" + QByteArray::number(st->time_base.den) + ":pixel_aspect=" + QByteArray::number(sar.num) + "/" +
        QByteArray::number(sar.den) + FrameRateArgument(st);
    if (DecodeFailure f = lane.filters.build("buffer", args, "buffersink", VideoCopyFilters(clip, size));
        Failed(f))
        return f;
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) return {FormatUnsupported, QStringLiteral("libx264")};
    lane.encoder.reset(avcodec_alloc_context3(x264));
    if (!lane.encoder) return {ENOMEM, {}};
    AVCodecContext* enc = lane.encoder.get();
    // Asked of the sink and not taken from size, as this is what the frames really measure after
    // all filters.
    enc->width = av_buffersink_get_w(lane.filters.sink);
    enc->height = av_buffersink_get_h(lane.filters.sink);
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->sample_aspect_ratio = {1, 1};
    enc->time_base = av_buffersink_get_time_base(lane.filters.sink);
    const AVRational rate = av_buffersink_get_frame_rate(lane.filters.sink);
    if (rate.num > 0 && rate.den > 0) enc->framerate = rate;
    // States the colours that VideoCopyFilters produced. The encoder records these values and
    // converts nothing, so the two places have to change together.
    enc->color_primaries = AVCOL_PRI_BT709;
    enc->color_trc = AVCOL_TRC_BT709;
    enc->colorspace = AVCOL_SPC_BT709;
    enc->color_range = AVCOL_RANGE_MPEG;
    // MP4 keeps the parameter sets in its header, so the encoder must put them into its extradata
    // instead of the stream.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(enc->priv_data, "preset", "medium", 0);
    av_opt_set(enc->priv_data, "profile", "high", 0);
    av_opt_set(enc->priv_data, "crf", "23", 0);
    if (const int e = avcodec_open2(enc, x264, nullptr); e < 0) return FailureOfAv(e, "libx264");
    return AddOutputStream(lane, out);
}

// Goes in the same order as SetUpVideoLane. A failure before AddOutputStream leaves the copy's
// streams untouched, and Transcode relies on that to go on without sound.
DecodeFailure SetUpAudioLane(Lane& lane, Clip& clip, AVFormatContext* out, int index) {
    const AVStream* st = clip.format()->streams[index];
    lane.input = index;
    lane.start = StartIn(clip.format(), st);
    if (DecodeFailure f = OpenDecoder(lane, st); Failed(f)) return f;
    AVCodecContext* d = lane.decoder.get();
    // Some streams give the number of channels but not their places, while the source filter needs
    // a layout. The usual one for the number is taken, stereo for 2; a number of 0 is treated as
    // 1.
    if (d->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = std::max(d->ch_layout.nb_channels, 1);
        av_channel_layout_uninit(&d->ch_layout);
        av_channel_layout_default(&d->ch_layout, channels);
    }
    char layout[128] = {};
    av_channel_layout_describe(&d->ch_layout, layout, sizeof layout);
    const QByteArray args =
        "time_base=" + QByteArray::number(st->time_base.num) + "/" + QByteArray::number(st->time_base.den) +
        ":sample_rate=" + QByteArray::number(d->sample_rate) +
        ":sample_fmt=" + av_get_sample_fmt_name(d->sample_fmt) + ":channel_layout=" + layout;
    // AAC takes the usual rates; anything else is brought to 48 kHz.
    int rate = d->sample_rate;
    // So 96000 and 8000 both become 48000, while 44100 stays.
    if (rate != 48000 && rate != 44100 && rate != 32000 && rate != 24000 && rate != 22050 && rate != 16000)
        rate = 48000;
    // One channel stays mono; all other layouts, 5.1 included, are mixed to stereo.
    const bool mono = d->ch_layout.nb_channels == 1;
    const QByteArray chain = "aformat=sample_fmts=fltp:sample_rates=" + QByteArray::number(rate) +
                             ":channel_layouts=" + (mono ? "mono" : "stereo");
    if (DecodeFailure f = lane.filters.build("abuffer", args, "abuffersink", chain); Failed(f)) return f;
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return {FormatUnsupported, QStringLiteral("aac")};
    lane.encoder.reset(avcodec_alloc_context3(aac));
    if (!lane.encoder) return {ENOMEM, {}};
    AVCodecContext* enc = lane.encoder.get();
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    if (mono)
        enc->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    else
        enc->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    enc->bit_rate = 128000;
    // One tick is one sample, so a frame of 1024 samples lasts 1024 ticks.
    enc->time_base = {1, rate};
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int e = avcodec_open2(enc, aac, nullptr); e < 0) return FailureOfAv(e, "aac");
    // The AAC encoder takes frames of exactly frame_size samples, the last one excepted, whatever
    // sizes the decoder gives, so the sink regroups them. frame_size is set by opening the
    // encoder, hence the place after avcodec_open2.
    av_buffersink_set_frame_size(lane.filters.sink, static_cast<unsigned>(enc->frame_size));
    return AddOutputStream(lane, out);
}

// Decodes and encodes the whole clip. out is declared before lanes, so the lanes are destroyed
// first and their output pointers do not outlive the streams. All lanes are set up before
// out.start, since no stream can join after the header.
DecodeFailure Transcode(Clip& clip, const QString& target, int longSide) {
    Mp4Writer out;
    if (DecodeFailure f = out.open(target); Failed(f)) return f;
    std::vector<std::unique_ptr<Lane>> lanes;
    lanes.push_back(std::make_unique<Lane>());
    if (DecodeFailure f = SetUpVideoLane(*lanes.back(), clip, out.format.get(), longSide); Failed(f))
        return f;
    const int audio =
        av_find_best_stream(clip.format(), AVMEDIA_TYPE_AUDIO, -1, clip.videoIndex(), nullptr, 0);
    // A sound lane that fails early is simply dropped. Once its stream is in the copy it cannot be
    // taken out again, so a failure after that point ends the whole copy.
    if (audio >= 0) {
        auto lane = std::make_unique<Lane>();
        // A sound track that cannot be read leaves the copy silent rather than missing.
        if (!Failed(SetUpAudioLane(*lane, clip, out.format.get(), audio)))
            lanes.push_back(std::move(lane));
        else if (out.format->nb_streams > 1)
            return {UnexpectedFailure, QStringLiteral("audio")};
    }
    if (DecodeFailure f = out.start(); Failed(f)) return f;
    Packet in(av_packet_alloc()), packet(av_packet_alloc());
    Frame decoded(av_frame_alloc()), filtered(av_frame_alloc());
    if (!in || !packet || !decoded || !filtered) return {ENOMEM, {}};
    clip.restartDeadline();
    av_seek_frame(clip.format(), -1, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    for (;;) {
        clip.restartDeadline();
        const int e = av_read_frame(clip.format(), in.get());
        if (e == AVERROR_EOF) break;
        if (e < 0) return FailureOfAv(e);
        // A packet of a stream without a lane matches nothing and is dropped.
        for (auto& lane : lanes)
            if (lane->input == in->stream_index) {
                DecodeFailure f =
                    Decode(*lane, in.get(), decoded.get(), filtered.get(), out.format.get(), packet.get());
                if (Failed(f)) {
                    av_packet_unref(in.get());
                    return f;
                }
            }
        av_packet_unref(in.get());
    }
    // The clip is read to its end, but decoders, filters and encoders still hold frames; the null
    // packet brings them out before the index is written.
    for (auto& lane : lanes)
        if (DecodeFailure f =
                Decode(*lane, nullptr, decoded.get(), filtered.get(), out.format.get(), packet.get());
            Failed(f))
            return f;
    return out.finish();
}

} // namespace

// 3840x2160 with a longSide of 1280 gives 1280x720. The scale does not go above 1, yet rounding to
// even can add a pixel: 1079 / 2 = 539.5 rounds to 540, so the side is 1080. A side is at least 2,
// and a clip without a size gives an invalid QSize.
QSize ClipCopySize(int w, int h, int longSide) {
    if (w <= 0 || h <= 0) return {};
    const double scale = std::min(1.0, static_cast<double>(longSide) / std::max(w, h));
    const auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2)) * 2); };
    return {even(w * scale), even(h * scale)};
}

// Opens the clip anew and goes the way playback names. AsIs writes nothing but still reports a
// clip that cannot be opened. For the other two, target holds a whole file only when the result is
// a success.
DecodeFailure WriteClipCopy(const QString& path, const QString& target, ClipPlayback playback, int longSide,
                            MemoryBudget* budget, const ClipFacts* known) {
    Clip clip(path);
    if (!clip) return clip.failure;
    if (playback == ClipPlayback::AsIs) return Succeeded();
    // known can hold what a decoded frame showed and the header read here does not. It can switch
    // hdr and interlaced on but not off, and its transfer only fills a gap; VideoCopyFilters
    // chooses its chain by these three.
    if (known) {
        clip.facts.hdr = clip.facts.hdr || known->hdr;
        if (clip.facts.transfer.isEmpty()) clip.facts.transfer = known->transfer;
        clip.facts.interlaced = clip.facts.interlaced || known->interlaced;
    }
    if (playback == ClipPlayback::Remux) {
        // No frame is decoded on this way, so a flat 32 MiB is asked for whatever the clip's size.
        const auto lease = Reserve(budget, std::size_t{32} << 20);
        if (!lease) return {PictureTooLarge, {}};
        return Remux(clip, target);
    }
    // The decoder's frames (threads each hold some), the encoder's look-ahead at the copy's size.
    const QSize copy = ClipCopySize(clip.facts.shownWidth(), clip.facts.shownHeight(), longSide);
    // Counts eight frames of the coded size, 48 of the copy's and 32 MiB on top. The lease is held
    // until Transcode has returned.
    const auto lease = Reserve(budget, PixelBytes(QSize(clip.facts.width, clip.facts.height), 2) * 3 / 2 * 8 +
                                           PixelBytes(copy, 3) / 2 * 48 + (std::size_t{32} << 20));
    if (!lease) return {PictureTooLarge, {}};
    if (DecodeFailure f = clip.learnStreams(); Failed(f)) return f;
    return Transcode(clip, target, longSide);
}

} // namespace pictora
