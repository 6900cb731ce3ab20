// The font catalogue over fontconfig, in a configuration of the engine's own that loads only
// corvane-fonts.conf, so that the user's fontconfig files play no part in which face a game gets.
// The file is looked for beside the executable, in ../share/corvane, in data/fonts below the
// executable's folder, and in the source tree the build came from.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "text/FontCatalogue.h"

namespace corvane {
namespace {

constexpr const char* CONF_NAME = "corvane-fonts.conf";

// readlink does not add a terminator, so the string is built from the returned length. On failure
// the result is empty.
std::string ExecutableFolder() {
    std::vector<char> path(4096);
    // One byte is kept free below the buffer size.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(path.data(), static_cast<std::size_t>(length)))
        .parent_path()
        .string();
}

// The first regular file, in the order listed, wins. If ExecutableFolder returned empty, the first
// three candidates become relative to the current directory, such as "corvane-fonts.conf" and
// "../share/corvane/corvane-fonts.conf". The error_code overload treats an unreadable path as
// absent instead of throwing.
std::string FindConfiguration() {
    const std::filesystem::path folder = ExecutableFolder();
    const std::filesystem::path candidates[] = {
        folder / CONF_NAME,
        folder / ".." / "share" / "corvane" / CONF_NAME,
        folder / "data" / "fonts" / CONF_NAME,
        std::filesystem::path(CORVANE_SOURCE_DIR) / "data" / "fonts" / CONF_NAME,
    };
    std::error_code error;
    for (const auto& candidate : candidates)
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    return {};
}

class CFontconfigCatalogue : public IFontCatalogue {
public:
    // A null config leaves a catalogue whose every Find reports failure.
    CFontconfigCatalogue() : m_config(FcConfigCreate()) {
        if (m_config == nullptr) return;
        const std::string conf = FindConfiguration();
        const bool loaded =
            !conf.empty() &&
            FcConfigParseAndLoad(m_config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcFalse);
        // Without the file the installed fonts are still offered, only the aliases are missing.
        if (!loaded)
            FcConfigAppFontAddDir(m_config, reinterpret_cast<const FcChar8*>("/usr/share/fonts"));
        // Builds the font set once, up front, so that the first Find does not pay for the scan.
        FcConfigBuildFonts(m_config);
    }
    ~CFontconfigCatalogue() override {
        if (m_config != nullptr) FcConfigDestroy(m_config);
    }
    CFontconfigCatalogue(const CFontconfigCatalogue&) = delete;
    CFontconfigCatalogue& operator=(const CFontconfigCatalogue&) = delete;

    // Returns true on failure, meaning no file path was found. Results are cached by family, size,
    // bold and italic, failed ones too, so a missing face is not searched for again. Two requests
    // that differ only in fields outside the key share one answer.
    bool Find(const CFontRequest& request, CFontMatch& match) override {
        if (m_config == nullptr) return true;
        const auto key =
            std::make_tuple(request.family, request.pixelSize, request.bold, request.italic);
        if (auto found = m_known.find(key); found != m_known.end()) {
            match = found->second;
            return match.path.empty();
        }
        CFontMatch result = Match(request);
        m_known[key] = result;
        match = result;
        return match.path.empty();
    }

private:
    CFontMatch Match(const CFontRequest& request) {
        CFontMatch result;
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) return result;
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(request.family.c_str()));
        // Asking for Japanese biases the match toward faces that cover Japanese text.
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, request.pixelSize);
        FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // The configuration's substitutions, which carry the aliases from corvane-fonts.conf, are
        // applied before the default ones, and both are applied before FcFontMatch sees the
        // pattern.
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        FcPattern* font = FcFontMatch(m_config, pattern, &status);
        FcPatternDestroy(pattern);
        if (font == nullptr) return result;
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        // A match without a file leaves the path empty, which Find reports as failure. Index and
        // family are read only when a file exists.
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            result.path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch)
                result.index = index;
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
                result.family = reinterpret_cast<const char*>(family);
        }
        FcPatternDestroy(font);
        return result;
    }

    FcConfig* m_config;
    std::map<std::tuple<std::string, int, bool, bool>, CFontMatch> m_known;
};

}  // namespace

// One catalogue, and so one cache, is shared by every caller in the process. It is built on the
// first call.
std::shared_ptr<IFontCatalogue> PlatformFontCatalogue() {
    static std::shared_ptr<IFontCatalogue> catalogue = std::make_shared<CFontconfigCatalogue>();
    return catalogue;
}

}  // namespace corvane
