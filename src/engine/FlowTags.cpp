// The tags that move the script position, make the engine wait and run tags built at run time,
// and the file utility tag.
#include <cstdio>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"

namespace corvane {
namespace {

// 1 << 20 = 1,048,576 bytes, the buffer CopyOut fills and writes on each pass.
constexpr std::size_t COPY_CHUNK = 1 << 20;

// Level-1 message carrying the current file, the tag's line and name, and the file and label the
// script asked for.
void LogLocationNotFound(CCorvane& engine, const CScriptBlock& block) {
    engine.LogMessage(1, ENGINE_MESSAGE::LOCATION_NOT_FOUND,
                      {engine.CurrentFile(), block.GetLine(), block.GetName(),
                       block.GetParam("file"), block.GetParam("label")});
}

void TagJump(CCorvane& engine, const CScriptBlock& block, bool) {
    // A true result from Jump is treated as "no such place" and logged.
    if (engine.Jump(block.GetParam("file"), block.GetParam("label"))) {
        LogLocationNotFound(engine, block);
    }
}

void TagCall(CCorvane& engine, const CScriptBlock& block, bool) {
    // The depth is checked before Call, so a full call stack is logged as too deep and Call is
    // never reached.
    if (engine.IsCallStackFull()) {
        engine.LogCallTooDeep(block);
    } else if (engine.Call(block.GetParam("file"), block.GetParam("label"))) {
        LogLocationNotFound(engine, block);
    }
}

void TagReturn(CCorvane& engine, const CScriptBlock&, bool) {
    // A true result from Return ends the script, the same as exit.
    if (engine.Return()) engine.SetStatus(CCorvane::Ended);
}

void TagExit(CCorvane& engine, const CScriptBlock&, bool) {
    engine.SetStatus(CCorvane::Ended);
}

void TagStop(CCorvane& engine, const CScriptBlock&, bool) {
    // The message layer's tweens are played with the skip state before the status changes. When
    // stopEndsAutomode is set, a stop also turns automode off.
    engine.Services().messages->PlayInTweens(engine.IsSkipping());
    engine.SetStatus(CCorvane::Stopped);
    if (engine.Settings().stopEndsAutomode) engine.SetAutomode(false, false);
}

void TagClickWait(CCorvane& engine, const CScriptBlock&, bool) {
    engine.Services().messages->PlayInTweens(engine.IsSkipping());
    engine.SetStatus(CCorvane::ClickWait);
}

// Picks one wait condition in this order: "se", then "video", then "scenario", else a timed wait.
// With input=2 while skipping, it returns before any caret field or status is set, so the wait is
// dropped entirely.
void TagWait(CCorvane& engine, const CScriptBlock& block, bool) {
    const std::int32_t input = LeadingInt(block.GetParam("input"));
    if (input == 2 && engine.IsSkipping()) return;
    CCorvane::CCaret& caret = engine.Caret();
    if (block.HasParam("se")) {
        caret.waitSound = true;
        caret.waitChannel = engine.Services().sound->FindChannel(block.GetParam("se"));
    } else if (block.HasParam("video")) {
        caret.waitLayer = true;
        caret.waitLayerName = block.GetParam("video");
    } else {
        // Scenario 1 waits for text after playing tweens unskipped, and 2 sets waitText2. Any
        // other value uses "time".
        switch (LeadingInt(block.GetParam("scenario"))) {
            case 1:
                caret.waitText = true;
                engine.Services().messages->PlayInTweens(false);
                break;
            case 2:
                caret.waitText2 = true;
                break;
            default:
                caret.hasWaitUntil = true;
                // Example: now 5000 ms and time=1500 give waitUntil 6500.
                caret.waitUntil = engine.Clock().NowMs() +
                                  static_cast<std::uint32_t>(LeadingInt(block.GetParam("time")));
                engine.Services().messages->PlayInTweens(engine.IsSkipping());
                break;
        }
    }
    // input=1 turns the wait into a click wait without the glyph. Every other input gives Waiting.
    if (input == 1) {
        caret.noGlyph = true;
        engine.SetStatus(CCorvane::ClickWait);
    } else {
        engine.SetStatus(CCorvane::Waiting);
    }
}

// `if`, `elseif` and `loop`: a false condition moves to the target the parser compiled in.
void TagBranch(CCorvane& engine, const CScriptBlock& block, bool) {
    // A zero estimate (false) moves the caret to the block index the parser stored. A nonzero one
    // falls through to the next block.
    if (LeadingInt(block.GetParam("estimate")) == 0) {
        engine.Caret().index = LeadingInt(block.GetParam(SCRIPT_INDEX));
    }
}

void TagGoto(CCorvane& engine, const CScriptBlock& block, bool) {
    // Unconditional move to the stored block index.
    engine.Caret().index = LeadingInt(block.GetParam(SCRIPT_INDEX));
}

// Splits at commas; a backslash makes the next whole character literal.
std::vector<std::string> SplitTagData(const std::string& data, int charset) {
    // Starts with one empty item, so "" yields one empty item and ",a" yields "" and "a". Example:
    // "layer,id,a\,b" gives ["layer", "id", "a,b"]. A backslash as the last byte is kept, since
    // nothing follows it.
    std::vector<std::string> items(1);
    const char* p = data.data();
    const char* const end = p + data.size();
    while (p < end) {
        if (*p == ',') {
            items.emplace_back();
            ++p;
            continue;
        }
        if (*p == '\\' && p + 1 < end) ++p;
        // Advances by one whole character in the charset, so the later bytes of a multi-byte
        // character are never tested as a comma or backslash.
        const char* next = NextChar(p, end, charset);
        items.back().append(p, next);
        p = next;
    }
    return items;
}

void TagTag(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    const std::vector<std::string> items = SplitTagData(block.GetParam("data"), engine.Charset());
    // An even count means a name without a value, so nothing runs.
    if (items.size() % 2 == 0) {
        engine.LogMessage(1, ENGINE_MESSAGE::BAD_PARAMETERS,
                          {engine.CurrentFile(), block.GetLine()});
        return;
    }
    CScriptBlock built(items[0], 0);
    for (std::size_t i = 1; i + 1 < items.size(); i += 2) built.SetParam(items[i], items[i + 1]);
    engine.Execute(built, restoring);
}

// An OS path named by a script: `\` separators become `/`, a relative path lies under the data
// folder, and a Shift_JIS name is written in UTF-8 as the file system expects.
std::string ScriptOsPath(const std::string& name, int charset) {
    std::string path = ToOsSeparators(name, charset);
    if (charset != CHARSET_UTF8) {
        std::string utf8;
        // ConvertText returns false on success. If the conversion fails, the path keeps the
        // script's bytes.
        if (!ConvertText(path, EncodingOfCharset(charset), ENCODING::UTF8, utf8)) path = utf8;
    }
    // A path starting with "/" is left absolute. With no data folder, a relative path stays
    // relative.
    if (!path.empty() && path[0] != '/' && !storage::DataFolder().empty()) {
        path = storage::DataFolder() + "/" + path;
    }
    return path;
}

// True on failure to create or write the destination.
bool CopyOut(CFile& source, const std::string& osPath) {
    // Creates the parent folders first. slash > 0 skips this for a name directly under "/".
    const std::size_t slash = osPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && MakeOsFolders(osPath.substr(0, slash))) {
        return true;
    }
    std::unique_ptr<IOsWriteFile> out = CreateOsFile(osPath);
    if (!out) return true;
    // Reads until Read returns 0. A failed Write returns at once, without Commit.
    std::vector<char> chunk(COPY_CHUNK);
    for (;;) {
        const std::size_t count = source.Read(chunk.data(), chunk.size());
        if (count == 0) break;
        if (out->Write(chunk.data(), count)) return true;
    }
    // Commit's result becomes the result.
    return out->Commit();
}

// "copy" reads through the engine's pack file access and writes an OS file. "delete" removes an OS
// file, and "clear_cache" resets storage. Any other command does nothing.
void TagFile(CCorvane& engine, const CScriptBlock& block, bool) {
    const std::string& command = block.GetParam("command");
    if (command == "copy") {
        CCorvanePackFile source;
        // Open returning true is logged as file not found.
        if (source.Open(block.GetParam("src"))) {
            engine.LogMessage(1, ENGINE_MESSAGE::FILE_NOT_FOUND,
                              {engine.CurrentFile(), block.GetLine()});
            return;
        }
        if (CopyOut(source, ScriptOsPath(block.GetParam("dst"), engine.Charset()))) {
            engine.LogMessage(1, ENGINE_MESSAGE::FILE_NOT_CREATED,
                              {engine.CurrentFile(), block.GetLine()});
        }
    } else if (command == "delete") {
        // The result of std::remove is ignored, so a missing target goes unreported.
        std::remove(ScriptOsPath(block.GetParam("target"), engine.Charset()).c_str());
    } else if (command == "clear_cache") {
        storage::Reset();
    }
}

// The parameters each tag reads (engine/TagParameters.h).
const CTagParameterRow FLOW_TAG_PARAMETERS[] = {
    {"jump", "file:script label:label"},
    {"call", "file:script label:label"},
    {"return", ""},
    {"exit", ""},
    {"stop", ""},
    {"@", ""},
    {"wait", "time input se video scenario"},
    {"if", "estimate"},
    {"elseif", "estimate"},
    {"loop", "estimate"},
    {"tag", "data"},
    {"file", "command src dst target"},
    {SCRIPT_GOTO, SCRIPT_INDEX},
};

// 13 rows; if, elseif and loop share TagBranch.
const struct {
    const char* name;
    void (*handler)(CCorvane&, const CScriptBlock&, bool);
} FLOW_TAGS[] = {
    {SCRIPT_GOTO, TagGoto}, {"tag", TagTag},       {"stop", TagStop},     {"jump", TagJump},
    {"call", TagCall},      {"return", TagReturn}, {"exit", TagExit},     {"wait", TagWait},
    {"@", TagClickWait},    {"if", TagBranch},     {"elseif", TagBranch}, {"loop", TagBranch},
    {"file", TagFile},
};

}  // namespace

// Registers every handler, then the parameter rows.
void RegisterFlowTags(CCorvane& engine) {
    for (const auto& row : FLOW_TAGS) engine.RegisterTag(row.name, row.handler);
    engine.DescribeTags(FLOW_TAG_PARAMETERS);
}

}  // namespace corvane
