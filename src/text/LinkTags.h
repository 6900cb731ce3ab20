// The link tags: `link` / `/link` make the text printed between them one clickable link whose
// click runs the tag's handler record; `linkenable`, `linkreset` and `linkdisable` switch every
// link of the page. Each acts on the message layer `currentLayer` returns at the time the tag
// runs; with none, the tag does nothing.
#pragma once

#include <functional>

namespace corvane {

class CCorvane;
class CLinkableTextLayer;

void RegisterLinkTags(CCorvane& engine, std::function<CLinkableTextLayer*()> currentLayer);

}  // namespace corvane
