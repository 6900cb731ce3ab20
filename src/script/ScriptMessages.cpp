/*
 * Keeps the compile message texts in one UTF-8 table and serves them in a script's character set:
 * TextsFor converts the whole table the first time a character set is asked for and caches it, and
 * ScriptMessage copies one text and fills its %s slot.
 */
#include "script/ScriptMessages.h"

#include <array>
#include <map>

#include "encoding/Encoding.h"

namespace corvane {
namespace {

struct CMessageRow {
    SCRIPT_MESSAGE message;
    const char* text;
};

constexpr CMessageRow MESSAGES[] = {
    {SCRIPT_MESSAGE::SCP_MODE_INVALID, "&scpsupport modeパラメータが不正です。"},
    {SCRIPT_MESSAGE::UNKNOWN_PREPROCESSOR,
     "未知のプリプロセッサ %s が見つかりました。無視されます。"},
    {SCRIPT_MESSAGE::LINE_TAG_WITHOUT_TABLE,
     "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます"
     "。"},
    {SCRIPT_MESSAGE::LINE_TAG_NOT_IN_TABLE,
     "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか"
     "、"
     "不足しているため、無視されます。"},
    {SCRIPT_MESSAGE::ELSEIF_WITHOUT_IF, "elseif に対応する if が見つかりません。"},
    {SCRIPT_MESSAGE::ELSEIF_AFTER_ELSE, "else の次に elseif がきています。"},
    {SCRIPT_MESSAGE::ELSE_WITHOUT_IF, "else に対応する if が見つかりません。"},
    {SCRIPT_MESSAGE::ELSE_AFTER_ELSE, "else の次に else がきています。"},
    {SCRIPT_MESSAGE::END_IF_WITHOUT_IF, "/if に対応する if が見つかりません。"},
    {SCRIPT_MESSAGE::END_LOOP_WITHOUT_LOOP, "/loop に対応する loop が見つかりません。"},
    {SCRIPT_MESSAGE::IF_NOT_CLOSED, "if に対応する /if が見つかりません。"},
    {SCRIPT_MESSAGE::LOOP_NOT_CLOSED, "loop に対応する /loop が見つかりません。"},
    {SCRIPT_MESSAGE::LUA_NOT_CLOSED, "lua に対応する /lua が見つかりません。"},
    {SCRIPT_MESSAGE::SNIPPETS_EXHAUSTED,
     "自動挿入されるスクリプトが多すぎるため、これ以降は挿入されません。"},
    {SCRIPT_MESSAGE::TAG_NOT_CLOSED,
     "[%s に対応する ] が見つかりません。ファイルの終わりまでが無視されます。"},
    {SCRIPT_MESSAGE::QUOTE_NOT_CLOSED,
     "\" に対応する \" が見つかりません。ファイルの終わりまでが無視されます。"},
    {SCRIPT_MESSAGE::COMMENT_NOT_CLOSED,
     "/* に対応する */ が見つかりません。ファイルの終わりまでが無視されます。"},
    {SCRIPT_MESSAGE::TOO_MANY_BLOCKS,
     "スクリプトのブロック数が上限 (%s) を超えたため、このファイルは読み込まれません。"},
    {SCRIPT_MESSAGE::SCRIPT_TOO_LARGE,
     "スクリプトファイルが大きすぎるため (上限 %s バイト)、読み込まれません。"},
};
// The table is indexed by each row's message value, so row order does not matter, but a row count
// other than COUNT fails the build.
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(SCRIPT_MESSAGE::COUNT));

using MessageTexts = std::array<std::string, static_cast<std::size_t>(SCRIPT_MESSAGE::COUNT)>;

const MessageTexts& TextsFor(int charset) {
    static std::map<int, MessageTexts> converted;
    auto found = converted.find(charset);
    if (found != converted.end()) return found->second;
    // Inserting before converting is sound because std::map nodes never move, so returned
    // references stay valid as other character sets are added.
    MessageTexts& texts = converted[charset];
    const ENCODING target = EncodingOfCharset(charset);
    for (const CMessageRow& row : MESSAGES) {
        std::string& text = texts[static_cast<std::size_t>(row.message)];
        // UTF-8 targets keep the source text as is; when ConvertText returns true, the UTF-8 text
        // replaces whatever it wrote.
        if (target == ENCODING::UTF8 || ConvertText(row.text, ENCODING::UTF8, target, text)) {
            text = row.text;
        }
    }
    return texts;
}

}  // namespace

std::string ScriptMessage(SCRIPT_MESSAGE message, int charset, const std::string& argument) {
    std::string text = TextsFor(charset)[static_cast<std::size_t>(message)];
    const std::size_t slot = text.find("%s");
    // Only the first %s is replaced; an empty argument just removes the slot, and a text without
    // one comes back unchanged.
    if (slot != std::string::npos) text.replace(slot, 2, argument);
    return text;
}

}  // namespace corvane
