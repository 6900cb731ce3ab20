// Defaults every test program starts with, unless the caller's environment sets them: SDL without
// a display or a sound device, and temporary files in the build folder, so that two checkouts
// running their tests at once never share them. (ctest cannot pass more than one variable to
// tests found by gtest_discover_tests, hence this instead of the ENVIRONMENT property.)
#include <cstdlib>
#include <filesystem>

namespace {

const bool g_environmentSet = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::filesystem::path temp = std::filesystem::path(CORVANE_BINARY_DIR) / "test-tmp";
    std::error_code error;
    std::filesystem::create_directories(temp, error);
    setenv("TEST_TMPDIR", temp.c_str(), 0);
    return true;
}();

}  // namespace
