/*
 * Tests how a caret is saved and loaded through CSerializer. RoundTrip writes a caret, opens the
 * finished bytes in a second serializer and reads them into a default caret, so each test sees
 * only what the saved form keeps. The cases cover how wait statuses are rewritten on save, which
 * fields come back, and how raw records written by number load, including status values outside
 * STATUS.
 */
#include <gtest/gtest.h>

#include "engine/Corvane.h"

namespace corvane {
namespace {

using STATUS = CCorvane::STATUS;

// The reader only sees the bytes that Finish returns from the writer, so fields the save leaves
// out come back at their defaults.
CCorvane::CCaret RoundTrip(const CCorvane::CCaret& caret) {
    CSerializer writer;
    caret.Serialize(writer);
    CSerializer reader;
    reader.Open(writer.Finish());
    CCorvane::CCaret loaded;
    loaded.Deserialize(reader);
    return loaded;
}

// Each row gives the live status and previous status and the pair expected after loading. A
// Waiting caret with a timed or text wait loads as Running with Waiting as its previous status,
// and Transition loads as Running. Hidden and Dialog load as the status they cover, in both
// fields. Every row loads with no wait time.
TEST(EngineCaret, SavedStatusFollowsTheWaitRule) {
    const struct {
        const char* name;
        STATUS status, previous;
        bool timed, text;
        STATUS savedStatus, savedPrevious;
    } cases[] = {
        {"timed wait", CCorvane::Waiting, CCorvane::Running, true, false, CCorvane::Running,
         CCorvane::Waiting},
        {"text wait", CCorvane::Waiting, CCorvane::Running, false, true, CCorvane::Running,
         CCorvane::Waiting},
        {"click wait", CCorvane::ClickWait, CCorvane::Running, false, false, CCorvane::ClickWait,
         CCorvane::Running},
        {"transition", CCorvane::Transition, CCorvane::Running, false, false, CCorvane::Running,
         CCorvane::Running},
        {"hidden over click wait", CCorvane::Hidden, CCorvane::ClickWait, false, false,
         CCorvane::ClickWait, CCorvane::ClickWait},
        {"dialog", CCorvane::Dialog, CCorvane::Stopped, false, false, CCorvane::Stopped,
         CCorvane::Stopped},
        {"stopped", CCorvane::Stopped, CCorvane::Running, false, false, CCorvane::Stopped,
         CCorvane::Running},
    };
    for (const auto& c : cases) {
        CCorvane::CCaret caret;
        caret.status = c.status;
        caret.previousStatus = c.previous;
        caret.hasWaitUntil = c.timed;
        caret.waitText = c.text;
        const CCorvane::CCaret loaded = RoundTrip(caret);
        EXPECT_EQ(loaded.status, c.savedStatus) << c.name;
        EXPECT_EQ(loaded.previousStatus, c.savedPrevious) << c.name;
        EXPECT_FALSE(loaded.hasWaitUntil) << c.name;
    }
}

TEST(EngineCaret, RoundTripKeepsPositionQueueAndEntryKind) {
    CCorvane::CCaret caret;
    caret.file = "sub.iet";
    caret.index = 7;
    caret.noGlyph = true;
    caret.pending.emplace_back("mark", "id", "x");
    caret.blockCopy = CScriptBlock("call", "file", "sub.iet", 3);
    caret.kind = CCorvane::CCaret::KIND_HANDLER;
    // The queued block, the copied block and the handler kind must all survive the save, not just
    // the position.
    const CCorvane::CCaret loaded = RoundTrip(caret);
    EXPECT_EQ(loaded.file, "sub.iet");
    EXPECT_EQ(loaded.index, 7);
    EXPECT_TRUE(loaded.noGlyph);
    ASSERT_EQ(loaded.pending.size(), 1u);
    EXPECT_EQ(loaded.pending[0].GetParam("id"), "x");
    EXPECT_EQ(loaded.blockCopy, caret.blockCopy);
    EXPECT_EQ(loaded.kind, CCorvane::CCaret::KIND_HANDLER);

    // Switching to KIND_CALL and saving again shows that record 9 is only written for other kinds.
    // The check reads the record number directly, so it depends on how the serializer numbers
    // caret fields.
    caret.kind = CCorvane::CCaret::KIND_CALL;
    CSerializer writer;
    caret.Serialize(writer);
    CSerializer reader;
    reader.Open(writer.Finish());
    EXPECT_FALSE(reader.Has(9)) << "an ordinary entry is saved without a kind";
}

// Records are written by number, the way an older save stores them. Records 1 and 2 hold status
// values outside STATUS (77 and -3), and both load as Running. Record 4 is loaded into the index
// as it stands, even though it is negative. Record 5 holds a wait time of 0, and its presence
// alone sets hasWaitUntil.
TEST(EngineCaret, OlderSavesWithWaitTimesAndDamagedStatusesLoadSafely) {
    CSerializer writer;
    writer.Write(1, std::int32_t{77});
    writer.Write(2, std::int32_t{-3});
    writer.Write(4, std::int32_t{-12});
    writer.Write(5, std::uint32_t{0});
    CSerializer reader;
    reader.Open(writer.Finish());
    CCorvane::CCaret caret;
    caret.Deserialize(reader);
    EXPECT_EQ(caret.status, CCorvane::Running);
    EXPECT_EQ(caret.previousStatus, CCorvane::Running);
    EXPECT_EQ(caret.index, -12);
    EXPECT_TRUE(caret.hasWaitUntil) << "a stored wait time of 0 is still a wait";
    EXPECT_EQ(caret.waitUntil, 0u);
}

}  // namespace
}  // namespace corvane
