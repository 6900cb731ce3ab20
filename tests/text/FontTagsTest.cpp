/*
 * Tests the per-layer font stacks behind the font tags, first through the tag functions called
 * directly and then through script run by the engine fixture. Each layer name gets its own stack,
 * seeded once from the default set when the layer is activated. The tags push, pop or reset that
 * stack and copy its top back into the layer's text property. Script tags act on the layer set
 * with SetCurrent and are recorded in the message tag log, except when a block is executed for
 * restoring.
 */
#include <gtest/gtest.h>

#include "encoding/Charset.h"
#include "engine/EngineFixture.h"
#include "text/FontStacks.h"

namespace corvane {
namespace {

// Minimal IFontLayer: a fixed name, plus a public property that the tags write and the checks
// read.
class CLayer : public IFontLayer {
public:
    explicit CLayer(std::string name) : m_name(std::move(name)) {}
    const std::string& GetName() const override { return m_name; }
    CTextProperty& Property() override { return property; }
    CTextProperty property;

private:
    std::string m_name;
};

TEST(FontStacks, TagSequences) {
    struct Step {
        const char* tag;  // "font", "/font", "fontinit", "fontdefault"
        ScriptParams params;
        bool failure;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int size;
        std::uint32_t color;
        std::size_t depth;
    };
    // Each case runs its steps on a freshly activated layer, then checks size, colour, stack
    // depth, and that the top entry equals the layer's property. The stack starts with one entry
    // taken from the default, and a plain font tag pushes a new entry. Stack 0 overwrites the top
    // instead of pushing. A pop that would remove the only entry fails and changes nothing.
    const Case cases[] = {
        {"pop returns to the set before the second tag",
         {{"font", {{"size", "32"}}, false},
          {"font", {{"color", "ff0000"}}, false},
          {"/font", {}, false}},
         32,
         0xFFFFFF,
         2},
        {"stack 0 replaces the only entry; the pop that follows has no pair",
         {{"font", {{"size", "32"}, {"stack", "0"}}, false}, {"/font", {}, true}},
         32,
         0xFFFFFF,
         1},
        {"stack 1 pushes",
         {{"font", {{"size", "32"}, {"stack", "1"}}, false}, {"/font", {}, false}},
         24,
         0xFFFFFF,
         1},
        {"the bottom entry is never popped",
         {{"/font", {}, true}, {"/font", {}, true}},
         24,
         0xFFFFFF,
         1},
        {"fontdefault changes no layer until fontinit",
         {{"font", {{"size", "40"}}, false},
          {"fontdefault", {{"color", "00ff00"}}, false},
          {"/font", {}, false}},
         24,
         0xFFFFFF,
         1},
        {"fontinit resets the layer and the stack to the default",
         {{"fontdefault", {{"color", "00ff00"}}, false},
          {"font", {{"size", "40"}}, false},
          {"font", {{"size", "50"}}, false},
          {"fontinit", {}, false},
          {"/font", {}, true}},
         24,
         0x00FF00,
         1},
    };
    for (const Case& c : cases) {
        CFontStacks stacks(CHARSET_UTF8);
        CLayer layer("message0");
        stacks.Activate(layer);
        for (const Step& step : c.steps) {
            const std::string tag = step.tag;
            bool failure = false;
            // Only PopFontTag reports failure, so the other steps leave failure false and list
            // false.
            if (tag == "font")
                ApplyFontTag(stacks, layer, step.params);
            else if (tag == "/font")
                failure = PopFontTag(stacks, layer);
            else if (tag == "fontinit")
                ResetFontTag(stacks, layer);
            else
                DefaultFontTag(stacks, step.params);
            EXPECT_EQ(failure, step.failure) << c.name << ": " << tag;
        }
        EXPECT_EQ(layer.property.size, c.size) << c.name;
        EXPECT_EQ(layer.property.color, c.color) << c.name;
        ASSERT_EQ(stacks.Stack("message0").size(), c.depth) << c.name;
        EXPECT_EQ(stacks.Stack("message0").back(), CFontProperty(layer.property)) << c.name;
    }
}

TEST(FontStacks, ActivateGivesEachLayerItsFirstEntryOnce) {
    CFontStacks stacks(CHARSET_UTF8);
    // Changing the default before activation decides the layer's first entry.
    stacks.Default().Parse({{"size", "30"}});
    CLayer layer("a");
    stacks.Activate(layer);
    EXPECT_EQ(layer.property.size, 30);
    ApplyFontTag(stacks, layer, {{"size", "40"}});
    stacks.Activate(layer);  // chgmsg back to a layer that already has a stack
    EXPECT_EQ(layer.property.size, 40);
    // That is the bottom entry plus the one font tag, so the second Activate pushed nothing.
    EXPECT_EQ(stacks.Stack("a").size(), 2u);
    // A name that was never activated has an empty stack.
    EXPECT_TRUE(stacks.Stack("b").empty());
}

class CRecordingLog : public IMessageTagLog {
public:
    void Record(const CScriptBlock& block) override { names.push_back(block.GetName()); }
    std::vector<std::string> names;
};

class FontTagsTest : public testing_engine::EngineTest {};

TEST_F(FontTagsTest, TagsRunOnTheCurrentLayerAndRecordThemselves) {
    auto records = std::make_shared<CRecordingLog>();
    Engine().Services().messageTagLog = records;
    CDynamicVariables::Instance().SetInt("ini.DebugLevel", 3);
    BootWith(
        "[fontdefault size=30]\n[font color=ff0000]\n[/font]\n[/font]\n[fontinit]\n[mark "
        "id=end]\n");
    CLayer layer("message0");
    Engine().FontStacks().SetCurrent(&layer);
    Engine().FontStacks().Activate(layer);
    Frame();
    ASSERT_EQ(marks, std::vector<std::string>{"end"});
    // The script ran to its mark. After fontinit the layer is back on the default with size 30,
    // and the red from the font tag is gone.
    EXPECT_EQ(layer.property.size, 30);
    EXPECT_EQ(layer.property.color, 0xFFFFFFu);
    // The unpaired /font is neither applied nor recorded; fontdefault is never recorded.
    EXPECT_EQ(records->names, (std::vector<std::string>{"font", "/font", "fontinit"}));
    EXPECT_TRUE(Logged("main.iet(4): [/font] 対になるfontタグが見つかりません。"));
}

TEST_F(FontTagsTest, RestoringRunsWithoutRecording) {
    auto records = std::make_shared<CRecordingLog>();
    Engine().Services().messageTagLog = records;
    BootWith("[mark id=end]\n");
    CLayer layer("message0");
    Engine().FontStacks().SetCurrent(&layer);
    Engine().FontStacks().Activate(layer);
    // Executing a block with true as the second argument applies the tag to the current layer but
    // records nothing.
    Engine().Execute(CScriptBlock("font", "size", "33"), true);
    EXPECT_EQ(layer.property.size, 33);
    EXPECT_TRUE(records->names.empty());
}

TEST_F(FontTagsTest, WithoutMessageLayerOnlyTheDefaultChanges) {
    BootWith("[font size=40]\n[/font]\n[fontdefault size=12]\n[mark id=end]\n");
    // No layer is current, so the font tag and its pop touch no stack and none is ever created;
    // fontdefault still changes the default.
    Frame();
    ASSERT_EQ(marks, std::vector<std::string>{"end"});
    EXPECT_EQ(Engine().FontStacks().Default().size, 12);
    EXPECT_TRUE(Engine().FontStacks().Stacks().empty());
}

}  // namespace
}  // namespace corvane
