/*
 * Plays movies for the video tag in two ways. With an id, it builds a display layer whose attached
 * CLayerMovie drives an Mja decoder on the engine clock. Without an id, CVideo plays a platform
 * movie over the whole screen as the display's screen cover, and the tag sets the Video status.
 * CVideo::Play opens the file and movie, makes the surface and layer, and streams the movie's
 * audio through CMovieSound into a buffered CSoundPlayer. Advance then picks the frame time from
 * the heard sound or the clock and calls Stop once both picture and sound have ended. Collect fits
 * the picture into the back buffer.
 */
#include "engine/Video.h"

#include "display/LayerTags.h"
#include "encoding/Encoding.h"
#include "graphics/Mja.h"
#include "sound/SoundPlayer.h"
#include "storage/File.h"

namespace corvane {

// The sound of a platform movie as the source of a streaming player. It plays once from the
// movie's reader and counts what it delivered, so that the player's clock tells when the last
// sample has been heard.
class CMovieSound : public ISound {
public:
    // Shares ownership of the movie, so the audio reader stays valid while the player still holds
    // this sound.
    explicit CMovieSound(std::shared_ptr<IMovie> movie) : m_movie(std::move(movie)) {}
    // Made from an open movie; there is no file to open.
    bool Open(std::shared_ptr<CFile>) override { return true; }
    // A short read marks the stream as ended. Example: asking for 4096 bytes and getting 1000 adds
    // 1000 to m_delivered and sets m_exhausted.
    int Read(void* buffer, int bytes) override {
        const int read = m_movie->ReadAudio(buffer, bytes);
        if (read > 0) m_delivered += read;
        if (read < bytes) m_exhausted = true;
        return read;
    }
    // The movie's reader goes one way only.
    void Rewind() override {}
    int GetSampleRate() const override { return m_movie->GetAudioRate(); }
    // Fixed at 16 bits whatever the movie reports.
    int GetBitsPerSample() const override { return 16; }
    int GetChannels() const override { return m_movie->GetAudioChannels(); }
    int GetDataSize() const override { return 0; }
    int GetLoopDataSize() override { return 0; }

    // Bytes handed to the player so far; IsSoundDone compares this with the bytes played.
    std::int64_t Delivered() const { return m_delivered; }
    bool IsExhausted() const { return m_exhausted; }

private:
    std::shared_ptr<IMovie> m_movie;
    std::int64_t m_delivered = 0;
    bool m_exhausted = false;
};

namespace {

// Messages as UTF-8 templates; converted to the script character set when written.
constexpr const char* NOT_FOUND_MESSAGE =
    "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つかりません。";
constexpr const char* UNSUPPORTED_MESSAGE =
    "%s(%d): [%s file=\"%s\"] 指定されたファイルは非対応形式です。";
// The streaming ring's half: the sound is read this far ahead of what is heard.
constexpr int SOUND_HALF_MS = 500;

// Returns before the conversion when level 1 is not logged. The UTF-8 template goes into the
// script's charset with "?" for unmappable characters, then is filled with the file, line, tag
// name and the "file" parameter.
void Report(CCorvane& engine, const char* message, const CScriptBlock& block) {
    if (!engine.Log().IsEnabled(1)) return;
    const std::string text =
        ConvertTextLossy(message, ENCODING::UTF8, EncodingOfCharset(engine.Charset()), "?");
    engine.Log().Format(
        1, text, {engine.CurrentFile(), block.GetLine(), block.GetName(), block.GetParam("file")});
}

// The movie of a video layer, updated by the layer node's draw pass.
class CLayerMovie : public IAttachedObject {
public:
    // The lambda captures `clock` by reference, so the clock must outlive this movie.
    explicit CLayerMovie(IClock& clock) : m_mja([&clock] { return clock.NowMs(); }) {}
    void Update() override { m_mja.Update(); }
    bool IsPlaying() const override { return m_mja.IsPlaying(); }
    CMja& Mja() { return m_mja; }

private:
    CMja m_mja;
};

// `name`, else `name` + ".mja", through the engine's file access; null when neither opens.
std::shared_ptr<CFile> OpenMovieFile(const std::string& name) {
    // Tries the exact name first. Example: "op" tries "op" and then "op.mja". Open returning true
    // counts as failure.
    for (const std::string& candidate : {name, name + ".mja"}) {
        auto file = std::make_shared<CCorvanePackFile>();
        if (!file->Open(candidate)) return file;
    }
    return nullptr;
}

// Every failure returns before DeleteLayerTag is called, so an unplayable movie leaves any
// existing layer under the same id in place.
void MakeVideoLayer(CCorvane& engine, CDisplay& display, const CScriptBlock& block,
                    bool restoring) {
    std::shared_ptr<CFile> file = OpenMovieFile(block.GetParam("file"));
    if (!file) {
        Report(engine, NOT_FOUND_MESSAGE, block);
        return;
    }
    std::shared_ptr<ISurface> surface = display.Renderer().CreateSurface();
    auto movie = std::make_shared<CLayerMovie>(engine.Clock());
    movie->Mja().Decoder().SetLimits(display.Loaders().GetLimits());
    // Looping is on when "loop" is present and is not the exact text "0".
    const bool loop = block.HasParam("loop") && block.GetParam("loop") != "0";
    if (!surface || movie->Mja().Open(surface, std::move(file), loop)) {
        Report(engine, UNSUPPORTED_MESSAGE, block);
        return;
    }
    surface->BeforeAttach();
    auto layer = std::make_shared<CLayer>(display.SharedRenderer(), display.Input());
    layer->SetImage(surface);
    // Anchors the layer at the picture's centre. Example: a 640x480 surface gets anchor (320,
    // 240).
    layer->SetAnchorX(surface->GetWidth() / 2);
    layer->SetAnchorY(surface->GetHeight() / 2);
    const std::string& id = block.GetParam("id");
    DeleteLayerTag(engine, block, restoring);
    auto node = std::make_shared<CCorvaneLayer>(layer);
    node->SetAttached(std::move(movie));
    display.Root()->SetChild(id, node);
    // Outside a restore, the layer tag log for this id is replaced with just this block. While
    // restoring, the log is left as it is.
    if (!restoring) engine.Services().layerTagLog->Replace(id, {block});
}

// Without a CDisplay the tag does nothing.
void TagVideo(CCorvane& engine, CVideo& video, const CScriptBlock& block, bool restoring) {
    const std::shared_ptr<CDisplay> display =
        std::dynamic_pointer_cast<CDisplay>(engine.Services().display);
    if (!display) return;
    if (block.HasParam("id")) {
        MakeVideoLayer(engine, *display, block, restoring);
        return;
    }
    // "skip" defaults to 1 when absent.
    const int skipMode = block.HasParam("skip") ? LeadingInt(block.GetParam("skip")) : 1;
    // A movie that cannot be played leaves the script running instead of waiting for nothing.
    if (video.Play(block.GetParam("file"), skipMode)) {
        Report(engine, NOT_FOUND_MESSAGE, block);
        return;
    }
    // Set only after Play succeeded.
    engine.SetStatus(CCorvane::Video);
}

}  // namespace

CVideo::CVideo(CCorvane& engine, std::shared_ptr<CDisplay> display,
               std::shared_ptr<IAudioDevice> audio, MovieFactory movies)
    : m_engine(engine),
      m_display(std::move(display)),
      m_audio(std::move(audio)),
      m_movies(std::move(movies)) {}

CVideo::~CVideo() = default;

// Returns true on failure. It starts with Stop, so a previous movie and its cover are released
// even when the new one fails.
bool CVideo::Play(const std::string& file, int skipMode) {
    Stop();
    const std::shared_ptr<CDisplay> display = m_display.lock();
    if (!display) return true;
    auto opened = std::make_shared<CCorvanePackFile>();
    if (opened->Open(file)) return true;
    std::shared_ptr<IMovie> movie = m_movies();
    // The movie gets the loaders' size limits and is told whether an audio device exists.
    if (!movie || movie->Open(opened, display->Loaders().GetLimits(), m_audio != nullptr)) {
        return true;
    }
    m_surface = display->Renderer().CreateSurface();
    m_layer = display->Renderer().CreateLayer();
    if (!m_surface || !m_layer) return true;
    m_layer->SetImage(m_surface);
    m_movie = std::move(movie);
    m_skipMode = skipMode;
    m_movieMs = 0;
    // -1 means the end of the pictures has not been seen yet; Advance sets it once.
    m_videoEndMs = -1;
    m_lastNow = m_engine.Now();
    // Shows frame 0 at once, so the surface has a picture before the first Advance.
    m_movie->ShowFrameAt(0, *m_surface);
    if (m_movie->GetAudioChannels() > 0) {
        m_sound = std::make_shared<CMovieSound>(m_movie);
        m_player = std::make_unique<CSoundPlayer>(m_audio);
        // Without its sound the movie still plays, on the engine's clock.
        if (m_player->OpenBuffered(m_sound, false, SOUND_HALF_MS) || m_player->Play(false)) {
            m_player.reset();
            m_sound.reset();
        }
    }
    // shared_from_this needs this CVideo to be owned by a shared_ptr, as InstallVideo does.
    display->SetScreenCover(shared_from_this());
    return false;
}

void CVideo::Stop() {
    if (const std::shared_ptr<CDisplay> display = m_display.lock()) {
        display->SetScreenCover(nullptr);
    }
    m_player.reset();
    m_sound.reset();
    m_movie.reset();
    m_layer.reset();
    m_surface.reset();
}

// No player, or a stopped one, counts as done. Otherwise the reader must be exhausted and the
// player must have played at least every delivered byte.
bool CVideo::IsSoundDone() const {
    if (!m_player || m_player->GetState() == ISoundPlayer::STOPPED) return true;
    return m_sound->IsExhausted() && m_player->GetPlayedBytes() >= m_sound->Delivered();
}

// Does nothing until Play has set a movie.
void CVideo::Advance() {
    if (!m_movie) return;
    const std::uint32_t now = m_engine.Now();
    if (m_player) m_player->Update();
    if (m_player && m_player->GetState() != ISoundPlayer::STOPPED) {
        // The pictures follow the sound that is being heard.
        m_movieMs = m_player->GetPlayedBytes() * 1000 / m_sound->Format().BytesPerSecond();
    } else {
        // Unsigned subtraction keeps the step right when the millisecond clock wraps.
        m_movieMs += std::uint32_t(now - m_lastNow);
    }
    m_lastNow = now;
    m_movie->ShowFrameAt(m_movieMs, *m_surface);
    if (m_movie->IsVideoDone() && m_videoEndMs < 0) {
        int numerator = 0, denominator = 1;
        m_movie->GetFrameRate(numerator, denominator);
        // Ends the pictures one frame after they finished. Example: 30000/1001 fps adds
        // 1000*1001/30000 = 33 ms; a zero numerator adds nothing.
        m_videoEndMs = m_movieMs + (numerator > 0 ? 1000LL * denominator / numerator : 0);
    }
    // Stops only when the last frame has had its time and the sound is done too.
    if (m_videoEndMs >= 0 && m_movieMs >= m_videoEndMs && IsSoundDone()) Stop();
}

void CVideo::Collect(CDrawList& list, int backBufferWidth, int backBufferHeight) {
    // Draws nothing without a layer or while the surface has no size.
    if (!m_layer || m_surface->GetWidth() <= 0 || m_surface->GetHeight() <= 0) return;
    int numerator = 0, denominator = 0;
    m_movie->GetAspect(numerator, denominator);
    const CRect place = FitMovie(numerator, denominator, backBufferWidth, backBufferHeight);
    // Scales the surface into `place` and moves it there. Example: 640x360 into a 1280x720 place
    // at (0, 0) scales by 2 on both axes.
    const CMatrix2D world(
        float(place.GetWidth()) / float(m_surface->GetWidth()), 0.0f, float(place.GetLeft()), 0.0f,
        float(place.GetHeight()) / float(m_surface->GetHeight()), float(place.GetTop()));
    list.Add(m_layer, world, 255.0f);
}

std::shared_ptr<CVideo> InstallVideo(CCorvane& engine, std::shared_ptr<CDisplay> display,
                                     std::shared_ptr<IAudioDevice> audio) {
    // engine.Services().video keeps the CVideo alive. The tag holds only a weak pointer, so once
    // that service lets the CVideo go, the tag does nothing.
    auto video = std::make_shared<CVideo>(engine, std::move(display), std::move(audio));
    engine.Services().video = video;
    engine.RegisterTag("video", [weak = std::weak_ptr<CVideo>(video)](
                                    CCorvane& e, const CScriptBlock& block, bool restoring) {
        if (const std::shared_ptr<CVideo> player = weak.lock()) {
            TagVideo(e, *player, block, restoring);
        }
    });
    // "file" names a movie, checked like other movie parameters; id, loop and skip are plain
    // values.
    engine.DescribeTag("video", "file:movie id loop skip");
    return video;
}

}  // namespace corvane
