// The ime tag: the player types a line of text, into the current message layer or into a text
// field over the screen, and Enter stores it in a variable. The script waits meanwhile.
#pragma once

#include <memory>

namespace corvane {

class CCorvane;
class CDisplay;
class CMessageLayers;

// Registers `ime` with its parameter row; fields are drawn over `display` in the message
// layers' fonts.
void InstallTextInput(CCorvane& engine, std::shared_ptr<CDisplay> display,
                      std::shared_ptr<CMessageLayers> layers);

}  // namespace corvane
