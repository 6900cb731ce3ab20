// The host facts of the var tag over POSIX time functions and fontconfig.
#include "variables/HostInfo.h"

#include <fontconfig/fontconfig.h>

#include <ctime>
#include <set>

namespace corvane {

// Seconds since the Unix epoch as std::time reports them, widened to 64 bits.
std::int64_t WallClockSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Returns true on failure and false on success, like the other host calls; `local` is written only
// when the conversion succeeds.
bool ToLocalTime(std::int64_t seconds, CLocalTime& local) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // localtime_r fills a caller-owned tm rather than shared static storage; tm_year counts from
    // 1900 and tm_mon from 0, hence the offsets below.
    if (localtime_r(&time, &parts) == nullptr) return true;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return false;
}

std::vector<std::string> ListJapaneseFontFamilies(bool monospace) {
    std::vector<std::string> families;
    // A fresh configuration is loaded on every call and destroyed before returning, so an empty
    // list can also mean fontconfig failed to start.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
    if (pattern != nullptr && objects != nullptr) {
        // Only outline fonts declaring Japanese coverage are listed, and the object set asks for
        // just family and spacing.
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        if (FcFontSet* fonts = FcFontList(config, pattern, objects)) {
            std::set<std::string> seen;
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
                    family == nullptr) {
                    continue;
                }
                // Japanese fixed-pitch fonts are dual-width: full-width characters take twice
                // the advance of the others.
                int spacing = FC_PROPORTIONAL;
                FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing);
                // A font with no spacing value keeps the proportional default and is dropped when
                // monospace is asked; dual, mono and charcell spacing pass.
                if (monospace && spacing < FC_DUAL) continue;
                std::string name(reinterpret_cast<const char*>(family));
                // A family repeats across its styles, so the set keeps the first of each while the
                // vector keeps fontconfig's order.
                if (seen.insert(name).second) families.push_back(std::move(name));
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return families;
}

}  // namespace corvane
