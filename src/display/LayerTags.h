// The layer tags (lyc, lyprop, lydel, animedel, lydrag), the event tags (the seton and delon
// families, lyevent) and the display service that they work on. Every tag records itself in the
// layer tag log of the save data unless it runs with the restoring flag.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Corvane.h"
#include "graphics/Renderer.h"

namespace corvane {

class CDisplay;

// Makes the display over `renderer` (null: an off-screen one) the engine's display service, with
// layer events dispatched by the engine, and registers the layer and transition tags.
std::shared_ptr<CDisplay> InstallDisplay(CCorvane& engine,
                                         std::shared_ptr<IGraphicsRenderer> renderer);
void RegisterLayerTags(CCorvane& engine);
// lytween, tweenset, /tweenset, lytweendel; registered by RegisterLayerTags.
void RegisterTweenTags(CCorvane& engine);

// Layer-tag pieces that other display tags share.
// Logs the layer-not-found message for `id` at level 2.
void ReportLayerNotFound(CCorvane& engine, const CScriptBlock& block, const std::string& id);
// Logs at level 1 why the image that `param`="`value`" of `block` asked for was not made, when
// that was its size or the image budget; false, with nothing logged, for any other reason.
bool ReportImageRefusal(CCorvane& engine, const CScriptBlock& block, const std::string& param,
                        const std::string& value, const CSurfaceManager::CFailure& failure);
// Merges `block` into the id's entry of the same tag in the layer tag log, or appends it.
void RecordMergedLayerTag(ILayerTagLog& log, const std::string& id, const CScriptBlock& block);
// The message layer that `id` addresses: "~" followed by its name ("~" alone is the engine's
// own layer, named ""); null when `id` is no such address or the layer does not exist.
IDisplayObject* FindMessageLayerById(CCorvane& engine, const std::string& id);
// What [lydel] does with `block`.
void DeleteLayerTag(CCorvane& engine, const CScriptBlock& block, bool restoring);

// A layer tag log kept in memory: layer id to the blocks that built it.
class CLayerTagMap : public ILayerTagLog {
public:
    void Record(const std::string& layer, const CScriptBlock& block) override {
        m_lists[layer].push_back(block);
    }
    void Remove(const std::string& layer) override { m_lists.erase(layer); }
    std::vector<CScriptBlock> Entries(const std::string& layer) const override;
    void Replace(const std::string& layer, std::vector<CScriptBlock> blocks) override;
    const std::map<std::string, std::vector<CScriptBlock>>& Lists() const { return m_lists; }

private:
    std::map<std::string, std::vector<CScriptBlock>> m_lists;
};

}  // namespace corvane
