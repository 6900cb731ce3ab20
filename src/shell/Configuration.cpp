/*
 * Loads the [WINDOWS] settings of system.ini into the start-up dictionary in two passes over one
 * key table: first the defaults, then each value the file holds, read as the type its row names.
 * CharsetOfSettings then reads the loaded charset name back as a character-set constant.
 */
#include "shell/Configuration.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "encoding/Charset.h"

namespace corvane {
namespace {

enum KIND { KIND_INT, KIND_BOOL, KIND_STRING };

// One row per setting: its dictionary name, its file key, how its value is read and its default.
struct CKey {
    const char* name;     // in the start-up dictionary
    const char* fileKey;  // in [WINDOWS]
    KIND kind;
    std::int32_t defaultNumber;  // integers and booleans
    const char* defaultText;     // strings
    // A row with false gets no default in the first pass, so its fallback in the second pass is
    // whatever the dictionary already held.
    bool hasDefault = true;
};

// In the order the loader reads them.
const CKey KEYS[] = {
    {"ini.Width", "WIDTH", KIND_INT, 800, ""},
    {"ini.Height", "HEIGHT", KIND_INT, 600, ""},
    {"ini.SideCut", "SIDECUT", KIND_BOOL, 0, ""},
    {"ini.SidePicture", "SIDE_PICTURE", KIND_STRING, 0, ""},
    {"ini.SurfaceCacheSize", "SURFACE_CACHE_SIZE", KIND_INT, 0, ""},
    {"ini.FontCacheSize", "FONT_CACHE_SIZE", KIND_INT, 0, "", false},
    {"ini.Boot", "BOOT", KIND_STRING, 0, "main.iet"},
    {"ini.Charset", "CHARSET", KIND_STRING, 0, "Shift_JIS"},
    {"ini.DebugMode", "DEBUG_MODE", KIND_INT, 0, ""},
    {"ini.DebugLevel", "DEBUG_LEVEL", KIND_INT, 0, ""},
    {"ini.DebugServer", "DEBUG_SERVER", KIND_INT, 0, ""},
    {"ini.ScreenSaver", "SCREEN_SAVER", KIND_BOOL, 0, ""},
    {"ini.ScreenSaverTitle", "SCREEN_SAVER_TITLE", KIND_STRING, 0, ""},
    {"ini.SavePath", "SAVEPATH", KIND_STRING, 0, ""},
    {"ini.SavePathCSIDL", "SAVEPATH_CSIDL", KIND_INT, -1, ""},
    {"ini.Frameless", "FRAMELESS", KIND_BOOL, 0, ""},
    {"ini.Resizable", "RESIZABLE", KIND_BOOL, 0, ""},
    {"ini.FixedAspectRatio", "FIXED_ASPECT_RATIO", KIND_BOOL, 0, ""},
    {"ini.ForceSoftwareRender", "FORCE_SOFTWARE_RENDER", KIND_BOOL, 0, ""},
};

constexpr const char* SECTION = "WINDOWS";

}  // namespace

void LoadConfiguration(const CIni& ini, CDynamicVariables& settings) {
    // Defaults go in first because the second pass passes each current dictionary value as the
    // fallback for a key the file lacks.
    for (const CKey& key : KEYS) {
        if (!key.hasDefault) continue;
        if (key.kind == KIND_STRING) {
            settings.SetString(key.name, key.defaultText);
        } else if (key.kind == KIND_INT) {
            settings.SetInt(key.name, key.defaultNumber);
        } else {
            // Booleans use defaultNumber, where any non-zero value is true.
            settings.SetBool(key.name, key.defaultNumber != 0);
        }
    }
    // Each read's fallback is the entry's present value, so a key missing from [WINDOWS] leaves
    // the entry as it was.
    for (const CKey& key : KEYS) {
        switch (key.kind) {
            case KIND_INT:
                settings.SetInt(key.name,
                                ini.GetInt(SECTION, key.fileKey, settings.GetInt(key.name)));
                break;
            case KIND_BOOL:
                settings.SetBool(key.name,
                                 ini.GetBool(SECTION, key.fileKey, settings.GetBool(key.name)));
                break;
            case KIND_STRING:
                settings.SetString(
                    key.name, ini.GetString(SECTION, key.fileKey, settings.GetString(key.name)));
                break;
        }
    }
}

void LoadConfigurationText(std::string_view text, CDynamicVariables& settings) {
    CIni ini;
    // Shift_JIS rules are used whatever ini.Charset says, because that key is itself read from
    // this text.
    ini.SetCharset(CHARSET_SJIS);
    ini.Parse(text);
    LoadConfiguration(ini, settings);
}

int CharsetOfSettings(const CDynamicVariables& settings) {
    std::string charset = settings.GetString("ini.Charset");
    // Only ASCII letters are lowered, by adding 32, so the result does not depend on the locale:
    // UTF-8 selects UTF-8, but utf8 selects Shift_JIS.
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return charset == "utf-8" ? CHARSET_UTF8 : CHARSET_SJIS;
}

}  // namespace corvane
