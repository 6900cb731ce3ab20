/*
 * Checks a game folder without running it, using the engine's own script loader, tag registry and
 * pack file search. CheckGame points storage at the folder, reads system.ini to choose the script
 * character set, and hands the names FindScripts gathers to CChecker::Run. Run loads each script
 * once through the Script cache and collects macros before checking any block, because tag lookups
 * consult them. It then checks every block's tag and the literal references in its parameters, and
 * only afterwards reports labels that no reference reached. CEngineTags supplies an engine that is
 * built but never booted, for its registry, parameter descriptions and default macro files.
 */
#include "GameChecker.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/EngineHost.h"
#include "graphics/ImageLoaders.h"
#include "input/Input.h"
#include "platform/headless/Headless.h"
#include "platform/headless/NullAudioDevice.h"
#include "script/ScriptLoader.h"
#include "shell/Configuration.h"
#include "shell/DynamicVariables.h"
#include "shell/Startup.h"
#include "sound/Sound.h"
#include "storage/File.h"

namespace corvane::check {

// Counts over every finding in the report, whatever a printer later filters out.
std::size_t CReport::Count(CFinding::SEVERITY severity) const {
    return static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(),
        [severity](const CFinding& finding) { return finding.severity == severity; }));
}

namespace {

namespace fs = std::filesystem;

// True only when all three parameters are present; if any one is missing, the image itself must
// exist.
bool HasColourStandIn(const CScriptBlock& block) {
    return block.HasParam("width") && block.HasParam("height") && block.HasParam("color");
}

// The extension includes its dot and is lowercased in ASCII only, so "A.IET" matches ".iet";
// callers here pass the dot.
bool HasExtension(const fs::path& path, std::string_view extension) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return ext == extension;
}

// The engine with every subsystem's tags registered, made as the main window makes it but never
// booted: the registry, the parameter rows and the macro file list a game starts with.
class CEngineTags {
public:
    // Input is created before the engine. Only tags for which ParseTagParameters returns false get
    // a stored description; for any other tag, CheckBlock checks just the name.
    CEngineTags() : m_windows(1280, 720) {
        CInput::Create(m_input);
        m_engine = CreateGameEngine(m_windows, m_clock, nullptr, nullptr,
                                    std::make_shared<CNullAudioDevice>());
        for (const auto& [tag, text] : m_engine->TagParameters()) {
            std::string problem;
            CTagDescription description;
            if (!ParseTagParameters(text, description, problem)) m_descriptions[tag] = description;
        }
    }
    // The engine is released before input is destroyed, the reverse of construction.
    ~CEngineTags() {
        m_engine.reset();
        CInput::Destroy();
    }
    CEngineTags(const CEngineTags&) = delete;
    CEngineTags& operator=(const CEngineTags&) = delete;

    bool IsRegistered(const std::string& tag) const { return m_engine->IsRegistered(tag); }
    // Null for a tag without a stored description.
    const CTagDescription* Describe(const std::string& tag) const {
        const auto it = m_descriptions.find(tag);
        return it == m_descriptions.end() ? nullptr : &it->second;
    }
    const std::vector<std::string>& MacroFiles() const { return m_engine->MacroFiles(); }

private:
    CHeadlessWindowSystem m_windows;
    CVirtualClock m_clock;
    CScriptedInputSource m_input;
    std::unique_ptr<CCorvane> m_engine;
    std::map<std::string, CTagDescription> m_descriptions;
};

// Holds references to the options and the report, which must outlive it; constructing it also
// builds the engine through m_tags. The image and sound extension lists come from the standard
// loaders and are what FileExists appends to bare names.
class CChecker {
public:
    CChecker(const COptions& options, CReport& report, int charset)
        : m_options(options), m_report(report), m_charset(charset) {
        const auto files = std::make_shared<CCorvanePackFileFactory>();
        m_imageExtensions = CImageLoaders::CreateStandard(files)->Extensions();
        m_soundExtensions = CSoundLoaders::CreateStandard(files)->Extensions();
    }

    // Checks the scripts and the boot script `boot` that system.ini names.
    void Run(const std::set<std::string>& scriptNames, const std::string& boot);

private:
    // A cached load result; an entry whose load logged anything is never missing.
    struct CScriptEntry {
        bool missing = false;
        std::string name;  // the name it loaded under
        CParsedScript parsed;
        std::string refusal;  // why the engine refuses a file past its size bounds
    };

    // The script `name` (or `name` + ".iet") as the engine loads it; null when there is none.
    const CScriptEntry* Script(std::string name);
    void CollectMacros(const std::set<std::string>& scriptNames);
    void CheckScript(const CScriptEntry& script);
    void CheckBlock(const CScriptEntry& script, const CScriptBlock& block);
    // Checks the parameter `key` of `block`, whose description says it names a `kind`.
    void CheckReference(const CScriptEntry& script, const CScriptBlock& block,
                        const CTagDescription& description, const CTagParameter& parameter);
    void CheckLabel(const CScriptEntry& script, const CScriptBlock& block,
                    const CTagDescription& description, const std::string& key);
    void ReportUnreachedLabels(const CScriptEntry& script);
    // Whether `name` opens as given or with one of `extensions` appended.
    bool FileExists(const std::string& name, const std::vector<std::string>& extensions) const;
    bool IsTagOrMacro(const std::string& name) const {
        return m_tags.IsRegistered(name) || m_macros.count(name) != 0;
    }
    void Add(const std::string& file, std::int32_t line, CFinding::SEVERITY severity,
             std::string message) {
        m_report.findings.push_back({file, line, severity, std::move(message)});
    }
    // "[tag key="value"] " as findings quote a parameter.
    static std::string Quote(const CScriptBlock& block, const std::string& key) {
        return "[" + block.GetName() + " " + key + "=\"" + block.GetParam(key) + "\"] ";
    }

    const COptions& m_options;
    CReport& m_report;
    int m_charset;
    CEngineTags m_tags;
    std::vector<std::string> m_imageExtensions;
    std::vector<std::string> m_soundExtensions;
    // Entries are never removed, so the pointers Script returns stay valid for the checker's life.
    std::map<std::string, CScriptEntry> m_scripts;  // by the name asked for
    std::set<std::string> m_macros;
    std::set<std::string> m_macroFiles;                       // names they loaded under
    // Filled by CheckLabel and read by ReportUnreachedLabels.
    std::set<std::pair<std::string, std::string>> m_reached;  // (script, label)
};

// Separators become backslashes before the lookup, so "a/b.iet" and "a\b.iet" share one entry and
// one load. A failed load stays cached and marked missing, so later lookups return null without
// loading again.
const CChecker::CScriptEntry* CChecker::Script(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    auto [it, added] = m_scripts.try_emplace(name);
    CScriptEntry& entry = it->second;
    if (added) {
        entry.name = name;
        std::vector<std::string> log;
        // A file that is there but refused for its size still fails with the reason logged.
        const bool failed = LoadScriptFile(entry.name, m_charset, nullptr, entry.parsed, log);
        entry.missing = failed && log.empty();
        if (failed && entry.parsed.errors.empty() && !log.empty()) {
            // The name plus two characters are cut from the last log line. For "x.iet", the line
            // "x.iet: too large" leaves "too large"; min keeps substr in range for a shorter line.
            entry.refusal = log.back().substr(std::min(log.back().size(), entry.name.size() + 2));
        }
    }
    return entry.missing ? nullptr : &entry;
}

void CChecker::Run(const std::set<std::string>& scriptNames, const std::string& boot) {
    if (!Script(boot)) {
        Add("system.ini", 0, CFinding::ERROR, "the boot script " + boot + " is not in the game");
    }
    // Must precede every CheckScript, since IsTagOrMacro reads m_macros.
    CollectMacros(scriptNames);
    std::vector<const CScriptEntry*> checked;
    for (const std::string& name : scriptNames) {
        if (const CScriptEntry* script = Script(name)) {
            CheckScript(*script);
            checked.push_back(script);
        }
    }
    // Runs only after every script is checked, because a reference in any script can reach a label
    // in another.
    if (m_options.unreachedLabels) {
        for (const CScriptEntry* script : checked) ReportUnreachedLabels(*script);
    }
    m_report.scripts = checked.size();
    std::stable_sort(m_report.findings.begin(), m_report.findings.end(),
                     [](const CFinding& a, const CFinding& b) {
                         return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
}

// A macro is a label of a macro file: the engine's default list, and every file that a
// `macroadd` anywhere in the game names literally.
void CChecker::CollectMacros(const std::set<std::string>& scriptNames) {
    // Starts from the engine's default macro files, then adds the file of each macroadd whose
    // value does not start with $. A file outside scriptNames is still loaded and cached by
    // Script. Every label of a loaded macro file becomes a macro name.
    std::vector<std::string> files = m_tags.MacroFiles();
    for (const std::string& name : scriptNames) {
        const CScriptEntry* script = Script(name);
        if (!script) continue;
        for (const auto& block : script->parsed.blocks) {
            const std::string& file = block->GetParam("file");
            if (block->GetName() == "macroadd" && !file.empty() && file[0] != '$') {
                files.push_back(file);
            }
        }
    }
    for (const std::string& file : files) {
        const CScriptEntry* script = Script(file);
        if (!script) continue;
        m_macroFiles.insert(script->name);
        for (const auto& label : script->parsed.labels) m_macros.insert(label.first);
    }
}

void CChecker::CheckScript(const CScriptEntry& script) {
    if (!script.refusal.empty()) Add(script.name, 0, CFinding::ERROR, script.refusal);
    // Compile messages read "(LINE): text".
    for (const std::string& error : script.parsed.errors) {
        std::int32_t line = 0;
        std::size_t i = error.size() > 1 && error[0] == '(' ? 1 : error.size();
        for (; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i) {
            line = line * 10 + (error[i] - '0');
        }
        const std::size_t text = error.find("): ");
        Add(script.name, line, CFinding::ERROR,
            text == std::string::npos ? error : error.substr(text + 3));
    }
    for (const auto& block : script.parsed.blocks) CheckBlock(script, *block);
}

void CChecker::CheckBlock(const CScriptEntry& script, const CScriptBlock& block) {
    const std::string& name = block.GetName();
    if (name.empty() || name[0] == '\v') return;
    // An unknown tag is reported once, and its parameters are not examined.
    if (!IsTagOrMacro(name)) {
        Add(script.name, block.GetLine(), CFinding::ERROR,
            "[" + name + "] is neither a tag nor a macro of this game");
        return;
    }
    const CTagDescription* description = m_tags.Describe(name);
    // A tag with no stored description has only its name checked.
    if (!description) return;
    for (const auto& [key, value] : block.GetParams()) {
        if (key.empty() || key[0] == '\v') continue;
        const CTagParameter* parameter = description->Find(key);
        if (!parameter) {
            // acceptsOthers lets a tag take keys its description does not list, without a warning.
            if (!description->acceptsOthers) {
                Add(script.name, block.GetLine(), CFinding::WARNING,
                    Quote(block, key) + "the tag has no parameter " + key);
            }
            continue;
        }
        // VALUE parameters name nothing to look up; values starting with $ are computed when the
        // game runs and are only counted.
        if (parameter->kind == PARAMETER_KIND::VALUE) continue;
        if (!value.empty() && value[0] == '$') {
            ++m_report.skipped;
            continue;
        }
        CheckReference(script, block, *description, *parameter);
    }
}

void CChecker::CheckReference(const CScriptEntry& script, const CScriptBlock& block,
                              const CTagDescription& description, const CTagParameter& parameter) {
    // Empty values pass for the file and script kinds. Fonts and movies are looked up only under
    // their exact names; images and sounds are also tried with each loader extension appended. A
    // missing target gives one error naming its kind.
    const std::string& value = block.GetParam(parameter.name);
    const char* missing = nullptr;
    switch (parameter.kind) {
        case PARAMETER_KIND::IMAGE:
            // An image with a colour to stand in for it may be missing: the layer is that colour.
            if (!value.empty() && !HasColourStandIn(block) &&
                !FileExists(value, m_imageExtensions)) {
                missing = "image";
            }
            break;
        case PARAMETER_KIND::SOUND:
            if (!value.empty() && !FileExists(value, m_soundExtensions)) missing = "sound";
            break;
        case PARAMETER_KIND::FONT:
            if (!value.empty() && !FileExists(value, {})) missing = "font";
            break;
        case PARAMETER_KIND::MOVIE:
            if (!value.empty() && !FileExists(value, {})) missing = "movie";
            break;
        case PARAMETER_KIND::SCRIPT:
            // This lookup also loads and caches the script, which CheckLabel then reuses.
            if (!value.empty() && !Script(value)) missing = "script";
            break;
        case PARAMETER_KIND::LABEL:
            CheckLabel(script, block, description, parameter.name);
            break;
        case PARAMETER_KIND::TAG:
            if (!IsTagOrMacro(value)) {
                Add(script.name, block.GetLine(), CFinding::ERROR,
                    Quote(block, parameter.name) + "names neither a tag nor a macro");
            }
            break;
        case PARAMETER_KIND::VALUE:
            break;
    }
    if (missing) {
        Add(script.name, block.GetLine(), CFinding::ERROR,
            Quote(block, parameter.name) + "no " + missing + " of this name is in the game");
    }
}

// A label is looked up in the script the tag names, else in the tag's own script; as when the
// engine jumps, "*name" also finds the label name.
void CChecker::CheckLabel(const CScriptEntry& script, const CScriptBlock& block,
                          const CTagDescription& description, const std::string& key) {
    // The target script is the value of the description's last SCRIPT-kind parameter, when that
    // value is non-empty. If "*start" is not a label but "start" is, then "start" is recorded as
    // reached, matching the keys of labelLines.
    const std::string& label = block.GetParam(key);
    std::string file;
    for (const CTagParameter& parameter : description.parameters) {
        if (parameter.kind == PARAMETER_KIND::SCRIPT) file = block.GetParam(parameter.name);
    }
    if (!file.empty() && file[0] == '$') return;  // counted with the file
    const CScriptEntry* target = file.empty() ? &script : Script(file);
    if (!target || label.empty()) return;  // a missing file is reported with the file
    const auto& labels = target->parsed.labels;
    std::string found = label;
    if (labels.count(found) == 0 && label[0] == '*') found = label.substr(1);
    if (labels.count(found) == 0) {
        Add(script.name, block.GetLine(), CFinding::ERROR,
            Quote(block, key) + "no such label in " + target->name);
        return;
    }
    m_reached.insert({target->name, found});
}

void CChecker::ReportUnreachedLabels(const CScriptEntry& script) {
    // Each label in labelLines not recorded in m_reached under this script's loaded name gives a
    // warning at its own line.
    if (m_macroFiles.count(script.name) != 0) return;  // its labels are reached as tags
    for (const auto& [label, line] : script.parsed.labelLines) {
        if (m_reached.count({script.name, label}) != 0) continue;
        Add(script.name, line, CFinding::WARNING,
            "*" + label + " is never the target of a literal jump, call or link");
    }
}

bool CChecker::FileExists(const std::string& name,
                          const std::vector<std::string>& extensions) const {
    CCorvanePackFile file;
    // Open returns false on success, so the first name that opens ends the search. For the name
    // "bg" and an extension e, it tries "bg" and then "bg.e"; with no extensions, only the exact
    // name counts.
    if (!file.Open(name)) return true;
    for (const std::string& extension : extensions) {
        if (!file.Open(name + "." + extension)) return true;
    }
    return false;
}

// A name from the OS (UTF-8) in the script character set, with `\` separators.
std::string ScriptName(const fs::path& relative, int charset) {
    // The converted text is used only when ConvertText returns false; otherwise the UTF-8 name
    // stands.
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::string converted;
    if (charset != CHARSET_UTF8 &&
        !ConvertText(name, ENCODING::UTF8, EncodingOfCharset(charset), converted)) {
        return converted;
    }
    return name;
}

// Every script of the game: loose `.iet` files below the folder, entries of the primary pack
// and of the archives that name a folder by their own name (`voice.pfs` holds `voice\...`).
std::set<std::string> FindScripts(const fs::path& folder, int charset) {
    std::set<std::string> names;
    std::vector<std::string> archives;
    std::error_code error;
    // A directory error ends the walk quietly with what was found so far, and an entry whose type
    // cannot be read is skipped.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const fs::path relative = it->path().lexically_relative(folder);
        if (HasExtension(relative, ".iet")) names.insert(ScriptName(relative, charset));
        if (HasExtension(relative, ".pfs")) archives.push_back(ScriptName(relative, charset));
    }
    const auto addEntries = [&names](const std::string& archive, const std::string& prefix) {
        std::vector<std::string> entries;
        // An archive whose entries cannot be listed adds nothing; each .iet entry is added under
        // the given prefix.
        if (CPackFile::ListEntries(archive, entries)) return;
        for (const std::string& entry : entries) {
            if (HasExtension(fs::path(entry), ".iet")) names.insert(prefix + entry);
        }
    };
    const std::string& primary = storage::PrimaryPackPath();
    if (!primary.empty()) addEntries(primary, "");
    for (const std::string& archive : archives) {
        // Only a top-level archive with the primary pack's file name counts as the primary pack,
        // and it is skipped so that it is not listed twice.
        if (fs::path(primary).filename() == fs::path(archive).filename() &&
            archive.find('\\') == std::string::npos) {
            continue;  // the primary pack itself
        }
        // The prefix drops the four characters of ".pfs" and adds a backslash: "voice.pfs" gives
        // "voice\", so its entry "a.iet" becomes "voice\a.iet".
        addEntries(archive, archive.substr(0, archive.size() - 4) + "\\");
    }
    return names;
}

}  // namespace

// Returns true only when the folder cannot be used. Storage is pointed at the folder and
// provisionally at CHARSET_SJIS before system.ini is read; the charset is then replaced by the one
// the settings name.
bool CheckGame(const COptions& options, CReport& report, std::string& problem) {
    std::error_code error;
    const fs::path folder = fs::absolute(options.game, error);
    if (error || !fs::is_directory(folder, error)) {
        problem = options.game + " is not a folder";
        return true;
    }
    storage::SetDataFolder(folder.string());
    storage::SetCharset(CHARSET_SJIS);
    storage::SetPrimaryPackPath(FindPrimaryPack(folder.string(), CORVANE_TITLE_PACK, ""));
    CDynamicVariables& settings = CDynamicVariables::Instance();
    CCorvanePackFile ini;
    std::vector<std::uint8_t> bytes;
    // Open and ReadAll report failure as true, and either failure clears bytes, so an unreadable
    // system.ini loads as empty text.
    if (ini.Open("system.ini") || ini.ReadAll(bytes)) bytes.clear();
    LoadConfigurationText(std::string(bytes.begin(), bytes.end()), settings);
    // A --charset value overrides ini.Charset before the charset is derived.
    if (!options.charset.empty()) settings.SetString("ini.Charset", options.charset);
    // Resetting drops anything the caller's report already held.
    report = CReport{};
    report.charset = CharsetOfSettings(settings);
    // Set before any script is found or loaded, so pack lookups use the game's charset.
    storage::SetCharset(report.charset);

    CChecker checker(options, report, report.charset);
    checker.Run(FindScripts(folder, report.charset), settings.GetString("ini.Boot"));
    return false;
}

}  // namespace corvane::check
