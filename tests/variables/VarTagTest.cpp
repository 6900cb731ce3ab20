#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/EngineHost.h"
#include "graphics/SoftwareRenderer.h"
#include "platform/headless/Headless.h"
#include "shell/Window.h"
#include "variables/HostInfo.h"

namespace corvane {
namespace {

using testing_engine::EngineTest;

class VarTag : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        m_save = m_folder / "save";
        std::filesystem::create_directories(m_save);
        // Set in the process-wide dynamic variables before BootWith, so that save=1 lookups in the
        // tests below land in m_save.
        CDynamicVariables::Instance().SetString("SaveDataPath", m_save.string());
        BootWith("[exit]\n");
    }

    void Var(ScriptParams params, std::int32_t line = 7) {
        Engine().Execute(CScriptBlock("var", std::move(params), line), false);
    }
    std::string Get(const std::string& name) { return Engine().Variables().GetString(name); }
    bool Has(const std::string& name) { return Engine().Variables().Find(name) != nullptr; }

    std::filesystem::path m_save;
};

TEST_F(VarTag, FunctionsStoreTheirResults) {
    Put("crc.txt", "123456789");
    Put("sub/Deep.txt", "123456789");
    // An array is laid out as name.N for each element plus name.size for the count, which is the
    // form implode reads.
    Engine().Variables().SetString("list.0", "x");
    Engine().Variables().SetString("list.1", "y");
    Engine().Variables().SetInt("list.size", 2);
    // In the first row data wins over system and is stored exactly as written, leading zeros
    // included. length counts bytes, so a three-byte character plus b gives 4. find with no string
    // gives 0, and substr with no length gives an empty result. An HMAC key one character shorter
    // than 20 yields an empty result. File lookups ignore case and accept backslashes, and
    // "123456789" has the standard CRC-32 check value.
    const struct {
        ScriptParams params;
        const char* variable;
        std::string expected;
    } cases[] = {
        {{{"name", "v"}, {"data", "0012"}, {"system", "os"}}, "v", "0012"},
        {{{"name", "v"},
          {"system", "length"},
          {"source",
           "\xE3\x81\x82"
           "b"}},
         "v",
         "4"},
        {{{"name", "v"}, {"system", "find"}, {"source", "abcbc"}, {"string", "cb"}}, "v", "2"},
        {{{"name", "v"}, {"system", "find"}, {"source", "abc"}, {"string", "x"}}, "v", "-1"},
        {{{"name", "v"}, {"system", "find"}, {"source", "abc"}}, "v", "0"},
        {{{"name", "v"},
          {"system", "substr"},
          {"source", "abc"},
          {"position", "1"},
          {"length", "2"}},
         "v",
         "bc"},
        {{{"name", "v"}, {"system", "substr"}, {"source", "abc"}, {"position", "1"}}, "v", ""},
        {{{"name", "v"}, {"system", "implode"}, {"source", "list"}}, "v", "x,y"},
        {{{"name", "v"}, {"system", "implode"}, {"source", "list"}, {"delimiter", "--"}},
         "v",
         "x--y"},
        {{{"name", "v"}, {"system", "url_encode"}, {"source", " "}}, "v", "%20"},
        {{{"name", "v"}, {"system", "url_decode"}, {"source", "a+b%41"}}, "v", "a bA"},
        {{{"name", "v"}, {"system", "base64_encode"}, {"source", "foob"}}, "v", "Zm9vYg=="},
        {{{"name", "v"}, {"system", "character_reference_to_utf8"}, {"source", "&#x3042;"}},
         "v",
         "\xE3\x81\x82"},
        {{{"name", "v"},
          {"system", "hmac_sha1_base64"},
          {"message", "abc"},
          {"key", "01234567890123456789"}},
         "v",
         "Q/WJfSvPZr+Z+xqViPhc4OJnMXI="},
        {{{"name", "v"},
          {"system", "hmac_sha1_base64"},
          {"message", "abc"},
          {"key", "0123456789012345678"}},
         "v",
         ""},
        {{{"name", "v"}, {"system", "to_utf8"}, {"source", "\x81\x60"}}, "v", "\xEF\xBD\x9E"},
        {{{"name", "v"}, {"system", "to_sjis"}, {"source", "\xEF\xBD\x9E"}}, "v", "\x81\x60"},
        {{{"name", "v"},
          {"system", "to_sjis"},
          {"source",
           "a\xF0\x9F\x98\x80"
           "b"}},
         "v",
         "a?b"},
        {{{"name", "v"}, {"system", "to_utf8"}, {"source", "\x5C"}}, "v", "\\"},
        {{{"name", "v"},
          {"system", "convert_encoding"},
          {"source", "\xE3\x81\x82"},
          {"from", "utf8"},
          {"to", "euc"}},
         "v",
         "\xA4\xA2"},
        {{{"name", "v"},
          {"system", "convert_encoding"},
          {"source", "\xA4\xA2"},
          {"from", "euc"},
          {"to", "jis"}},
         "v",
         "\x1B$B$\"\x1B(B"},
        {{{"name", "v"}, {"system", "os"}}, "v", "windows"},
        {{{"name", "v"}, {"system", "file_crc"}, {"file", "crc.txt"}}, "v", "cbf43926"},
        {{{"name", "v"},
          {"system", "file_crc"},
          {"file", "crc.txt"},
          {"zerox", "1"},
          {"caps", "1"}},
         "v",
         "0xCBF43926"},
        {{{"name", "v"}, {"system", "file_crc"}, {"file", "crc.txt"}, {"zerox", "0"}},
         "v",
         "cbf43926"},
        {{{"name", "v"}, {"system", "file_crc"}, {"file", "SUB\\deep.TXT"}}, "v", "cbf43926"},
        {{{"name", "v"}, {"system", "file_crc"}, {"file", "missing.txt"}}, "v", ""},
        {{{"name", "v"}, {"system", "file_exist"}, {"file", "crc.txt"}}, "v", "1"},
        {{{"name", "v"}, {"system", "file_exist"}, {"file", "nothing.txt"}}, "v", "0"},
        {{{"name", "v"}, {"system", "get_message_layer_width"}}, "v", "0"},
        {{{"name", "v"}, {"system", "get_backlog_size"}}, "v", "0"},
        {{{"name", "v"}, {"system", "fullscreen"}}, "v", "0"},
    };
    for (const auto& c : cases) {
        // Presetting "before" makes an empty expected value prove that the function stored an
        // empty string instead of leaving the variable alone.
        Engine().Variables().SetString(c.variable, "before");
        Var(c.params);
        std::string what;
        for (const auto& [key, value] : c.params) what += key + "=" + value + " ";
        EXPECT_EQ(Get(c.variable), c.expected) << what;
    }
}

TEST_F(VarTag, DataIsStoredAsTextThatExpressionsReadAsANumber) {
    // Stored as text, yet the expression $x+1 reads it as the number 5.
    Var({{"name", "x"}, {"data", "5"}});
    EXPECT_TRUE(Engine().Variables().Find("x")->IsString());
    Var({{"name", "y"}, {"data", "$x+1"}});
    EXPECT_EQ(Get("y"), "6");
}

TEST_F(VarTag, UnknownOrMissingSystemDoesNothing) {
    Engine().Variables().SetString("v", "kept");
    // System names are case-sensitive: "OS" is unknown and, like a missing system, leaves v
    // unchanged.
    Var({{"name", "v"}, {"system", "OS"}});
    Var({{"name", "v"}});
    EXPECT_EQ(Get("v"), "kept");
}

TEST_F(VarTag, ErrorsLeaveTheVariableAndLogTheirMessage) {
    // Each failing call must keep v and log a message prefixed with the script name and line. The
    // second substr row uses two int64 maxima, so the sum check must not wrap into a small value.
    // Naming the same encoding for from and to is reported as an unknown target.
    const struct {
        ScriptParams params;
        const char* message;
    } cases[] = {
        {{{"system", "substr"}, {"source", "abc"}, {"position", "2"}, {"length", "2"}},
         "main.iet(7): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えて"
         "います。"},
        {{{"system", "substr"},
          {"source", "abc"},
          {"position", "9223372036854775807"},
          {"length", "9223372036854775807"}},
         "main.iet(7): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えて"
         "います。"},
        {{{"system", "substr"}, {"source", "abc"}, {"position", "-1"}, {"length", "1"}},
         "main.iet(7): positionパラメータまたはlengthパラメータに負の値が設定されています。"},
        {{{"system", "convert_encoding"}, {"source", "a"}, {"to", "utf8"}},
         "main.iet(7): [var system=\"convert_encoding\"] "
         "変換元文字コード(from)または変換先文字コード(to)の指定がありません。"},
        {{{"system", "convert_encoding"}, {"source", "a"}, {"from", "sjis"}, {"to", "sjis"}},
         "main.iet(7): [var system=\"convert_encoding\"] "
         "変換先文字コード(to)に未知の文字コードが指定されています。"},
        {{{"system", "convert_encoding"}, {"source", "a"}, {"from", "sjis"}, {"to", "latin1"}},
         "main.iet(7): [var system=\"convert_encoding\"] "
         "変換先文字コード(to)に未知の文字コードが指定されています。"},
        {{{"system", "convert_encoding"}, {"source", "a"}, {"from", "ucs"}, {"to", "utf8"}},
         "main.iet(7): [var system=\"convert_encoding\"] "
         "変換元文字コード(from)に未知の文字コードが指定されています。"},
    };
    for (const auto& c : cases) {
        // Clearing the log keeps a message logged by an earlier row from satisfying this row's
        // check.
        m_log->lines.clear();
        Engine().Variables().SetString("v", "kept");
        ScriptParams params = c.params;
        params["name"] = "v";
        Var(params);
        EXPECT_EQ(Get("v"), "kept") << c.message;
        EXPECT_TRUE(Logged(c.message))
            << c.message << "\nlogged: " << (LogLines().empty() ? "" : LogLines().back());
    }
}

TEST_F(VarTag, ShiftJisGameLogsTheSameMessages) {
    // The charset is read at boot, so the engine is booted again after it is changed; the expected
    // message text is the same as in a UTF-8 game.
    CDynamicVariables::Instance().SetString("ini.Charset", "Shift_JIS");
    BootWith("[exit]\n");
    // A negative length alone triggers the check, with position left out.
    Var({{"name", "v"}, {"system", "substr"}, {"source", "a"}, {"length", "-1"}});
    EXPECT_TRUE(Logged(
        "main.iet(7): positionパラメータまたはlengthパラメータに負の値が設定されています。"));
}

TEST_F(VarTag, ExplodeWritesSizeThenElementsAndKeepsLaterOnes) {
    Engine().Variables().SetString("e.5", "old");
    Var({{"name", "e"}, {"system", "explode"}, {"source", "a,b,,c"}});
    EXPECT_EQ(Get("e.size"), "4");
    EXPECT_EQ(Get("e.0") + "|" + Get("e.1") + "|" + Get("e.2") + "|" + Get("e.3"), "a|b||c");
    // Explode writes only size and indices 0 to size - 1, so an element beyond them survives.
    EXPECT_EQ(Get("e.5"), "old");
    Var({{"name", "e"}, {"system", "explode"}, {"source", "a\\,b"}});
    EXPECT_EQ(Get("e.size"), "1");
    EXPECT_EQ(Get("e.0"), "a,b");
    // The game's character set decides what a character is: "あ,い" is two elements in UTF-8.
    Var({{"name", "u"}, {"system", "explode"}, {"source", "\xE3\x81\x82,\xE3\x81\x84"}});
    EXPECT_EQ(Get("u.size"), "2");
    // Without a source nothing is written, not even the size.
    Var({{"name", "n"}, {"system", "explode"}});
    EXPECT_FALSE(Has("n.size"));
}

TEST_F(VarTag, ImplodeOfAHugeSizeStopsAtTheElementCap) {
    Engine().Variables().SetString("big.0", "a");
    Engine().Variables().SetInt("big.size", 2000000000);
    Var({{"name", "v"}, {"system", "implode"}, {"source", "big"}});
    // The cap is 2^20 elements, and the missing ones read as empty: "a" plus 2^20 - 1 separating
    // commas makes 2^20 characters.
    EXPECT_EQ(Get("v").size(), std::size_t{1 << 20});  // "a" and 2^20 - 1 commas
    EXPECT_EQ(Get("v").substr(0, 3), "a,,");
}

TEST_F(VarTag, RandomStaysInItsRange) {
    const struct {
        const char* min;
        const char* max;
        std::set<std::string> allowed;
    } cases[] = {
        {"5", "1", {"5", "6", "7"}},
        {"1", "3", {"1", "2", "3"}},
        {"4", "4", {"4"}},
        {"4", "3", {"4"}},  // no divisor: still a defined result
    };
    for (const auto& c : cases) {
        std::set<std::string> seen;
        // 300 draws make it all but certain that every allowed value appears, since the seen set
        // must equal the allowed set exactly.
        for (int i = 0; i < 300; ++i) {
            Var({{"name", "r"}, {"system", "random"}, {"min", c.min}, {"max", c.max}});
            seen.insert(Get("r"));
        }
        EXPECT_EQ(seen, c.allowed) << c.min << ".." << c.max;
    }
    for (int i = 0; i < 100; ++i) {
        // With no bounds the raw value is returned, in 0..65535.
        Var({{"name", "r"}, {"system", "random"}});
        const std::int32_t raw = Engine().Variables().GetInt("r");
        ASSERT_TRUE(raw >= 0 && raw <= 65535) << raw;
        Var({{"name", "r"}, {"system", "random"}, {"min", "-2147483648"}, {"max", "2147483647"}});
        // Over the full 32-bit span the result stays within 65535 of min.
        ASSERT_TRUE(Engine().Variables().GetInt("r") < -2147483648LL + 65536) << Get("r");
    }
}

TEST_F(VarTag, VariablesExistDeleteAndArrays) {
    Engine().Variables().SetInt("a.3", 9);
    // array writes a size of 0 and leaves existing elements in place.
    Var({{"name", "a"}, {"system", "array"}});
    EXPECT_EQ(Get("a.size"), "0");
    EXPECT_EQ(Get("a.3"), "9");

    Var({{"name", "x"}, {"system", "var_exist"}, {"target", "a.3"}});
    EXPECT_EQ(Get("x"), "1");
    // local=1 looks only in the local scope, and none has been pushed yet.
    Var({{"name", "x"}, {"system", "var_exist"}, {"target", "a.3"}, {"local", "1"}});
    EXPECT_EQ(Get("x"), "0");  // no local scope
    Engine().Variables().PushLocalScope()->SetString("arg", "1");
    Var({{"name", "x"}, {"system", "var_exist"}, {"target", "arg"}, {"local", "1"}});
    EXPECT_EQ(Get("x"), "1");
    Var({{"name", "x"}, {"system", "var_exist"}, {"target", "a.3"}, {"local", "1"}});
    EXPECT_EQ(Get("x"), "0");
    Var({{"name", "x"}, {"system", "var_exist"}, {"target", "arg"}, {"local", "0"}});
    EXPECT_EQ(Get("x"), "1");  // the store looks into the innermost scope first
    Engine().Variables().PopLocalScope();

    Var({{"name", "a"}, {"system", "delete"}});
    // Deleting a removes its element a.3 while x, which is not part of it, survives; without a
    // name, delete empties the store.
    EXPECT_FALSE(Has("a.3"));
    EXPECT_TRUE(Has("x"));
    Var({{"system", "delete"}});
    EXPECT_TRUE(Engine().Variables().Entries().empty());
}

TEST_F(VarTag, FileNamesStayInsideTheirFolders) {
    std::ofstream(m_folder.parent_path() / "outside.txt") << "123456789";
    std::ofstream(m_save / "Slot.dat") << "x";
    const struct {
        ScriptParams params;
        const char* expected;
    } cases[] = {
        {{{"system", "file_crc"}, {"file", "..\\outside.txt"}}, ""},
        {{{"system", "file_crc"}, {"file", (m_folder.parent_path() / "outside.txt").string()}}, ""},
        {{{"system", "file_exist"}, {"file", "../outside.txt"}}, "0"},
        {{{"system", "file_exist"}, {"file", "slot.DAT"}, {"save", "1"}}, "1"},
        {{{"system", "file_exist"}, {"file", "slot.dat"}}, "0"},
        {{{"system", "file_exist"}, {"file", "..\\..\\outside.txt"}, {"save", "1"}}, "0"},
        {{{"system", "file_update_time"}, {"file", "..\\..\\outside.txt"}, {"noexist", "none"}},
         "none"},
        {{{"system", "file_update_time"}, {"file", "missing.dat"}}, ""},
    };
    for (const auto& c : cases) {
        ScriptParams params = c.params;
        params["name"] = "v";
        Engine().Variables().SetString("v", "before");
        Var(params);
        EXPECT_EQ(Get("v"), c.expected) << params["system"] << " " << params["file"];
    }
}

TEST_F(VarTag, FileUpdateTimeFormatsTheLocalTime) {
    const char* zone = std::getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    // A UTC zone makes the local time equal to the UTC timestamp below; the original TZ is
    // restored at the end.
    setenv("TZ", "UTC0", 1);
    tzset();
    const std::filesystem::path file = m_save / "time.dat";
    std::ofstream(file) << "x";
    // 2021-01-02 03:04:05 UTC
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(1609556645)));
    std::filesystem::last_write_time(file, when);
    Var({{"name", "v"}, {"system", "file_update_time"}, {"file", "time.dat"}});
    // The default format is yyyy/MM/dd hh:mm:ss. The second call shows that single-letter tokens
    // are not padded and that the file name matches regardless of case.
    EXPECT_EQ(Get("v"), "2021/01/02 03:04:05");
    Var({{"name", "v"},
         {"system", "file_update_time"},
         {"file", "TIME.dat"},
         {"format", "d.M.yy h:m:s"}});
    EXPECT_EQ(Get("v"), "2.1.21 3:4:5");
    // The checks above use EXPECT rather than ASSERT, so this restore runs even when they fail.
    if (zone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(VarTag, ClockAndScreen) {
    // screen_width and screen_height report the configured ini size.
    CDynamicVariables::Instance().SetInt("ini.Width", 640);
    CDynamicVariables::Instance().SetInt("ini.Height", 480);
    Var({{"name", "w"}, {"system", "screen_width"}});
    Var({{"name", "h"}, {"system", "screen_height"}});
    EXPECT_EQ(Get("w") + "x" + Get("h"), "640x480");

    const std::int64_t before = WallClockSeconds();
    Var({{"name", "t"}, {"system", "unixtime"}});
    const std::int64_t stamp = Engine().Variables().GetInt("t");
    // The stored stamp is compared through a 32-bit cast, between wall-clock reads taken before
    // and after the call.
    EXPECT_LE(static_cast<std::int32_t>(before), stamp);
    EXPECT_LE(stamp, static_cast<std::int32_t>(WallClockSeconds()));

    Var({{"name", "d"}, {"system", "date"}});
    CLocalTime now;
    ASSERT_FALSE(ToLocalTime(WallClockSeconds(), now));
    EXPECT_EQ(Engine().Variables().GetInt("d.year"), now.year);
    const struct {
        const char* part;
        int low, high;
    } ranges[] = {{"d.month", 1, 12},
                  {"d.day", 1, 31},
                  {"d.hour", 0, 23},
                  {"d.minute", 0, 59},
                  {"d.second", 0, 60}};
    for (const auto& r : ranges) {
        const int value = Engine().Variables().GetInt(r.part);
        EXPECT_TRUE(value >= r.low && value <= r.high) << r.part << " " << value;
    }
}

TEST_F(VarTag, FontsListJapaneseFamiliesOnceAndNoVerticalOnes) {
    Var({{"name", "f"}, {"system", "get_font"}});
    const int count = Engine().Variables().GetInt("f.size");
    std::set<std::string> families;
    for (int i = 0; i < count; ++i) {
        const std::string family = Get("f." + std::to_string(i));
        EXPECT_FALSE(family.empty());
        // Families starting with '@' are the vertical variants, which the list leaves out.
        EXPECT_NE(family[0], '@');
        EXPECT_TRUE(families.insert(family).second) << family;
    }
    // The project's machines install the IPA fonts: a fixed-pitch and a proportional Gothic.
    EXPECT_TRUE(families.count("IPAGothic") && families.count("IPAPGothic"));
    Var({{"name", "m"}, {"system", "get_font"}, {"monospace", "1"}});
    std::set<std::string> fixed;
    for (int i = 0; i < Engine().Variables().GetInt("m.size"); ++i) {
        fixed.insert(Get("m." + std::to_string(i)));
        // The monospace list must be a subset of the full list.
        EXPECT_TRUE(families.count(Get("m." + std::to_string(i)))) << i;
    }
    EXPECT_TRUE(fixed.count("IPAGothic"));
    EXPECT_FALSE(fixed.count("IPAPGothic"));
    Var({{"name", "v"}, {"system", "get_font"}, {"vertical", "1"}});
    EXPECT_EQ(Get("v.size"), "0");
}

// Subsystems as the engine sees them, answering with fixed contents.
class CFakeDisplay : public IDisplay {
public:
    std::vector<CLayerInfo> layers;
    // Follows the engine's convention: false when the layer is found and copied out, true when it
    // is not.
    bool FindLayerInfo(const std::string& id, CLayerInfo& info) override {
        for (const CLayerInfo& layer : layers) {
            if (layer.id == id) {
                info = layer;
                return false;
            }
        }
        return true;
    }
    std::vector<CLayerInfo> ListLayerInfo() override { return layers; }
};

class CFakeSound : public ISoundPlayers {
public:
    // The fields are read back in the test as playing, gain and pan.
    CSoundChannelInfo MusicInfo() override { return {"", 2, 800, -5}; }
    bool FindEffectInfo(const std::string& id, CSoundChannelInfo& info) override {
        if (id != "se1") return true;
        info = {"se1", 1, 500, 100};
        return false;
    }
    std::vector<CSoundChannelInfo> ListEffectInfo() override { return {{"se1", 1, 500, 100}}; }
};

class CFakeBacklog : public IBacklog {
public:
    int PageCount() const override { return 2; }
    // Answers for any page number, so the engine itself must reject pages outside
    // 0..PageCount()-1, as pages 2 and -1 show in the test.
    bool PageRecords(int page, bool allfont, std::vector<std::string>& records) override {
        if (allfont) records.push_back("font,left,0");
        records.push_back("print,data,page" + std::to_string(page));
        return false;
    }
};

TEST_F(VarTag, SubsystemQueriesReadTheEngineServices) {
    auto display = std::make_shared<CFakeDisplay>();
    CLayerInfo bg;
    bg.id = "bg";
    bg.left = 3;
    bg.xscale = 0x18000;
    CLayerInfo chara;
    chara.id = "chara";
    chara.visible = false;
    // Fields that are left unset keep CLayerInfo's defaults, which the var tag reports as yscale
    // 100 and visible 1.
    display->layers = {bg, chara};
    Engine().Services().display = display;
    Engine().Services().sound = std::make_shared<CFakeSound>();
    Engine().Services().backlog = std::make_shared<CFakeBacklog>();

    Var({{"name", "l"}, {"system", "get_layer_info"}, {"id", "bg"}});
    EXPECT_EQ(
        Get("l.left") + " " + Get("l.xscale") + " " + Get("l.yscale") + " " + Get("l.visible"),
        "3 150 100 1");
    Var({{"name", "n"}, {"system", "get_layer_info"}, {"id", "none"}});
    EXPECT_FALSE(Has("n.left"));
    // The map style keys layers by id, as in m.chara.visible, while the default style keys them by
    // index.
    Var({{"name", "m"}, {"system", "get_layer_info"}, {"style", "map"}});
    EXPECT_EQ(Get("m.size") + " " + Get("m.chara.id") + " " + Get("m.chara.visible"), "2 chara 0");
    Var({{"name", "i"}, {"system", "get_layer_info"}});
    EXPECT_EQ(Get("i.1.id") + " " + Get("i.0.left"), "chara 3");

    Var({{"name", "s"}, {"system", "get_sound_info"}});
    EXPECT_EQ(Get("s.playing") + " " + Get("s.gain") + " " + Get("s.pan") + " " + Get("s.size") +
                  " " + Get("s.0.id") + " " + Get("s.0.gain"),
              "2 800 -5 1 se1 500");
    // An unknown effect id reports playing 0 and writes no gain.
    Var({{"name", "e"}, {"system", "get_sound_info"}, {"id", "se9"}});
    EXPECT_EQ(Get("e.playing"), "0");
    EXPECT_FALSE(Has("e.gain"));

    Var({{"name", "b"}, {"system", "get_backlog_tags"}, {"page", "1"}, {"allfont", "1"}});
    EXPECT_EQ(Get("b.size") + " " + Get("b.0") + " " + Get("b.1"),
              "2 font,left,0 print,data,page1");
    for (const char* page : {"2", "-1"}) {
        Var({{"name", "x"}, {"system", "get_backlog_tags"}, {"page", page}});
        EXPECT_FALSE(Has("x.size")) << page;
    }
    Var({{"name", "t"}, {"system", "get_message_tags"}, {"id", "message"}});
    EXPECT_FALSE(Has("t.size"));
}

TEST_F(VarTag, WithoutSubsystemsQueriesGiveTheirFallbacks) {
    Var({{"name", "s"}, {"system", "get_sound_info"}});
    // With no services attached, sound reports nothing playing at gain 1000 and layers report an
    // empty list.
    EXPECT_EQ(Get("s.playing") + " " + Get("s.gain") + " " + Get("s.size"), "0 1000 0");
    Var({{"name", "l"}, {"system", "get_layer_info"}});
    EXPECT_EQ(Get("l.size"), "0");
}

TEST(VarTagWindow, FullscreenFollowsTheGameWindow) {
    CHeadlessWindowSystem windows(1920, 1080);
    CVirtualClock clock;
    CScriptedInputSource source;
    CInput::Create(source);
    CGameWindow window(windows);
    // Create returns false on success; the headless screen is larger than the 640x480 window.
    ASSERT_FALSE(window.Create(CWindow::CENTERED, CWindow::CENTERED, 640, 480, "", STYLE_CAPTION));
    std::unique_ptr<CCorvane> engine = CreateGameEngine(windows, clock, &window);
    const CScriptBlock query("var", {{"name", "f"}, {"system", "fullscreen"}}, 1);
    engine->Execute(query, false);
    EXPECT_EQ(engine->Variables().GetInt("f"), 0);
    window.ToggleFullscreen();
    engine->Execute(query, false);
    EXPECT_EQ(engine->Variables().GetInt("f"), 1);
    // The engine is released before the input singleton is destroyed, which reverses the setup
    // order.
    engine.reset();
    CInput::Destroy();
}

// A software renderer that passes for a GPU one, as far as the engine asks.
class CGpuLikeRenderer : public CSoftwareRenderer {
public:
    // Reporting false is enough for the engine to treat this renderer as a GPU one and allow
    // fullscreen.
    bool IsSoftware() const override { return false; }
};

// [exec command=fullscreen] switches the game window, but never on the software renderer, whose
// window keeps its size.
TEST(VarTagWindow, ExecFullscreenSwitchesTheWindowUnlessRenderingInSoftware) {
    CHeadlessWindowSystem windows(1920, 1080);
    CVirtualClock clock;
    CScriptedInputSource source;
    CInput::Create(source);
    // A fresh window, renderer and engine are built for each renderer kind, so fullscreen state
    // does not carry over between the two runs.
    for (const bool gpu : {false, true}) {
        SCOPED_TRACE(gpu ? "GPU renderer" : "software renderer");
        CGameWindow window(windows);
        ASSERT_FALSE(
            window.Create(CWindow::CENTERED, CWindow::CENTERED, 640, 480, "", STYLE_CAPTION));
        std::shared_ptr<CSoftwareRenderer> renderer =
            gpu ? std::make_shared<CGpuLikeRenderer>() : std::make_shared<CSoftwareRenderer>();
        // The renderer is initialized at the window's size before the engine takes it.
        ASSERT_FALSE(renderer->Initialize(640, 480));
        std::unique_ptr<CCorvane> engine = CreateGameEngine(windows, clock, &window, renderer);
        const CScriptBlock exec("exec", "command", "fullscreen");
        engine->Execute(exec, false);
        EXPECT_EQ(window.IsFullscreen(), gpu);
        // A second request switches back, which on the software renderer means the window simply
        // stays windowed.
        engine->Execute(exec, false);
        EXPECT_FALSE(window.IsFullscreen()) << "a second request switches back";
    }
    CInput::Destroy();
}

}  // namespace
}  // namespace corvane
