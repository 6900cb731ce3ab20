// The layer tags (lyc, lyprop, lydel, animedel, lydrag), the event tags (the seton and delon
// families, lyevent) and the display service that they work on. Every tag records itself in the
// layer tag log of the save data unless it runs with the restoring flag.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/Layer.h"
#include "engine/Corvane.h"
#include "graphics/Renderer.h"

namespace corvane {

class CDisplay;

// Makes the display over `renderer` (null: an off-screen one) the engine's display service, with
// layer events dispatched by the engine, and registers the layer and transition tags.
std::shared_ptr<CDisplay> InstallDisplay(CCorvane& engine,
                                         std::shared_ptr<IGraphicsRenderer> renderer);
void RegisterLayerTags(CCorvane& engine);
// Registered by RegisterLayerTags: lytween, tweenset, /tweenset, lytweendel; anime; lyedit;
// slider and uidel.
void RegisterTweenTags(CCorvane& engine);
void RegisterAnimationTags(CCorvane& engine);
void RegisterPixelEditTags(CCorvane& engine);
void RegisterSliderTags(CCorvane& engine);

// Layer-tag pieces that other display tags share.
// A hexadecimal colour word 0xAARRGGBB: optional spaces and sign, an optional "0x", then hex
// digits; beyond 32 bits it is 0xFFFFFFFF.
std::uint32_t HexColorWord(const std::string& text);
// Logs `message` (a UTF-8 template of file, line, tag and `value`) at `level`.
void ReportTagMessage(CCorvane& engine, int level, const char* message, const CScriptBlock& block,
                      const std::string& value);
// The image layer that [lyc] makes of the block's file (or colour) and mask, anchored at its
// centre; null after the message when an image cannot be had.
std::shared_ptr<CLayer> MakeImageLayer(CCorvane& engine, const std::shared_ptr<CDisplay>& display,
                                       const CScriptBlock& block);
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

    using CLists = std::map<std::string, std::vector<CScriptBlock>>;
    const CLists& Lists() const { return m_lists; }
    // Every list at once (save data restores them so).
    void Assign(CLists lists) { m_lists = std::move(lists); }

private:
    CLists m_lists;
};

}  // namespace corvane
