#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "common/ImagePatches.h"
#include "common/ProcessMemory.h"
#include "graphics/ImageFixtures.h"
#include "graphics/ImageLoaders.h"
#include "graphics/Jpg.h"

namespace corvane {
namespace {

using test::Bytes;
using test::FixPngChecksums;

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

// Where a format keeps its image size.
enum class SIZE_FIELD { PNG, JPEG, PSD };

void ClaimSize(Bytes& file, SIZE_FIELD field, std::uint32_t width, std::uint32_t height) {
    switch (field) {
        case SIZE_FIELD::PNG:
            if (file.size() >= 24) test::SetPngSize(file, width, height);
            break;
        case SIZE_FIELD::JPEG:
            test::SetJpegSize(file, std::uint16_t(width), std::uint16_t(height));
            break;
        case SIZE_FIELD::PSD:
            if (file.size() < 22) break;
            test::PutBigEndian(file, 14, height, 4);
            test::PutBigEndian(file, 18, width, 4);
            break;
    }
}

// A few random edits; now and then the header claims another size, mostly one past the image
// limits (the hostile case), sometimes a small one.
Bytes Mutate(const Bytes& base, SIZE_FIELD field, std::mt19937& random) {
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
    if (random() % 4 == 0) {
        static const std::uint32_t sizes[] = {1, 24, 700, 16385, 40000, 65535, 0x7FFFFFFF};
        ClaimSize(file, field, sizes[random() % std::size(sizes)],
                  sizes[random() % std::size(sizes)]);
    }
    return file;
}

// Runs `body` in a child process that may take at most `limit` bytes of memory beyond what the
// test had when it forked. RLIMIT_AS cannot do this under AddressSanitizer, whose shadow
// reservation alone is terabytes; RLIMIT_DATA counts private writable mappings, so it is set
// relative to the child's VmData. A decoder that asks for more then gets no memory, which under
// the sanitizers ends the child with an out-of-memory report. Returns what went wrong, or "".
std::string RunUnderMemoryLimit(std::int64_t limit, const std::function<std::string()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        const rlim_t cap = rlim_t(test::ProcessMemoryBytes("VmData") + limit);
        const rlimit data{cap, cap};
        if (setrlimit(RLIMIT_DATA, &data) != 0) _exit(3);
        const std::string complaint = body();
        if (!complaint.empty()) std::fprintf(stderr, "%s\n", complaint.c_str());
        std::fflush(nullptr);
        _exit(complaint.empty() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "waitpid failed";
    if (WIFSIGNALED(status)) return "the child died of signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) {
        return "the child ended with status " + std::to_string(WEXITSTATUS(status)) +
               " (its complaint is on stderr)";
    }
    return "";
}

// Every decoder, on thousands of damaged and hostile variants of small images of its format,
// within 1 GiB of memory: no crash, no read outside the data (the sanitizers watch), never an
// image past the limits, and a refusal only for a size past them.
TEST(ImageFuzz, MutatedImagesNeverBreakTheDecoders) {
    const Bytes rgba = Pattern(24 * 20 * 4);
    struct Base {
        const char* name;
        Bytes file;
        SIZE_FIELD field;
    } bases[] = {
        {"RGBA PNG", test::WritePng({24, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, rgba}),
         SIZE_FIELD::PNG},
        {"Adam7 grey PNG",
         test::WritePng({24, 20, PNG_COLOR_TYPE_GRAY, 16, true, {}, {}, Pattern(24 * 20 * 2)}),
         SIZE_FIELD::PNG},
        {"palette PNG",
         test::WritePng(
             {24, 20, PNG_COLOR_TYPE_PALETTE, 4, false, Pattern(48), {0, 99}, Pattern(12 * 20)}),
         SIZE_FIELD::PNG},
        {"colour JPEG", test::WriteJpeg(24, 20, 3, Pattern(24 * 20 * 3), 80), SIZE_FIELD::JPEG},
        {"grey JPEG", test::WriteJpeg(24, 20, 1, Pattern(24 * 20), 80), SIZE_FIELD::JPEG},
        {"progressive JPEG",
         test::WriteJpeg(24, 20, 3, Pattern(24 * 20 * 3), 80, test::JPEG_CODING::PROGRESSIVE),
         SIZE_FIELD::JPEG},
        {"raw PSD", test::WritePsd({1, 4, 24, 20, 8, 3, 0, Pattern(24 * 20 * 4)}), SIZE_FIELD::PSD},
        {"run-length PSD", test::WritePsd({1, 3, 32, 20, 8, 3, 1, PackedRows(60, 32)}),
         SIZE_FIELD::PSD},
    };
    auto loaders = std::make_shared<CImageLoaders>(CImageLoaders::CFileReader{});
    loaders->AddStandardLoaders();
    for (const Base& base : bases) {
        CSurface surface;
        ASSERT_FALSE(loaders->LoadMemory(surface, base.file.data(), base.file.size())) << base.name;
    }

    const std::string complaint = RunUnderMemoryLimit(test::MAX_TEST_RESIDENT_BYTES, [&] {
        std::mt19937 random(20261213);
        const Bytes alphaJpeg = test::WriteJpeg(24, 20, 1, Pattern(24 * 20), 80);
        const Bytes colourJpeg = bases[3].file;
        const CImageLimits limits;
        CJpg jpg;
        int loaded = 0;
        int refused = 0;
        for (int round = 0; round < 4000; ++round) {
            const Base& base = bases[round % std::size(bases)];
            Bytes file = Mutate(base.file, base.field, random);
            if (base.field == SIZE_FIELD::PNG && (random() & 3) != 0) FixPngChecksums(file);
            const std::string where = std::string(base.name) + ", round " + std::to_string(round);
            CSurface surface;
            if (!loaders->LoadMemory(surface, file.data(), file.size())) {
                ++loaded;
                if (surface.GetWidth() <= 0 || !surface.GetLine(surface.GetHeight() - 1) ||
                    !limits.Admits(surface.GetWidth(), surface.GetHeight(),
                                   surface.GetPixelBits())) {
                    return where + ": a loaded image without pixels or past the limits";
                }
            }
            const CImageRefusal& refusal = loaders->GetRefusal();
            if (!refusal.IsEmpty()) {
                ++refused;
                if (limits.Admits(refusal.width, refusal.height, refusal.bits)) {
                    return where + ": refused an image within the limits";
                }
            }
            // A mutated alpha image next to an intact colour image, and the other way round.
            if (round % 8 == 3) {
                const Bytes alpha = Mutate(alphaJpeg, SIZE_FIELD::JPEG, random);
                jpg.DecodeMemory(surface, colourJpeg.data(), colourJpeg.size(), alpha.data(),
                                 alpha.size());
                jpg.DecodeMemory(surface, file.data(), file.size(), alphaJpeg.data(),
                                 alphaJpeg.size());
            }
        }
        // Every outcome occurs, so the mutations reach past the first checks.
        if (loaded < 100 || refused < 100) {
            return std::to_string(loaded) + " loaded, " + std::to_string(refused) + " refused";
        }
        return std::string();
    });
    EXPECT_EQ(complaint, "");
}

}  // namespace
}  // namespace corvane
