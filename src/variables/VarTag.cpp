/*
 * Implements the var tag. With `data`, the tag stores that text under `name`. Otherwise `system`
 * picks one function from an ordered table, and the function runs with a per-call CVarCall
 * bundling the engine, the block and the shared random generator. Each function writes its answer
 * into the engine's store, under `name` or under members "name.part". Answers come from the
 * engine's services, the host clock and fonts, storage, or the algorithms of TextFunctions. The
 * functions that log errors write nothing in that case. Registration also lists the tag's
 * parameters and marks `key` secret.
 */
#include "variables/VarTag.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"
#include "storage/OsFiles.h"
#include "storage/OsPath.h"
#include "variables/HostInfo.h"
#include "variables/TextFunctions.h"
#include "variables/VariableLimits.h"

namespace corvane {
namespace {

// The CRC reads files in 1 MiB blocks, so memory stays bounded whatever the file size.
constexpr std::size_t CRC_BLOCK = 1 << 20;
// A key shorter than this gives an empty result in hmac_sha1_base64.
constexpr std::size_t HMAC_MIN_KEY = 20;
constexpr const char* DEFAULT_DATE_FORMAT = "yyyy/MM/dd hh:mm:ss";
// Stands for a character that the target encoding cannot hold.
constexpr const char* REPLACEMENT = "?";

// Identifies a row of VAR_MESSAGES; Error finds the text by this id.
enum class VAR_MESSAGE {
    NEGATIVE_RANGE,
    RANGE_BEYOND_SOURCE,
    ENCODING_MISSING,
    UNKNOWN_TO,
    UNKNOWN_FROM,
    TOO_MANY_ELEMENTS,
};

// Format texts in UTF-8. Each takes the file name and line; TOO_MANY_ELEMENTS also takes the
// element bound.
const struct {
    VAR_MESSAGE id;
    const char* text;
} VAR_MESSAGES[] = {
    {VAR_MESSAGE::NEGATIVE_RANGE,
     "%s(%d): positionパラメータまたはlengthパラメータに負の値が設定されています。"},
    {VAR_MESSAGE::RANGE_BEYOND_SOURCE,
     "%s(%d): "
     "positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。"},
    {VAR_MESSAGE::ENCODING_MISSING,
     "%s(%d): [var system=\"convert_encoding\"] "
     "変換元文字コード(from)または変換先文字コード(to)の指定がありません。"},
    {VAR_MESSAGE::UNKNOWN_TO,
     "%s(%d): [var system=\"convert_encoding\"] "
     "変換先文字コード(to)に未知の文字コードが指定されています。"},
    {VAR_MESSAGE::UNKNOWN_FROM,
     "%s(%d): [var system=\"convert_encoding\"] "
     "変換元文字コード(from)に未知の文字コードが指定されています。"},
    {VAR_MESSAGE::TOO_MANY_ELEMENTS,
     "%s(%d): [var system=\"explode\"] 要素数が上限 (%d) を超えるため、処理を中止しました。"},
};

// The names convert_encoding accepts for from and to, compared exactly, so case matters.
const struct {
    const char* name;
    ENCODING encoding;
} ENCODING_NAMES[] = {
    {"sjis", ENCODING::SJIS},
    {"euc", ENCODING::EUCJP},
    {"jis", ENCODING::JIS},
    {"utf8", ENCODING::UTF8},
};

// One run of the tag: the engine, the block and the store the answer goes to.
struct CVarCall {
    // Holds references only: a CVarCall lives for one function call inside TagVar.
    CCorvane& engine;
    const CScriptBlock& block;
    std::mt19937& random;

    CCorvaneVariables& Variables() const { return engine.Variables(); }
    const std::string& Param(const char* key) const { return block.GetParam(key); }
    // A flag is on when the parameter is present with any value except "0", an empty value
    // included.
    bool Flag(const char* key) const { return block.HasParam(key) && block.GetParam(key) != "0"; }
    const std::string& Name() const { return block.GetParam("name"); }
    // Example: name "a" and part "size" give "a.size".
    std::string Member(std::string_view part) const { return Name() + "." + std::string(part); }

    // Logs `message` with the file and line, and the element bound for the message naming it.
    void Error(VAR_MESSAGE message) const {
        // The text is converted to the script charset, with "?" for unmappable characters. The
        // file, the line and the explode bound are passed for every message; only
        // TOO_MANY_ELEMENTS has a third placeholder.
        for (const auto& row : VAR_MESSAGES) {
            if (row.id != message) continue;
            const int charset = engine.Charset();
            const std::string text =
                charset == CHARSET_UTF8 ? std::string(row.text)
                                        : ConvertTextLossy(row.text, ENCODING::UTF8,
                                                           EncodingOfCharset(charset), REPLACEMENT);
            engine.Log().Format(1, text,
                                {engine.CurrentFile(), block.GetLine(),
                                 static_cast<std::int64_t>(MAX_EXPLODE_ELEMENTS)});
        }
    }

    // Text from the engine (UTF-8) in the script character set.
    std::string ScriptText(const std::string& utf8) const {
        const int charset = engine.Charset();
        if (charset == CHARSET_UTF8) return utf8;
        return ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(charset), REPLACEMENT);
    }

    // name.size and name.0 ...; elements beyond the new size are left as they are.
    void SetList(const std::vector<std::string>& items) const {
        // Example: three items write name.0, name.1 and name.2, then name.size 3; an older name.3
        // remains.
        for (std::size_t i = 0; i < items.size(); ++i) {
            Variables().SetString(Member(std::to_string(i)), items[i]);
        }
        Variables().SetInt(Member("size"), static_cast<std::int32_t>(items.size()));
    }
};

// Narrows 64-bit values, such as saturated ReadDecimal results or sizes, by clamping them to the
// int32 range instead of wrapping.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Read from the dynamic variables on every call; an empty value makes ResolveSaveFile fail.
std::string SaveFolder() {
    return CDynamicVariables::Instance().GetString("SaveDataPath");
}

// The OS path of `name` under the save folder, resolved as storage resolves names; true when
// the name would leave the folder or nothing is there.
bool ResolveSaveFile(const std::string& name, std::string& osPath) {
    // Names are checked and resolved in storage's charset, not the script's. The short-circuit
    // order runs the empty-folder and folder-escape checks before ResolveOsPath. True means
    // failure here.
    const int charset = storage::Charset();
    const std::string folder = SaveFolder();
    return folder.empty() || LeavesFolder(name, charset) ||
           ResolveOsPath(name, folder, charset, osPath);
}

// Returns false on success. On failure `encoding` is left untouched.
bool FindEncoding(const std::string& name, ENCODING& encoding) {
    for (const auto& row : ENCODING_NAMES) {
        if (name == row.name) {
            encoding = row.encoding;
            return false;
        }
    }
    return true;
}

// --- Variables ---------------------------------------------------------------------------------

void VarExist(const CVarCall& call) {
    const std::string& target = call.Param("target");
    bool found;
    // The qualified call to CVariables::Find bypasses any override in the scope's class, so only
    // that scope's own entries count. When there is no local scope the answer is 0.
    if (call.Flag("local")) {
        CCorvaneVariables* scope = call.Variables().InnermostLocalScope();
        found = scope != nullptr && scope->CVariables::Find(target) != nullptr;
    } else {
        found = call.Variables().Find(target) != nullptr;
    }
    call.Variables().SetInt(call.Name(), found ? 1 : 0);
}

void Delete(const CVarCall& call) {
    call.Variables().Erase(call.Name());
}

void Array(const CVarCall& call) {
    // Only sets name.size to 0; existing name.N elements stay in the store.
    call.Variables().SetInt(call.Member("size"), 0);
}

void Random(const CVarCall& call) {
    // raw is 0..65535 and is the whole result when neither bound is given. Bounds are clamped to
    // int32 first, so max - min + 1 fits in int64. Example: min 1 and max 6 give raw % 6 + 1,
    // which is 1..6. Min 5 and max 2 give divisor -2, so the result is 5 or 6.
    const std::int64_t raw = call.random() % 65536;
    if (!call.block.HasParam("min") && !call.block.HasParam("max")) {
        call.Variables().SetInt(call.Name(), static_cast<std::int32_t>(raw));
        return;
    }
    const std::int64_t low = ClampToInt32(ReadDecimal(call.Param("min")));
    const std::int64_t high = ClampToInt32(ReadDecimal(call.Param("max")));
    const std::int64_t divisor = high - low + 1;
    // Truncating remainder: a negative divisor counts by its magnitude; none gives `min`.
    const std::int64_t value = divisor == 0 ? low : raw % divisor + low;
    call.Variables().SetInt(call.Name(), static_cast<std::int32_t>(value));
}

// --- Strings -----------------------------------------------------------------------------------

void Length(const CVarCall& call) {
    // The length is counted in bytes, not characters.
    call.Variables().SetInt(call.Name(), ClampToInt32(std::int64_t(call.Param("source").size())));
}

void Find(const CVarCall& call) {
    // Byte offset of the first match, or -1 when there is none.
    const std::size_t at = call.Param("source").find(call.Param("string"));
    call.Variables().SetInt(call.Name(),
                            at == std::string::npos ? -1 : ClampToInt32(std::int64_t(at)));
}

void Substr(const CVarCall& call) {
    const std::string& source = call.Param("source");
    // Positions count bytes. The checks run in int64, and ReadDecimal saturates at 2^61, so
    // position + length cannot overflow. Example: source "abcdef", position 2 and length 3 give
    // "cde"; position 4 with length 3 logs the beyond-source error.
    const std::int64_t position = ReadDecimal(call.Param("position"));
    const std::int64_t length = ReadDecimal(call.Param("length"));
    if (position < 0 || length < 0) {
        call.Error(VAR_MESSAGE::NEGATIVE_RANGE);
    } else if (position + length > std::int64_t(source.size())) {
        call.Error(VAR_MESSAGE::RANGE_BEYOND_SOURCE);
    } else {
        call.Variables().SetString(call.Name(),
                                   source.substr(std::size_t(position), std::size_t(length)));
    }
}

void Implode(const CVarCall& call) {
    // Without `source` nothing is written. `source` names an array: elements source.0 to
    // source.(size-1), at most MAX_IMPLODE_ELEMENTS of them, joined with the delimiter (default
    // comma).
    if (!call.block.HasParam("source")) return;
    const std::string& source = call.Param("source");
    const std::string delimiter =
        call.block.HasParam("delimiter") ? call.Param("delimiter") : std::string(",");
    const std::int32_t count =
        std::min(call.Variables().GetInt(source + ".size"), MAX_IMPLODE_ELEMENTS);
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string element = call.Variables().GetString(source + "." + std::to_string(i));
        // Checked before appending, with a delimiter counted each time. When MAX_STRING_BYTES
        // would be passed, the store records the hit and `name` keeps its old value.
        if (text.size() + delimiter.size() + element.size() > MAX_STRING_BYTES) {
            call.Variables().NoteStringLimitHit();
            return;
        }
        if (i > 0) text += delimiter;
        text += element;
    }
    call.Variables().SetString(call.Name(), text);
}

void Explode(const CVarCall& call) {
    if (!call.block.HasParam("source")) return;
    const std::string delimiter =
        call.block.HasParam("delimiter") ? call.Param("delimiter") : std::string(",");
    // The default escape is a backslash. An escape parameter given empty turns escaping off, and
    // an empty delimiter never splits.
    const std::string escapes =
        call.block.HasParam("escape") ? call.Param("escape") : std::string("\\");
    std::vector<std::string> elements;
    // Splits at character boundaries of the script charset. When there are too many elements, the
    // error is logged and nothing is written.
    if (ExplodeText(call.Param("source"), delimiter, escapes, call.engine.Charset(),
                    MAX_EXPLODE_ELEMENTS, elements)) {
        call.Error(VAR_MESSAGE::TOO_MANY_ELEMENTS);
        return;
    }
    call.SetList(elements);
}

// --- Encodings ---------------------------------------------------------------------------------

void Convert(const CVarCall& call, ENCODING from, ENCODING to) {
    // Characters the target cannot hold become "?".
    call.Variables().SetString(call.Name(),
                               ConvertTextLossy(call.Param("source"), from, to, REPLACEMENT));
}

void ConvertEncoding(const CVarCall& call) {
    const std::string& fromName = call.Param("from");
    const std::string& toName = call.Param("to");
    ENCODING from = ENCODING::UTF8, to = ENCODING::UTF8;
    // The order of the checks decides the message: a missing name first, then the target (also
    // reported when it equals the source), then the source.
    if (fromName.empty() || toName.empty()) {
        call.Error(VAR_MESSAGE::ENCODING_MISSING);
    } else if (FindEncoding(toName, to) || toName == fromName) {
        call.Error(VAR_MESSAGE::UNKNOWN_TO);
    } else if (FindEncoding(fromName, from)) {
        call.Error(VAR_MESSAGE::UNKNOWN_FROM);
    } else {
        Convert(call, from, to);
    }
}

void ToUtf8(const CVarCall& call) {
    Convert(call, ENCODING::SJIS, ENCODING::UTF8);
}

void ToSjis(const CVarCall& call) {
    Convert(call, ENCODING::UTF8, ENCODING::SJIS);
}

void CharacterReferenceToUtf8(const CVarCall& call) {
    call.Variables().SetString(call.Name(), ReplaceCharacterReferences(call.Param("source")));
}

void UrlEncodeFunction(const CVarCall& call) {
    call.Variables().SetString(call.Name(), UrlEncode(call.Param("source")));
}

void UrlDecodeFunction(const CVarCall& call) {
    call.Variables().SetString(call.Name(), UrlDecode(call.Param("source")));
}

void Base64EncodeFunction(const CVarCall& call) {
    call.Variables().SetString(call.Name(), Base64Encode(call.Param("source")));
}

void HmacSha1Base64(const CVarCall& call) {
    const std::string& key = call.Param("key");
    std::string text;
    // A key shorter than HMAC_MIN_KEY bytes stores an empty string. Otherwise the 20-byte digest
    // becomes 28 Base64 characters.
    if (key.size() >= HMAC_MIN_KEY) {
        const CSha1Digest digest = HmacSha1(key, call.Param("message"));
        text = Base64Encode(
            std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
    }
    call.Variables().SetString(call.Name(), text);
}

// --- Time and system ---------------------------------------------------------------------------

void Date(const CVarCall& call) {
    CLocalTime now;
    // If local time cannot be computed nothing is written; otherwise name.year to name.second are
    // set.
    if (ToLocalTime(WallClockSeconds(), now)) return;
    const struct {
        const char* part;
        int value;
    } parts[] = {{"year", now.year}, {"month", now.month},   {"day", now.day},
                 {"hour", now.hour}, {"minute", now.minute}, {"second", now.second}};
    for (const auto& part : parts) call.Variables().SetInt(call.Member(part.part), part.value);
}

void UnixTime(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), static_cast<std::int32_t>(WallClockSeconds()));
}

void Os(const CVarCall& call) {
    // Scripts written for the original platform branch on this text.
    call.Variables().SetString(call.Name(), "windows");
}

void ScreenWidth(const CVarCall& call) {
    // Each call reads the current value from the engine's services.
    call.Variables().SetInt(call.Name(), call.engine.Services().display->ScreenWidth());
}

void ScreenHeight(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), call.engine.Services().display->ScreenHeight());
}

void Fullscreen(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), call.engine.Services().window->IsFullscreen() ? 1 : 0);
}

// --- Message layers, backlog, layers, sounds ----------------------------------------------------

void MessageLayerWidth(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), call.engine.Services().messages->ContentWidth());
}

void MessageLayerHeight(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), call.engine.Services().messages->ContentHeight());
}

void MessageTags(const CVarCall& call) {
    std::vector<std::string> records;
    // Records returns true on failure, and then `name` keeps its old members.
    if (call.engine.Services().messageTagLog->Records(call.Param("id"), call.Flag("allfont"),
                                                      records)) {
        return;
    }
    call.SetList(records);
}

void BacklogSize(const CVarCall& call) {
    call.Variables().SetInt(call.Name(), call.engine.Services().backlog->PageCount());
}

void BacklogTags(const CVarCall& call) {
    IBacklog& backlog = *call.engine.Services().backlog;
    const std::int64_t page = ReadDecimal(call.Param("page"));
    // Pages outside 0..PageCount()-1 write nothing, and the check comes before the cast to int.
    if (page < 0 || page >= backlog.PageCount()) return;
    std::vector<std::string> records;
    if (backlog.PageRecords(static_cast<int>(page), call.Flag("allfont"), records)) return;
    call.SetList(records);
}

// Writes ten members under `prefix`. The x and y scales are converted from 16.16 fixed point to
// percent.
void SetLayerInfo(const CVarCall& call, const std::string& prefix, const CLayerInfo& info) {
    const struct {
        const char* part;
        std::int32_t value;
    } parts[] = {
        {"left", info.left},
        {"top", info.top},
        {"width", info.width},
        {"height", info.height},
        {"alpha", info.alpha},
        {"xscale", ScalePercent(info.xscale)},
        {"yscale", ScalePercent(info.yscale)},
        {"rotate", info.rotate},
        {"layermode", info.layermode},
        {"visible", info.visible ? 1 : 0},
    };
    for (const auto& part : parts) call.Variables().SetInt(prefix + part.part, part.value);
}

void LayerInfo(const CVarCall& call) {
    IDisplay& display = *call.engine.Services().display;
    if (call.block.HasParam("id")) {
        CLayerInfo info;
        // FindLayerInfo returns false on success; an unknown id writes nothing.
        if (!display.FindLayerInfo(call.Param("id"), info)) {
            SetLayerInfo(call, call.Name() + ".", info);
        }
        return;
    }
    const std::vector<CLayerInfo> layers = display.ListLayerInfo();
    // With style "map", each layer is keyed by its id (name.<id>.left ...) instead of its index;
    // name.size is set in both cases.
    const bool byId = call.Param("style") == "map";
    call.Variables().SetInt(call.Member("size"), static_cast<std::int32_t>(layers.size()));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::string prefix = call.Member(byId ? layers[i].id : std::to_string(i)) + ".";
        call.Variables().SetString(prefix + "id", layers[i].id);
        SetLayerInfo(call, prefix, layers[i]);
    }
}

void SetSoundInfo(const CVarCall& call, const std::string& prefix, const CSoundChannelInfo& info) {
    call.Variables().SetInt(prefix + "playing", info.playing);
    call.Variables().SetInt(prefix + "gain", info.gain);
    call.Variables().SetInt(prefix + "pan", info.pan);
}

void SoundInfo(const CVarCall& call) {
    ISoundPlayers& sound = *call.engine.Services().sound;
    if (call.block.HasParam("id")) {
        CSoundChannelInfo info;
        // Unlike the layer case, an unknown effect id still writes name.playing as 0.
        if (sound.FindEffectInfo(call.Param("id"), info)) {
            call.Variables().SetInt(call.Member("playing"), 0);
        } else {
            SetSoundInfo(call, call.Name() + ".", info);
        }
        return;
    }
    // Without an id, the music fills name.playing, name.gain and name.pan directly, and the effect
    // channels go to name.0, name.1 and so on.
    SetSoundInfo(call, call.Name() + ".", sound.MusicInfo());
    const std::vector<CSoundChannelInfo> channels = sound.ListEffectInfo();
    call.Variables().SetInt(call.Member("size"), static_cast<std::int32_t>(channels.size()));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::string prefix = call.Member(std::to_string(i)) + ".";
        call.Variables().SetString(prefix + "id", channels[i].id);
        SetSoundInfo(call, prefix, channels[i]);
    }
}

// --- Files and fonts ---------------------------------------------------------------------------

void FileExist(const CVarCall& call) {
    const std::string& file = call.Param("file");
    bool exists;
    // With `save`, the name is resolved under the save folder and opened as an OS file. Otherwise
    // it is looked up as data through the pack file, whose Open returns false on success.
    if (call.Flag("save")) {
        std::string osPath;
        exists = !ResolveSaveFile(file, osPath) && OpenOsFile(osPath) != nullptr;
    } else {
        // The pack search refuses names that leave the data folder.
        CCorvanePackFile probe;
        exists = !probe.Open(file);
    }
    call.Variables().SetInt(call.Name(), exists ? 1 : 0);
}

void FileUpdateTime(const CVarCall& call) {
    std::string osPath;
    COsFileInfo info;
    CLocalTime time;
    // Any failure stores the `noexist` text: an unresolvable name, a stat error, a non-regular
    // file or a failed conversion. modified is divided by 10^9, so it is read as nanoseconds.
    if (ResolveSaveFile(call.Param("file"), osPath) || StatOsPath(osPath, info) || !info.regular ||
        ToLocalTime(info.modified / 1000000000, time)) {
        call.Variables().SetString(call.Name(), call.Param("noexist"));
        return;
    }
    const std::string format =
        call.block.HasParam("format") ? call.Param("format") : std::string(DEFAULT_DATE_FORMAT);
    call.Variables().SetString(call.Name(), FormatLocalTime(format, time, call.engine.Charset()));
}

void FileCrc(const CVarCall& call) {
    const std::string& name = call.Param("file");
    CFile file;
    std::string text;
    // Names that leave the folder and failed opens store an empty string.
    if (!LeavesFolder(name, storage::Charset()) && !file.Open(name)) {
        // zlib's CRC-32, accumulated block by block. The result is printed in hex without zero
        // padding, upper case with caps and prefixed "0x" with zerox. Example: a CRC of 0x0000ABCD
        // prints "abcd".
        uLong crc = crc32(0L, Z_NULL, 0);
        std::vector<unsigned char> block(CRC_BLOCK);
        for (std::size_t got; (got = file.Read(block.data(), block.size())) > 0;) {
            crc = crc32(crc, block.data(), static_cast<uInt>(got));
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, call.Flag("caps") ? "%lX" : "%lx",
                      static_cast<unsigned long>(crc));
        text = (call.Flag("zerox") ? "0x" : "") + std::string(digits);
    }
    call.Variables().SetString(call.Name(), text);
}

void GetFont(const CVarCall& call) {
    // Vertical families carry a leading "@"; the font system here names none that way.
    const bool vertical = call.Flag("vertical");
    std::vector<std::string> families;
    // Keeps the families whose leading "@" matches `vertical`, and converts each name from UTF-8
    // to the script charset.
    for (const std::string& family : ListJapaneseFontFamilies(call.Flag("monospace"))) {
        if ((!family.empty() && family[0] == '@') == vertical) {
            families.push_back(call.ScriptText(family));
        }
    }
    call.SetList(families);
}

// The system functions in the order they are matched.
const struct {
    // Names are compared exactly and the first match wins. The static_assert ties the table to 34
    // rows, so a row added or dropped fails the build until the count is updated.
    const char* name;
    void (*run)(const CVarCall&);
} SYSTEM_FUNCTIONS[] = {
    {"var_exist", VarExist},
    {"delete", Delete},
    {"array", Array},
    {"random", Random},
    {"length", Length},
    {"find", Find},
    {"substr", Substr},
    {"implode", Implode},
    {"explode", Explode},
    {"convert_encoding", ConvertEncoding},
    {"to_utf8", ToUtf8},
    {"to_sjis", ToSjis},
    {"character_reference_to_utf8", CharacterReferenceToUtf8},
    {"url_encode", UrlEncodeFunction},
    {"url_decode", UrlDecodeFunction},
    {"base64_encode", Base64EncodeFunction},
    {"hmac_sha1_base64", HmacSha1Base64},
    {"date", Date},
    {"unixtime", UnixTime},
    {"os", Os},
    {"screen_width", ScreenWidth},
    {"screen_height", ScreenHeight},
    {"fullscreen", Fullscreen},
    {"get_message_layer_width", MessageLayerWidth},
    {"get_message_layer_height", MessageLayerHeight},
    {"get_message_tags", MessageTags},
    {"get_backlog_size", BacklogSize},
    {"get_backlog_tags", BacklogTags},
    {"get_layer_info", LayerInfo},
    {"get_sound_info", SoundInfo},
    {"file_exist", FileExist},
    {"file_update_time", FileUpdateTime},
    {"file_crc", FileCrc},
    {"get_font", GetFont},
};
static_assert(std::size(SYSTEM_FUNCTIONS) == 34);

// `data` takes precedence over `system`; a system name that matches no row does nothing.
void TagVar(CCorvane& engine, const CScriptBlock& block, std::mt19937& random) {
    if (block.HasParam("data")) {
        engine.Variables().SetString(block.GetParam("name"), block.GetParam("data"));
        return;
    }
    const std::string& system = block.GetParam("system");
    for (const auto& function : SYSTEM_FUNCTIONS) {
        if (system == function.name) {
            function.run(CVarCall{engine, block, random});
            return;
        }
    }
}

}  // namespace

void RegisterVarTags(CCorvane& engine) {
    // Every var call draws from the engine's own generator, so random values form one sequence
    // across calls.
    engine.RegisterTag("var", [](CCorvane& engine, const CScriptBlock& block, bool) {
        TagVar(engine, block, engine.Random());
    });
    // The parameters `data` and the system functions read (engine/TagParameters.h).
    engine.DescribeTag("var",
                       "name data system target local min max source string position length "
                       "delimiter escape from to key message id allfont page style file save "
                       "noexist format caps zerox vertical monospace");
    // Only hmac_sha1_base64 reads `key`, and it is the secret of a signature.
    engine.MarkSecretParameter("var", "key");
}

}  // namespace corvane
