/*
 * Tests image loading through the storage fixture, whose Put stores files that the pack file
 * factory then finds. The checks cover how names resolve to files, decoding from a file's current
 * position, and the surface manager's handling of present and missing images.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "graphics/ImageFixtures.h"
#include "graphics/ImageLoaders.h"
#include "graphics/SurfaceManager.h"
#include "storage/StorageFixture.h"

namespace corvane {
namespace {

using test::Bytes;

class ImageFiles : public testing_storage::StorageTest {
protected:
    // A 2x1 grey-alpha PNG (grey 1, alpha 2 and grey 3, alpha 4) loads as 32-bit: pixel 0 reads
    // 0x02010101.
    const Bytes m_png =
        test::WritePng({2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {1, 2, 3, 4}});
    const Bytes m_jpeg = test::WriteJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
    std::shared_ptr<CImageLoaders> m_loaders =
        CImageLoaders::CreateStandard(std::make_shared<CCorvanePackFileFactory>());
};

TEST_F(ImageFiles, NamesResolveThroughTheFileSearch) {
    Put("bg/a.png", m_png);
    Put("bg/a.jpg", m_jpeg);
    Put("bg/x.jpg", m_png);
    Put("bg/photo.JPG", m_jpeg);
    struct Case {
        const char* name;
        bool fails;
        ISurface::PIXEL_BITS bits;
    } cases[] = {
        {"bg\\a", false, ISurface::PIXEL_BITS_32},  // a.png wins over a.jpg
        {"bg\\a.jpg", false, ISurface::PIXEL_BITS_24},
        {"bg\\x.jpg", false, ISurface::PIXEL_BITS_32},  // a PNG by content
        {"bg\\photo", false, ISurface::PIXEL_BITS_24},
        {"bg\\missing", true, ISurface::PIXEL_BITS_32},
        {"..\\bg\\a", true, ISurface::PIXEL_BITS_32},
    };
    for (const Case& c : cases) {
        CSurface surface;
        // LoadByName returns true on failure.
        EXPECT_EQ(m_loaders->LoadByName(surface, c.name), c.fails) << c.name;
        if (!c.fails) {
            EXPECT_EQ(surface.GetPixelBits(), c.bits) << c.name;
        }
    }
}

TEST_F(ImageFiles, LoadFileDecodesFromTheCurrentPosition) {
    Bytes wrapped = {'h', 'e', 'a', 'd'};
    wrapped.insert(wrapped.end(), m_png.begin(), m_png.end());
    Put("wrapped.bin", wrapped);
    CCorvanePackFile file;
    ASSERT_FALSE(file.Open("wrapped.bin"));
    CSurface surface;
    // The file position starts at the four header bytes, so decoding fails until Seek moves past
    // them.
    EXPECT_TRUE(m_loaders->LoadFile(surface, file)) << "the header bytes are not an image";
    ASSERT_EQ(file.Seek(4, 0), 0);
    ASSERT_FALSE(m_loaders->LoadFile(surface, file));
    EXPECT_EQ(surface.GetPixel({1, 0}), 0x04030303u);
}

class CPlainSurfaces : public ISurfaceFactory {
public:
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

TEST_F(ImageFiles, ManagerLoadsByNameAndReportsMissingImages) {
    Put("a.png", m_png);
    CSurfaceManager manager(std::make_shared<CPlainSurfaces>(), m_loaders, 0);
    auto surface = manager.Acquire("a");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetPixel({0, 0}), 0x02010101u);
    // A missing image gives a null surface, and only the loaded one is counted in the active
    // table.
    EXPECT_FALSE(manager.Acquire("b"));
    EXPECT_EQ(manager.GetActiveTable().size(), 1u);
}

}  // namespace
}  // namespace corvane
