// Movies in the formats of the platform's media libraries (MPEG, MP4, Matroska, AVI ...), read
// through the engine's file access so that movies inside pack archives play. A movie is read
// once from start to end: its video as frames in presentation order, shown by movie time, and
// its first audio stream as signed 16-bit PCM pulled by the sound that plays it. Video and audio
// share one reader, so a movie keeps what it read for the other stream, within a bound.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/Geometry.h"
#include "graphics/ImageLimits.h"

namespace corvane {

class CFile;
class ISurface;

class IMovie {
public:
    virtual ~IMovie() = default;
    // Opens `file` and decodes its first picture; true on failure: not a movie, no video stream,
    // a picture beyond `limits`, or no picture that decodes. Without `withAudio` the sound is
    // left unread. The movie keeps the file.
    virtual bool Open(std::shared_ptr<CFile> file, const CImageLimits& limits, bool withAudio) = 0;
    // The picture's size in pixels and its display aspect as a fraction (square pixels: the
    // size's own).
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void GetAspect(int& numerator, int& denominator) const = 0;
    // Frames per second as a fraction (0/1 when the file does not say).
    virtual void GetFrameRate(int& numerator, int& denominator) const = 0;

    // Decodes the pictures due by `ms` (movie time) and writes the last of them into `surface`
    // as PIXEL_BITS_24; pictures in between are decoded but never converted. The first picture
    // is due at once. Returns true when the surface received a new picture.
    virtual bool ShowFrameAt(std::int64_t ms, ISurface& surface) = 0;
    // Whether every picture has been shown (the end of the video stream was reached).
    virtual bool IsVideoDone() const = 0;

    // The audio: 0 channels without an audio stream, else 1 or 2 channels at the stream's rate.
    virtual int GetAudioChannels() const = 0;
    virtual int GetAudioRate() const = 0;
    // Up to `bytes` bytes of interleaved signed 16-bit samples (a whole number of sample frames),
    // fewer only at the end of the audio; -1 when the audio cannot be decoded any further.
    virtual int ReadAudio(void* buffer, int bytes) = 0;
};

// A movie reader of the platform's media libraries.
std::unique_ptr<IMovie> CreatePlatformMovie();

// Where a picture of display aspect numerator / denominator goes in a client area of
// clientWidth x clientHeight: as large as it fits with its aspect kept, centred, the rest left
// to black bars. Computed exactly, so a 16:9 movie fills a 16:9 area to the last row.
CRect FitMovie(int numerator, int denominator, int clientWidth, int clientHeight);

}  // namespace corvane
