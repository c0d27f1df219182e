#include "record/VideoOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Frame times in 1/6000 s: a 60 Hz refresh (100) and a millisecond (6) are both whole.
constexpr AVRational kTimeBase{1, 6000};
constexpr double kTicksPerMs = 6.0;

const char* EncoderName(VideoOutput::Format format) { return format == VideoOutput::Format::Mp4 ? "libx264" : "libvpx-vp9"; }

std::string FfmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

struct VideoOutput::Encoder {
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int width = 0, height = 0;        // the pictures'
    int evenWidth = 0, evenHeight = 0;  // the video's
    std::vector<std::uint32_t> padded;  // a picture of odd size, padded white
    std::map<std::int64_t, std::int64_t> durations;  // by presentation time, in ticks
    bool headerWritten = false;
    bool first = true;
    // An area converted to 4:2:0 on its own: the converter writes past a row's end, so it
    // never writes straight into the frame.
    std::uint8_t* area[4] = {};
    int areaStrides[4] = {};
    int areaWidth = 0, areaHeight = 0;

    ~Encoder()
    {
        av_freep(&area[0]);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (container) {
            if (container->pb)
                avio_closep(&container->pb);
            avformat_free_context(container);
        }
    }
};

void VideoOutput::QuietLibraryLog()
{
    // The encoders' own reports (x264's statistics) are not for the user; errors still come.
    av_log_set_level(AV_LOG_ERROR);
}

bool VideoOutput::EncoderAvailable(Format format, std::string& error)
{
    if (avcodec_find_encoder_by_name(EncoderName(format)))
        return true;
    error = std::string("this FFmpeg has no ") + (format == Format::Mp4 ? "H.264" : "VP9") + " encoder (" +
            EncoderName(format) + "); install Debian's libavcodec, which has it";
    return false;
}

VideoOutput::VideoOutput(std::string path, Format format)
    : file_(std::move(path)), format_(format), encoder_(std::make_unique<Encoder>())
{
}

VideoOutput::~VideoOutput() = default;

void VideoOutput::Abandon()
{
    encoder_.reset();
    file_.Abandon();
}

bool VideoOutput::Start(int width, int height, std::string& error)
{
    Encoder& e = *encoder_;
    const std::string failed = "cannot write " + file_.Path() + ": ";
    e.width = width;
    e.height = height;
    e.evenWidth = (width + 1) & ~1;
    e.evenHeight = (height + 1) & ~1;
    if (e.evenWidth != width || e.evenHeight != height)
        e.padded.assign(std::size_t(e.evenWidth) * std::size_t(e.evenHeight), 0x00FFFFFF);

    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(format_));
    int code = avformat_alloc_output_context2(&e.container, nullptr, format_ == Format::Mp4 ? "mp4" : "webm",
                                              file_.TemporaryPath().c_str());
    if (!codec || code < 0 || !e.container) {
        error = failed + (codec ? FfmpegError(code) : "no encoder");
        return false;
    }
    e.stream = avformat_new_stream(e.container, nullptr);
    e.codec = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.stream || !e.codec || !e.frame || !e.packet) {
        error = failed + "out of memory";
        return false;
    }
    AVCodecContext* c = e.codec;
    c->width = e.evenWidth;
    c->height = e.evenHeight;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kTimeBase;
    c->framerate = AVRational{60, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->thread_count = 0;  // as many as there are cores
    c->gop_size = 600;    // a key frame every 10 s of animation at the most
    if (e.container->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Sharp text on white: quality held constant and high, no smoothing of edges.
    AVDictionary* options = nullptr;
    if (format_ == Format::Mp4) {
        // x264: constant quality 16, "veryfast" to stay ahead of real time, tuned for fidelity
        // (no psychovisual optimisation and no adaptive quantisation, which trade exact edges
        // for perceived detail), and a weaker deblocking filter, which would otherwise soften
        // one-pixel lines. Luma stays above 39 dB PSNR in every banner frame.
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "tune", "psnr", 0);
        av_dict_set(&options, "crf", "16", 0);
        av_dict_set(&options, "x264-params", "deblock=-2,-2", 0);
        av_dict_set(&options, "profile", "high", 0);
    } else {
        // libvpx VP9: constant quality 18 with no bitrate cap, the real-time deadline at its
        // fastest setting with row threading, so that it keeps up with the timeline.
        av_dict_set(&options, "crf", "18", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
    }
    code = avcodec_open2(c, codec, &options);
    av_dict_free(&options);
    if (code >= 0)
        code = avcodec_parameters_from_context(e.stream->codecpar, c);
    if (code < 0) {
        error = failed + "the encoder refused its settings: " + FfmpegError(code);
        return false;
    }
    e.stream->time_base = kTimeBase;
    e.stream->avg_frame_rate = AVRational{60, 1};

    e.frame->format = c->pix_fmt;
    e.frame->width = c->width;
    e.frame->height = c->height;
    e.frame->color_range = c->color_range;
    e.frame->colorspace = c->colorspace;
    e.frame->color_primaries = c->color_primaries;
    e.frame->color_trc = c->color_trc;
    if (av_frame_get_buffer(e.frame, 0) < 0) {
        error = failed + "out of memory";
        return false;
    }

    code = avio_open(&e.container->pb, file_.TemporaryPath().c_str(), AVIO_FLAG_WRITE);
    AVDictionary* muxing = nullptr;
    if (format_ == Format::Mp4)
        av_dict_set(&muxing, "movflags", "+faststart", 0);  // the index before the data
    if (code >= 0)
        code = avformat_write_header(e.container, &muxing);
    av_dict_free(&muxing);
    if (code < 0) {
        error = failed + FfmpegError(code);
        return false;
    }
    e.headerWritten = true;
    return true;
}

bool VideoOutput::Drain(bool flushing, std::string& error)
{
    Encoder& e = *encoder_;
    while (true) {
        const int code = avcodec_receive_packet(e.codec, e.packet);
        if (code == AVERROR(EAGAIN) || (flushing && code == AVERROR_EOF))
            return true;
        if (code < 0) {
            error = "cannot write " + file_.Path() + ": " + FfmpegError(code);
            return false;
        }
        // Each frame lasts until the next picture; the last one its own time.
        const auto found = e.durations.find(e.packet->pts);
        if (found != e.durations.end()) {
            e.packet->duration = found->second;
            e.durations.erase(found);
        }
        av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
        e.packet->stream_index = e.stream->index;
        const int written = av_interleaved_write_frame(e.container, e.packet);
        if (written < 0) {
            error = "cannot write " + file_.Path() + ": " + FfmpegError(written);
            return false;
        }
    }
}

bool VideoOutput::Add(const TimedPicture& picture, std::string& error)
{
    Encoder& e = *encoder_;
    const std::uint32_t* pixels = picture.pixels;
    int stride = picture.width;
    if (!e.padded.empty()) {
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(e.padded.data() + std::size_t(y) * std::size_t(e.evenWidth),
                        picture.pixels + std::size_t(y) * std::size_t(picture.width), std::size_t(picture.width) * 4);
        pixels = e.padded.data();
        stride = e.evenWidth;
    }
    // The frame keeps the picture before; only the area that changed, widened to whole 2 x 2
    // blocks of 4:2:0, is converted again.
    if (av_frame_make_writable(e.frame) < 0) {
        error = "cannot write " + file_.Path() + ": out of memory";
        return false;
    }
    TRect area = e.first ? Rect(0, 0, e.evenWidth, e.evenHeight) : picture.changed;
    area = Intersection(Rect(area.Left & ~1, area.Top & ~1, (area.Right + 1) & ~1, (area.Bottom + 1) & ~1),
                        Rect(0, 0, e.evenWidth, e.evenHeight));
    e.first = false;
    if (!IsEmpty(area)) {
        // 0x00RRGGBB in memory, on a little-endian machine, is B, G, R, unused.
        e.scaler = sws_getCachedContext(e.scaler, WidthOf(area), HeightOf(area), AV_PIX_FMT_BGR0, WidthOf(area), HeightOf(area),
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                        nullptr, nullptr);
        if (!e.scaler) {
            error = "cannot write " + file_.Path() + ": no colour conversion to 4:2:0";
            return false;
        }
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        if (sws_setColorspaceDetails(e.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0) {
            error = "cannot write " + file_.Path() + ": no BT.709 colour conversion";
            return false;
        }
        if (e.areaWidth != WidthOf(area) || e.areaHeight != HeightOf(area)) {
            av_freep(&e.area[0]);
            if (av_image_alloc(e.area, e.areaStrides, WidthOf(area), HeightOf(area), AV_PIX_FMT_YUV420P, 64) < 0) {
                error = "cannot write " + file_.Path() + ": out of memory";
                return false;
            }
            e.areaWidth = WidthOf(area);
            e.areaHeight = HeightOf(area);
        }
        const std::uint8_t* source[1] = {
            reinterpret_cast<const std::uint8_t*>(pixels + std::size_t(area.Top) * std::size_t(stride) + std::size_t(area.Left))};
        const int sourceStride[1] = {stride * 4};
        // The height of the slice converted, or a negative error code.
        const int converted = sws_scale(e.scaler, source, sourceStride, 0, HeightOf(area), e.area, e.areaStrides);
        if (converted != HeightOf(area)) {
            error = "cannot write " + file_.Path() + ": the colour conversion failed" +
                    (converted < 0 ? " (" + FfmpegError(converted) + ")" : std::string());
            return false;
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            for (int y = 0; y < HeightOf(area) >> shift; ++y)
                std::memcpy(e.frame->data[plane] + std::ptrdiff_t((area.Top >> shift) + y) * e.frame->linesize[plane] + (area.Left >> shift),
                            e.area[plane] + std::ptrdiff_t(y) * e.areaStrides[plane], std::size_t(WidthOf(area) >> shift));
        }
    }
    const std::int64_t start = std::llround(picture.startMs * kTicksPerMs);
    e.frame->pts = start;
    e.durations[start] = std::max<std::int64_t>(1, std::llround(picture.endMs * kTicksPerMs) - start);
    const int code = avcodec_send_frame(e.codec, e.frame);
    if (code < 0) {
        error = "cannot write " + file_.Path() + ": " + FfmpegError(code);
        return false;
    }
    return Drain(false, error);
}

bool VideoOutput::Finish(double, std::string& error)
{
    Encoder& e = *encoder_;
    // No frame: the encoder gives out the frames it holds back.
    int code = avcodec_send_frame(e.codec, nullptr);
    if (code < 0) {
        error = "cannot write " + file_.Path() + ": the encoder could not be flushed (" + FfmpegError(code) + ")";
        return false;
    }
    if (!Drain(true, error))
        return false;
    code = av_write_trailer(e.container);
    if (code >= 0) {
        bytes_ = std::uintmax_t(std::max<std::int64_t>(0, avio_size(e.container->pb)));
        code = e.container->pb->error;
    }
    const int closed = avio_closep(&e.container->pb);
    if (code < 0 || closed < 0) {
        error = "cannot write " + file_.Path() + ": " + FfmpegError(code < 0 ? code : closed);
        return false;
    }
    return file_.Commit(error);
}
