/*
 * Exercises the surface types at the pixel level: CSurface for sizing, zeroed packed rows,
 * little-endian pixel words and reads outside the image, and CGpuSurface over a fake texture
 * device for texture sizes, locking, uploads and render targets. Both types run through one shared
 * list of steps that checks which calls advance the content version. The fake device counts
 * uploads and remembers what it was asked to clear, so tests can see exactly when the GPU surface
 * talks to it. Create returns true on failure throughout.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "graphics/GpuSurface.h"
#include "graphics/Surface.h"

namespace corvane {
namespace {

TEST(Surface, CreateSizesOrFailsWithoutPixels) {
    // 24-bit and 32-bit both take 4 bytes per pixel, so 3 x 2 is 24 bytes; 40000 x 40000 x 4 is
    // 6.4 billion, past int; 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and must still
    // fail; 0 x 0 succeeds with no bytes.
    struct Case {
        const char* name;
        int width, height;
        int bits;
        bool fails;
        int byteSize;
    } cases[] = {
        {"8-bit", 3, 2, ISurface::PIXEL_BITS_8, false, 6},
        {"24-bit", 3, 2, ISurface::PIXEL_BITS_24, false, 24},
        {"32-bit", 3, 2, ISurface::PIXEL_BITS_32, false, 24},
        {"empty", 0, 0, ISurface::PIXEL_BITS_32, false, 0},
        {"unknown format", 3, 2, 3, true, 0},
        {"negative width", -1, 2, ISurface::PIXEL_BITS_32, true, 0},
        {"negative height", 2, -5, ISurface::PIXEL_BITS_8, true, 0},
        {"bytes beyond int", 40000, 40000, ISurface::PIXEL_BITS_32, true, 0},
        {"product wraps in 32 bits", 65536, 65536, ISurface::PIXEL_BITS_8, true, 0},
        {"int max sides", INT_MAX, INT_MAX, ISurface::PIXEL_BITS_32, true, 0},
    };
    // Each surface first holds a 4 x 4 image, so a failing Create must also throw the old pixels
    // away: its byte size reads 0 and it has no lines.
    for (const Case& c : cases) {
        CSurface surface;
        surface.Create(4, 4, ISurface::PIXEL_BITS_32, 0);
        // The raw bits value is cast to PIXEL_BITS so the case with 3 can pass a format outside
        // the known ones.
        EXPECT_EQ(surface.Create(c.width, c.height, ISurface::PIXEL_BITS(c.bits), 0), c.fails)
            << c.name;
        EXPECT_EQ(surface.GetByteSize(), c.byteSize) << c.name;
        if (c.fails) {
            EXPECT_EQ(surface.GetLine(0), nullptr) << c.name;
        }
    }
}

TEST(Surface, NewPixelsAreZeroAndRowsArePacked) {
    CSurface surface;
    ASSERT_FALSE(surface.Create(5, 3, ISurface::PIXEL_BITS_32, 0));
    // 5 pixels x 4 bytes = 20, with no padding between rows.
    EXPECT_EQ(surface.GetPitch(), 20);
    EXPECT_EQ(surface.GetLine(1), surface.GetLine(0) + 20);
    // Every byte of every row starts at 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(surface.GetLine(y)[x], 0) << y << "," << x;
    }
}

TEST(Surface, PixelsReadAsLittleEndianWordsAndStayInside) {
    CSurface wide;
    ASSERT_FALSE(wide.Create(2, 2, ISurface::PIXEL_BITS_32, 0));
    wide.Fill(0x80112233);
    // 0x80112233 is stored low byte first: 0x33, 0x22, 0x11, then alpha 0x80.
    const std::uint8_t bgra[4] = {0x33, 0x22, 0x11, 0x80};
    // Pixel (1, 1) begins 4 bytes into row 1.
    EXPECT_EQ(std::memcmp(wide.GetLine(1) + 4, bgra, 4), 0);
    EXPECT_EQ(wide.GetPixel({1, 1}), 0x80112233u);

    CSurface mask;
    ASSERT_FALSE(mask.Create(3, 1, ISurface::PIXEL_BITS_8, 0));
    mask.Fill(0x80112233);
    // An 8-bit surface keeps only the low byte of the filled value.
    EXPECT_EQ(mask.GetPixel({2, 0}), 0x33u);
    mask.Clear();
    EXPECT_EQ(mask.GetPixel({2, 0}), 0u);

    // One step past each edge of the 3 x 1 mask reads 0xFFFFFFFF, and a row past the height has no
    // line.
    const CPoint outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 1}};
    for (CPoint p : outside) EXPECT_EQ(mask.GetPixel(p), 0xFFFFFFFFu) << p.x << "," << p.y;
    EXPECT_EQ(mask.GetLine(1), nullptr);
}

// Every write advances the content version; reads leave it alone.
void ExpectVersionSteps(ISurface& surface, const char* kind) {
    struct Step {
        const char* name;
        std::function<void(ISurface&)> run;
        bool advances;
    } steps[] = {
        {"Create", [](ISurface& s) { s.Create(2, 2, ISurface::PIXEL_BITS_32, 0); }, true},
        {"Lock", [](ISurface& s) { s.Lock(); }, false},
        {"GetPixel",
         [](ISurface& s) {
             s.GetPixel({0, 0});
         },
         false},
        {"Unlock", [](ISurface& s) { s.Unlock(); }, true},
        {"Fill", [](ISurface& s) { s.Fill(1); }, true},
        {"Clear", [](ISurface& s) { s.Clear(); }, true},
        {"ContentWritten", [](ISurface& s) { s.ContentWritten(); }, true},
        {"BeforeAttach", [](ISurface& s) { s.BeforeAttach(); }, false},
    };
    // Steps run in order on one surface: Create first gives the later steps a 2 x 2 image, and
    // Unlock follows Lock and a read, so a lock alone does not count as a write while closing it
    // does.
    for (const Step& step : steps) {
        const std::uint64_t before = surface.GetContentVersion();
        step.run(surface);
        // Only whether the version grew is checked, not by how much.
        EXPECT_EQ(surface.GetContentVersion() > before, step.advances) << kind << " " << step.name;
    }
}

// A texture device that records what the surfaces ask of it.
class CFakeDevice : public ITextureDevice {
public:
    // Upload counts each call and keeps the first byte sent, or -1 when the width is 0, so tests
    // can see what content reached the device.
    struct CTexture : ITexture {
        CFakeDevice* device;
        int width, height;
        explicit CTexture(CFakeDevice* d, int w, int h) : device(d), width(w), height(h) {}
        void Upload(const std::uint8_t* pixels, int w, int, int) override {
            ++device->uploads;
            device->firstUploadedByte = w > 0 ? pixels[0] : -1;
        }
    };

    bool RequiresPowerOfTwo() const override { return powerOfTwo; }
    std::unique_ptr<ITexture> CreateTexture(int width, int height, ISurface::PIXEL_BITS,
                                            bool) override {
        // With refuse set, every CreateTexture returns null.
        if (refuse) return nullptr;
        return std::make_unique<CTexture>(this, width, height);
    }
    // Records the target and color rather than clearing anything, so a test can match them against
    // the surface's texture.
    void ClearTarget(ITexture& target, std::uint32_t color) override {
        clearedTarget = &target;
        clearColor = color;
    }

    bool powerOfTwo = false;
    bool refuse = false;
    int uploads = 0;
    int firstUploadedByte = -1;
    ITexture* clearedTarget = nullptr;
    std::uint32_t clearColor = 0;
};

TEST(Surface, WritesAdvanceTheContentVersion) {
    CSurface plain;
    ExpectVersionSteps(plain, "CSurface");
    // The GPU surface must follow the same version rules as the plain one.
    CGpuSurface gpu(std::make_shared<CFakeDevice>());
    ExpectVersionSteps(gpu, "CGpuSurface");
}

TEST(GpuSurface, TextureSizeFollowsTheDevice) {
    // On a power-of-two device each side rounds up to a power of two, with 1 going to 2: 3 x 64
    // becomes 4 x 64 and 100 x 129 becomes 128 x 256; otherwise the texture matches the image.
    struct Case {
        bool powerOfTwo;
        int width, height;
        int textureWidth, textureHeight;
    } cases[] = {
        {true, 1, 1, 2, 2},
        {true, 3, 64, 4, 64},
        {true, 100, 129, 128, 256},
        {false, 3, 5, 3, 5},
    };
    for (const Case& c : cases) {
        auto device = std::make_shared<CFakeDevice>();
        device->powerOfTwo = c.powerOfTwo;
        CGpuSurface surface(device);
        ASSERT_FALSE(surface.Create(c.width, c.height, ISurface::PIXEL_BITS_32, 0));
        EXPECT_EQ(surface.GetTextureWidth(), c.textureWidth) << c.width << "x" << c.height;
        EXPECT_EQ(surface.GetTextureHeight(), c.textureHeight) << c.width << "x" << c.height;
        EXPECT_EQ(surface.GetWidth(), c.width);
        // The byte size follows the image, not the texture: 100 x 129 x 4, not 128 x 256 x 4.
        EXPECT_EQ(surface.GetByteSize(), c.width * c.height * 4);
    }
}

TEST(GpuSurface, SideWithoutAPowerOfTwoFails) {
    auto device = std::make_shared<CFakeDevice>();
    device->powerOfTwo = true;
    CGpuSurface surface(device);
    // Rounding 2^30 + 1 up would need 2^31, which does not fit in an int, so Create fails and no
    // texture is made.
    EXPECT_TRUE(surface.Create((1 << 30) + 1, 1, ISurface::PIXEL_BITS_8, SURFACE_RENDER_TARGET));
    EXPECT_EQ(surface.GetTexture(), nullptr);
}

TEST(GpuSurface, PixelsAreAddressableOnlyWhileLocked) {
    CGpuSurface surface(std::make_shared<CFakeDevice>());
    ASSERT_FALSE(surface.Create(2, 2, ISurface::PIXEL_BITS_32, 0));
    // Before Lock there are no lines, and reads give 0xFFFFFFFF.
    EXPECT_EQ(surface.GetLine(0), nullptr);
    EXPECT_EQ(surface.GetPixel({0, 0}), 0xFFFFFFFFu);
    surface.Lock();
    ASSERT_NE(surface.GetLine(1), nullptr);
    // Byte 4 of row 1 is the low byte of pixel (1, 1), so the read returns 7.
    surface.GetLine(1)[4] = 7;
    EXPECT_EQ(surface.GetPixel({1, 1}), 7u);
    surface.Unlock();
    // After Unlock the pixels are out of reach again.
    EXPECT_EQ(surface.GetPixel({1, 1}), 0xFFFFFFFFu);
}

TEST(GpuSurface, UploadsOnlyWhenTheContentChanged) {
    auto device = std::make_shared<CFakeDevice>();
    CGpuSurface surface(device);
    ASSERT_FALSE(surface.Create(2, 2, ISurface::PIXEL_BITS_8, 0));
    ASSERT_NE(surface.GetTexture(), nullptr);
    EXPECT_EQ(device->uploads, 1) << "a new texture gets the zeroed pixels";
    // Content unchanged: fetching the texture again uploads nothing.
    surface.GetTexture();
    EXPECT_EQ(device->uploads, 1);
    surface.Fill(9);  // unlocked fill still writes the system copy
    surface.GetTexture();
    EXPECT_EQ(device->uploads, 2);
    EXPECT_EQ(device->firstUploadedByte, 9);
    surface.Lock();
    // A write through the locked line is picked up at the next GetTexture, because Unlock advanced
    // the version.
    surface.GetLine(0)[0] = 5;
    surface.Unlock();
    surface.GetTexture();
    EXPECT_EQ(device->uploads, 3);
    EXPECT_EQ(device->firstUploadedByte, 5);
}

TEST(GpuSurface, RenderTargetIsClearedOnTheDeviceAndNeverLocked) {
    auto device = std::make_shared<CFakeDevice>();
    CGpuSurface surface(device);
    ASSERT_FALSE(surface.Create(4, 4, ISurface::PIXEL_BITS_32, SURFACE_RENDER_TARGET));
    // A render target gives no lines even while locked.
    surface.Lock();
    EXPECT_EQ(surface.GetLine(0), nullptr);
    surface.Unlock();
    const std::uint64_t before = surface.GetContentVersion();
    // Fill becomes a device clear of the target texture with the same color; it counts as a write
    // and uploads nothing.
    surface.Fill(0xFF102030);
    EXPECT_EQ(device->clearedTarget, surface.GetTexture());
    EXPECT_EQ(device->clearColor, 0xFF102030u);
    EXPECT_GT(surface.GetContentVersion(), before);
    EXPECT_EQ(device->uploads, 0);
}

TEST(GpuSurface, RefusedTextureFailsAndLeavesNothingAddressable) {
    auto device = std::make_shared<CFakeDevice>();
    device->refuse = true;
    CGpuSurface surface(device);
    // With the texture refused Create reports failure; Lock, Fill and Unlock are still called to
    // show that nothing becomes addressable and no texture appears.
    EXPECT_TRUE(surface.Create(2, 2, ISurface::PIXEL_BITS_32, 0));
    surface.Lock();
    EXPECT_EQ(surface.GetLine(0), nullptr);
    surface.Fill(1);
    EXPECT_EQ(surface.GetTexture(), nullptr);
    surface.Unlock();
}

}  // namespace
}  // namespace corvane
