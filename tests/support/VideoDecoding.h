/*
 * Decodes a video file into timestamped luma planes and converts a source picture into the luma
 * plane it should come out as, so that the two can be compared in decibels. DecodeVideo opens,
 * reads, drains and frees everything within one call. LumaOf pads odd sizes up to even ones, and
 * Psnr gives 0 for planes of different lengths, so a size mismatch shows as a bad score.
 */
#pragma once
// Videos decoded back with FFmpeg's libraries, and pictures converted to the luma they should
// have: BT.709, limited range, as the recorder writes them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "support/Recording.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedFrame {
    double ms;                       // presentation time
    std::vector<std::uint8_t> luma;  // width x height
};

struct DecodedVideo {
    std::vector<DecodedFrame> frames;
    int width = 0, height = 0;
    // FFmpeg counts this in microseconds, so it is divided by 1000: 2500000 becomes 2500 ms.
    double durationMs = 0;  // as the container tells it
    std::string codec;
};

// A file that does not open, or holds no video stream, gives an empty result with no frames and a
// zero size, so callers should check frames before indexing it.
inline DecodedVideo DecodeVideo(const std::string& path)
{
    DecodedVideo video;
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0)
        return video;
    avformat_find_stream_info(container, nullptr);
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&container);
        return video;
    }
    AVStream* stream = container->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    video.codec = decoder ? decoder->name : "";
    video.width = codec->width;
    video.height = codec->height;
    // The container's length (a stream's own may leave out an edit list's shift).
    video.durationMs = double(container->duration) / 1000.0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no frame or several, since decoders hold frames back to reorder them.
    // The loop therefore takes frames until the decoder has none ready.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            DecodedFrame decoded;
            // Timestamps count in units of the stream's time base: 3 ticks of 1/30 s are 100 ms.
            decoded.ms = double(frame->best_effort_timestamp) * av_q2d(stream->time_base) * 1000.0;
            decoded.luma.resize(std::size_t(frame->width) * std::size_t(frame->height));
            // Rows are copied one by one because linesize may exceed the width, and the padding
            // must not get into the packed plane.
            for (int y = 0; y < frame->height; ++y)
                std::copy_n(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], frame->width,
                            decoded.luma.begin() + std::ptrdiff_t(y) * frame->width);
            video.frames.push_back(std::move(decoded));
        }
    };
    while (av_read_frame(container, packet) >= 0) {
        // Packets of other streams, such as sound, are skipped but still unreferenced below.
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. Without it the frames still held
    // back would be missing from the end.
    avcodec_send_packet(codec, nullptr);
    receive();
    // The container is closed last, because receive reads the time base from a stream that it
    // owns.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&container);
    return video;
}

// The luma of a picture converted to 4:2:0 with the BT.709 matrix in limited range, padded
// white to even sizes.
inline std::vector<std::uint8_t> LumaOf(const Picture& picture)
{
    // Rounds up to even: 101 becomes 102, and 100 stays 100.
    const int width = (picture.width + 1) & ~1, height = (picture.height + 1) & ~1;
    std::vector<std::uint32_t> padded(std::size_t(width) * std::size_t(height), 0x00FFFFFF);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.begin() + std::ptrdiff_t(y) * picture.width, picture.width,
                    padded.begin() + std::ptrdiff_t(y) * width);
    // Both sizes are equal, so the scaler only converts colours and subsamples the chroma.
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks full-range input and the 0 limited-range output, so black becomes 16 and white
    // 235. Brightness 0 and 1 << 16 for contrast and saturation, a fixed-point 1.0, change
    // nothing.
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> y(std::size_t(width) * std::size_t(height)), u(y.size() / 4), v(y.size() / 4);
    const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(padded.data())};
    const int sourceStride[1] = {width * 4};
    std::uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {width, width / 2, width / 2};
    sws_scale(scaler, source, sourceStride, 0, height, planes, strides);
    sws_freeContext(scaler);
    return y;
}

// Peak signal-to-noise ratio of two luma planes, in dB (100 for equal ones).
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        squares += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    // Handled apart, as a zero error would divide by zero. Planes one level apart everywhere have
    // a mean square of 1 and give about 48.1 dB.
    if (squares == 0 || a.size() != b.size())
        return a.size() == b.size() ? 100.0 : 0.0;
    return 10.0 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}
