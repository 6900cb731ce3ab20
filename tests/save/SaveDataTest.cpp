// Save slots and the global and system files on a running engine: what a slot brings back, the
// order of the replay, self-repair, refused files, autosave, the Lua hooks and failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "SaveFixture.h"
#include "display/AnimationLayer.h"
#include "display/UISlider.h"
#include "graphics/Png.h"
#include "save/SaveFile.h"

namespace corvane {
namespace {

using testing_save::Bytes;
using testing_save::SaveTest;

// A scene with most of what a slot keeps: message-layer settings and a page with ruby and a
// link, layers with properties and tweens, music and two effects, variables of every class, a
// key handler, and a position inside a called file.
const char* const SCENE_MAIN =
    "[chgmsg id=m]\n"
    "[font width=480 height=96]\n"
    "[prohibit head=、]\n"
    "[indent pair=「」]\n"
    "[rp]\n"
    "[scetween mode=add type=show param=alpha diff=-255 time=100]\n"
    "[glyph layer=g]\n"
    "[lyc id=g file=none width=8 height=8 color=FF00FF00]\n"
    "[lyc id=bg file=none width=64 height=64 color=FF0000FF]\n"
    "[lyprop id=bg left=5 top=6 alpha=128]\n"
    "[lytween id=bg param=left from=0 to=100 time=1000 loop=-1]\n"
    "[lyc id=chara file=none width=8 height=8 color=FFFFFFFF]\n"
    "[lytween id=chara param=top from=0 to=50 time=100]\n"
    "[bgm file=music]\n"
    "[se id=rain file=rain]\n"
    "[se id=bird file=bird]\n"
    "[var name=slotvar data=1]\n"
    "[var name=g.global data=1]\n"
    "[var name=t.temp data=1]\n"
    "[setonpush key=83 handler=mark id=pushed]\n"
    "[call file=sub.iet]\n"
    "[mark id=back]\n"
    "[stop]\n";
// The called file. Its ruby and link fill the page, and @ is the click wait where RunScene leaves
// the engine. After the wait come the subdone mark and the return to the back mark in main.iet.
const char* const SCENE_SUB =
    "[ruby text=るび]漢字[/ruby]かな[link label=x]リンク[/link]\n"
    "@\n"
    "[mark id=subdone]\n"
    "[return]\n";

class SaveData : public SaveTest {
protected:
    // ASSERT_EQ in a void helper ends only this helper, so the calling test goes on even if the
    // scene never reached its click wait.
    void RunScene() {
        Put("sub.iet", SCENE_SUB);
        Run(SCENE_MAIN);
        ASSERT_EQ(Engine().Status(), CCorvane::ClickWait);
    }
    // Makes every write of autosave.dat count in `writes`.
    void CountAutosaves(int& writes) {
        // The lambda captures writes by reference, so the counter must outlive the installed
        // factory. It still hands off to CreateOsFile, so each counted file is really written.
        m_save->Folder().SetWriterFactory([&writes](const std::string& osPath) {
            if (osPath.ends_with("autosave.dat")) ++writes;
            return CreateOsFile(osPath);
        });
    }
};

// The replay records of a slot, compared as a whole.
void ExpectSameRecords(const CSlotData& got, const CSlotData& want) {
    // Each record is compared on its own, so a failure names the one that differs.
    EXPECT_EQ(got.layerLog, want.layerLog);
    EXPECT_EQ(got.messageLog.pages, want.messageLog.pages);
    EXPECT_EQ(got.messageLog.pageFonts, want.messageLog.pageFonts);
    EXPECT_EQ(got.messageLog.committedProhibit, want.messageLog.committedProhibit);
    EXPECT_EQ(got.messageLog.committedIndent, want.messageLog.committedIndent);
    EXPECT_EQ(got.effectTags, want.effectTags);
    EXPECT_EQ(got.musicFlag, want.musicFlag);
    EXPECT_EQ(got.musicTag, want.musicTag);
}

TEST_F(SaveData, ALoadBringsTheSavedSceneAndStateBack) {
    RunScene();
    const std::string position = Position();
    const std::string page = PageText();
    const CSlotData before = m_save->Capture();
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    const Bytes file = SaveFile("a.dat");
    ASSERT_GE(file.size(), 8u);
    // The four-byte signature comes first, then the format version as a 32-bit little-endian
    // value: 0xE8, 0x03 is 0x03E8, which is 1000.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "BOWS");
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), (Bytes{0xE8, 0x03, 0, 0}));

    // Move on and change everything the slot holds.
    Click();
    // After the click the engine has run past the save point. The deleted layer, the new effect
    // and the three changed variables are what the load must undo or leave alone.
    Engine().Execute(CScriptBlock("lydel", "id", "bg"), false);
    Engine().Execute(CScriptBlock("se", "id", "wind"), false);
    Engine().Variables().SetString("slotvar", "2");
    Engine().Variables().SetString("g.global", "2");
    Engine().Variables().SetString("t.temp", "2");
    marks.clear();
    sounds.clear();

    Engine().Execute(CScriptBlock("load", "file", "a.dat"), false);
    EXPECT_EQ(Position(), position);
    // The single call frame, main.iet calling sub.iet, is back even though the return after the
    // click had popped it.
    EXPECT_EQ(Engine().CallStack().size(), 1u);
    EXPECT_EQ(PageText(), page);
    EXPECT_EQ(Var("slotvar"), "1");
    EXPECT_EQ(Var("g.global"), "2") << "global variables are not the slot's";
    EXPECT_EQ(Engine().Variables().Find("t.temp"), nullptr) << "temporary ones are gone";
    EXPECT_EQ(Var("s.current_message_layer"), "m");
    CLayerInfo bg, chara, glyph;
    // FindLayerInfo returns false when it finds the layer, as the ASSERT_FALSE here relies on.
    ASSERT_FALSE(m_display->FindLayerInfo("bg", bg));
    EXPECT_EQ(bg.top, 6);
    EXPECT_EQ(bg.alpha, 128);
    ASSERT_FALSE(m_display->FindLayerInfo("chara", chara));
    EXPECT_EQ(chara.top, 50) << "a finished tween comes back as its end";
    ASSERT_FALSE(m_display->FindLayerInfo("g", glyph));
    EXPECT_FALSE(glyph.visible) << "no click-wait glyph from the moment of the save";
    EXPECT_EQ(sounds, (std::vector<std::string>{"bgm::restoring", "se:bird:restoring",
                                                "se:rain:restoring"}))
        << "the music first, then the effects by id, none recording itself";
    // The setonpush handler for key code 83 is registered again.
    EXPECT_EQ(Engine().KeyHandlers().count(83), 1u);
    // The records are what was saved: nothing replayed recorded itself again.
    ExpectSameRecords(m_save->Capture(), before);

    // The page plays its show list again: the first click finishes it, the next goes on.
    Click();
    Click();
    // The rest of the script ran from the loaded position: subdone in sub.iet, then back after the
    // return.
    EXPECT_EQ(marks, (std::vector<std::string>{"subdone", "back"}));
}

TEST_F(SaveData, ALoadWithATransitionTypeRevealsTheSceneThroughIt) {
    Run("[lyc id=bg file=none width=8 height=8 color=FF0000FF]\n[flip]\n@\n[stop]\n");
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    Engine().Execute(CScriptBlock("load", {{"file", "a.dat"}, {"type", "1"}, {"time", "500"}}, 0),
                     false);
    // The restored scene is first shown through the transition, and a click ends it.
    EXPECT_EQ(Engine().Status(), CCorvane::Transition);
    Click();
    EXPECT_EQ(Engine().Status(), CCorvane::ClickWait) << "the slot's wait once it has shown";
    CLayerInfo bg;
    // False means found: the slot's bg layer is present once the transition is over.
    EXPECT_FALSE(m_display->FindLayerInfo("bg", bg));
}

TEST_F(SaveData, SavingAgainAfterALoadWritesTheSameFile) {
    RunScene();
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    // a.dat comes from the live run, b.dat from the state loaded from a.dat, and c.dat from the
    // state loaded from b.dat.
    ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
    ASSERT_FALSE(m_save->SaveSlot("b.dat"));
    ASSERT_FALSE(m_save->ReadSaveFile("b.dat"));
    ASSERT_FALSE(m_save->SaveSlot("c.dat"));
    // The first differs only in the status the position had before its wait.
    EXPECT_EQ(SaveFile("a.dat").size(), SaveFile("b.dat").size());
    // Byte-for-byte equality shows that one save and load round trip reaches a fixed point.
    EXPECT_EQ(SaveFile("b.dat"), SaveFile("c.dat"));
}

TEST_F(SaveData, AThousandCyclesKeepTheFileSize) {
    RunScene();
    std::size_t first = 0;
    // Each cycle saves and then loads the same slot. ASSERT stops at the first cycle whose size
    // differs from the first one.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_FALSE(m_save->SaveSlot("a.dat"));
        const std::size_t size = SaveFile("a.dat").size();
        if (cycle == 0) first = size;
        ASSERT_EQ(size, first) << "cycle " << cycle;
        ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
    }
}

TEST_F(SaveData, LayersAreAllMadeBeforeAnyOfTheirOtherTagsRuns) {
    // Stand-ins that record themselves in the layer tag log as the layer tags do.
    const auto layerTag = [this](CCorvane& engine, const CScriptBlock& block, bool restoring) {
        marks.push_back(block.GetName() + ":" + block.GetParam("id") +
                        (restoring ? ":restoring" : ""));
        // Only the first run records, so a replay adds no second entry for the same tag.
        if (!restoring) engine.Services().layerTagLog->Record(block.GetParam("id"), block);
    };
    Run("[stop]\n");
    Engine().RegisterTag("anime", layerTag);
    Engine().RegisterTag("lymark", layerTag);
    // The b tags run before the a tags, so the replay order checked below cannot just repeat the
    // order of the calls.
    for (const char* tag : {"anime:b", "lymark:b", "anime:a", "lymark:a"}) {
        const std::string text = tag;
        const std::size_t colon = text.find(':');
        Engine().Execute(CScriptBlock(text.substr(0, colon), "id", text.substr(colon + 1)), false);
    }
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    marks.clear();
    ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
    // The replay runs every anime record first, with ids ascending, and then the lymark records in
    // the same id order.
    EXPECT_EQ(marks, (std::vector<std::string>{"anime:a:restoring", "anime:b:restoring",
                                               "lymark:a:restoring", "lymark:b:restoring"}));
    // Layer a still holds exactly its two records, anime and lymark, after being replayed.
    EXPECT_EQ(m_save->LayerTags().Lists().at("a").size(), 2u);
}

TEST_F(SaveData, AnimationsPixelEditsAndSlidersComeBackAfterALoad) {
    // All-white images saved as track.png, 30 by 4, and knob.png, 10 by 4, for the slider below.
    for (const auto& [name, width] : {std::pair{"track", 30}, std::pair{"knob", 10}}) {
        CSurface image;
        ASSERT_FALSE(image.Create(width, 4, ISurface::PIXEL_BITS_32, 0));
        image.Fill(0xFFFFFFFFu);
        std::vector<std::uint8_t> png;
        ASSERT_FALSE(CPng().Encode(image, png, -1));
        Put(std::string(name) + ".png", std::string(png.begin(), png.end()));
    }
    Run("[anime mode=init id=anim file=none width=4 height=4 color=FFFF0000]\n"
        "[anime mode=add id=anim file=none width=4 height=4 color=FF00FF00 time=100]\n"
        "[anime mode=end id=anim time=200]\n"
        "[lyc id=pic file=none width=2 height=2 color=FF204060]\n"
        "[lyedit id=pic mode=negative]\n"
        "[var name=vol data=10]\n"
        "[slider id=s x=0 y=0 width=30 background_path=track controller_path=knob var_min=0 "
        "var_max=20 var_name=vol]\n"
        "[stop]\n");
    // Captured before the state is torn down, so the records after the load can be compared with
    // it.
    const CSlotData before = m_save->Capture();
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));

    Engine().Execute(CScriptBlock("animedel", "id", "anim"), false);
    Engine().Execute(CScriptBlock("lyedit", {{"id", "pic"}, {"mode", "negative"}}, 1), false);
    Engine().Execute(CScriptBlock("uidel", "id", "s"), false);
    Engine().Execute(CScriptBlock("load", "file", "a.dat"), false);

    const std::shared_ptr<CCorvaneLayer> anim = m_display->FindNode("anim");
    ASSERT_NE(anim, nullptr);
    const auto* animation = dynamic_cast<const CAnimationLayer*>(&anim->BackContent());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetFrames().size(), 3u) << "init, add and end replayed";
    ISurface& picture = *m_display->FindNode("pic")->BackLayer()->GetImage();
    // FF204060 with each colour channel negated gives FFDFBF9F: 0xFF-0x20=0xDF, 0xFF-0x40=0xBF and
    // 0xFF-0x60=0x9F, with alpha left at FF.
    EXPECT_EQ(picture.GetPixel(CPoint(1, 1)), 0xFFDFBF9Fu) << "edited once, on a fresh copy";
    ASSERT_EQ(m_display->Sliders().count("s"), 1u);
    // A 30-wide track leaves 20 pixels of travel for a 10-wide knob. The value 10 is halfway
    // through the range 0 to 20, so the knob's left edge is 10.
    EXPECT_EQ(dynamic_cast<CUISlider&>(*m_display->Sliders()["s"]).KnobLeft(), 10)
        << "placed by the saved variable";
    ExpectSameRecords(m_save->Capture(), before);
}

TEST_F(SaveData, StoppedMusicAndEffectsStayStoppedAfterALoad) {
    Run("[bgm file=music]\n[se id=rain file=rain]\n[sestop id=rain]\n[stop]\n");
    // Removes the record under the empty id, the id the music's entries carry (as in
    // bgm::restoring above), so the slot is saved with no music to restore.
    Engine().Services().soundRecords->Remove("");
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    sounds.clear();
    ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
    EXPECT_TRUE(sounds.empty()) << sounds.front();
}

// A call into sub.iet, saved while sub.iet waits; main.iet is then edited before the load.
TEST_F(SaveData, SelfRepairMovesCallersToTheirBlockOrReportsWhyNot) {
    // Counting blocks from 0, index 2 in the log lines is mark next, where main.iet goes on after
    // the return.
    const std::string original = "[mark id=a]\n[call file=sub.iet]\n[mark id=next]\n[stop]\n";
    const struct {
        const char* what;
        std::string edited;
        const char* logged;
        const char* next;
    } cases[] = {
        {"unchanged", original, nullptr, "next"},
        {"a block inserted on an earlier line",
         "[mark id=a][mark id=b]\n[call file=sub.iet]\n[mark id=next]\n[stop]\n",
         "  ロードデータを自己修復しました file:main.iet index:2->3", "next"},
        {"the block is gone", "[mark id=a]\n[call file=sub.iet]\n[mark id=other]\n[stop]\n",
         "  ロードデータの自己修復に失敗しました file:main.iet index:2", "other"},
        {"the script is shorter", "[call file=sub.iet]\n",
         "  ロードデータの自己修復に失敗しました file:main.iet index:2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // sub.iet is rewritten in every case, so the saved wait is always the @ inside it.
        Put("sub.iet", "@\n[return]\n");
        Run(original);
        ASSERT_FALSE(m_save->SaveSlot("a.dat"));
        // A new engine reads the edited main.iet.
        Run(c.edited);
        marks.clear();
        m_log->lines.clear();
        // If the block at the saved index no longer matches, play goes on from that index of the
        // edited file. That gives the other mark in the third case, and nothing in the fourth,
        // whose script has no block 2.
        ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
        // Any line with the prefix shared by both messages counts, so the unchanged case proves
        // that neither message was written.
        const bool reported = std::any_of(LogLines().begin(), LogLines().end(), [](auto& line) {
            return line.find("ロードデータ") != std::string::npos;
        });
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        } else {
            EXPECT_FALSE(reported);
        }
        Click();
        EXPECT_EQ(marks, c.next ? std::vector<std::string>{c.next} : std::vector<std::string>{});
    }
}

// Files that are not sound slots of ours: each is refused with a log line (a missing one
// silently), and the running game goes on untouched.
TEST_F(SaveData, RefusedFilesChangeNothing) {
    RunScene();
    ASSERT_FALSE(m_save->SaveSlot("good.dat"));
    const Bytes good = SaveFile("good.dat");
    // Rewrites bytes 4 to 7 as a little-endian version, the header layout checked in the first
    // test.
    const auto withVersion = [&good](std::uint32_t version) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i) bytes[4 + i] = std::uint8_t(version >> (8 * i));
        return bytes;
    };
    Bytes otherSignature = good, otherKind = good, cut = good;
    // Byte 0 changes the signature; byte 3 is the one the case list calls the kind.
    otherSignature[0] = 'C';
    otherKind[3] = 'Q';
    // Cutting three bytes off the end leaves the header valid, so the refusal has to come from the
    // body.
    cut.resize(good.size() - 3);
    Bytes random(good.begin(), good.begin() + 8);
    // The fixed seed keeps the random body the same on every run.
    std::mt19937 generator(7);
    for (int i = 0; i < 300; ++i) random.push_back(std::uint8_t(generator()));
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7)},
        {"the header alone", Bytes(good.begin(), good.begin() + 8)},
        {"version 999", withVersion(999)},
        {"version 1100", withVersion(1100)},
        {"another signature", otherSignature},
        {"an unknown kind", otherKind},
        {"cut short", cut},
        {"random after the header", random},
    };
    // The game now sits at its stop with a changed variable. Any partial load would show up as a
    // different position, value or new marks.
    Click();
    Engine().Variables().SetString("slotvar", "changed");
    const std::string position = Position();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutSaveFile("bad.dat", c.bytes);
        m_log->lines.clear();
        // True means refused. Every refusal writes the same log line naming the file.
        EXPECT_TRUE(m_save->ReadSaveFile("bad.dat"));
        EXPECT_TRUE(
            Logged("セーブデータが壊れているか形式が違うため、読み込みませんでした。(bad.dat)"));
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(Var("slotvar"), "changed");
        EXPECT_EQ(marks, (std::vector<std::string>{"subdone", "back"}));
    }
    m_log->lines.clear();
    // A missing file is refused as well, but without a log line.
    EXPECT_TRUE(m_save->ReadSaveFile("missing.dat"));
    EXPECT_TRUE(LogLines().empty());

    // Version 1050, between the accepted 1000 and the refused 1100, is read.
    PutSaveFile("later.dat", withVersion(1050));
    EXPECT_FALSE(m_save->ReadSaveFile("later.dat")) << "a later version of the same format";
    // This load succeeded, so the slot's value of slotvar is back.
    EXPECT_EQ(Var("slotvar"), "1");
}

// Mutated slot files, read under the sanitizers: nothing may crash or read out of bounds, and
// a refused file leaves the position where it was.
TEST_F(SaveData, MutatedSlotsAreReadSafely) {
    RunScene();
    ASSERT_FALSE(m_save->SaveSlot("good.dat"));
    const Bytes good = SaveFile("good.dat");
    // The fixed seed makes each round's mutations repeat from run to run.
    std::mt19937 generator(20260101);
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        Bytes bytes = good;
        const int edits = 1 + int(generator() % 8);
        for (int e = 0; e < edits; ++e) {
            // Edits always fall after the 8-byte header, so each file passes the header checks and
            // reaches the body.
            const std::size_t at = 8 + generator() % (bytes.size() - 8);
            switch (generator() % 4) {
                case 0:
                    bytes[at] = std::uint8_t(generator());
                    break;
                case 1:
                    bytes[at] ^= std::uint8_t(1u << (generator() % 8));
                    break;
                case 2:
                    bytes.resize(at);
                    break;
                default:
                    bytes.insert(bytes.begin() + std::ptrdiff_t(at), std::uint8_t(generator()));
                    break;
            }
            // Stops once only the header is left, because the next offset would be taken modulo
            // bytes.size() - 8, which would then be 0.
            if (bytes.size() <= 8) break;
        }
        PutSaveFile("fuzz.dat", bytes);
        const std::string position = Position();
        // A refused read must leave the position untouched; an accepted one may move it anywhere.
        if (m_save->ReadSaveFile("fuzz.dat")) {
            ++refused;
            EXPECT_EQ(Position(), position) << "round " << round;
        }
        // Whatever was loaded, the engine keeps running.
        Frame();
    }
    // At least one of the 200 rounds must be refused, so the mutations do reach the body checks.
    EXPECT_GT(refused, 0);
}

TEST_F(SaveData, AutosaveModeTwoWritesAtEveryClickWaitButNotWhileSkipping) {
    int writes = 0;
    Run("[autosave allow=2]\n@\n@\n@\n[stop]\n");
    // The counter is installed at the first click wait, so that wait is not counted; the two
    // clicks reach the second and third waits.
    CountAutosaves(writes);
    Click();
    Click();
    EXPECT_EQ(writes, 2) << "the two click waits after the first";

    writes = 0;
    Run("[autosave allow=2]\n@\n@\n@\n[stop]\n");
    CountAutosaves(writes);
    constexpr int VK_CONTROL = 17;
    // Holding key code 17 for six frames passes all three waits and reaches the stop.
    for (int i = 0; i < 6; ++i) Frame({VK_CONTROL});
    EXPECT_EQ(Engine().Status(), CCorvane::Stopped);
    EXPECT_EQ(writes, 0) << "control skip passes the waits without saving";

    // writes is still 0 from the skip above, so this count starts from zero.
    Run("[autosave allow=1]\n@\n@\n[stop]\n");
    CountAutosaves(writes);
    Click();
    EXPECT_EQ(writes, 0) << "mode 1 saves only when the window closes";
    // Stands in for the window closing and writes the single autosave that mode 1 makes.
    Engine().ExitSave();
    EXPECT_EQ(writes, 1);
}

TEST_F(SaveData, GlobalAndSystemVariablesAndReadMarksOutliveTheEngine) {
    Run("[var name=g.seen data=yes]\n[var name=s.volume data=500]\n[var name=plain data=1]\n"
        "@\n[exit]\n");
    // The click passes the wait and reaches exit, which ends the engine and leaves saveg.dat
    // behind.
    Click();
    ASSERT_TRUE(Engine().IsEnded());
    EXPECT_FALSE(SaveFile("saveg.dat").empty());

    // A script of as many blocks at least: marks past a script's end are dropped as it loads.
    Run("@\n@\n@\n@\n@\n@\n");
    EXPECT_EQ(Var("g.seen"), "yes");
    EXPECT_EQ(Var("s.volume"), "500");
    EXPECT_EQ(Engine().Variables().Find("plain"), nullptr);
    // The first script had five blocks, the three vars, the wait and exit, numbered 0 to 4. All
    // fit inside the six-block script, so none is dropped.
    EXPECT_EQ(Engine().ReadSets()["main.iet"], (std::set<std::int32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(Engine().Variables().IsGlobalDirty()) << "the store holds what the file holds";
}

TEST_F(SaveData, ANewReadMarkReachesTheGlobalFileAtTheNextClickWait) {
    Run("@\n@\n[stop]\n");
    // saveg.dat as it was written at the first click wait.
    const Bytes first = SaveFile("saveg.dat");
    Click();
    EXPECT_NE(SaveFile("saveg.dat"), first) << "the second wait's mark is written unforced";
}

TEST_F(SaveData, LuaHooksSeeTheFilesSavedAndLoaded) {
    // Records each hook call with its file argument. It sets error to boom and returns true, the
    // failure result here, only for the function named failing.
    struct CLuaProbe : ILuaHost {
        std::vector<std::string> calls;
        bool CallFunction(const std::string& name, const std::map<std::string, std::string>& args,
                          std::string& error) override {
            calls.push_back(name + "(" + args.at("file") + ")");
            error = "boom";
            return name == "failing";
        }
    };
    auto lua = std::make_shared<CLuaProbe>();
    Run("[stop]\n");
    Engine().Services().lua = lua;
    Engine().LuaOnSave() = "saving";
    Engine().LuaOnLoad() = "loading";
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    ASSERT_FALSE(m_save->ReadSaveFile("a.dat"));
    // A load calls the load hook for the global and system files before the slot itself.
    EXPECT_EQ(lua->calls, (std::vector<std::string>{"saving(a.dat)", "loading(saveg.dat)",
                                                    "loading(system.dat)", "loading(a.dat)"}));

    lua->calls.clear();
    Engine().LuaOnSave() = "failing";
    ASSERT_FALSE(m_save->SaveSlot("b.dat")) << "the save goes on";
    // The second save of the same file checks that the hook is not run again after its failure.
    ASSERT_FALSE(m_save->SaveSlot("b.dat"));
    EXPECT_EQ(lua->calls, std::vector<std::string>{"failing(b.dat)"}) << "called once only";
    EXPECT_TRUE(Logged("[Lua] onSave failing: boom"));
}

// Ways a write fails; every one keeps the old file as it was, leaves no temporary file behind
// and says so in the log.
class FailingWrite : public IOsWriteFile {
public:
    // With true, Write succeeds and Commit fails; with false, Write already fails. As the cases
    // below use it, a true result reports a failure.
    explicit FailingWrite(bool failCommit) : m_failCommit(failCommit) {}
    bool Write(const void*, std::size_t) override { return !m_failCommit; }
    bool Commit() override { return true; }

private:
    bool m_failCommit;
};

TEST_F(SaveData, AFailedWriteKeepsTheOldFile) {
    Run("[var name=g.x data=1]\n[stop]\n");
    ASSERT_FALSE(m_save->SaveSlot("a.dat"));
    const Bytes old = SaveFile("a.dat");
    Engine().Variables().SetString("slotvar", "new");

    struct Way {
        const char* what;
        // Makes writes fail; false when this machine cannot do that way.
        std::function<bool()> arrange;
        std::function<void()> undo;
    };
    const std::string folder = m_saveFolder.string();
    bool mounted = false;
    // Each way is arranged, tried and undone in turn. undo also runs for a skipped way, so a
    // half-done arrange, such as changed permissions, is reverted.
    const Way ways[] = {
        {"the writer cannot start",
         [&] {
             m_save->Folder().SetWriterFactory([](const std::string&) { return nullptr; });
             return true;
         },
         [&] { m_save->Folder().SetWriterFactory(CreateOsFile); }},
        {"the data cannot be written",
         [&] {
             m_save->Folder().SetWriterFactory(
                 [](const std::string&) { return std::make_unique<FailingWrite>(false); });
             return true;
         },
         [&] { m_save->Folder().SetWriterFactory(CreateOsFile); }},
        {"the rename fails",
         [&] {
             m_save->Folder().SetWriterFactory(
                 [](const std::string&) { return std::make_unique<FailingWrite>(true); });
             return true;
         },
         [&] { m_save->Folder().SetWriterFactory(CreateOsFile); }},
        {"a read-only save folder",
         [&] {
             std::filesystem::permissions(m_saveFolder, std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
             // Root writes anyway: then this way cannot be shown here.
             return !std::ofstream(m_saveFolder / "probe").is_open();
         },
         [&] {
             std::filesystem::permissions(m_saveFolder, std::filesystem::perms::owner_all);
             std::filesystem::remove(m_saveFolder / "probe");
         }},
        {"a full file system",
         [&] {
             // A small tmpfs over the folder holding the old file, filled up; only where
             // mounting works.
             mounted =
                 std::system(
                     ("mount -t tmpfs -o size=64k tmpfs '" + folder + "' 2>/dev/null").c_str()) ==
                 0;
             if (!mounted) return false;
             // The mount hides the folder's old contents, so the old a.dat is written again inside
             // the tmpfs before dd fills the rest.
             testing_save::WriteBytes(m_saveFolder / "a.dat", old);
             // dd stops with an error once the tmpfs is full. Only -1, meaning system could not
             // run it at all, counts as not arranged.
             return std::system(
                        ("dd if=/dev/zero of='" + folder + "/filler' bs=4k 2>/dev/null").c_str()) !=
                    -1;
         },
         [&] {
             if (mounted) std::system(("umount '" + folder + "'").c_str());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        if (!way.arrange()) {
            way.undo();
            continue;
        }
        m_log->lines.clear();
        // Changing g.x marks the global store dirty, so SaveGlobal below has something to write
        // and fails in the same way.
        Engine().Variables().SetString("g.x", way.what);
        EXPECT_TRUE(m_save->SaveSlot("a.dat"));
        m_save->SaveGlobal(false);
        EXPECT_EQ(SaveFile("a.dat"), old);
        EXPECT_TRUE(Logged("セーブデータを書き込めませんでした。(a.dat)"));
        EXPECT_TRUE(Engine().Variables().IsGlobalDirty()) << "the global file is tried again";
        // No file with .tmp in its name may be left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(m_saveFolder)) {
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        }
        way.undo();
    }
}

TEST_F(SaveData, NamesStayInsideTheSaveFolder) {
    // sub/a.dat stays inside the save folder and is written. The relative name going up a level
    // and the absolute path both leave it, so each is refused with a log line.
    Run("[save file=sub/a.dat]\n[save file=../out.dat]\n[save file=/tmp/out.dat]\n[stop]\n");
    EXPECT_GT(SaveFile("sub/a.dat").size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "out.dat"));
    EXPECT_TRUE(Logged("セーブデータを書き込めませんでした。(../out.dat)"));
    EXPECT_TRUE(Logged("セーブデータを書き込めませんでした。(/tmp/out.dat)"));
}

}  // namespace
}  // namespace corvane
