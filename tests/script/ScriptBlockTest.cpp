/*
 * Checks CScriptBlock's saved form through CSerializer. A block written under one element id reads
 * back equal, and its own fields sit under ids 2 for the line, 3 for the name and 4 for the
 * parameters. Older forms, with or without a kind under id 1, still load, and equality and the
 * display form are fixed.
 */
#include <gtest/gtest.h>

#include <string>

#include "save/Serializer.h"
#include "script/ScriptBlock.h"

namespace corvane {
namespace {

TEST(ScriptBlock, SavedFormRoundTripsWithItsElementIds) {
    // Arguments are name, parameters and source line.
    CScriptBlock block("lyc", ScriptParams{{"id", "bg"}, {"0", "x"}, {SCRIPT_INDEX, "3"}}, 12);
    CSerializer writer;
    writer.Write(1, block);
    CSerializer reader;
    reader.Open(writer.Finish());
    CScriptBlock copy;
    reader.Read(1, copy);
    EXPECT_EQ(copy, block);

    // Other readers of save files find the fields under ids 2, 3 and 4.
    CSerializer fields;
    // Serialize writes the fields straight into this serializer, leaving id 1 empty.
    block.Serialize(fields);
    fields.Open(fields.Finish());
    std::int32_t line = 0;
    std::string name;
    ScriptParams params;
    fields.Read(2, line);
    fields.Read(3, name);
    fields.Read(4, params);
    EXPECT_EQ(line, 12);
    EXPECT_EQ(name, "lyc");
    EXPECT_EQ(params, block.GetParams());
    EXPECT_FALSE(fields.Has(1));
}

// Kind 0 makes the stored name the data of a print block; kind 1 or no kind keeps it as the name.
TEST(ScriptBlock, OlderSavedFormsReadByTheirKind) {
    const struct {
        const char* name;
        bool hasKind;
        std::int32_t kind;
        CScriptBlock expected;
    } cases[] = {
        {"text element", true, 0, CScriptBlock("print", "data", "Hello", 4)},
        {"tag element", true, 1, CScriptBlock("Hello", 4)},
        {"no kind", false, 0, CScriptBlock("Hello", 4)},
    };
    for (const auto& c : cases) {
        CSerializer writer;
        if (c.hasKind) writer.Write(1, c.kind);
        writer.Write(2, std::int32_t{4});
        writer.Write(3, std::string("Hello"));
        CSerializer reader;
        reader.Open(writer.Finish());
        CScriptBlock block;
        block.Deserialize(reader);
        EXPECT_EQ(block, c.expected) << c.name;
    }
}

TEST(ScriptBlock, EqualityAndDisplayForm) {
    const CScriptBlock block("keyconfig", ScriptParams{{"key", "1"}, {"a", "x y"}}, 7);
    // Parameters appear in key order with quoted values; the trailing text follows a space, even
    // when empty.
    EXPECT_EQ(block.ToDisplayString("main.iet", "role?"),
              "main.iet(7): [keyconfig a=\"x y\" key=\"1\"] role?");
    EXPECT_EQ(CScriptBlock("p", 0).ToDisplayString("f", ""), "f(0): [p] ");

    // Line, name and parameters each take part in equality.
    EXPECT_EQ(block, CScriptBlock(block));
    EXPECT_FALSE(block == CScriptBlock("keyconfig", block.GetParams(), 8));
    EXPECT_FALSE(block == CScriptBlock("key", block.GetParams(), 7));
    EXPECT_FALSE(block == CScriptBlock("keyconfig", ScriptParams{{"key", "1"}}, 7));
}

}  // namespace
}  // namespace corvane
