// Movie files made with FFmpeg's encoders for tests and benchmarks: by default an MPEG-1 program
// stream of flat grey pictures whose level tells the picture's number, with a 440 Hz tone as
// MPEG audio layer II.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

// Describes one movie for `CMovieWriter::Write`, which copies it into `m_recipe`. `frames` / `fps`
// sets the length for both streams: 30 frames at 30 fps is one second, so 44100 samples of sound.
struct CMovieRecipe {
    std::string format = "mpeg";
    std::string videoCodec = "mpeg1video";
    int width = 64;
    int height = 48;
    int fps = 30;
    int frames = 30;
    // Luma of picture `frame` at (x, y); chroma is neutral.
    std::function<std::uint8_t(int frame, int x, int y)> luma = [](int frame, int, int) {
        // Levels rise by 5 from 16 and wrap every 44 pictures: picture 3 is 31, picture 43 is 231,
        // picture 44 is 16 again.
        return std::uint8_t(16 + 5 * (frame % 44));
    };
    // Empty: no sound.
    std::string audioCodec = "mp2";
    int audioRate = 44100;
    int amplitude = 8000;
    // Codec options such as x264's "preset".
    std::vector<std::pair<std::string, std::string>> videoOptions;
};

// The picture number that the default luma gives `level`.
inline int MovieFrameOfLevel(int level) {
    // Adding 2 before dividing rounds to the nearest picture, so a decoded level off by up to 2
    // still maps back: 29 to 33 all give (level - 14) / 5 = 3. Past picture 43 the default levels
    // repeat, so the answer is only unique within the first 44 pictures.
    return (level - 16 + 2) / 5;
}

// One writer makes one movie; `Write` allocates the FFmpeg objects into members, and the
// destructor frees whatever was allocated, also when `Write` stopped partway.
class CMovieWriter {
public:
    ~CMovieWriter() {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        // The output file is closed separately because freeing the format context does not close
        // its I/O.
        if (m_output && m_output->pb) avio_closep(&m_output->pb);
        avformat_free_context(m_output);
    }

    // Writes the movie to `path`; an empty string on success, else what failed.
    std::string Write(const std::string& path, const CMovieRecipe& recipe) {
        m_recipe = recipe;
        // Sets FFmpeg's log level for the whole process, not just this writer.
        av_log_set_level(AV_LOG_ERROR);
        if (avformat_alloc_output_context2(&m_output, nullptr, recipe.format.c_str(), path.c_str()) <
            0) {
            return "no muxer " + recipe.format;
        }
        if (OpenVideo()) return "cannot open the encoder " + recipe.videoCodec;
        if (!recipe.audioCodec.empty() && OpenAudio()) return "cannot open " + recipe.audioCodec;
        if (avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(m_output, nullptr) < 0) {
            return "cannot write " + path;
        }
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        const double seconds = double(recipe.frames) / recipe.fps;
        // Sound continues after the last picture until the duration is covered; the last sound
        // frame may overshoot. With 1024-sample frames, one second needs 44 frames, which is 45056
        // samples.
        while (m_pictures < recipe.frames || (m_audio && m_samples < seconds * recipe.audioRate)) {
            // The stream that is further behind in time goes next. After one picture (1/30 ≈ 0.033
            // s) and one 1024-sample frame (≈ 0.023 s), sound is encoded next.
            const bool pictureFirst =
                !m_audio || m_samples >= seconds * recipe.audioRate ||
                (m_pictures < recipe.frames &&
                 double(m_pictures) / recipe.fps <= double(m_samples) / recipe.audioRate);
            if (pictureFirst ? EncodePicture() : EncodeSound()) return "encoding failed";
        }
        // A null frame drains packets the encoders still hold, such as pictures delayed for
        // B-frames.
        if (Send(m_video, m_videoStream, nullptr) ||
            (m_audio && Send(m_audio, m_audioStream, nullptr)))
            return "flushing failed";
        return av_write_trailer(m_output) < 0 ? "cannot finish " + path : "";
    }

private:
    bool OpenVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_recipe.videoCodec.c_str());
        if (!codec) return true;
        m_videoStream = avformat_new_stream(m_output, nullptr);
        m_video = avcodec_alloc_context3(codec);
        if (!m_videoStream || !m_video) return true;
        m_video->width = m_recipe.width;
        m_video->height = m_recipe.height;
        // With time base 1/fps, a picture's pts is simply its index.
        m_video->time_base = AVRational{1, m_recipe.fps};
        m_video->framerate = AVRational{m_recipe.fps, 1};
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->gop_size = 12;
        m_video->max_b_frames = 2;
        // A fixed quantiser scale of 2 replaces a bit rate target, keeping decoded levels close to
        // those written.
        m_video->flags |= AV_CODEC_FLAG_QSCALE;
        m_video->global_quality = FF_QP2LAMBDA * 2;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        for (const auto& [name, value] : m_recipe.videoOptions) {
            // Private options must be set before `avcodec_open2`; the result of `av_opt_set` is
            // ignored, so a misspelt option passes silently.
            av_opt_set(m_video->priv_data, name.c_str(), value.c_str(), 0);
        }
        if (avcodec_open2(m_video, codec, nullptr) < 0) return true;
        // The muxer may change the stream time base while writing the header, which is why `Send`
        // rescales every packet.
        m_videoStream->time_base = m_video->time_base;
        return avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0;
    }

    bool OpenAudio() {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_recipe.audioCodec.c_str());
        if (!codec) return true;
        m_audioStream = avformat_new_stream(m_output, nullptr);
        m_audio = avcodec_alloc_context3(codec);
        if (!m_audioStream || !m_audio) return true;
        // 16-bit interleaved where the encoder takes it (MPEG audio), else planar float (AAC).
        m_audio->sample_fmt = AV_SAMPLE_FMT_S16;
        // Planar float is chosen only when it is the first format the encoder lists.
        if (codec->sample_fmts && codec->sample_fmts[0] == AV_SAMPLE_FMT_FLTP) {
            m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        }
        m_audio->sample_rate = m_recipe.audioRate;
        av_channel_layout_default(&m_audio->ch_layout, 2);
        m_audio->bit_rate = 128000;
        m_audio->time_base = AVRational{1, m_recipe.audioRate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
            m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(m_audio, codec, nullptr) < 0) return true;
        m_audioStream->time_base = m_audio->time_base;
        return avcodec_parameters_from_context(m_audioStream->codecpar, m_audio) < 0;
    }

    bool EncodePicture() {
        av_frame_unref(m_frame);
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_recipe.width;
        m_frame->height = m_recipe.height;
        if (av_frame_get_buffer(m_frame, 0) < 0) return true;
        for (int y = 0; y < m_recipe.height; ++y) {
            for (int x = 0; x < m_recipe.width; ++x) {
                // Rows are addressed by `linesize`, which can exceed the width because of padding.
                m_frame->data[0][y * m_frame->linesize[0] + x] = m_recipe.luma(m_pictures, x, y);
            }
        }
        for (int plane = 1; plane < 3; ++plane) {
            // The chroma planes are half size, rounded up: a width of 65 gives 33 columns.
            for (int y = 0; y < (m_recipe.height + 1) / 2; ++y) {
                std::fill_n(m_frame->data[plane] + y * m_frame->linesize[plane],
                            (m_recipe.width + 1) / 2, 128);
            }
        }
        m_frame->pts = m_pictures++;
        return Send(m_video, m_videoStream, m_frame);
    }

    bool EncodeSound() {
        av_frame_unref(m_frame);
        m_frame->format = m_audio->sample_fmt;
        m_frame->sample_rate = m_recipe.audioRate;
        // A `frame_size` of 0 means the encoder takes any frame length; 1024 samples are used
        // then.
        m_frame->nb_samples = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
        av_channel_layout_default(&m_frame->ch_layout, 2);
        if (av_frame_get_buffer(m_frame, 0) < 0) return true;
        for (int i = 0; i < m_frame->nb_samples; ++i) {
            const double t = double(m_samples + i) / m_recipe.audioRate;
            const double value = m_recipe.amplitude * std::sin(2 * M_PI * 440 * t);
            if (m_audio->sample_fmt == AV_SAMPLE_FMT_S16) {
                auto* samples = reinterpret_cast<std::int16_t*>(m_frame->data[0]);
                // Interleaved stereo stores left and right as pairs, both with the same value;
                // 8000 is well inside the 16-bit range.
                samples[2 * i] = samples[2 * i + 1] = std::int16_t(value);
            } else {
                for (int channel = 0; channel < 2; ++channel) {
                    // Float samples are scaled into roughly ±1, so 8000 becomes about 0.244.
                    reinterpret_cast<float*>(m_frame->data[channel])[i] = float(value / 32768);
                }
            }
        }
        // The audio time base is 1/rate, so the pts is the count of samples already sent.
        m_frame->pts = m_samples;
        m_samples += m_frame->nb_samples;
        return Send(m_audio, m_audioStream, m_frame);
    }

    // Encodes `frame` (null flushes) and writes what the encoder gives; true on failure.
    bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return true;
        for (;;) {
            const int received = avcodec_receive_packet(codec, m_packet);
            // `EAGAIN` means the encoder needs more input, and `EOF` follows a flush; neither is a
            // failure.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return false;
            if (received < 0) return true;
            // Packets carry timestamps in the codec's time base; the muxer needs the stream's.
            av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            if (av_interleaved_write_frame(m_output, m_packet) < 0) return true;
        }
    }

    CMovieRecipe m_recipe;
    AVFormatContext* m_output = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    // These two counters drive the interleaving in `Write`, and each Encode call advances one of
    // them.
    int m_pictures = 0;
    std::int64_t m_samples = 0;
};

// A temporary writer frees every FFmpeg object before the result is returned.
inline std::string WriteMovie(const std::string& path, const CMovieRecipe& recipe = {}) {
    return CMovieWriter().Write(path, recipe);
}

}  // namespace corvane::test
