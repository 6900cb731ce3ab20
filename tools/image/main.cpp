// corvane-image: decodes an image the way the engine does and writes what it sees as PNG.
// Usage: corvane-image [-level N] [-game DIR [-pack ARCHIVE]] INPUT OUTPUT.png
// INPUT is found like an image name in a script: as given, else with each decoder's extensions
// (so "bg01" finds bg01.png before bg01.jpg), and decoded by extension first, then by content.
// Without -game it is a path; with it, a game name searched as the engine searches it (loose
// files under DIR, then the pack archive).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../common/ToolUsage.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Png.h"
#include "storage/File.h"

namespace {

using corvane::ISurface;

const char* const kFormatNames[] = {"8-bit", "24-bit", "32-bit"};

bool ReadOsFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad();
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
bool WriteOsFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return true;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
    return bool(error);
}

const char USAGE[] =
    "usage: corvane-image [-level N] [-game DIR [-pack ARCHIVE]] INPUT OUTPUT.png\n"
    "  decodes INPUT (PNG, JPEG or Photoshop) as the engine does and writes it as PNG\n"
    "  -level N        zlib compression level 0-9 (default: zlib's default)\n"
    "  -game DIR       INPUT is a name in the game folder DIR, found as the engine finds it\n"
    "  -pack ARCHIVE   with -game: the primary pack archive, relative to DIR\n"
    "  -h, --help      show this text\n"
    "exit status: 0 success, 1 missing or unreadable image or unwritable output, 2 usage error\n";

int Usage(bool asked = false) {
    return corvane::tools::ShowUsage(USAGE, asked);
}

}  // namespace

int main(int argc, char** argv) {
    int level = -1;
    std::string game;
    std::string pack;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (corvane::tools::IsHelpRequest(argument)) return Usage(true);
        if (argument == "-game" && i + 1 < argc) {
            game = argv[++i];
        } else if (argument == "-pack" && i + 1 < argc) {
            pack = argv[++i];
        } else if (argument == "-level" && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 9) return Usage();
            level = int(value);
        } else if (!argument.empty() && argument[0] == '-' && argument.size() > 1) {
            return Usage();
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2 || (game.empty() && !pack.empty())) return Usage();

    std::shared_ptr<corvane::CImageLoaders> loaders;
    if (game.empty()) {
        loaders = std::make_shared<corvane::CImageLoaders>(ReadOsFile);
        loaders->AddStandardLoaders();
    } else {
        corvane::storage::SetDataFolder(game);
        corvane::storage::SetPrimaryPackPath(pack);
        loaders = corvane::CImageLoaders::CreateStandard(
            std::make_shared<corvane::CCorvanePackFileFactory>());
    }
    corvane::CSurface surface;
    if (loaders->LoadByName(surface, paths[0])) {
        std::fprintf(stderr, "%s: not found or not an image the engine can read\n",
                     paths[0].c_str());
        return 1;
    }
    std::vector<std::uint8_t> png;
    if (corvane::CPng().Encode(surface, png, level) || WriteOsFile(paths[1], png)) {
        std::fprintf(stderr, "%s: cannot write\n", paths[1].c_str());
        return 1;
    }
    std::printf("%s: %dx%d %s\n", paths[0].c_str(), surface.GetWidth(), surface.GetHeight(),
                kFormatNames[surface.GetPixelBits()]);
    return 0;
}
