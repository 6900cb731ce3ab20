// The engine's save manager: save slots, the global file "saveg.dat" (read marks and "g."
// variables) and the system file "system.dat" ("s." variables), all in the save folder, and the
// replay records that a slot keeps. Loading a slot re-initialises the engine, restores its state
// and executes the recorded tags again in a fixed order, with the restoring flag so that nothing
// records itself twice. A file is read and checked completely before the engine changes; a file
// that is damaged or foreign is refused whole with a log line. Writing goes through a temporary
// file, so a failed write keeps the old file and logs; nothing here throws.
#pragma once

#include <memory>
#include <string>

#include "engine/Corvane.h"
#include "save/SaveFile.h"
#include "save/SlotData.h"
#include "save/SoundRecords.h"

namespace corvane {

class CDisplay;
class CMessageLayers;

class CSaveData : public ISaveData {
public:
    // How a loaded scene appears: at once, or left on the back page for a transition.
    enum SHOW : int { SHOW_AT_ONCE, SHOW_BY_TRANSITION };

    // Everything is borrowed from the engine's services and lives as long as the engine.
    CSaveData(CCorvane& engine, std::shared_ptr<CDisplay> display,
              std::shared_ptr<CMessageLayers> layers, std::shared_ptr<CLayerTagMap> layerTags,
              std::shared_ptr<CSoundRestoreRecords> sounds);

    // ISaveData
    void ReadSaveFiles(CCorvaneVariables& variables) override;
    // Forgets the replay records of the scene that a re-initialisation drops.
    void ClearRunTables() override;
    void SaveAutosave() override { SaveSlot(AUTOSAVE, false); }
    // Unless forced, only while "g." variables or read marks changed since the last write.
    void SaveGlobal(bool force) override;
    // In autosave mode 1 or 2 the autosave slot, then the global and system files.
    void ExitSave() override;
    // A global or system file that a server sync replaced is read again into the store.
    void FileReplaced(const std::string& name) override;

    // Runs the Lua save handler, then writes the slot `name`, with the backlog's pages unless
    // `withBacklog` is off. True when it was not written.
    bool SaveSlot(const std::string& name, bool withBacklog = true);
    // Reads `name` and applies it by its kind (a slot is loaded, see LoadSlot), then runs the Lua
    // load handler. True, with nothing changed, when the file is missing or refused.
    bool ReadSaveFile(const std::string& name, SHOW show = SHOW_AT_ONCE);
    // Reads `name` (a slot) into `slot` without applying it; true when it is missing or refused.
    bool ReadSlot(const std::string& name, CSlotData& slot);
    // The slot the running engine would write now.
    CSlotData Capture(bool withBacklog = true) const;

    CSaveFolder& Folder() { return m_folder; }
    CLayerTagMap& LayerTags() { return *m_layerTags; }
    CSoundRestoreRecords& Sounds() { return *m_sounds; }

    static constexpr const char* GLOBAL_FILE = "saveg.dat";
    static constexpr const char* SYSTEM_FILE = "system.dat";
    static constexpr const char* AUTOSAVE = "autosave.dat";

private:
    // The file's kind and payload; true, logged unless the file is simply missing, when there is
    // no readable save file of ours.
    bool ReadContainer(const std::string& name, SAVE_KIND& kind, CSerializer& reader);
    bool WriteFile(const std::string& name, SAVE_KIND kind, CSerializer& writer);
    // Applies an opened global or system file to `variables` (and the engine's read marks);
    // true, logged, when it is damaged or a slot.
    bool ApplyVariableFile(const std::string& name, SAVE_KIND kind, CSerializer& reader,
                           CCorvaneVariables& variables);
    // Reads an opened slot into `slot`; true, logged, when it is damaged or no slot.
    bool ReadSlotPayload(const std::string& name, SAVE_KIND kind, CSerializer& reader,
                         CSlotData& slot);
    // Calls copy(slot field, engine field) for every field that a slot keeps as it is.
    template <class Copy>
    void MirrorFields(CSlotData& slot, Copy&& copy) const;
    // The steps of a load once the slot is known to be sound.
    void LoadSlot(CSlotData slot, SHOW show);
    void CaptureBacklog(CSlotData& slot, bool withBacklog) const;
    void RestoreBacklog(const CSlotData& slot);
    void RepairCallStack();
    void ReplayMessageLayers(const CSlotData& slot);
    void ReplayLayers(const CSlotData& slot);

    CCorvane& m_engine;
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CMessageLayers> m_layers;
    std::shared_ptr<CLayerTagMap> m_layerTags;
    std::shared_ptr<CSoundRestoreRecords> m_sounds;
    CSaveFolder m_folder;
};

// Makes the save manager the engine's save service with its replay records (layer tags, sounds)
// and registers `save`, `load` and `autosave`. Install the display and the message layers first.
std::shared_ptr<CSaveData> InstallSaveData(CCorvane& engine, std::shared_ptr<CDisplay> display,
                                           std::shared_ptr<CMessageLayers> layers);

}  // namespace corvane
