// Writes the binary seeds of the fuzz corpus (fuzz/make-corpus.sh runs it, beside the seeds that
// other tools make): pictures in each decoder's formats, truncated pre-rendered fonts of every
// version and serialiser payloads. Every seed is a few hundred bytes, so that mutations stay
// fast.
//
//   corvane_fuzz_corpus CORPUS_FOLDER
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics/ImageFixtures.h"
#include "support/EveryKind.h"
#include "text/RenderedFont.h"
#include "variables/CorvaneVariables.h"

using namespace corvane;
using test::Bytes;

namespace {

// Set once by main from its one argument; every Save writes below it, so no seed may be written
// before main has set it.
std::filesystem::path g_root;

// The target's folder is made on each call (an existing one is left as it is), and a seed of the
// same name is truncated, so running the tool again replaces the seeds instead of growing them.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Byte i is the low 8 bits of i * 37 + seed, e.g. seed 1 gives 1, 38, 75, 112; different seeds
// keep pictures, planes and rows from matching one another.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + seed);
    return bytes;
}

// Run-length rows of a PSD plane set: each row one literal run of `width` bytes.
Bytes PackedRows(int rows, int width) {
    // The row-length table is built apart from the data and joined to it at the end, because the
    // lengths of all rows come before the rows themselves. Each row takes width + 1 bytes: a
    // header byte of width - 1, which in PackBits means a literal run of width bytes, then the
    // bytes. For width 8 the table entry is 00 09 and the row is 07 and 8 bytes. The length sits
    // in the low byte only, so width must stay at most 254.
    Bytes table, data;
    for (int r = 0; r < rows; ++r) {
        table.push_back(0);
        table.push_back(static_cast<std::uint8_t>(width + 1));
        data.push_back(static_cast<std::uint8_t>(width - 1));
        const Bytes row = Pattern(static_cast<std::size_t>(width), r);
        data.insert(data.end(), row.begin(), row.end());
    }
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

void Pictures() {
    Save("png", "rgba.png",
         test::WritePng({8, 6, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, Pattern(8 * 6 * 4, 1)}));
    Save("png", "rgb.png",
         test::WritePng({7, 5, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, Pattern(7 * 5 * 3, 2)}));
    Save("png", "grey16-adam7.png",
         test::WritePng({9, 9, PNG_COLOR_TYPE_GRAY, 16, true, {}, {}, Pattern(9 * 9 * 2, 3)}));
    Save(
        "png", "grey-alpha.png",
        test::WritePng({6, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, Pattern(6 * 4 * 2, 4)}));
    // Two 4-bit indices share a byte, so each 8-pixel row is 4 bytes; the 48 palette bytes are 16
    // RGB entries, as many as a 4-bit index can address, and the transparency bytes cover the
    // first two.
    Save("png", "palette4-trns.png",
         test::WritePng(
             {8, 4, PNG_COLOR_TYPE_PALETTE, 4, false, Pattern(48, 5), {0, 99}, Pattern(4 * 4, 6)}));
    // At 1 bit a pixel, a 16-pixel row packs into 2 bytes, hence 2 × 3 for three rows.
    Save("png", "grey1.png",
         test::WritePng({16, 3, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, Pattern(2 * 3, 7)}));
    Save("png", "rgb16-trns.png",
         test::WritePng(
             {3, 3, PNG_COLOR_TYPE_RGB, 16, false, {}, {0, 1, 0, 2, 0, 3}, Pattern(3 * 3 * 6, 8)}));

    Save("jpeg", "colour.jpg", test::WriteJpeg(16, 8, 3, Pattern(16 * 8 * 3, 1), 80));
    Save("jpeg", "grey.jpg", test::WriteJpeg(8, 8, 1, Pattern(8 * 8, 2), 90));
    Save("jpeg", "odd-size.jpg", test::WriteJpeg(17, 3, 3, Pattern(17 * 3 * 3, 3), 50));

    Save("psd", "raw-rgba.psd", test::WritePsd({1, 4, 6, 4, 8, 3, 0, Pattern(6 * 4 * 4, 1)}));
    Save("psd", "raw-rgb.psd", test::WritePsd({1, 3, 5, 3, 8, 3, 0, Pattern(5 * 3 * 3, 2)}));
    // PackedRows is given one row per line of each plane: here 3 × 4 = 12 rows of 8 bytes.
    Save("psd", "rle-rgb.psd", test::WritePsd({1, 3, 8, 4, 8, 3, 1, PackedRows(3 * 4, 8)}));
    Save("psd", "rle-rgba.psd", test::WritePsd({1, 4, 4, 4, 8, 3, 1, PackedRows(4 * 4, 4)}));
    Save("psd", "raw-grey.psd", test::WritePsd({1, 1, 4, 4, 8, 1, 0, Pattern(4 * 4, 3)}));
}

// An .rft file whose index ends at the last slot it uses, so that it stays small; slots past the
// end read as no entry.
Bytes SmallFont(int magic, bool utf8, const std::map<std::uint32_t, Bytes>& entries) {
    Bytes whole;
    if (BuildRenderedFont(magic, utf8, entries, whole)) std::abort();
    // The index starts at byte 4 in 8-byte slots whose first 4 bytes are a little-endian data
    // offset, 0 for an empty slot. The scan finds the end of the last used slot and the lowest
    // offset, which is where the data begins, so slots at or past it are never read as index.
    std::size_t indexEnd = 4;
    std::size_t dataStart = whole.size();
    for (std::size_t slot = 4; slot + 8 <= whole.size() && slot < dataStart; slot += 8) {
        const std::uint32_t offset = whole[slot] | whole[slot + 1] << 8 | whole[slot + 2] << 16 |
                                     static_cast<std::uint32_t>(whole[slot + 3]) << 24;
        if (offset == 0) continue;
        indexEnd = slot + 8;
        dataStart = std::min<std::size_t>(dataStart, offset);
    }
    // Every used offset drops by this gap and the data follows the shortened index directly. If
    // the last used slot ends at 0x24 and the data starts at 0x804, each offset falls by 0x7E0.
    const std::size_t shift = dataStart - indexEnd;
    Bytes small(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(indexEnd));
    for (std::size_t slot = 4; slot < indexEnd; slot += 8) {
        std::uint32_t offset = small[slot] | small[slot + 1] << 8 | small[slot + 2] << 16 |
                               static_cast<std::uint32_t>(small[slot + 3]) << 24;
        if (offset == 0) continue;
        offset -= static_cast<std::uint32_t>(shift);
        for (int i = 0; i < 4; ++i)
            small[slot + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(offset >> (8 * i));
    }
    small.insert(small.end(), whole.begin() + static_cast<std::ptrdiff_t>(dataStart), whole.end());
    return small;
}

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

void Fonts() {
    const Bytes grey =
        test::WritePng({6, 12, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, Pattern(6 * 12, 9)});
    const Bytes colour = test::WritePng(
        {6, 12, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, Pattern(6 * 12 * 4, 10)});
    Save("rft", "v0.rft", SmallFont(0, false, {{0x21, grey}, {0x41, grey}, {0x42, grey}}));
    Save("rft", "v1.rft", SmallFont(1, false, {{0x41, grey}, {0x7E, grey}, {0xA1, grey}}));
    Save("rft", "v2-colour.rft", SmallFont(2, false, {{0x41, colour}, {0x42, grey}}));
    // In the version-3 seeds entry 0 holds an INI text rather than a picture, giving the band
    // sizes and character set the font reads.
    Save("rft", "v3-sjis.rft",
         SmallFont(3, false,
                   {{0, Text("[FONT]\nUNDERSCORE_SIZE=2\nUNDERSCORE_POSITION=20\n"
                             "STRIKEOUT_SIZE=1\nSTRIKEOUT_POSITION=11\n")},
                    {0x41, grey}}));
    Save("rft", "v3-utf8-colour.rft",
         SmallFont(
             3, true,
             {{0, Text("[FONT]\nCHARSET=UTF-8\nCOLOR_32=1\n")}, {0x41, colour}, {0x42, colour}}));
}

void Payloads() {
    fuzz::CEveryKind record;
    record.flag = true;
    record.byte = 200;
    record.number = -5;
    record.unsignedNumber = 70000;
    record.real = 1.5f;
    record.text = "text";
    record.numbers = {1, -1, 65536};
    record.texts = {"a", "", "bc"};
    record.bytes = {0, 255};
    record.names = {"x", "y"};
    record.table = {{"k", 1}, {"l", 2}};
    record.pair = {3, "three"};
    CPackFile::CHeader header;
    header.archivePath = "root.pfs";
    header.offset = 16;
    header.size = 4;
    record.headers = {header};
    record.nested = {{"list", {"p", "q"}}};
    CCorvaneVariables variables;
    variables.AddQuoteCharacter('"');
    variables.SetInt("n", 7);
    variables.SetString("s", "text");
    variables.SetString("g.shared", "kept");
    // The store gets a number, strings, a g. name and a pushed local scope, so its payload carries
    // each of these.
    variables.PushLocalScope()->SetString("0", "argument");

    CSerializer writer;
    writer.Write(1, record);
    writer.Write(2, variables);
    Save("serializer", "record-and-variables.bin", writer.Finish());
    writer.Write(1, fuzz::CEveryKind{});
    Save("serializer", "empty-record.bin", writer.Finish());
    writer.Write(2, variables);
    Save("serializer", "variables.bin", writer.Finish());
}

}  // namespace

// Returns 2 when the corpus folder is not given; each writer fills folders of its own, so their
// order does not matter.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_fuzz_corpus CORPUS_FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    Pictures();
    Fonts();
    Payloads();
    return 0;
}
