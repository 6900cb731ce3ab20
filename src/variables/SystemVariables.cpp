/*
 * Seeds and rebuilds a store's system variables in a fixed order. A reset empties the store, sets
 * the volume and auto-mode wait defaults, then refreshes. A refresh reads the persisted files,
 * publishes the engine constants over them and zeroes the play-mode status words.
 */
#include "variables/SystemVariables.h"

#include "variables/CorvaneVariables.h"

namespace corvane {
namespace {

constexpr std::int32_t DEFAULT_VOLUME = 1000;
constexpr std::int32_t DEFAULT_AUTOMODE_WAIT = 1000;

constexpr std::string_view STATUS_WORDS[] = {
    sysvar::STATUS_AUTOMODE,
    sysvar::STATUS_COMMAND_SKIP,
    sysvar::STATUS_CONTROL_SKIP,
    sysvar::STATUS_ALREADY_READ,
};

}  // namespace

void ResetSystemVariables(CCorvaneVariables& store, ISystemVariableSource& source) {
    store.Erase("");
    // The defaults go in before the refresh so that the system file read there can replace them.
    store.SetInt(sysvar::BGM_VOLUME, DEFAULT_VOLUME);
    store.SetInt(sysvar::SE_VOLUME, DEFAULT_VOLUME);
    store.SetInt(sysvar::AUTOMODE_WAIT, DEFAULT_AUTOMODE_WAIT);
    RefreshSystemVariables(store, source);
}

void RefreshSystemVariables(CCorvaneVariables& store, ISystemVariableSource& source) {
    source.ReadPersistentVariables(store);
    source.PublishSystemConstants(store);
    for (std::string_view name : STATUS_WORDS) store.SetInt(name, 0);
}

}  // namespace corvane
