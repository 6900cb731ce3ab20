// The tags that show the back page (flip, trans) and take screenshots (takess, savess). They work
// on the engine's CDisplay and do nothing without one; they keep no replay records, since a load
// rebuilds a committed scene.
#pragma once

#include "engine/Corvane.h"

namespace corvane {

void RegisterTransitionTags(CCorvane& engine);

}  // namespace corvane
