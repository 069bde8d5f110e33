// SPDX-License-Identifier: MIT
// Reads MP4 and WebM files back with the FFmpeg libraries the recorder writes them with:
// every frame's timestamp, and chosen frames as 0xFFRRGGBB pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace test {

// Decodes a file's video stream from start to end, keeping its parameters, a timestamp for every
// decoded frame and the pixels of the requested ones, and measures how far two such pictures
// differ. Frames are numbered from 0 in the order the decoder hands them out, and that number is
// both the index into pts and the key in frames. A file that can't be opened or has no video
// stream comes back with ok false and the other fields at their defaults. A requested number
// beyond the last frame simply has no entry.
struct Video {
    bool ok = false;
    std::string codec, container;
    int width = 0, height = 0;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    AVRational time_base{0, 1};
    int64_t duration = 0;                            // the stream's, in its time base
    int64_t file_duration = 0;                       // the whole file's, in microseconds
    std::vector<int64_t> pts;                        // of the decoded frames, in order
    std::map<size_t, std::vector<uint32_t>> frames;  // the ones asked for
};

inline Video read_video(const std::string& file, const std::set<size_t>& wanted)
{
    Video v;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0)
        return v;
    // Reads ahead into the file to fill in stream parameters the header may lack, so it comes
    // before codecpar is used.
    avformat_find_stream_info(in, nullptr);
    int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&in);
        return v;
    }
    AVStream* st = in->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, decoder, nullptr);
    v.codec = decoder->name;
    v.container = in->iformat->name;
    v.width = st->codecpar->width;
    v.height = st->codecpar->height;
    v.pixel_format = AVPixelFormat(st->codecpar->format);
    v.time_base = st->time_base;
    v.duration = st->duration;
    v.file_duration = in->duration;
    SwsContext* rgb = sws_getContext(v.width, v.height, v.pixel_format, v.width, v.height, AV_PIX_FMT_RGB32,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // BT.709 for both sides, from limited range (0) to full range (1), with brightness 0 and
    // contrast and saturation at 1.0 in 16.16 fixed point. Left alone, swscale would convert with
    // BT.601 coefficients and shift the colours.
    sws_setColorspaceDetails(rgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        // One packet may yield no frame or several, so the decoder is emptied after each.
        while (avcodec_receive_frame(dec, frame) == 0) {
            size_t k = v.pts.size();
            v.pts.push_back(frame->best_effort_timestamp);
            if (wanted.count(k)) {
                std::vector<uint32_t>& out = v.frames[k];
                out.resize(size_t(v.width) * size_t(v.height));
                // The rows are written straight into the vector without padding, which lets it be
                // indexed as y * width + x.
                uint8_t* planes[] = {reinterpret_cast<uint8_t*>(out.data())};
                int pitches[] = {v.width * 4};
                sws_scale(rgb, frame->data, frame->linesize, 0, v.height, planes, pitches);
            }
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(dec, packet) == 0)
            take();
        av_packet_unref(packet);
    }
    // A null packet marks the end of the stream; the decoder then releases the frames it still
    // holds back, which would otherwise be missing from pts.
    avcodec_send_packet(dec, nullptr);
    take();
    v.ok = true;
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(rgb);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
    return v;
}

// Peak signal-to-noise ratio over the red, green and blue of two pictures, in dB.
inline double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    // Both pictures need the same size, as b is indexed by a's length; the top byte is left out.
    for (size_t i = 0; i < a.size(); i++)
        for (int shift : {0, 8, 16}) {
            double d = double(a[i] >> shift & 0xff) - double(b[i] >> shift & 0xff);
            sum += d * d;
        }
    // The mean is over three components a pixel: if each is off by 1 the mean is 1 and the result
    // about 48.1 dB. Equal pictures give infinity instead of a division by zero.
    double mse = sum / (3.0 * double(a.size()));
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}
