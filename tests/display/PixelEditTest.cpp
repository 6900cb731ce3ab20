// Pixel editing through the lyedit tag: the colour operations on a private copy of the image,
// blending another layer in with its properties and blend mode, masks kept, the shared image left
// alone, one-byte images, the messages and the layer tag log.
#include "DisplayFixture.h"
#include "graphics/GpuSurface.h"

namespace corvane::testing_display {
namespace {

// Tests lyedit, which changes the pixels of a private copy of a layer's image. It either applies a
// colour operation to every pixel or blends another layer in, using that layer's position and
// layer mode. SetUp puts the 2 by 2 image p, built from PICTURE, whose pixels vary in alpha and
// include pure white and pure black. Pixels reads a layer's back-page image in row order, and Edit
// runs one lyedit. The tests check that the shared image stays untouched, that masks carry over to
// the copy, how one-byte images are handled, the messages, the tag log, and that an edited GPU
// copy is uploaded again.
const std::vector<std::uint32_t> PICTURE = {0x80102030u, 0xFF405060u, 0x00FFFFFFu, 0xC0000000u};

class PixelEditTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        PutImage("p", 2, 2, PICTURE);
    }
    // The four pixels of the image that the layer `id` shows (back page).
    std::vector<std::uint32_t> Pixels(const std::string& id) {
        std::vector<std::uint32_t> pixels;
        ISurface& image = *m_display->FindNode(id)->BackLayer()->GetImage();
        image.Lock();
        // Index i maps to (i % 2, i / 2), so the order is (0,0), (1,0), (0,1), (1,1), matching
        // PICTURE. Lock and Unlock bracket the reads.
        for (int i = 0; i < 4; ++i) pixels.push_back(image.GetPixel(CPoint(i % 2, i / 2)));
        image.Unlock();
        return pixels;
    }
    void Edit(const ScriptParams& params) {
        m_engine->Execute(CScriptBlock("lyedit", params, 7), false);
    }
};

// Worked values. negative inverts only the colour, so 0x80102030 becomes 0x80EFDFCF. add saturates
// each byte, so alpha C0+80 stops at FF. multiply gives channel*m/256 rounded down, so FF*80 gives
// 7F and 10*80 gives 08. With FF as the colour's alpha, each alpha stays as it was.
TEST_F(PixelEditTest, ColourOperations) {
    const struct {
        const char* name;
        std::vector<ScriptParams> edits;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"negative twice gives the original",
         {{{"mode", "negative"}}, {{"mode", "negative"}}},
         PICTURE},
        {"negative keeps alpha",
         {{{"mode", "negative"}}},
         {0x80EFDFCFu, 0xFFBFAF9Fu, 0x00000000u, 0xC0FFFFFFu}},
        {"add 80000000 raises only alpha, saturating",
         {{{"mode", "add"}, {"color", "80000000"}}},
         {0xFF102030u, 0xFF405060u, 0x80FFFFFFu, 0xFF000000u}},
        {"add 00202020 lightens the colours, saturating",
         {{{"mode", "add"}, {"color", "00202020"}}},
         {0x80304050u, 0xFF607080u, 0x00FFFFFFu, 0xC0202020u}},
        {"multiply FF808080 halves each colour",
         {{{"mode", "multiply"}, {"color", "FF808080"}}},
         {0x80081018u, 0xFF202830u, 0x007F7F7Fu, 0xC0000000u}},
        {"another mode only copies", {{{"mode", "other"}}}, PICTURE},
    };
    BootWith("[stop]\n");
    Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh lyc from p before each case means the cases never build on one another's edits.
        m_engine->Execute(CScriptBlock("lyc", {{"id", "x"}, {"file", "p"}}, 1), false);
        for (ScriptParams edit : c.edits) {
            edit["id"] = "x";
            Edit(edit);
        }
        EXPECT_EQ(Pixels("x"), c.want);
    }
    m_engine->Execute(CScriptBlock("lyc", {{"id", "y"}, {"file", "p"}}, 1), false);
    EXPECT_EQ(Pixels("y"), PICTURE) << "the shared image stays as it was";
    // Each new lyc replaced x's earlier entries. Only the last case's lyc and its single edit
    // remain.
    EXPECT_EQ(m_tagLog->Entries("x").size(), 2u) << "lyc, then the edit";
}

// The source dot sits at left 2, top 1 with layermode add. Adding 0x202020 to the dark 0x101010
// there gives 0x303030, and the other pixels keep 0x101010.
TEST_F(PixelEditTest, BlendPaintsTheSourceWithItsPropertiesAndKeepsTheMask) {
    PutImage("dark", 4, 4, std::vector<std::uint32_t>(16, 0xFF101010u));
    PutImage("dot", 1, 1, {0xFF202020u});
    PutImage("mask", 4, 4, std::vector<std::uint32_t>(16, 0x80), ISurface::PIXEL_BITS_8);
    BootWith(
        "[lyc id=x file=dark mask=mask]\n"
        "[lyc id=src file=dot][lyprop id=src left=2 top=1 layermode=add]\n"
        "[lyedit id=x mode=blend src=src]\n"
        "[flip][stop]\n");
    Frame();
    ILayer& layer = *m_display->FindNode("x")->ForeLayer();
    ISurface& image = *layer.GetImage();
    EXPECT_EQ(image.GetPixel(CPoint(2, 1)), 0xFF303030u) << "added at the source's position";
    EXPECT_EQ(image.GetPixel(CPoint(1, 1)), 0xFF101010u);
    ASSERT_NE(layer.GetMask(), nullptr) << "the mask stays on the edited copy";
    EXPECT_EQ(layer.GetMask()->GetPixel(CPoint(0, 0)), 0x80u);
}

// Each bad edit is reported with its script line. The last three edits target the one-byte image
// g.
TEST_F(PixelEditTest, MessagesAndOneByteImages) {
    PutImage("grey", 2, 2, {1, 2, 3, 4}, ISurface::PIXEL_BITS_8);
    BootWith(
        "[lyc id=g file=grey][lyc id=group.a file=p]\n"
        "[lyedit id=nothing mode=negative]\n"
        "[lyedit id=group mode=negative]\n"
        "[lyedit id=g mode=blend src=nothing]\n"
        "[lyedit id=g mode=blend src=group.a]\n"
        "[lyedit id=g mode=negative]\n"
        "[stop]\n");
    Frame();
    for (const char* line : {
             "main.iet(2): [lyedit id=\"nothing\"] 指定されたレイヤーが見つかりません。",
             "main.iet(3): [lyedit id=\"group\"] このレイヤーにはサーフェイスがありません。",
             "main.iet(4): [lyedit src=\"nothing\"] 指定されたレイヤーが見つかりません。",
             "main.iet(5): [lyedit id=\"g\"] 1バイト/ピクセルの画像には合成できません。",
         }) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    ISurface& image = *m_display->FindNode("g")->BackLayer()->GetImage();
    EXPECT_EQ(image.GetPixelBits(), ISurface::PIXEL_BITS_8);
    EXPECT_EQ(image.GetPixel(CPoint(1, 1)), 4u) << "colour operations leave one-byte images alone";
    std::vector<std::string> logged;
    for (const CScriptBlock& block : m_tagLog->Entries("g")) logged.push_back(block.GetName());
    EXPECT_EQ(logged, (std::vector<std::string>{"lyc", "lyedit", "lyedit"}))
        << "an edit whose source is missing is not recorded";
}

// Surfaces on a GPU keep a system copy that a texture is uploaded from; this device only counts
// the uploads and keeps the first byte of the last one.
class CCountingDevice : public ITextureDevice {
public:
    struct CTexture : ITexture {
        explicit CTexture(CCountingDevice& device) : device(device) {}
        // Counts each upload and keeps the first byte of the pixels sent.
        void Upload(const std::uint8_t* pixels, int, int, int) override {
            ++device.uploads;
            device.firstByte = pixels[0];
        }
        CCountingDevice& device;
    };
    bool RequiresPowerOfTwo() const override { return false; }
    // Each texture holds a reference to the device, so the device has to outlive it. The
    // renderer's shared pointer keeps it alive.
    std::unique_ptr<ITexture> CreateTexture(int, int, ISurface::PIXEL_BITS, bool) override {
        return std::make_unique<CTexture>(*this);
    }
    void ClearTarget(ITexture&, std::uint32_t) override {}
    int uploads = 0;
    int firstByte = -1;
};

// The software screen with GPU surfaces for every image, as the GPU renderer makes them.
class CGpuSurfaceRenderer : public CSoftwareRenderer {
public:
    explicit CGpuSurfaceRenderer(std::shared_ptr<CCountingDevice> device)
        : m_device(std::move(device)) {}
    std::shared_ptr<ISurface> CreateSurface() override {
        return std::make_shared<CGpuSurface>(m_device);
    }

private:
    std::shared_ptr<CCountingDevice> m_device;
};

TEST_F(PixelEditTest, OnGpuSurfacesTheEditedCopyIsUploadedAgain) {
    auto device = std::make_shared<CCountingDevice>();
    auto renderer = std::make_shared<CGpuSurfaceRenderer>(device);
    // Initialize answers false on success, as this assertion shows.
    ASSERT_FALSE(renderer->Initialize(SCREEN, SCREEN));
    m_display = InstallDisplay(*m_engine, renderer);
    BootWith(
        "[lyc id=x file=p][lyc id=dot file=none width=1 height=1 color=FF101010]\n"
        "[lyprop id=dot layermode=add][stop]\n");
    Frame();
    auto& before = dynamic_cast<CGpuSurface&>(*m_display->FindNode("x")->BackLayer()->GetImage());
    ASSERT_NE(before.GetTexture(), nullptr);
    m_engine->Execute(CScriptBlock("lyedit", {{"id", "x"}, {"mode", "negative"}}, 2), false);
    m_engine->Execute(CScriptBlock("lyedit", {{"id", "x"}, {"mode", "blend"}, {"src", "dot"}}, 3),
                      false);
    auto& copy = dynamic_cast<CGpuSurface&>(*m_display->FindNode("x")->BackLayer()->GetImage());
    EXPECT_NE(&copy, &before) << "a private copy of the renderer's own kind";
    // 0x80102030 inverts to 0x80EFDFCF. Adding the dot's 0x101010 gives 0x80FFEFDF, where EF plus
    // 10 makes FF.
    EXPECT_EQ(Pixels("x")[0], 0x80FFEFDFu) << "negative, then the source added";
    // The count is taken before GetTexture, so the next check sees exactly one upload from that
    // call.
    const int uploads = device->uploads;
    ASSERT_NE(copy.GetTexture(), nullptr);
    EXPECT_EQ(device->uploads, uploads + 1);
    // The first byte uploaded is 0xDF, the blue byte of 0x80FFEFDF, so the copy's memory starts
    // with blue.
    EXPECT_EQ(device->firstByte, 0xDF) << "the edited blue byte reached the texture";
}

}  // namespace
}  // namespace corvane::testing_display
