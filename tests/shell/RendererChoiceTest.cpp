/*
 * Tests how CMainWindow chooses between its GPU and software renderers and when it composes and
 * presents frames. The GPU renderer used here is built on the software one, so its pixels can be
 * captured, and the engine paints the 800 × 600 logical screen white through a layout matrix. Make
 * turns a command line into the ApplicationArguments setting, installs both renderer factories and
 * creates the window, keeping raw pointers to the engine and GPU renderer it produced. Other tests
 * cover unchanged frames, letterbox bars and a tiled side picture after the client widens to 1000
 * × 600, and the -shot options that save frames of a headless run as PNG files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/TempFolder.h"
#include "graphics/Png.h"
#include "graphics/SoftwareRenderer.h"
#include "platform/headless/Headless.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"
#include "storage/File.h"

namespace corvane {
namespace {

// A software renderer that passes for the GPU one: it resizes with the window and names a device.
class CFakeGpuRenderer : public CSoftwareRenderer {
public:
    CFakeGpuRenderer(bool fails, std::string device)
        : m_fails(fails), m_device(std::move(device)) {}
    // Initialize returns true on failure, so m_fails makes the GPU path fail and lets the window
    // fall back to software.
    bool Initialize(int width, int height) override {
        return m_fails || CSoftwareRenderer::Initialize(width, height);
    }
    bool IsSoftware() const override { return false; }
    // Device names such as llvmpipe or softpipe drive the fallback checked below.
    std::string DeviceName() const override { return m_device; }
    // Counts presents, so a test can tell a frame shown again from a skipped one.
    void Present() override {
        ++presents;
        CSoftwareRenderer::Present();
    }

    int presents = 0;

private:
    bool m_fails;
    std::string m_device;
};

// Paints the whole logical screen white each frame; says it changed while `changes` is set.
class CWhiteEngine : public IGameEngine {
public:
    explicit CWhiteEngine(CMainWindow& window, const bool& changes)
        : m_window(window), m_changes(changes) {}
    // Reads the fixture's flag by reference, so flipping changes takes effect on the next frame.
    bool HasVisibleChanges() override { return m_changes; }
    bool Boot() override { return false; }
    void AdvanceTweens(std::uint32_t) override {}
    void Step(std::uint32_t) override {}
    // Each draw makes a fresh 800 × 600 white surface and draws it through m_game. The white
    // covers exactly the game area of the back buffer.
    void Draw() override {
        ++draws;
        IGraphicsRenderer& renderer = m_window.Screen()->Renderer();
        auto layer = renderer.CreateLayer();
        auto white = renderer.CreateSurface();
        white->Create(m_width, m_height, ISurface::PIXEL_BITS_24, 0);
        white->Fill(0xFFFFFFFF);
        layer->SetImage(white);
        layer->Draw(m_game, 255);
    }
    bool IsEnded() const override { return false; }
    bool IsDialogOpen() const override { return false; }
    bool IsSkipping() const override { return false; }
    void ExitSave() override {}
    std::string VariableDump() const override { return ""; }
    bool UsesSoftwareRenderer() const override { return false; }
    // The matrix is rebuilt from each layout. For the 1000 × 600 client, scale is 1 and offsetX is
    // 100, so game column 0 lands on client column 100.
    void Layout(const CScreenLayout& layout, int, int) override {
        m_game = CMatrix2D();
        m_game.Translate(layout.offsetX, layout.offsetY);
        m_game.Scale(layout.scale, layout.scale);
    }

    int draws = 0;

private:
    CMainWindow& m_window;
    const bool& m_changes;
    CMatrix2D m_game;
    int m_width = 800, m_height = 600;
};

class RendererChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.SetInt("ini.Width", 800);
        settings.SetInt("ini.Height", 600);
    }
    void TearDown() override {
        window.reset();
        CInput::Destroy();
        CDynamicVariables::Destroy();
    }
    // `commandLine`: the command-line arguments, separated by spaces.
    bool Make(const std::string& commandLine, bool gpuFails = false,
              const std::string& device = "Radeon RX 580") {
        std::vector<std::string> arguments;
        std::istringstream words(commandLine);
        for (std::string word; words >> word;) arguments.push_back(word);
        settings.SetMap("ApplicationArguments", ToArgumentMap(ReadArguments(arguments)));
        window = std::make_unique<CMainWindow>(windows, input, pacer, [this](CMainWindow& w) {
            auto made = std::make_unique<CWhiteEngine>(w, changes);
            // Valid only while window lives; each Make replaces it.
            engine = made.get();
            return made;
        });
        CRendererFactories factories;
        // Records each renderer it makes in gpu, so tests can read its present count.
        factories.gpu = [this, gpuFails, device](INativeWindow&) {
            auto made = std::make_shared<CFakeGpuRenderer>(gpuFails, device);
            gpu = made.get();
            return made;
        };
        factories.software = [](INativeWindow&) { return std::make_shared<CSoftwareRenderer>(); };
        window->SetRenderers(factories);
        // A resizable GL-capable style is requested. The checks below show which style bits
        // survive the renderer choice.
        return window->Create(CWindow::CENTERED, CWindow::CENTERED, 800, 600, "",
                              STYLE_OVERLAPPEDWINDOW);
    }

    CDynamicVariables& settings = CDynamicVariables::Instance();
    CHeadlessWindowSystem windows{1920, 1080};
    CVirtualClock clock;
    CScriptedInputSource input;
    std::shared_ptr<CHeadlessPacer> pacer = std::make_shared<CHeadlessPacer>(clock, input, 3);
    std::unique_ptr<CMainWindow> window;
    bool changes = true;
    CWhiteEngine* engine = nullptr;
    CFakeGpuRenderer* gpu = nullptr;
};

// Software is chosen for -fsr or /fsr, but not for a bare fsr. It is also chosen for ini
// ForceSoftwareRender, a failing GPU, or a device that is a software rasterizer. -forcegl keeps GL
// on such a device, but -fsr still wins over it.
TEST_F(RendererChoiceTest, GpuWhenHardwareAcceleratedUnlessSoftwareIsAskedFor) {
    struct Case {
        const char* name;
        const char* commandLine;
        bool iniForce;
        bool gpuFails;
        const char* device;
        bool software;
    } cases[] = {
        {"default", "", false, false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"option -fsr", "-fsr", false, false, "Radeon", true},
        {"option /fsr", "/fsr", false, false, "Radeon", true},
        {"bare word fsr", "fsr", false, false, "Radeon", false},
        {"FORCE_SOFTWARE_RENDER", "", true, false, "Radeon", true},
        {"GPU fails", "", false, true, "Radeon", true},
        {"llvmpipe", "", false, false, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", "", false, false, "softpipe", true},
        {"a software rasterizer", "", false, false, "Mesa Software Rasterizer", true},
        {"-forcegl keeps GL on llvmpipe", "-forcegl", false, false, "llvmpipe", false},
        {"-forcegl does not beat -fsr", "-fsr -forcegl", false, false, "llvmpipe", true},
    };
    for (const Case& c : cases) {
        settings.SetBool("ini.ForceSoftwareRender", c.iniForce);
        ASSERT_FALSE(Make(c.commandLine, c.gpuFails, c.device)) << c.name;
        EXPECT_EQ(window->Screen()->Renderer().IsSoftware(), c.software) << c.name;
        // A window drawn in software has no GL: never asked for, or made again without it.
        EXPECT_EQ((window->GetStyle() & STYLE_OPENGL) != 0, !c.software) << c.name;
        // The software renderer never resizes the window.
        EXPECT_EQ((window->GetStyle() & STYLE_THICKFRAME) != 0, !c.software) << c.name;
        // The window and CInput are dropped inside the loop so each case starts like a new launch.
        // The settings are set again by the next case.
        window.reset();
        CInput::Destroy();
    }
}

// With nothing changing, only the first two frames are composed. EXPOSED makes the next frame
// present again without composing. SIZE_RESTORED also recomposes, since the back buffer is made
// anew. Each request yields exactly one extra present over two frames.
TEST_F(RendererChoiceTest, UnchangedFramesAreNeitherComposedNorPresentedUntilAsked) {
    ASSERT_FALSE(Make(""));
    auto frame = [&] {
        window->Update();
        window->Draw();
    };
    auto post = [&](CWindowEvent::TYPE type) {
        CWindowEvent event;
        event.type = type;
        window->Dispatch(event);
    };
    // Cleared before the first frame, so only the window's own rules force drawing or presenting.
    changes = false;
    frame();
    // The first frame is composed while the window is hidden, and presented again once shown.
    EXPECT_EQ(engine->draws, 1);
    EXPECT_EQ(gpu->presents, 2);
    frame();  // the second frame is always composed
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(engine->draws, 2) << "nothing changed: nothing composed";
    EXPECT_EQ(gpu->presents, 3) << "nothing changed: nothing presented";
    const struct {
        CWindowEvent::TYPE event;
        const char* name;
    } asks[] = {{CWindowEvent::EXPOSED, "exposed"}, {CWindowEvent::SIZE_RESTORED, "resized"}};
    for (const auto& ask : asks) {
        const int presents = gpu->presents, draws = engine->draws;
        post(ask.event);
        frame();
        frame();
        EXPECT_EQ(gpu->presents, presents + 1) << ask.name << ": shown again once";
        EXPECT_EQ(engine->draws, draws + (ask.event == CWindowEvent::SIZE_RESTORED))
            << ask.name << ": composed again only when the back buffer was made anew";
    }
    changes = true;
    const int presents = gpu->presents;
    frame();
    frame();
    EXPECT_EQ(gpu->presents, presents + 2) << "a changing picture is presented every frame";
}

// The frame after the client became 1000 x 600 for the 800 x 600 game.
CSurface FrameAfterWidening(CMainWindow& window) {
    // Placing the native window at 1000 × 600 and then dispatching SIZE_RESTORED makes the window
    // resize the back buffer, which is checked before the frame is drawn.
    window.GetNativeWindow()->SetPlacement(0, 0, 1000, 600, STYLE_OVERLAPPEDWINDOW);
    CWindowEvent resized;
    resized.type = CWindowEvent::SIZE_RESTORED;
    window.Dispatch(resized);
    IGraphicsRenderer& renderer = window.Screen()->Renderer();
    EXPECT_EQ(renderer.GetBackBufferWidth(), 1000);
    window.Update();
    window.Draw();
    CSurface frame;
    renderer.CaptureScreen(frame);
    return frame;
}

// An 800-wide game in a 1000-wide client leaves 100-pixel bars. Columns 0–99 and 900–999 are
// black, and 100–899 are the white game.
TEST_F(RendererChoiceTest, LetterboxBarsAreDrawnOverTheFrame) {
    ASSERT_FALSE(Make(""));
    CSurface frame = FrameAfterWidening(*window);
    struct Probe {
        int x;
        std::uint32_t colour;
    } probes[] = {{0, 0x000000},   {99, 0x000000},  {100, 0xFFFFFF},
                  {899, 0xFFFFFF}, {900, 0x000000}, {999, 0x000000}};
    for (const Probe& p : probes) {
        EXPECT_EQ(frame.GetPixel({p.x, 300}) & 0xFFFFFF, p.colour) << "x " << p.x;
    }
}

// The 2 × 1 picture tiles from each bar's own left edge. In the left bar, even columns 0 and 98
// are red and column 1 is blue. The right bar starts at 900, so column 900 is red and 901 is blue.
TEST_F(RendererChoiceTest, SidePictureIsTiledIntoTheBars) {
    // A 2 x 1 picture, red then blue, found through the game's file search.
    CTempFolder game;
    CSurface picture;
    ASSERT_FALSE(picture.Create(2, 1, ISurface::PIXEL_BITS_24, 0));
    const std::uint32_t pixels[] = {0x00FF0000, 0x000000FF};
    std::memcpy(picture.GetLine(0), pixels, sizeof pixels);
    std::vector<std::uint8_t> png;
    // Encode returns false on success, like the other checks here.
    ASSERT_FALSE(CPng().Encode(picture, png, 1));
    game.Write("side.png", std::string(png.begin(), png.end()));
    // The window finds side.png under the name "side" through this data folder. It is reset again
    // after the frame, so later tests do not search this folder.
    storage::Reset();
    storage::SetDataFolder(game.Path());
    settings.SetString("ini.SidePicture", "side");
    ASSERT_FALSE(Make(""));
    CSurface frame = FrameAfterWidening(*window);
    storage::Reset();
    for (auto [x, colour] : {std::pair{0, 0xFF0000u},
                             {1, 0x0000FFu},
                             {98, 0xFF0000u},
                             {900, 0xFF0000u},
                             {901, 0x0000FFu}}) {
        EXPECT_EQ(frame.GetPixel({x, 7}) & 0xFFFFFF, colour) << "x " << x;
    }
}

// Each -shot or /shot takes FRAME:FILE, and shots keep command-line order even with -headless
// between them. The value is an error when it is missing, has no frame or a non-numeric one, has
// an empty file name, or is another option.
TEST(ShotOptions, EveryShotIsKeptInOrder) {
    const auto parse = [](const std::vector<std::string>& arguments, CRunOptions& options,
                          std::string& error) {
        // RunValueOptions lets ReadArguments read the word after -shot as its value.
        return ParseRunOptions(ReadArguments(arguments, RunValueOptions()), options, error);
    };
    CRunOptions options;
    std::string error;
    ASSERT_FALSE(parse({"-shot", "3:a.png", "-headless", "/shot", "10:dir/b.png"}, options, error))
        << error;
    ASSERT_EQ(options.shots.size(), 2u);
    EXPECT_EQ(options.shots[0].frame, 3u);
    EXPECT_EQ(options.shots[0].file, "a.png");
    EXPECT_EQ(options.shots[1].frame, 10u);
    EXPECT_EQ(options.shots[1].file, "dir/b.png");
    for (auto bad : {std::vector<std::string>{"-shot"},
                     {"-shot", "a.png"},
                     {"-shot", "x:a.png"},
                     {"-shot", "3:"},
                     {"-shot", "-headless"}}) {
        CRunOptions o;
        EXPECT_TRUE(parse(bad, o, error)) << bad.back();
    }
}

// A 32 × 24 game runs headless for 4 frames and writes shots at frames 0 and 3. Frame 7 lies
// beyond the run, so it is reported on stderr, yet the exit code stays 0.
TEST(ShotOptions, HeadlessRunWritesTheComposedFrames) {
    CTempFolder game, out;
    game.Write("system.ini", "[WINDOWS]\r\nWIDTH=32\r\nHEIGHT=24\r\n");
    game.Write("main.iet", "[stop]\n");
    const std::string first = out.Path() + "/first.png", second = out.Path() + "/second.png";
    storage::Reset();
    ::testing::internal::CaptureStderr();
    const int code = RunGame({game.Path(), "-headless", "-frames", "4", "-shot", "0:" + first,
                              "-shot", "3:" + second, "-shot", "7:" + out.Path() + "/late.png"});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << errors;
    EXPECT_NE(errors.find("frame 7 was never drawn"), std::string::npos) << errors;
    for (const std::string& file : {first, second}) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        CSurface shot;
        ASSERT_FALSE(CPng().LoadMemory(shot, bytes.data(), bytes.size())) << file;
        EXPECT_EQ(shot.GetWidth(), 32);
        EXPECT_EQ(shot.GetHeight(), 24);
        // Nothing is drawn yet: the cleared frame.
        EXPECT_EQ(shot.GetPixel({31, 23}) & 0xFFFFFF, 0u);
    }
    // Written through a temporary file: nothing else is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        // is_regular_file converts to 0 or 1, so only files are counted.
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace corvane
