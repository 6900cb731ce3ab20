/*
 * Checks how CImageLoaders picks decoders: the name's extension first, then every decoder in the
 * order added. It also checks how files are looked for when a name has no extension, that
 * AddLoader refuses null and keeps one entry per decoder, and that the standard decoders recognise
 * real PNG and JPEG data by content. The stub decoders log one letter per attempt, so the order
 * can be compared.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <map>

#include "graphics/ImageFixtures.h"
#include "graphics/ImageLoaders.h"

namespace corvane {
namespace {

using test::Bytes;

// A decoder set over a map of names to file contents, recording every name it opens.
struct CMapLoaders {
    std::map<std::string, Bytes> files;
    std::vector<std::string> opened;
    // Returns true for a missing name, which the set treats as not found; otherwise it fills
    // bytes. Every name asked for is logged, whether found or not.
    CImageLoaders set{[this](const std::string& name, Bytes& bytes) {
        opened.push_back(name);
        auto file = files.find(name);
        if (file == files.end()) return true;
        bytes = file->second;
        return false;
    }};
};

// Succeeds on files whose first byte is its mark; logs every attempt.
class CMarkDecoder : public IImageLoader {
public:
    CMarkDecoder(char mark, std::vector<std::string> extensions, std::string& log)
        : m_mark(mark), m_extensions(std::move(extensions)), m_log(log) {}
    void GetExtensions(std::vector<std::string>& extensions) const override {
        extensions = m_extensions;
    }
    // Appends its mark on every attempt, then fails unless the data starts with that mark; on a
    // match the result is Create's.
    bool LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) override {
        m_log += m_mark;
        if (size == 0 || data[0] != m_mark) return true;
        return surface.Create(1, 1, ISurface::PIXEL_BITS_8, 0);
    }

private:
    char m_mark;
    std::vector<std::string> m_extensions;
    std::string& m_log;
};

// For "b.JPEG" holding 'S', the extension picks J, which fails; then all decoders run in the order
// added, P J S, giving "JPJS", and the file is opened once. In "dir.x\\b" the dot is in a
// directory name, so only the full pass runs. A bare "a" is opened as is, then with each decoder's
// extensions in turn; missing names run no decoder, so the log only shows files that were found.
TEST(ImageLoaders, TriesTheExtensionFirstThenEveryDecoder) {
    struct Case {
        const char* name;
        std::map<std::string, Bytes> files;
        bool fails;
        const char* attempts;  // decoder marks in the order they ran
        std::vector<std::string> opened;
    } cases[] = {
        {"b.jpg", {{"b.jpg", {'J'}}}, false, "J", {"b.jpg"}},
        {"b.jpg", {{"b.jpg", {'P'}}}, false, "JP", {"b.jpg"}},
        {"b.JPEG", {{"b.JPEG", {'S'}}}, false, "JPJS", {"b.JPEG"}},
        {"b.tga", {{"b.tga", {'S'}}}, false, "PJS", {"b.tga"}},
        {"dir.x\\b", {{"dir.x\\b", {'J'}}}, false, "PJ", {"dir.x\\b"}},
        {"b.png", {{"b.png", {'?'}}}, true, "PPJS", {"b.png"}},
        {"a", {{"a.png", {'P'}}, {"a.jpg", {'J'}}}, false, "P", {"a", "a.png"}},
        {"a", {{"a.jpeg", {'J'}}}, false, "J", {"a", "a.png", "a.PNG", "a.jpg", "a.jpeg"}},
        {"a",
         {{"a.jpg", {'?'}}, {"a.JPG", {'J'}}},
         false,
         "JJ",
         {"a", "a.png", "a.PNG", "a.jpg", "a.jpeg", "a.JPG"}},
        {"a",
         {},
         true,
         "",
         {"a", "a.png", "a.PNG", "a.jpg", "a.jpeg", "a.JPG", "a.JPEG", "a.psd", "a.PSD"}},
    };
    for (const Case& c : cases) {
        std::string log;
        CMapLoaders loaders;
        // Added as P, J, S; the full pass follows this order.
        loaders.set.AddLoader(
            std::make_shared<CMarkDecoder>('P', std::vector<std::string>{"png", "PNG"}, log));
        loaders.set.AddLoader(std::make_shared<CMarkDecoder>(
            'J', std::vector<std::string>{"jpg", "jpeg", "JPG", "JPEG"}, log));
        loaders.set.AddLoader(
            std::make_shared<CMarkDecoder>('S', std::vector<std::string>{"psd", "PSD"}, log));
        loaders.files = c.files;
        CSurface surface;
        // LoadByName returns true on failure.
        EXPECT_EQ(loaders.set.LoadByName(surface, c.name), c.fails) << c.name;
        EXPECT_EQ(log, c.attempts) << c.name;
        EXPECT_EQ(loaders.opened, c.opened) << c.name;
    }
}

TEST(ImageLoaders, AddLoaderKeepsOneOfEach) {
    std::string log;
    CImageLoaders loaders(CImageLoaders::CFileReader{});
    auto decoder = std::make_shared<CMarkDecoder>('P', std::vector<std::string>{}, log);
    // Null is refused with true. Adding the same decoder a second time still returns false but
    // adds no entry, as the single "P" below shows.
    EXPECT_TRUE(loaders.AddLoader(nullptr));
    EXPECT_FALSE(loaders.AddLoader(decoder));
    EXPECT_FALSE(loaders.AddLoader(decoder));
    CSurface surface;
    const std::uint8_t data[] = {'x'};
    EXPECT_TRUE(loaders.LoadMemory(surface, data, 1));
    EXPECT_EQ(log, "P") << "the second AddLoader must not append";
}

// Real PNG and JPEG content under names that match, do not match, or have no extension. "x.jpg"
// holds PNG data, so it loads through the content pass after the JPEG decoder fails.
TEST(ImageLoaders, StandardDecodersFindTheRealFormats) {
    const Bytes redPng = test::WritePng({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {255, 0, 0}});
    const Bytes greyJpeg = test::WriteJpeg(8, 8, 1, Bytes(64, 128));
    CMapLoaders loaders;
    loaders.set.AddStandardLoaders();
    loaders.files = {{"a.png", redPng}, {"a.jpg", greyJpeg}, {"x.jpg", redPng}, {"g", greyJpeg}};
    struct Case {
        const char* name;
        ISurface::PIXEL_BITS bits;
    } cases[] = {
        {"a", ISurface::PIXEL_BITS_24},  // a.png before a.jpg
        {"a.jpg", ISurface::PIXEL_BITS_8},
        {"x.jpg", ISurface::PIXEL_BITS_24},  // a PNG under a JPEG name
        {"g", ISurface::PIXEL_BITS_8},       // no extension at all: found by content
    };
    for (const Case& c : cases) {
        CSurface surface;
        ASSERT_FALSE(loaders.set.LoadByName(surface, c.name)) << c.name;
        EXPECT_EQ(surface.GetPixelBits(), c.bits) << c.name;
    }
}

}  // namespace
}  // namespace corvane
