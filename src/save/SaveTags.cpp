// The tags that save and load: `save`, `load` and `autosave`, and the installation of the save
// manager with its replay records.
#include "display/Display.h"
#include "save/SaveData.h"
#include "text/MessageLayers.h"

namespace corvane {
namespace {

void TagSave(CSaveData& save, const CScriptBlock& block) {
    if (block.HasParam("file")) save.SaveSlot(block.GetParam("file"));
    save.SaveGlobal(true);
}

// With `type` the loaded scene comes in through the transition that this tag's parameters
// describe.
void TagLoad(CCorvane& engine, CSaveData& save, const CScriptBlock& block, bool restoring) {
    save.SaveGlobal(true);
    const bool transition = block.HasParam("type");
    if (save.ReadSaveFile(block.GetParam("file"),
                          transition ? CSaveData::SHOW_BY_TRANSITION : CSaveData::SHOW_AT_ONCE) ||
        !transition) {
        return;
    }
    engine.Execute(CScriptBlock("trans", block.GetParams(), block.GetLine()), restoring);
}

void TagAutosave(CCorvane& engine, const CScriptBlock& block) {
    const std::string& allow = block.GetParam("allow");
    if (allow == "0" || allow == "1" || allow == "2") {
        engine.Settings().autosaveMode = allow[0] - '0';
    }
}

}  // namespace

std::shared_ptr<CSaveData> InstallSaveData(CCorvane& engine, std::shared_ptr<CDisplay> display,
                                           std::shared_ptr<CMessageLayers> layers) {
    auto layerTags = std::make_shared<CLayerTagMap>();
    auto sounds = std::make_shared<CSoundRestoreRecords>();
    auto save = std::make_shared<CSaveData>(engine, std::move(display), std::move(layers),
                                            layerTags, sounds);
    CEngineServices& services = engine.Services();
    services.save = save;
    services.layerTagLog = layerTags;
    services.soundRecords = sounds;
    // The tags hold the manager weakly: it is the engine's service and dies with it.
    std::weak_ptr<CSaveData> weak = save;
    engine.RegisterTag("save", [weak](CCorvane&, const CScriptBlock& block, bool) {
        if (auto owner = weak.lock()) TagSave(*owner, block);
    });
    engine.RegisterTag("load", [weak](CCorvane& target, const CScriptBlock& block, bool restoring) {
        if (auto owner = weak.lock()) TagLoad(target, *owner, block, restoring);
    });
    // A load with a `type` shows the loaded scene through a transition made of its parameters.
    engine.DescribeTag("save", "file");
    engine.DescribeTag("load", "file type time rule:image vague input");
    engine.DescribeTag("autosave", "allow");
    engine.RegisterTag("autosave", [](CCorvane& target, const CScriptBlock& block, bool) {
        TagAutosave(target, block);
    });
    return save;
}

}  // namespace corvane
