// The engine's own movie format, `.mja`: "MJA", a flags byte (bit 0: every frame carries an
// alpha image), the frames per second as a 32-bit little-endian count, then one record a frame
// until the end of the file: the size and bytes of a baseline JPEG, and with the flag the size
// and bytes of a grey JPEG of the same size that becomes the frame's alpha. CMja indexes the
// records when it opens and decodes, on each update, only the frame due at the clock's time
// into its surface, so frames in between are skipped and an unchanged frame is not decoded
// again. A record that runs past the end of the file ends the index; a file with no frame or a
// rate of 0 is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Jpg.h"

namespace corvane {

class CFile;
class ISurface;

class CMja {
public:
    // The time in milliseconds of the clock the movie runs on.
    using Clock = std::function<std::uint32_t()>;

    explicit CMja(Clock clock) : m_clock(std::move(clock)) {}
    virtual ~CMja() = default;
    CMja(const CMja&) = delete;
    CMja& operator=(const CMja&) = delete;

    // Reads the header and the frame index of `file` and decodes frame 0 into `surface`; true on
    // failure (not an .mja, a rate of 0, no frame). The movie keeps both and plays once, or over
    // and over with `loop`.
    virtual bool Open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop);
    // Shows the frame due now. The first update starts the clock. Reaching the last frame stops
    // a movie without loop there and starts a looping one over from its next update.
    virtual void Update();
    // Until a movie without loop has reached its last frame.
    virtual bool IsPlaying() const { return m_fps != 0; }

    std::size_t FrameCount() const { return m_frames.size(); }
    // The frame the surface shows, -1 before the first decode.
    std::int64_t ShownFrame() const { return m_shown; }
    // The decoder, for its image limits.
    CJpg& Decoder() { return m_jpg; }

private:
    struct CFrame {
        std::int64_t offset;  // of the colour image; its alpha image starts 4 bytes after its end
        std::uint32_t colourSize;
        std::uint32_t alphaSize;
    };

    bool HasAlpha() const { return (m_flags & 1) != 0; }
    // Reads the records from the current position to the end; true when none is complete.
    bool ReadIndex();
    // Decodes frame `index` into the surface; true when it did not decode (the surface is then as
    // the decoder left it).
    bool Decode(std::size_t index);

    Clock m_clock;
    CJpg m_jpg;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<CFile> m_file;
    std::uint8_t m_flags = 0;
    std::vector<CFrame> m_frames;
    bool m_loop = false;
    std::uint32_t m_start = 0;
    bool m_started = false;
    // Frames per second; 0 once stopped.
    std::uint32_t m_fps = 0;
    std::int64_t m_shown = -1;
    std::vector<std::uint8_t> m_colour;
    std::vector<std::uint8_t> m_alpha;
};

}  // namespace corvane
