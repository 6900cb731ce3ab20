// Video playback for the `video` tag. With an `id` the tag makes a video layer: an image layer
// whose surface an .mja movie decodes into as the layer is drawn. Without one it plays a movie of
// the platform's formats full screen while the engine waits in the `Video` status: CVideo
// covers the screen with the movie, letterboxed to the back buffer with its aspect kept, and
// plays its sound as a streaming sound on the audio device. Pictures follow the sound's clock
// (the engine's clock when there is no sound), and the movie ends when both are over, when the
// engine stops it or when it cannot be read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/Display.h"
#include "engine/Corvane.h"
#include "graphics/Movie.h"
#include "sound/AudioDevice.h"

namespace corvane {

class CMovieSound;
class CSoundPlayer;

class CVideo : public IVideo, public IScreenCover, public std::enable_shared_from_this<CVideo> {
public:
    using MovieFactory = std::function<std::unique_ptr<IMovie>()>;

    // `engine` must outlive the player; `audio` may be null (movies play without sound).
    CVideo(CCorvane& engine, std::shared_ptr<CDisplay> display, std::shared_ptr<IAudioDevice> audio,
           MovieFactory movies = CreatePlatformMovie);
    ~CVideo() override;

    // Stops a playing movie, then opens `file` through the engine's file access and shows its
    // first picture full screen; true when it does not open or has no picture that decodes.
    // `skipMode` is what IVideo::SkipMode reports.
    bool Play(const std::string& file, int skipMode);
    bool IsPlaying() const { return m_movie != nullptr; }
    // The movie's time in milliseconds.
    std::int64_t MovieMs() const { return m_movieMs; }

    // IVideo
    void Advance() override;
    bool IsEnded() override { return !IsPlaying(); }
    int SkipMode() const override { return m_skipMode; }
    void Stop() override;

    // IScreenCover
    void Collect(CDrawList& list, int backBufferWidth, int backBufferHeight) override;

private:
    // Whether the sound has been heard to its end (true without sound).
    bool IsSoundDone() const;

    CCorvane& m_engine;
    // Weak: the display holds the player while it covers the screen.
    std::weak_ptr<CDisplay> m_display;
    std::shared_ptr<IAudioDevice> m_audio;
    MovieFactory m_movies;
    std::shared_ptr<IMovie> m_movie;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<IImageLayer> m_layer;
    std::shared_ptr<CMovieSound> m_sound;
    std::unique_ptr<CSoundPlayer> m_player;
    int m_skipMode = 0;
    std::int64_t m_movieMs = 0;
    std::uint32_t m_lastNow = 0;
    // The movie time at which the last picture has been shown for one frame period; -1 while
    // pictures are left.
    std::int64_t m_videoEndMs = -1;
};

// Makes the full-screen player on `display` and `audio` (may be null) the engine's video
// service and registers the `video` tag.
std::shared_ptr<CVideo> InstallVideo(CCorvane& engine, std::shared_ptr<CDisplay> display,
                                     std::shared_ptr<IAudioDevice> audio);

}  // namespace corvane
