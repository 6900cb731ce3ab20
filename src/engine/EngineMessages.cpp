/*
 * Holds the engine messages as one UTF-8 table keyed by ENGINE_MESSAGE and builds a copy of them
 * in the script character set. Utf8 reads the table directly. SetCharset fills m_texts, indexed by
 * message id, so Get returns empty strings until SetCharset has run.
 */
#include "engine/EngineMessages.h"

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

// Rows are found by id rather than by position, so their order need not follow the enum.
const struct {
    ENGINE_MESSAGE id;
    const char* text;
} MESSAGES[] = {
    {ENGINE_MESSAGE::UNKNOWN_TAG, "%s(%d): [%s] 未知のタグ、または未定義のマクロです。"},
    {ENGINE_MESSAGE::LOCATION_NOT_FOUND,
     "%s(%d): [%s file=\"%s\" label=\"%s\"] 指定された場所は見つかりません。"},
    {ENGINE_MESSAGE::BAD_PARAMETERS, "%s(%d): パラメータが不正です。"},
    {ENGINE_MESSAGE::FILE_NOT_FOUND, "%s(%d): ファイルが見つかりません。"},
    {ENGINE_MESSAGE::FILE_NOT_CREATED, "%s(%d): 書き込み先ファイルが作成できません。"},
    {ENGINE_MESSAGE::CALL_TOO_DEEP,
     "%s(%d): [%s] 呼び出しの入れ子が深すぎるため (上限 %d)、呼び出しません。"},
    {ENGINE_MESSAGE::STEP_TOO_LONG,
     "%s(%d): スクリプトが待たずに %d ミリ秒以上実行され続けています。続きは次のフレームで実行"
     "します。"},
    {ENGINE_MESSAGE::OUT_OF_MEMORY, "%s(%d): [%s] メモリが不足したため、タグを中断しました。"},
    {ENGINE_MESSAGE::STRING_TOO_LONG,
     "%s(%d): [%s] 文字列が上限 (%d バイト) を超えるため、処理を中止しました。"},
    {ENGINE_MESSAGE::ROLE_REQUIRED, "roleパラメータが必要です。"},
    {ENGINE_MESSAGE::RELOAD_DONE,
     "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
     "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります"
     "。"},
    {ENGINE_MESSAGE::RELOAD_CAPTION, "デバッグ"},
    {ENGINE_MESSAGE::SAVE_NOT_WRITTEN, "セーブデータを書き込めませんでした。(%s)"},
    {ENGINE_MESSAGE::SAVE_REJECTED,
     "セーブデータが壊れているか形式が違うため、読み込みませんでした。(%s)"},
    {ENGINE_MESSAGE::LOAD_REPAIRED, "ロードデータを自己修復しました file:%s index:%d->%d"},
    {ENGINE_MESSAGE::LOAD_REPAIR_FAILED, "ロードデータの自己修復に失敗しました file:%s index:%d"},
    {ENGINE_MESSAGE::TEXT_INPUT_UNAVAILABLE,
     "文字入力を開けないため、初期値を代入して続行します。"},
    {ENGINE_MESSAGE::NO_MESSAGE_LAYER,
     "入力を表示するメッセージレイヤーがないため、初期値を代入して続行します。"},
};
// Keeps the table and the enum the same length, but checks only the count, not that each id
// appears once.
static_assert(std::size(MESSAGES) == static_cast<std::size_t>(ENGINE_MESSAGE::COUNT));

}  // namespace

const char* CEngineMessages::Utf8(ENGINE_MESSAGE message) {
    for (const auto& row : MESSAGES) {
        if (row.id == message) return row.text;
    }
    // Reached for an id without a row, such as COUNT.
    return "";
}

void CEngineMessages::SetCharset(int charset) {
    for (const auto& row : MESSAGES) {
        // Each call replaces every text. Characters the target character set cannot hold become
        // "?", so conversion loses characters rather than failing.
        m_texts[static_cast<std::size_t>(row.id)] =
            charset == CHARSET_UTF8
                ? std::string(row.text)
                : ConvertTextLossy(row.text, ENCODING::UTF8, EncodingOfCharset(charset), "?");
    }
}

}  // namespace corvane
