/*
 * Tests for ParseTagParameters, which reads a description of space-separated names, each with an
 * optional kind after a colon and an optional trailing "*" for parameters not listed, and returns
 * true with a message naming a bad entry. The tests also check that the full game engine's table
 * of descriptions matches its registered tags one to one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/EngineHost.h"
#include "engine/TagParameters.h"
#include "input/Input.h"
#include "platform/headless/Headless.h"
#include "platform/headless/NullAudioDevice.h"

namespace corvane {
namespace {

TEST(TagParameters, ReadsNamesKindsAndTheOpenMarker) {
    CTagDescription description;
    std::string problem;
    // Repeated spaces are allowed. A name with no kind is a VALUE, and the trailing "*" sets
    // acceptsOthers.
    ASSERT_FALSE(ParseTagParameters("id  file:image label:label *", description, problem));
    ASSERT_EQ(description.parameters.size(), 3u);
    EXPECT_TRUE(description.acceptsOthers);
    EXPECT_EQ(description.Find("id")->kind, PARAMETER_KIND::VALUE);
    EXPECT_EQ(description.Find("file")->kind, PARAMETER_KIND::IMAGE);
    EXPECT_EQ(description.Find("label")->kind, PARAMETER_KIND::LABEL);
    // Find looks up parameter names only, never kind words.
    EXPECT_EQ(description.Find("image"), nullptr);

    // Parsing into a used description clears what it held before.
    ASSERT_FALSE(ParseTagParameters("", description, problem));
    EXPECT_TRUE(description.parameters.empty());
    EXPECT_FALSE(description.acceptsOthers);

    EXPECT_TRUE(ParseTagParameters("file:picture", description, problem));
    EXPECT_NE(problem.find("file:picture"), std::string::npos);
}

// A row for a tag that is not registered, or with a kind nobody reads, is a typo in a table; a
// registered tag without a row is one the checker cannot warn about.
TEST(TagParameters, TheFullEngineDescribesExactlyItsRegisteredTags) {
    CHeadlessWindowSystem windows(640, 480);
    CVirtualClock clock;
    CScriptedInputSource source;
    // CInput must exist before the engine is created and is destroyed only after the engine is
    // reset.
    CInput::Create(source);
    std::unique_ptr<CCorvane> engine =
        CreateGameEngine(windows, clock, nullptr, nullptr, std::make_shared<CNullAudioDevice>());
    EXPECT_TRUE(engine->TagParameters().count("jump"));
    EXPECT_TRUE(engine->TagParameters().count("splay"));
    for (const auto& [tag, text] : engine->TagParameters()) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(engine->IsRegistered(tag));
        CTagDescription description;
        std::string problem;
        // Every row must parse without a problem, so a misspelt kind fails here.
        EXPECT_FALSE(ParseTagParameters(text, description, problem)) << problem;
    }
    for (const std::string& tag : engine->RegisteredTags()) {
        EXPECT_TRUE(engine->TagParameters().count(tag)) << tag << " has no parameter row";
    }
    engine.reset();
    CInput::Destroy();
}

}  // namespace
}  // namespace corvane
