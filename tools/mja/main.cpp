// corvane-mja: makes an .mja movie, the engine's own format for video layers, from a folder of
// images or from a movie file of the platform's formats.
// Usage: corvane-mja [-fps N] [-quality Q] [-alpha] [-matte SOURCE] SOURCE OUTPUT.mja
// A folder's images (PNG, JPEG or Photoshop) are the frames in name order; a movie is sampled at
// the output rate. Grey images make a grey movie. With -alpha every frame carries its image's
// alpha channel as an alpha image; with -matte the grey level of another source's frame at the
// same time becomes it.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../common/ToolUsage.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Movie.h"
#include "graphics/Surface.h"
#include "storage/File.h"

// After <cstdio> and <cstddef>: jpeglib.h needs FILE and size_t declared.
#include <jpeglib.h>

namespace {

using corvane::CSurface;
using corvane::ISurface;
using Bytes = std::vector<std::uint8_t>;

const char USAGE[] =
    "usage: corvane-mja [-fps N] [-quality Q] [-alpha] [-matte SOURCE] SOURCE OUTPUT.mja\n"
    "  makes an .mja movie from SOURCE: a folder of images (PNG, JPEG or Photoshop, in name\n"
    "  order) or a movie file (MPEG, MP4, Matroska, AVI ...), sampled at the output rate\n"
    "  -fps N          frames per second, 1-1000 (default: a movie's own rate, else 30)\n"
    "  -quality Q      JPEG quality 1-100 (default 85)\n"
    "  -alpha          every frame carries its image's alpha channel as its alpha image\n"
    "  -matte SOURCE   every frame's alpha image is the grey level of SOURCE's frame of the\n"
    "                  same time (a folder or a movie of the same picture size)\n"
    "  -h, --help      show this text\n"
    "exit status: 0 success, 1 unreadable source or unwritable output, 2 usage error\n";

int Usage(bool asked = false) {
    return corvane::tools::ShowUsage(USAGE, asked);
}

bool ReadOsFile(const std::string& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad();
}

// Where the frames come from: a folder of images or a movie.
class CFrameSource {
public:
    virtual ~CFrameSource() = default;
    // The picture of output frame `index` at `fps` into `frame`; `last` tells that no later
    // frame differs. True when it cannot be read.
    virtual bool Frame(std::size_t index, int fps, CSurface& frame, bool& last) = 0;
    // The source's own rate, 0 when it has none.
    virtual int NaturalFps() const { return 0; }
};

class CFolderSource : public CFrameSource {
public:
    // True when the folder cannot be listed or holds no file.
    bool Open(const std::string& folder) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file()) m_files.push_back(entry.path().string());
        }
        std::sort(m_files.begin(), m_files.end());
        m_loaders.AddStandardLoaders();
        return error || m_files.empty();
    }
    bool Frame(std::size_t index, int, CSurface& frame, bool& last) override {
        index = std::min(index, m_files.size() - 1);
        last = index + 1 == m_files.size();
        if (!m_loaders.LoadByName(frame, m_files[index])) return false;
        std::fprintf(stderr, "%s: not an image the engine can read\n", m_files[index].c_str());
        return true;
    }

private:
    std::vector<std::string> m_files;
    corvane::CImageLoaders m_loaders{ReadOsFile};
};

class CMovieSource : public CFrameSource {
public:
    bool Open(const std::string& path) {
        auto file = std::make_shared<corvane::CFile>();
        return file->Open(std::filesystem::absolute(path).string()) ||
               m_movie->Open(file, corvane::CImageLimits{}, false);
    }
    bool Frame(std::size_t index, int fps, CSurface& frame, bool& last) override {
        m_movie->ShowFrameAt(std::int64_t(index) * 1000 / fps, m_picture);
        last = m_movie->IsVideoDone();
        if (m_picture.GetWidth() == 0) return true;
        frame.Create(m_picture.GetWidth(), m_picture.GetHeight(), m_picture.GetPixelBits(), 0);
        for (int y = 0; y < m_picture.GetHeight(); ++y) {
            std::copy_n(m_picture.GetLine(y), m_picture.GetPitch(), frame.GetLine(y));
        }
        return false;
    }
    int NaturalFps() const override {
        int numerator = 0, denominator = 1;
        m_movie->GetFrameRate(numerator, denominator);
        return numerator > 0 && denominator > 0 ? (numerator + denominator / 2) / denominator : 0;
    }

private:
    std::unique_ptr<corvane::IMovie> m_movie = corvane::CreatePlatformMovie();
    CSurface m_picture;
};

std::unique_ptr<CFrameSource> OpenSource(const std::string& path) {
    if (std::filesystem::is_directory(path)) {
        auto folder = std::make_unique<CFolderSource>();
        if (!folder->Open(path)) return folder;
    } else {
        auto movie = std::make_unique<CMovieSource>();
        if (!movie->Open(path)) return movie;
    }
    std::fprintf(stderr, "%s: not a folder of images or a movie that can be read\n", path.c_str());
    return nullptr;
}

// A baseline JPEG of `components` (1 grey, 4 blue-green-red-unused) bytes a pixel.
Bytes EncodeJpeg(const std::uint8_t* pixels, int width, int height, int components, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(pixels + std::size_t(info.next_scanline) * width *
                                                      std::size_t(components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// The frame's pixels as a JPEG: grey for an 8-bit frame, colour otherwise.
Bytes EncodeColour(CSurface& frame, int quality) {
    return EncodeJpeg(frame.GetLine(0), frame.GetWidth(), frame.GetHeight(),
                      frame.GetBytesPerPixel(), quality);
}

// One grey byte a pixel: the alpha channel (255 for an opaque format) or the grey level.
Bytes GreyPlane(CSurface& frame, bool alphaChannel) {
    Bytes grey(std::size_t(frame.GetWidth()) * std::size_t(frame.GetHeight()));
    std::size_t i = 0;
    for (int y = 0; y < frame.GetHeight(); ++y) {
        const std::uint8_t* row = frame.GetLine(y);
        for (int x = 0; x < frame.GetWidth(); ++x, ++i) {
            if (frame.GetBytesPerPixel() == 1) {
                grey[i] = alphaChannel ? 255 : row[x];
            } else if (alphaChannel) {
                grey[i] = frame.GetPixelBits() == ISurface::PIXEL_BITS_32 ? row[x * 4 + 3] : 255;
            } else {
                const std::uint8_t* p = row + x * 4;
                grey[i] = std::uint8_t((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
            }
        }
    }
    return grey;
}

void PutUint32(std::ofstream& out, std::uint32_t value) {
    const char bytes[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    out.write(bytes, 4);
}

void PutImage(std::ofstream& out, const Bytes& image) {
    PutUint32(out, std::uint32_t(image.size()));
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

struct COptions {
    int fps = 0;
    int quality = 85;
    bool alpha = false;
    std::string matte;
    std::string source;
    std::string output;
};

// Parses a whole decimal number within [low, high]; true when it is not one.
bool ParseBounded(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || parsed < low || parsed > high) return true;
    value = int(parsed);
    return false;
}

// Writes the frames into the open `out`; returns the frame count, 0 on failure.
std::size_t WriteFrames(const COptions& options, CFrameSource& source, CFrameSource* matte, int fps,
                        std::ofstream& out) {
    CSurface frame, matteFrame;
    std::size_t count = 0;
    for (bool last = false; !last; ++count) {
        if (source.Frame(count, fps, frame, last)) return 0;
        PutImage(out, EncodeColour(frame, options.quality));
        if (matte || options.alpha) {
            bool matteLast = false;
            CSurface& plane = matte ? matteFrame : frame;
            if (matte && matte->Frame(count, fps, matteFrame, matteLast)) return 0;
            if (plane.GetWidth() != frame.GetWidth() || plane.GetHeight() != frame.GetHeight()) {
                std::fprintf(stderr, "frame %zu: the matte is %dx%d, the picture %dx%d\n", count,
                             plane.GetWidth(), plane.GetHeight(), frame.GetWidth(),
                             frame.GetHeight());
                return 0;
            }
            const Bytes grey = GreyPlane(plane, !matte);
            PutImage(out, EncodeJpeg(grey.data(), frame.GetWidth(), frame.GetHeight(), 1,
                                     options.quality));
        }
        if ((count + 1) % 100 == 0) std::fprintf(stderr, "%zu frames\n", count + 1);
    }
    return out ? count : 0;
}

int MakeMovie(const COptions& options) {
    const std::unique_ptr<CFrameSource> source = OpenSource(options.source);
    if (!source) return 1;
    std::unique_ptr<CFrameSource> matte;
    if (!options.matte.empty() && !(matte = OpenSource(options.matte))) return 1;
    int fps = options.fps;
    if (fps == 0) fps = source->NaturalFps() > 0 ? source->NaturalFps() : 30;

    // Written beside the target and renamed over it, so a failed run never leaves half a file.
    const std::string temporary = options.output + ".tmp";
    std::size_t frames = 0;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const char flags = (options.alpha || matte) ? 1 : 0;
        out.write("MJA", 3);
        out.put(flags);
        PutUint32(out, std::uint32_t(fps));
        frames = WriteFrames(options, *source, matte.get(), fps, out);
        if (!out.flush()) frames = 0;
    }
    std::error_code error;
    if (frames > 0) std::filesystem::rename(temporary, options.output, error);
    if (frames == 0 || error) {
        std::filesystem::remove(temporary, error);
        std::fprintf(stderr, "%s: not written\n", options.output.c_str());
        return 1;
    }
    std::printf("%s: %zu frames at %d fps%s\n", options.output.c_str(), frames, fps,
                (options.alpha || matte) ? " with alpha" : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (corvane::tools::IsHelpRequest(argument)) return Usage(true);
        const bool hasValue = i + 1 < argc;
        if (argument == "-fps" && hasValue) {
            if (ParseBounded(argv[++i], 1, 1000, options.fps)) return Usage();
        } else if (argument == "-quality" && hasValue) {
            if (ParseBounded(argv[++i], 1, 100, options.quality)) return Usage();
        } else if (argument == "-alpha") {
            options.alpha = true;
        } else if (argument == "-matte" && hasValue) {
            options.matte = argv[++i];
        } else if (!argument.empty() && argument[0] == '-' && argument.size() > 1) {
            return Usage();
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2 || (options.alpha && !options.matte.empty())) return Usage();
    options.source = paths[0];
    options.output = paths[1];
    return MakeMovie(options);
}
