/*
 * Reports a start-up message in three places: a stderr line starting "corvane: " with the caption
 * if there is one, a level-0 debug log line and a message box.
 */
#include "shell/Messages.h"

#include <cstdio>

#include "shell/DebugLog.h"

namespace corvane {

void ShowStartupMessage(IWindowSystem& windows, const std::string& caption, const std::string& text,
                        bool error) {
    const std::string line = "corvane: " + (caption.empty() ? "" : caption + ": ") + text;
    std::fprintf(stderr, "%s\n", line.c_str());
    CDebugLog::Instance().Write(0, line);
    windows.ShowMessageBox(caption, text, error);
}

}  // namespace corvane
