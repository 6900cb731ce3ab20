#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>

#include "graphics/ImageFixtures.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Jpg.h"

namespace corvane {
namespace {

using test::Bytes;

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 7) ^ (i >> 5));
    return bytes;
}

Bytes PackedRows(int rows, int width) {
    Bytes table, data;
    for (int r = 0; r < rows; ++r) {
        const Bytes row = {std::uint8_t(width / 2 - 1),
                           1,
                           2,
                           3,
                           4,
                           5,
                           6,
                           7,
                           8,
                           9,
                           10,
                           11,
                           12,
                           13,
                           14,
                           15,
                           16,
                           std::uint8_t(257 - width / 2),
                           std::uint8_t(r)};
        table.push_back(0);
        table.push_back(std::uint8_t(row.size()));
        data.insert(data.end(), row.begin(), row.end());
    }
    table.insert(table.end(), data.begin(), data.end());
    return table;
}

// Recomputes every chunk checksum that lies inside the data, so that mutations reach the
// decoder instead of stopping at the checksum test.
void FixPngChecksums(Bytes& file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::size_t length =
            std::size_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (length > file.size() - at - 12) return;
        const uLong crc = crc32(0, file.data() + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = std::uint8_t(crc >> (24 - 8 * i));
        at += length + 12;
    }
}

Bytes Mutate(const Bytes& base, std::mt19937& random) {
    Bytes file = base;
    const int edits = 1 + int(random() % 6);
    for (int i = 0; i < edits && !file.empty(); ++i) {
        const std::size_t at = random() % file.size();
        switch (random() % 5) {
            case 0:
                file[at] = std::uint8_t(random());
                break;
            case 1:
                file[at] ^= std::uint8_t(1u << (random() % 8));
                break;
            case 2:
                file.resize(at);
                break;
            case 3:
                file[at] = (random() & 1) ? 0xFF : 0x00;
                break;
            case 4:
                file.insert(file.begin() + at, file.begin() + at,
                            file.begin() + std::min(file.size(), at + random() % 16));
                break;
        }
    }
    return file;
}

TEST(ImageFuzz, MutatedImagesNeverBreakTheDecoders) {
    const Bytes rgba = Pattern(24 * 20 * 4);
    struct Base {
        const char* name;
        Bytes file;
        bool png;
    } bases[] = {
        {"RGBA PNG", test::WritePng({24, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, rgba}),
         true},
        {"Adam7 grey PNG",
         test::WritePng({24, 20, PNG_COLOR_TYPE_GRAY, 16, true, {}, {}, Pattern(24 * 20 * 2)}),
         true},
        {"palette PNG",
         test::WritePng(
             {24, 20, PNG_COLOR_TYPE_PALETTE, 4, false, Pattern(48), {0, 99}, Pattern(12 * 20)}),
         true},
        {"colour JPEG", test::WriteJpeg(24, 20, 3, Pattern(24 * 20 * 3), 80), false},
        {"grey JPEG", test::WriteJpeg(24, 20, 1, Pattern(24 * 20), 80), false},
        {"raw PSD", test::WritePsd({1, 4, 24, 20, 8, 3, 0, Pattern(24 * 20 * 4)}), false},
        {"run-length PSD", test::WritePsd({1, 3, 32, 20, 8, 3, 1, PackedRows(60, 32)}), false},
    };
    auto loaders = std::make_shared<CImageLoaders>(CImageLoaders::CFileReader{});
    loaders->AddStandardLoaders();
    for (const Base& base : bases) {
        CSurface surface;
        ASSERT_FALSE(loaders->LoadMemory(surface, base.file.data(), base.file.size())) << base.name;
    }

    std::mt19937 random(20261213);
    const Bytes alphaJpeg = test::WriteJpeg(24, 20, 1, Pattern(24 * 20), 80);
    const Bytes colourJpeg = bases[3].file;
    CJpg jpg;
    int loaded = 0;
    int failed = 0;
    for (int round = 0; round < 4000; ++round) {
        const Base& base = bases[round % std::size(bases)];
        Bytes file = Mutate(base.file, random);
        if (base.png && (random() & 3) != 0) FixPngChecksums(file);
        CSurface surface;
        if (loaders->LoadMemory(surface, file.data(), file.size())) {
            ++failed;
        } else {
            ++loaded;
            ASSERT_GT(surface.GetWidth(), 0) << base.name << " round " << round;
            ASSERT_NE(surface.GetLine(surface.GetHeight() - 1), nullptr) << base.name;
        }
        // A mutated alpha image next to an intact colour image, and the other way round.
        if (round % 8 == 3) {
            const Bytes alpha = Mutate(alphaJpeg, random);
            jpg.DecodeMemory(surface, colourJpeg.data(), colourJpeg.size(), alpha.data(),
                             alpha.size());
            jpg.DecodeMemory(surface, file.data(), file.size(), alphaJpeg.data(), alphaJpeg.size());
        }
    }
    // Both outcomes occur, so the mutations reach past the first checks.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace corvane
