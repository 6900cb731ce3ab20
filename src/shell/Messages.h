// The shell's own messages (UTF-8) and the one way start-up shows them: a message box, and always
// a line on stderr, so that a run without a display still says why it stopped.
#pragma once

#include <string>

#include "shell/WindowSystem.h"

namespace corvane {

namespace message {
inline constexpr const char* STARTUP_ERROR = "起動エラー";
inline constexpr const char* WINDOW_CREATE_FAILED =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";
inline constexpr const char* DESKTOP_TOO_SMALL =
    "デスクトップ解像度が不足しているため起動できません。";
inline constexpr const char* BOOT_FAILED = "起動スクリプトの読み込みに失敗しました。\n\n";
inline constexpr const char* PACK_PATH = "パックファイルパス: ";
inline constexpr const char* PATCH_STATUS = "\nパッチファイル状況: ";
inline constexpr const char* HOME_FOLDER = "\nホームディレクトリ: ";
inline constexpr const char* SAVE_FOLDER = "\nセーブディレクトリ: ";
inline constexpr const char* BOOT_SCRIPT = "\n起動スクリプトパス: ";
// The last line of the boot failure report: what the files say went wrong.
inline constexpr const char* CAUSE_NO_BOOT_SCRIPT =
    "\n原因: 起動スクリプトが指定されていません（system.ini の BOOT が空です）。";
inline constexpr const char* CAUSE_PACK_DAMAGED =
    "\n原因: パックファイルが壊れているか、パックファイルではありません。";
inline constexpr const char* CAUSE_BOOT_SCRIPT_MISSING =
    "\n原因: 起動スクリプトがゲームフォルダにもパックファイルにもありません。";
}  // namespace message

void ShowStartupMessage(IWindowSystem& windows, const std::string& caption, const std::string& text,
                        bool error);

}  // namespace corvane
