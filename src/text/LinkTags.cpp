#include "text/LinkTags.h"

#include <utility>

#include "engine/Corvane.h"
#include "text/LinkableTextLayer.h"

namespace corvane {
namespace {

using CurrentLayer = std::function<CLinkableTextLayer*()>;

// `link`: the link's action is the tag's own handler record, run directly rather than through the
// event dispatch, so a link works whatever the engine is waiting for.
void Link(CCorvane& engine, const CurrentLayer& current, const CScriptBlock& block,
          bool restoring) {
    CLinkableTextLayer* layer = current();
    if (!layer) return;
    CScriptBlock record = block;
    if (!record.HasParam("file")) record.SetParam("file", engine.CurrentFile());
    layer->BeginLink([&engine, record] { engine.RunHandler(record); });
    if (!restoring) engine.Services().messageTagLog->Record(record);
}

void EndLink(CCorvane& engine, const CurrentLayer& current, const CScriptBlock& block,
             bool restoring) {
    CLinkableTextLayer* layer = current();
    if (!layer) return;
    layer->EndLink();
    if (!restoring) engine.Services().messageTagLog->Record(block);
}

// Enabling and disabling are left out of the message tag log: a restored page always starts
// with every link active.
void EnableLinks(CCorvane&, const CurrentLayer& current, const CScriptBlock&, bool) {
    if (CLinkableTextLayer* layer = current()) layer->EnableLinks();
}

void DisableLinks(CCorvane&, const CurrentLayer& current, const CScriptBlock&, bool) {
    if (CLinkableTextLayer* layer = current()) layer->DisableLinks();
}

using LinkTag = void (*)(CCorvane&, const CurrentLayer&, const CScriptBlock&, bool);

// The parameters each tag reads (engine/TagParameters.h); a link's handler record passes every
// other parameter on.
const CTagParameterRow LINK_TAG_PARAMETERS[] = {
    {"link", "file:script label:label call handler:tag *"},
    {"/link", ""},
    {"linkenable", ""},
    {"linkreset", ""},
    {"linkdisable", ""},
};

constexpr struct {
    const char* name;
    LinkTag handler;
} LINK_TAGS[] = {
    {"link", Link},
    {"/link", EndLink},
    {"linkenable", EnableLinks},
    {"linkreset", EnableLinks},
    {"linkdisable", DisableLinks},
};

}  // namespace

void RegisterLinkTags(CCorvane& engine, std::function<CLinkableTextLayer*()> currentLayer) {
    engine.DescribeTags(LINK_TAG_PARAMETERS);
    for (const auto& tag : LINK_TAGS) {
        engine.RegisterTag(tag.name, [handler = tag.handler, currentLayer](
                                         CCorvane& e, const CScriptBlock& block, bool restoring) {
            handler(e, currentLayer, block, restoring);
        });
    }
}

}  // namespace corvane
