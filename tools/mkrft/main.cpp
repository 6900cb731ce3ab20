// corvane-mkrft: makes a pre-rendered `.rft` font from a TrueType or OpenType file.
// Usage: corvane-mkrft [options] FONT_FILE SIZE OUTPUT.rft
// The engine finds such a font under the name FACE_SIZE.rft, where FACE is the face name a
// script gives; each glyph is the font's rendering at SIZE pixels (cell height), stored as PNG.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../common/ToolUsage.h"
#include "storage/OsFiles.h"
#include "text/FreeTypeFont.h"
#include "text/RenderedFontMaker.h"

namespace {

using namespace corvane;

const char USAGE[] =
    "usage: corvane-mkrft [options] FONT_FILE SIZE OUTPUT.rft\n"
    "  renders the characters of FONT_FILE at SIZE pixels (1-255) into OUTPUT.rft\n"
    "  -version V        0, 1, 2 (1 with colour glyphs) or 3 (default 1)\n"
    "  -charset C        version 3 only: sjis (default) or utf-8 codes\n"
    "  -ranges LIST      codes to render, FIRST-LAST or CODE, comma-separated,\n"
    "                    hexadecimal (default: every code of the version)\n"
    "  -color RRGGBB     glyph colour of colour files (default FFFFFF)\n"
    "  -color32          version 3 only: colour glyphs\n"
    "  -bold, -italic    synthesised styles\n"
    "  -h, --help        show this text\n"
    "exit status: 0 success, 1 failure, 2 usage error\n";

// asked is true only for -h or --help; every other call follows a command-line error, and main
// returns whatever status ShowUsage gives for it.
int Usage(bool asked = false) {
    return tools::ShowUsage(USAGE, asked);
}

// "8140-817E,A1" into ranges; true on failure.
bool ParseRanges(const std::string& text, std::vector<CCodeRange>& ranges) {
    // Items are appended to what ranges already holds, so repeated -ranges options add up.
    std::size_t start = 0;
    // The loop runs while start is not past the end, so an empty text or a trailing comma yields
    // an empty item, which fails the first-number check below. For "8140-817E,A1" the first pass
    // reads 0x8140 up to the dash and 0x817E from the tail, and the second reads 0xA1 with no
    // dash, so it is both ends of a one-code range.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        char* end = nullptr;
        const unsigned long first = std::strtoul(item.c_str(), &end, 16);
        if (end == item.c_str()) return true;
        unsigned long last = first;
        if (dash != std::string::npos) {
            const std::string tail = item.substr(dash + 1);
            last = std::strtoul(tail.c_str(), &end, 16);
            if (end == tail.c_str() || last < first) return true;
        }
        // Only last is tested against 0xFFFF, which is enough because last is never below first.
        if (last > 0xFFFF) return true;
        ranges.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
        start = comma + 1;
    }
    return ranges.empty();
}

bool ReadOsFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as a failure here, so an empty FONT_FILE is reported as unreadable
    // before FreeType is given it.
    return in.bad() || bytes.empty();
}

}  // namespace

int main(int argc, char** argv) {
    CRenderedFontOptions options;
    bool bold = false, italic = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (tools::IsHelpRequest(arg)) return Usage(true);
        if (arg == "-version" && hasValue) {
            options.magic = std::atoi(argv[++i]);
            // Only 0 to 3 are kept; any other value is a usage error.
            if (options.magic < 0 || options.magic > 3) return Usage();
        } else if (arg == "-charset" && hasValue) {
            const std::string charset = argv[++i];
            // Exactly "utf-8" or "sjis" is accepted; any other spelling is a usage error.
            if (charset != "utf-8" && charset != "sjis") return Usage();
            options.utf8 = charset == "utf-8";
        } else if (arg == "-ranges" && hasValue) {
            if (ParseRanges(argv[++i], options.ranges)) return Usage();
        } else if (arg == "-color" && hasValue) {
            // Read as hexadecimal, so "FF8000" becomes 0xFF8000.
            options.color = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (arg == "-color32") {
            options.color32 = true;
        } else if (arg == "-bold") {
            bold = true;
        } else if (arg == "-italic") {
            italic = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    // The three operands are taken in order: FONT_FILE, SIZE, OUTPUT.
    if (positional.size() != 3) return Usage();
    const int size = std::atoi(positional[1].c_str());
    // The 1 to 255 range matches the std::uint8_t the size is cast to when the font is selected;
    // text atoi cannot read gives 0 and is rejected.
    if (size < 1 || size > 255) return Usage();

    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    if (ReadOsFile(positional[0], *bytes)) {
        std::fprintf(stderr, "corvane-mkrft: cannot read %s\n", positional[0].c_str());
        return 1;
    }
    CFreeTypeFont font(std::make_shared<CFileFactory>());
    // SelectBytes is given both the path and the bytes already read, and a true result means
    // FreeType could not use them.
    if (font.SelectBytes(positional[0], bytes, static_cast<std::uint8_t>(size), bold, italic)) {
        std::fprintf(stderr, "corvane-mkrft: %s is no font FreeType can read\n",
                     positional[0].c_str());
        return 1;
    }
    std::vector<std::uint8_t> rft;
    if (MakeRenderedFont(font, options, rft)) {
        std::fprintf(stderr, "corvane-mkrft: the font could not be made\n");
        return 1;
    }
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(positional[2]);
    // The || chain stops at the first failure, so Commit is reached only after a successful Write.
    if (out == nullptr || out->Write(rft.data(), rft.size()) || out->Commit()) {
        std::fprintf(stderr, "corvane-mkrft: cannot write %s\n", positional[2].c_str());
        return 1;
    }
    return 0;
}
