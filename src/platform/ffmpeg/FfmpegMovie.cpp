// Platform movies through FFmpeg: libavformat reads through an AVIOContext over the engine's
// CFile, libavcodec decodes on the calling thread, libswscale converts pictures to the surface
// format and libswresample converts audio to signed 16-bit PCM at the stream's rate.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "graphics/Movie.h"
#include "graphics/Surface.h"
#include "storage/File.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace corvane {
namespace {

constexpr int IO_BUFFER_BYTES = 32 * 1024;
// What one stream may keep of packets read while the other was wanted. Real movies interleave
// their streams within a second or two; past this the surplus is dropped.
constexpr std::size_t MAX_QUEUED_BYTES = 16 << 20;
constexpr int MAX_AUDIO_RATE = 384000;

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    CFile& file = *static_cast<CFile*>(opaque);
    const std::size_t read = file.Read(buffer, std::size_t(size));
    return read == 0 ? AVERROR_EOF : int(read);
}

std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence) {
    CFile& file = *static_cast<CFile*>(opaque);
    if (whence & AVSEEK_SIZE) return file.Size();
    int origin = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            origin = 0;
            break;
        case SEEK_CUR:
            origin = 1;
            break;
        case SEEK_END:
            origin = 2;
            break;
        default:
            return -1;
    }
    if (file.Seek(offset, origin) != 0) return -1;
    return file.Tell();
}

// Some formats (playlists, concatenations, image sequences) open further files or URLs named
// inside the file; a movie from a game opens nothing but itself.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// A hint for probing by extension: "x.ext" when the name ends in a short ASCII extension.
std::string ProbeName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot > 9) return "";
    const std::string extension = name.substr(dot + 1);
    for (const char c : extension) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    }
    return "x." + extension;
}

class CPacketQueue {
public:
    ~CPacketQueue() { Clear(); }
    bool Empty() const { return m_packets.empty(); }
    // Keeps the packet's data (the packet is left empty), unless the bound is reached.
    void Push(AVPacket* packet) {
        if (m_bytes + std::size_t(packet->size) > MAX_QUEUED_BYTES) return;
        AVPacket* kept = av_packet_alloc();
        if (!kept) return;
        av_packet_move_ref(kept, packet);
        m_bytes += std::size_t(kept->size);
        m_packets.push_back(kept);
    }
    void Pop(AVPacket* into) {
        AVPacket* front = m_packets.front();
        m_packets.pop_front();
        m_bytes -= std::size_t(front->size);
        av_packet_move_ref(into, front);
        av_packet_free(&front);
    }
    void Clear() {
        while (!m_packets.empty()) {
            av_packet_free(&m_packets.front());
            m_packets.pop_front();
        }
        m_bytes = 0;
    }

private:
    std::deque<AVPacket*> m_packets;
    std::size_t m_bytes = 0;
};

class CFfmpegMovie : public IMovie {
public:
    CFfmpegMovie()
        : m_packet(av_packet_alloc()),
          m_shown(av_frame_alloc()),
          m_next(av_frame_alloc()),
          m_sound(av_frame_alloc()) {}
    ~CFfmpegMovie() override;

    bool Open(std::shared_ptr<CFile> file, const CImageLimits& limits, bool withAudio) override;
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetAspect(int& numerator, int& denominator) const override {
        numerator = m_aspect.num;
        denominator = m_aspect.den;
    }
    void GetFrameRate(int& numerator, int& denominator) const override {
        numerator = m_frameRate.num;
        denominator = m_frameRate.den;
    }
    bool ShowFrameAt(std::int64_t ms, ISurface& surface) override;
    bool IsVideoDone() const override { return m_videoDone && !m_haveNext; }
    int GetAudioChannels() const override { return m_audio ? m_audioChannels : 0; }
    int GetAudioRate() const override { return m_audio ? m_audioRate : 0; }
    int ReadAudio(void* buffer, int bytes) override;

private:
    bool OpenInput();
    bool OpenVideo();
    void OpenAudio();
    // The next packet of stream `index` into m_packet, from its queue or the file; packets of the
    // other stream read on the way are queued. True at the end of the file.
    bool NextPacket(int index);
    // The next frame of `codec` into `frame`; true when the stream has no more.
    bool DecodeFrame(AVCodecContext* codec, int index, bool& draining, AVFrame* frame);
    // The next picture within the limits into m_next; true at the end of the video.
    bool DecodePicture();
    // Converts the audio frame m_sound into m_pcm; true on failure.
    bool ConvertSound();
    bool Convert(const AVFrame& picture, ISurface& surface);
    std::int64_t PictureMs(const AVFrame& picture) const;

    std::shared_ptr<CFile> m_file;
    CImageLimits m_limits;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVPacket* m_packet;
    bool m_endOfFile = false;

    int m_videoIndex = -1;
    AVCodecContext* m_video = nullptr;
    CPacketQueue m_videoQueue;
    bool m_videoDraining = false;
    int m_width = 0;
    int m_height = 0;
    AVRational m_aspect{1, 1};
    AVRational m_frameRate{0, 1};
    std::int64_t m_startMs = 0;
    AVFrame* m_shown;
    AVFrame* m_next;
    bool m_haveNext = false;
    bool m_shownAny = false;
    bool m_videoDone = false;
    SwsContext* m_scaler = nullptr;

    int m_audioIndex = -1;
    AVCodecContext* m_audio = nullptr;
    CPacketQueue m_audioQueue;
    bool m_audioDraining = false;
    int m_audioChannels = 0;
    int m_audioRate = 0;
    AVFrame* m_sound;
    SwrContext* m_resampler = nullptr;
    int m_resampledFormat = -1;
    int m_resampledRate = 0;
    AVChannelLayout m_resampledLayout{};
    std::vector<std::uint8_t> m_pcm;
    std::size_t m_pcmRead = 0;
    bool m_audioDone = false;
};

CFfmpegMovie::~CFfmpegMovie() {
    sws_freeContext(m_scaler);
    swr_free(&m_resampler);
    av_channel_layout_uninit(&m_resampledLayout);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    m_videoQueue.Clear();
    m_audioQueue.Clear();
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    av_packet_free(&m_packet);
    av_frame_free(&m_shown);
    av_frame_free(&m_next);
    av_frame_free(&m_sound);
}

bool CFfmpegMovie::Open(std::shared_ptr<CFile> file, const CImageLimits& limits, bool withAudio) {
    if (m_format || !file || !m_packet || !m_shown || !m_next || !m_sound) return true;
    m_file = std::move(file);
    m_limits = limits;
    if (OpenInput() || OpenVideo()) return true;
    if (withAudio) OpenAudio();
    // Movie time 0 is the first sample of the sound that the pictures follow, or the first
    // picture of a movie played without sound.
    const AVStream* origin = m_format->streams[m_audio ? m_audioIndex : m_videoIndex];
    if (origin->start_time != AV_NOPTS_VALUE) {
        m_startMs = av_rescale_q(origin->start_time, origin->time_base, AVRational{1, 1000});
    }
    if (DecodePicture()) return true;
    m_haveNext = true;
    return false;
}

bool CFfmpegMovie::OpenInput() {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    if (!buffer) return true;
    m_io =
        avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, m_file.get(), ReadPacket, nullptr, SeekFile);
    if (!m_io) {
        av_free(buffer);
        return true;
    }
    m_format = avformat_alloc_context();
    if (!m_format) return true;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->io_open = RefuseNestedOpen;
    // On failure avformat_open_input frees the context and sets it to null.
    if (avformat_open_input(&m_format, ProbeName(m_file->GetName()).c_str(), nullptr, nullptr) <
        0) {
        return true;
    }
    return avformat_find_stream_info(m_format, nullptr) < 0;
}

bool CFfmpegMovie::OpenVideo() {
    const AVCodec* decoder = nullptr;
    m_videoIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_videoIndex < 0 || !decoder) return true;
    AVStream* stream = m_format->streams[m_videoIndex];
    const AVCodecParameters& parameters = *stream->codecpar;
    if (parameters.width <= 0 || parameters.height <= 0 ||
        !m_limits.Admits(parameters.width, parameters.height, ISurface::PIXEL_BITS_24)) {
        return true;
    }
    m_video = avcodec_alloc_context3(decoder);
    if (!m_video || avcodec_parameters_to_context(m_video, &parameters) < 0) return true;
    // One thread, as everything of the engine; bit-exact so every machine shows the same pixels.
    m_video->thread_count = 1;
    m_video->flags |= AV_CODEC_FLAG_BITEXACT;
    m_video->max_pixels = m_limits.maxBytes / 4;
    if (avcodec_open2(m_video, decoder, nullptr) < 0) return true;
    m_width = parameters.width;
    m_height = parameters.height;
    const AVRational pixel = av_guess_sample_aspect_ratio(m_format, stream, nullptr);
    const std::int64_t num = std::int64_t(m_width) * (pixel.num > 0 ? pixel.num : 1);
    const std::int64_t den = std::int64_t(m_height) * (pixel.num > 0 ? pixel.den : 1);
    av_reduce(&m_aspect.num, &m_aspect.den, num, den, INT32_MAX);
    m_frameRate = av_guess_frame_rate(m_format, stream, nullptr);
    return false;
}

void CFfmpegMovie::OpenAudio() {
    const AVCodec* decoder = nullptr;
    const int index =
        av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, &decoder, 0);
    if (index < 0 || !decoder) return;
    const AVCodecParameters& parameters = *m_format->streams[index]->codecpar;
    if (parameters.sample_rate <= 0 || parameters.sample_rate > MAX_AUDIO_RATE ||
        parameters.ch_layout.nb_channels <= 0) {
        return;
    }
    // A movie whose sound does not decode still shows its pictures.
    m_audio = avcodec_alloc_context3(decoder);
    if (!m_audio || avcodec_parameters_to_context(m_audio, &parameters) < 0) {
        avcodec_free_context(&m_audio);
        return;
    }
    m_audio->thread_count = 1;
    m_audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(m_audio, decoder, nullptr) < 0) {
        avcodec_free_context(&m_audio);
        return;
    }
    m_audioIndex = index;
    m_audioRate = parameters.sample_rate;
    m_audioChannels = parameters.ch_layout.nb_channels == 1 ? 1 : 2;
}

bool CFfmpegMovie::NextPacket(int index) {
    CPacketQueue& own = index == m_videoIndex ? m_videoQueue : m_audioQueue;
    CPacketQueue& other = index == m_videoIndex ? m_audioQueue : m_videoQueue;
    const int otherIndex = index == m_videoIndex ? m_audioIndex : m_videoIndex;
    if (!own.Empty()) {
        own.Pop(m_packet);
        return false;
    }
    while (!m_endOfFile) {
        // Read errors end the movie as the end of the file does.
        if (av_read_frame(m_format, m_packet) < 0) {
            m_endOfFile = true;
            break;
        }
        if (m_packet->stream_index == index) return false;
        if (m_packet->stream_index == otherIndex) other.Push(m_packet);
        av_packet_unref(m_packet);
    }
    return true;
}

bool CFfmpegMovie::DecodeFrame(AVCodecContext* codec, int index, bool& draining, AVFrame* frame) {
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) return false;
        if (received != AVERROR(EAGAIN)) return true;
        if (draining) return true;
        if (NextPacket(index)) {
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // A packet that does not decode is skipped, as players do; the next one may.
        avcodec_send_packet(codec, m_packet);
        av_packet_unref(m_packet);
    }
}

bool CFfmpegMovie::DecodePicture() {
    while (!DecodeFrame(m_video, m_videoIndex, m_videoDraining, m_next)) {
        if (m_next->width > 0 && m_next->height > 0 &&
            m_limits.Admits(m_next->width, m_next->height, ISurface::PIXEL_BITS_24)) {
            return false;
        }
        av_frame_unref(m_next);
    }
    return true;
}

std::int64_t CFfmpegMovie::PictureMs(const AVFrame& picture) const {
    if (picture.best_effort_timestamp == AV_NOPTS_VALUE) return 0;
    const AVRational base = m_format->streams[m_videoIndex]->time_base;
    return av_rescale_q(picture.best_effort_timestamp, base, AVRational{1, 1000}) - m_startMs;
}

bool CFfmpegMovie::ShowFrameAt(std::int64_t ms, ISurface& surface) {
    bool changed = false;
    for (;;) {
        if (!m_haveNext) {
            if (m_videoDone || DecodePicture()) {
                m_videoDone = true;
                break;
            }
            m_haveNext = true;
        }
        if (m_shownAny && PictureMs(*m_next) > ms) break;
        std::swap(m_shown, m_next);
        av_frame_unref(m_next);
        m_haveNext = false;
        m_shownAny = true;
        changed = true;
    }
    return changed && !Convert(*m_shown, surface);
}

bool CFfmpegMovie::Convert(const AVFrame& picture, ISurface& surface) {
    const int width = picture.width, height = picture.height;
    if (surface.GetWidth() != width || surface.GetHeight() != height ||
        surface.GetPixelBits() != ISurface::PIXEL_BITS_24) {
        if (surface.Create(width, height, ISurface::PIXEL_BITS_24, 0)) return true;
    }
    m_scaler =
        sws_getCachedContext(m_scaler, width, height, AVPixelFormat(picture.format), width, height,
                             AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler) return true;
    surface.Lock();
    std::uint8_t* target[4] = {surface.GetLine(0), nullptr, nullptr, nullptr};
    const int pitch[4] = {surface.GetPitch(), 0, 0, 0};
    const bool failed = !target[0] || sws_scale(m_scaler, picture.data, picture.linesize, 0, height,
                                                target, pitch) != height;
    if (!failed) surface.ContentWritten();
    surface.Unlock();
    return failed;
}

bool CFfmpegMovie::ConvertSound() {
    AVFrame& sound = *m_sound;
    // Made again whenever a frame's format differs from the last one's.
    if (!m_resampler || sound.format != m_resampledFormat || sound.sample_rate != m_resampledRate ||
        av_channel_layout_compare(&sound.ch_layout, &m_resampledLayout) != 0) {
        swr_free(&m_resampler);
        av_channel_layout_uninit(&m_resampledLayout);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_audioChannels);
        const bool failed =
            swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, m_audioRate,
                                &sound.ch_layout, AVSampleFormat(sound.format), sound.sample_rate,
                                0, nullptr) < 0 ||
            swr_init(m_resampler) < 0;
        av_channel_layout_uninit(&layout);
        if (failed || av_channel_layout_copy(&m_resampledLayout, &sound.ch_layout) < 0) {
            swr_free(&m_resampler);
            return true;
        }
        m_resampledFormat = sound.format;
        m_resampledRate = sound.sample_rate;
    }
    const int capacity = swr_get_out_samples(m_resampler, sound.nb_samples);
    if (capacity < 0) return true;
    const std::size_t block = std::size_t(m_audioChannels) * 2;
    m_pcm.resize(std::size_t(capacity) * block);
    std::uint8_t* out = m_pcm.data();
    const int converted =
        swr_convert(m_resampler, &out, capacity,
                    const_cast<const std::uint8_t**>(sound.extended_data), sound.nb_samples);
    if (converted < 0) return true;
    m_pcm.resize(std::size_t(converted) * block);
    m_pcmRead = 0;
    return false;
}

int CFfmpegMovie::ReadAudio(void* buffer, int bytes) {
    if (!m_audio || bytes <= 0) return 0;
    const int block = m_audioChannels * 2;
    bytes -= bytes % block;
    int filled = 0;
    while (filled < bytes) {
        if (m_pcmRead < m_pcm.size()) {
            const std::size_t n = std::min(m_pcm.size() - m_pcmRead, std::size_t(bytes - filled));
            std::memcpy(static_cast<std::uint8_t*>(buffer) + filled, m_pcm.data() + m_pcmRead, n);
            m_pcmRead += n;
            filled += int(n);
            continue;
        }
        if (m_audioDone) break;
        if (DecodeFrame(m_audio, m_audioIndex, m_audioDraining, m_sound)) {
            m_audioDone = true;
            break;
        }
        const bool failed = ConvertSound();
        av_frame_unref(m_sound);
        if (failed) {
            m_audioDone = true;
            return filled > 0 ? filled : -1;
        }
    }
    return filled;
}

}  // namespace

std::unique_ptr<IMovie> CreatePlatformMovie() {
    // Damaged movies are a game's problem, reported by the engine; the library says nothing.
    av_log_set_level(AV_LOG_QUIET);
    return std::make_unique<CFfmpegMovie>();
}

}  // namespace corvane
