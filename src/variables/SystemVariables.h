// The "s." variables through which the engine and scripts share status and settings, and the
// order in which a store gets them at boot, at reset and after a load. The values that other
// subsystems own (the saved global and system files, the constants published at boot) come in
// through ISystemVariableSource, which the engine implements.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

class CCorvaneVariables;

namespace sysvar {

inline constexpr std::string_view ENGINE_VERSION = "s.engineversion";
inline constexpr std::string_view MINIMUM_SUPPORT_VERSION = "s.minimumsupportversion";
inline constexpr std::string_view SAVE_DATA_VERSION = "s.savedataversion";
inline constexpr std::string_view BUILD_DATE = "s.builddate";
inline constexpr std::string_view COPYRIGHT = "s.copyright";
inline constexpr std::string_view OPENGLES2_CAPABLE = "s.opengles2capable";
inline constexpr std::string_view DATA_PATH = "s.datapath";
inline constexpr std::string_view SAVE_PATH = "s.savepath";
inline constexpr std::string_view STATUS_AUTOMODE = "s.status.automode";
inline constexpr std::string_view STATUS_COMMAND_SKIP = "s.status.commandskip";
inline constexpr std::string_view STATUS_CONTROL_SKIP = "s.status.controlskip";
inline constexpr std::string_view STATUS_ALREADY_READ = "s.status.alreadyread";
inline constexpr std::string_view STATUS_SCREEN_DIRECTION = "s.status.screendirection";
inline constexpr std::string_view STATUS_SCREEN_DIRECTION_PREVIOUS =
    "s.status.screendirectionprevious";
inline constexpr std::string_view BGM_VOLUME = "s.bgmvol";
inline constexpr std::string_view SE_VOLUME = "s.sevol";
// Followed by an effect channel id.
inline constexpr std::string_view SE_GAIN_PREFIX = "s.segain.";
inline constexpr std::string_view AUTOMODE_WAIT = "s.automodewait";
inline constexpr std::string_view CLICK_SKIP = "s.clickskip";
inline constexpr std::string_view RESULT = "s.result";
inline constexpr std::string_view OVERFLOWED = "s.overflowed";
inline constexpr std::string_view BACKLOG_ANNOTATION = "s.backlog.annotation";
inline constexpr std::string_view CURRENT_MESSAGE_LAYER = "s.current_message_layer";
inline constexpr std::string_view HTTP_CANCEL = "s.http.cancel";

}  // namespace sysvar

// What the store needs from the rest of the engine to (re)build its system variables.
class ISystemVariableSource {
public:
    virtual ~ISystemVariableSource() = default;
    // Reads the global and system files into `store` (their values replace what is there). A
    // missing or damaged file leaves the store as it is.
    virtual void ReadPersistentVariables(CCorvaneVariables& store) = 0;
    // Writes the constants that scripts read: versions, build date, credits, start-up paths.
    virtual void PublishSystemConstants(CCorvaneVariables& store) = 0;
};

// Boot and reset: empties the whole store, sets the volume and auto-mode defaults (1000) that
// the system file may then replace, and refreshes the rest as below.
void ResetSystemVariables(CCorvaneVariables& store, ISystemVariableSource& source);
// After a load, on the store built from the slot: reads the global and system files back,
// publishes the constants over whatever the files held, and sets the play-mode status words to
// 0, since no play mode survives a reset or a load.
void RefreshSystemVariables(CCorvaneVariables& store, ISystemVariableSource& source);

}  // namespace corvane
