/*
 * Holds the renderers to the golden picture. The software renderer must draw it exactly; on any
 * difference it writes its own picture to the build folder, then fails at the first differing
 * pixel. The GL test runs the binary again as a child under xvfb-run, marked by CORVANE_GL_CHILD.
 * The child draws with the GL renderer, allowed four levels per channel, then with the SDL
 * software renderer through the window surface, which must match exactly. The parent reads the
 * child's log to decide skip, pass or failure.
 */
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "graphics/Png.h"
#include "graphics/RenderScene.h"
#include "graphics/SoftwareRenderer.h"
#include "platform/sdl/SdlRenderers.h"

// The parent's environment, copied into the child's after the overridden entries are dropped.
extern char** environ;

namespace corvane {
namespace {

std::vector<std::uint32_t> GoldenColours() {
    std::ifstream file(GoldenScenePath(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    CSurface golden;
    std::vector<std::uint32_t> colours;
    // An unreadable file, a failed decode and the wrong size all give an empty vector, which the
    // callers' size checks then report.
    if (CPng().LoadMemory(golden, bytes.data(), bytes.size()) || golden.GetWidth() != kSceneWidth ||
        golden.GetHeight() != kSceneHeight) {
        return colours;
    }
    for (int y = 0; y < kSceneHeight; ++y) {
        // The top byte is masked off so the words compare with CaptureColours', which carry no
        // alpha.
        for (int x = 0; x < kSceneWidth; ++x) colours.push_back(golden.GetPixel({x, y}) & 0xFFFFFF);
    }
    return colours;
}

// The largest difference of one channel between two pictures, with where it is.
int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                      int& at) {
    int largest = 0;
    // Only the common prefix is compared. The index `at` keeps the first pixel with the largest
    // gap and is left unchanged when the pictures agree.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
            if (d > largest) largest = d, at = int(i);
        }
    }
    return largest;
}

TEST(RenderScene, SoftwareRendererDrawsTheGoldenPicture) {
    auto renderer = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(renderer->Initialize(kSceneWidth, kSceneHeight));
    DrawTestScene(*renderer);
    const std::vector<std::uint32_t> actual = CaptureColours(*renderer);
    const std::vector<std::uint32_t> golden = GoldenColours();
    if (actual == golden) return;
    // Kept for a look: the picture this build drew.
    CSurface shot;
    renderer->CaptureScreen(shot);
    std::vector<std::uint8_t> png;
    ASSERT_FALSE(CPng().Encode(shot, png, 9));
    const std::string keep = CORVANE_BINARY_DIR "/render_scene.actual.png";
    std::ofstream(keep, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // GoldenColours gives an empty vector when the fixture is missing or has another size, so a
    // size mismatch is reported before any pixel is compared.
    ASSERT_EQ(golden.size(), actual.size()) << "golden picture missing; this build's is " << keep;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i], golden[i]) << "first difference at " << i % kSceneWidth << ","
                                        << i / kSceneWidth << "; this build's picture is " << keep;
    }
}

// Draws the scene with the GPU renderer in a hidden window and compares it with the golden
// picture, then shows it with the software renderer through the window surface. Runs in a child
// process under xvfb-run, with leak checking off for the GL driver.
void CompareGlRendererWithGolden() {
    // GTEST_SKIP returns from the enclosing function, which therefore has to return void.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
    // The GL attributes have to be in place before SDL_CreateWindow is called with the OpenGL
    // flag.
    SetGlWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, kSceneWidth, kSceneHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) GTEST_SKIP() << "no GL window: " << SDL_GetError();
    {
        // The braces end each renderer before the next one takes the same window.
        std::shared_ptr<IGraphicsRenderer> renderer = CreateGlRenderer(window);
        if (renderer->Initialize(kSceneWidth, kSceneHeight)) {
            GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
        }
        EXPECT_FALSE(renderer->IsSoftware());
        DrawTestScene(*renderer);
        const std::vector<std::uint32_t> actual = CaptureColours(*renderer);
        const std::vector<std::uint32_t> golden = GoldenColours();
        ASSERT_EQ(actual.size(), golden.size());
        int at = 0;
        // Sampling is the same integer arithmetic; the GPU's blending rounds where the software
        // truncates, a few levels at most.
        EXPECT_LE(LargestDifference(actual, golden, at), 4)
            << "at " << at % kSceneWidth << "," << at / kSceneWidth << ": GL " << std::hex
            << actual[at] << ", software " << golden[at];
    }
    {
        // The software renderer's frame reaches the window surface unchanged.
        std::shared_ptr<IGraphicsRenderer> renderer = CreateSdlSoftwareRenderer(window);
        ASSERT_FALSE(renderer->Initialize(kSceneWidth, kSceneHeight)) << SDL_GetError();
        DrawTestScene(*renderer);
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        std::vector<std::uint32_t> shown(kSceneWidth * kSceneHeight);
        // ARGB8888 is a packed 32-bit format, so each word reads 0xAARRGGBB whatever the window
        // surface's own layout; the alpha byte is masked off next.
        ASSERT_EQ(SDL_ConvertPixels(kSceneWidth, kSceneHeight, surface->format->format,
                                    surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                                    shown.data(), kSceneWidth * 4),
                  0);
        for (auto& pixel : shown) pixel &= 0xFFFFFF;
        EXPECT_TRUE(shown == GoldenColours());
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Walks PATH split at ':' and returns the first existing entry, skipping empty folders.
// /usr/bin:/bin is used when PATH is unset, and an empty string means not found.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The <= lets a trailing entry be checked; after the last entry, start moves to size + 1,
    // which ends the loop.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / name;
        if (!folders.substr(start, end - start).empty() && std::filesystem::exists(candidate)) {
            return candidate.string();
        }
        start = end + 1;
    }
    return "";
}

TEST(RenderScene, GlRendererMatchesTheGoldenPicture) {
    if (std::getenv("CORVANE_GL_CHILD")) {
        CompareGlRendererWithGolden();
        return;
    }
    const std::string xvfb = FindOnPath("xvfb-run");
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed";
    CTempFolder folder;
    const std::string log = folder.Path() + "/child.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {
        xvfb, "-a", self, "--gtest_filter=RenderScene.GlRendererMatchesTheGoldenPicture"};
    std::vector<std::string> environment = {"CORVANE_GL_CHILD=1", "SDL_VIDEODRIVER=x11",
                                            "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // rfind at position 0 returns 0 only when the entry starts with the prefix. The parent's
        // own SDL_VIDEODRIVER and ASAN_OPTIONS are therefore left out in favour of the values set
        // above.
        if (entry.rfind("SDL_VIDEODRIVER=", 0) && entry.rfind("ASAN_OPTIONS=", 0)) {
            environment.push_back(entry);
        }
    }
    // The pointers point into the strings, which must stay alive and unmoved until posix_spawn
    // returns. Each array ends with the null pointer the call requires.
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& s : strings) out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the log file and standard error is joined to it, so the
    // log holds gtest's whole report.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // posix_spawn does not search PATH, hence the full path from FindOnPath.
    const int spawned =
        posix_spawn(&child, xvfb.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream file(log);
    const std::string output{std::istreambuf_iterator<char>(file), {}};
    // A skip in the child, such as no display or no GL 3.3 context, becomes a skip here that
    // carries the child's output.
    if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // gtest's summary line confirms that the one filtered test ran and passed, which an exit
    // status of 0 alone does not show.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace corvane
