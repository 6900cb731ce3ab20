/*
 * Tests for the variable store: change tracking for "g." globals, local scopes that shadow reads,
 * the serialised slot form, prefix maps, and resetting or refreshing system variables through a
 * source. Save and Load run a store through CSerializer: the store writes itself into an archive
 * whose finished bytes are opened again for another store to read. Listing reads the store's own
 * table, so the tests can check exactly which names a load left behind. FakeSystemSource keeps the
 * "g." and "s." files as byte vectors, which ResetSystemVariables and RefreshSystemVariables read
 * back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/Charset.h"
#include "save/Serializer.h"
#include "variables/CorvaneVariables.h"
#include "variables/SystemVariables.h"

namespace corvane {
namespace {

// Returns the finished bytes, so the payload can be cut short or loaded into several stores.
std::vector<std::uint8_t> Save(const CCorvaneVariables& store) {
    CSerializer archive;
    store.Serialize(archive);
    return archive.Finish();
}

// Every entry of the store's own table as name=value, in name order.
std::vector<std::string> Listing(const CCorvaneVariables& store) {
    std::vector<std::string> lines;
    // GetString renders integer cells as text, so the integer 3 stored under "flag" lists as
    // "flag=3".
    for (const auto& [name, cell] : store.Entries()) lines.push_back(name + "=" + cell.GetString());
    return lines;
}

// The payload moves into the archive. The tests expect Deserialize to replace the store's earlier
// entries even when the bytes stop early.
void Load(CCorvaneVariables& store, std::vector<std::uint8_t> payload) {
    CSerializer archive;
    archive.Open(std::move(payload));
    store.Deserialize(archive);
}

// Each case gets a fresh store holding g.x=5 with the flag cleared, so only the one write decides
// the result. "5" over 5 counts as no change, but "05" does. Slot and "s." names never mark it.
// Reading g.x in an expression does not, while reading the undefined g.new creates it at zero and
// does.
TEST(CorvaneVariables, GlobalDirtyOnlyWhenAGlobalValueChanges) {
    struct Case {
        const char* what;
        void (*write)(CCorvaneVariables&);
        bool dirty;
    } cases[] = {
        {"same number", [](CCorvaneVariables& s) { s.SetInt("g.x", 5); }, false},
        {"same number as text", [](CCorvaneVariables& s) { s.SetString("g.x", "5"); }, false},
        {"other number", [](CCorvaneVariables& s) { s.SetInt("g.x", 6); }, true},
        {"other text", [](CCorvaneVariables& s) { s.SetString("g.x", "05"); }, true},
        {"new global", [](CCorvaneVariables& s) { s.SetInt("g.y", 0); }, true},
        {"slot variable", [](CCorvaneVariables& s) { s.SetInt("x", 9); }, false},
        {"system variable", [](CCorvaneVariables& s) { s.SetInt("s.x", 9); }, false},
        {"global read by an expression", [](CCorvaneVariables& s) { s.Evaluate("g.x+1"); }, false},
        {"global created by an expression", [](CCorvaneVariables& s) { s.Evaluate("g.new+1"); },
         true},
    };
    for (const Case& c : cases) {
        CCorvaneVariables store;
        store.SetInt("g.x", 5);
        store.SetGlobalDirty(false);
        c.write(store);
        EXPECT_EQ(store.IsGlobalDirty(), c.dirty) << c.what;
    }
}

TEST(CorvaneVariables, SameTextKeepsTheCellsKind) {
    // Writing "5" over the number 5 changes nothing at all, so the cell stays an integer.
    CCorvaneVariables store;
    store.SetInt("g.x", 5);
    store.SetString("g.x", "5");
    EXPECT_FALSE(store.Find("g.x")->IsString());
    // The second identical write is a no-change case for a string cell; the value must still read
    // back as "abc".
    store.SetString("g.x", "abc");
    store.SetString("g.x", "abc");
    EXPECT_EQ(store.GetString("g.x"), "abc");
}

TEST(CorvaneVariables, LocalScopeHidesReadsButNotWrites) {
    CCorvaneVariables store;
    store.AddQuoteCharacter('\'');
    store.SetEncoding(CHARSET_UTF8);
    store.SetString("g.name", "global");
    store.SetInt("outer", 1);

    // Each push returns the new innermost scope. The store answers reads from that scope alone, so
    // outer's "outer" is invisible below.
    CCorvaneVariables* outer = store.PushLocalScope();
    outer->SetString("outer", "from outer scope");
    CCorvaneVariables* scope = store.PushLocalScope();
    EXPECT_EQ(store.InnermostLocalScope(), scope);
    EXPECT_EQ(scope->GetEncoding(), CHARSET_UTF8);
    scope->SetString("g.name", "parameter");

    EXPECT_EQ(store.GetString("g.name"), "parameter");
    EXPECT_EQ(store.Evaluate("g.name+'!'"), "parameter!");
    EXPECT_EQ(store.GetInt("outer"), 1) << "only the innermost scope is consulted";

    // The write goes to the store's own table, so the value stays hidden while the scope still
    // holds g.name and shows again once the scopes are popped.
    store.SetString("g.name", "changed");
    EXPECT_EQ(store.GetString("g.name"), "parameter");
    EXPECT_EQ(scope->GetString("g.name"), "parameter");

    store.PopLocalScope();
    EXPECT_EQ(store.InnermostLocalScope(), outer);
    store.PopLocalScope();
    EXPECT_EQ(store.GetString("g.name"), "changed");
    // A third pop with no scope left still leaves InnermostLocalScope null.
    store.PopLocalScope();
    EXPECT_EQ(store.InnermostLocalScope(), nullptr);
}

TEST(CorvaneVariables, SerialisedFormKeepsSlotVariablesAndScopes) {
    CCorvaneVariables store;
    store.AddQuoteCharacter('\'');
    store.AddQuoteCharacter('"');
    store.SetInt("flag", 3);
    // Raw bytes under the default encoding; they must come back byte for byte.
    store.SetString("name", "\x95\x5C");
    for (const char* name : {"g.a", "s.a", "t.a"}) store.SetInt(name, 1);
    store.PushLocalScope()->SetString("param", "outer");
    CCorvaneVariables* inner = store.PushLocalScope();
    inner->SetString("param", "inner");
    // Like the store's own t.a, a "t." name inside a scope is not saved.
    inner->SetString("t.param", "dropped like the store's own");

    CCorvaneVariables loaded;
    // The target's encoding is set before loading and is expected to carry into restored scopes.
    // Its own g.b and stale entries must vanish.
    loaded.SetEncoding(CHARSET_UTF8);
    loaded.SetInt("g.b", 2);
    loaded.SetInt("stale", 1);
    Load(loaded, Save(store));

    EXPECT_EQ(loaded.QuoteCharacters(), store.QuoteCharacters());
    // Only slot names survive; g.a, s.a and t.a are left out of the slot form.
    EXPECT_EQ(Listing(loaded), (std::vector<std::string>{"flag=3", "name=\x95\x5C"}));

    ASSERT_NE(loaded.InnermostLocalScope(), nullptr);
    EXPECT_EQ(loaded.GetString("param"), "inner");
    EXPECT_EQ(loaded.InnermostLocalScope()->Find("t.param"), nullptr);
    EXPECT_EQ(loaded.InnermostLocalScope()->GetEncoding(), CHARSET_UTF8);
    loaded.PopLocalScope();
    EXPECT_EQ(loaded.GetString("param"), "outer");
    loaded.PopLocalScope();
    EXPECT_EQ(loaded.InnermostLocalScope(), nullptr);
}

TEST(CorvaneVariables, DamagedSlotsLoadAsFarAsTheyGo) {
    CCorvaneVariables store;
    store.AddQuoteCharacter('\'');
    store.SetString("long", std::string(100, 'x'));
    store.PushLocalScope()->SetInt("p", 1);
    std::vector<std::uint8_t> payload = Save(store);

    // Tries prefixes of 0, 7, 14… bytes, short of the full payload. Each must wipe "before" and
    // never yield a "long" longer than the 100 characters saved.
    for (std::size_t size = 0; size < payload.size(); size += 7) {
        CCorvaneVariables loaded;
        loaded.SetInt("before", 1);
        Load(loaded, std::vector<std::uint8_t>(payload.begin(), payload.begin() + size));
        if (const CVariant* cell = loaded.Find("long")) {
            EXPECT_LE(cell->GetString().size(), 100u) << "cut at " << size;
        }
        EXPECT_EQ(loaded.Find("before"), nullptr) << "cut at " << size;
    }
}

TEST(CorvaneVariables, PrefixMapsCarryOneClass) {
    CCorvaneVariables store;
    store.SetInt("g.a", 1);
    store.SetString("g.b", "two");
    store.SetInt("gx", 3);
    store.SetInt("s.a", 4);
    CSerializer writer;
    // Writes only names beginning "g.": gx lacks the dot and s.a has another prefix. The 2 given
    // here matches the one given to LoadMap.
    store.SaveWithPrefix(writer, "g.", 2);

    CCorvaneVariables loaded;
    loaded.SetInt("g.a", 1);
    loaded.SetInt("g.kept", 9);
    loaded.SetGlobalDirty(false);
    CSerializer reader;
    reader.Open(writer.Finish());
    // LoadMap merges rather than replaces: g.kept stays, g.a arrives unchanged, and only the new
    // g.b sets the dirty flag.
    loaded.LoadMap(reader, 2);

    EXPECT_EQ(Listing(loaded), (std::vector<std::string>{"g.a=1", "g.b=two", "g.kept=9"}));
    EXPECT_TRUE(loaded.IsGlobalDirty()) << "g.b is new";
}

// The global and system files as the save code keeps them, in memory; the constants are the
// test's own.
class FakeSystemSource : public ISystemVariableSource {
public:
    void ReadPersistentVariables(CCorvaneVariables& store) override {
        // Empty files are skipped, so a source nothing was written to loads nothing. Global and
        // system maps merge into the store one after the other.
        for (auto* file : {&globalFile, &systemFile}) {
            if (file->empty()) continue;
            CSerializer reader;
            reader.Open(*file);
            store.LoadMap(reader, 1);
        }
    }
    void PublishSystemConstants(CCorvaneVariables& store) override {
        store.SetInt(sysvar::ENGINE_VERSION, 42);
    }
    void WritePersistentVariables(const CCorvaneVariables& store) {
        // Each prefix goes to its own file, replacing the bytes from the previous write.
        for (auto [file, prefix] : {std::pair{&globalFile, "g."}, std::pair{&systemFile, "s."}}) {
            CSerializer writer;
            store.SaveWithPrefix(writer, prefix, 1);
            *file = writer.Finish();
        }
    }

    std::vector<std::uint8_t> globalFile;
    std::vector<std::uint8_t> systemFile;
};

TEST(SystemVariables, ResetAppliesDefaultsThenFilesThenConstants) {
    CCorvaneVariables saved;
    saved.SetInt(sysvar::BGM_VOLUME, 500);
    saved.SetInt(sysvar::ENGINE_VERSION, 1);
    saved.SetInt(sysvar::STATUS_AUTOMODE, 1);
    saved.SetString("g.seen", "yes");
    FakeSystemSource source;
    source.WritePersistentVariables(saved);

    CCorvaneVariables store;
    store.SetInt("slot", 1);
    // Reset clears the slot variable, takes BGM_VOLUME from the file and leaves SE_VOLUME and
    // AUTOMODE_WAIT at 1000. It lets the constant 42 beat the file's ENGINE_VERSION of 1 and
    // returns STATUS_AUTOMODE to 0 despite the saved 1.
    ResetSystemVariables(store, source);

    EXPECT_EQ(store.Find("slot"), nullptr);
    EXPECT_EQ(store.GetInt(sysvar::BGM_VOLUME), 500) << "the system file replaces the default";
    EXPECT_EQ(store.GetInt(sysvar::SE_VOLUME), 1000);
    EXPECT_EQ(store.GetInt(sysvar::AUTOMODE_WAIT), 1000);
    EXPECT_EQ(store.GetInt(sysvar::ENGINE_VERSION), 42) << "constants win over the file";
    EXPECT_EQ(store.GetInt(sysvar::STATUS_AUTOMODE), 0);
    ASSERT_NE(store.Find(sysvar::STATUS_ALREADY_READ), nullptr);
    EXPECT_EQ(store.GetString("g.seen"), "yes");
}

TEST(SystemVariables, LoadKeepsGlobalsAndTheSlotsOwnValues) {
    FakeSystemSource source;
    CCorvaneVariables store;
    store.AddQuoteCharacter('\'');
    ResetSystemVariables(store, source);
    store.SetInt("progress", 1);
    store.SetInt("g.cleared", 1);
    std::vector<std::uint8_t> slot = Save(store);

    // Changes after the slot was saved: "progress" belongs to the slot, g.cleared and s.bgmvol to
    // the files, and t.scratch and the status flag to neither.
    store.SetInt("progress", 2);
    store.SetInt("g.cleared", 2);
    store.SetInt("s.bgmvol", 300);
    store.SetInt("t.scratch", 7);
    store.SetInt(sysvar::STATUS_COMMAND_SKIP, 1);

    // Loading: write the global and system files, build a fresh store from the slot, read the
    // files back into it and publish the constants again.
    source.WritePersistentVariables(store);
    CCorvaneVariables fresh;
    // Copied before loading, since the loaded store keeps the encoding it already had.
    fresh.SetEncoding(store.GetEncoding());
    Load(fresh, slot);
    // Merges the files over the slot's values and publishes the constants again: progress stays at
    // the slot's 1, the globals take the files' newer values, and COMMAND_SKIP returns to 0.
    RefreshSystemVariables(fresh, source);

    EXPECT_EQ(fresh.GetInt("progress"), 1);
    EXPECT_EQ(fresh.GetInt("g.cleared"), 2);
    EXPECT_EQ(fresh.GetInt("s.bgmvol"), 300);
    EXPECT_EQ(fresh.Find("t.scratch"), nullptr);
    EXPECT_EQ(fresh.GetInt(sysvar::STATUS_COMMAND_SKIP), 0);
    EXPECT_EQ(fresh.GetInt(sysvar::ENGINE_VERSION), 42);
    EXPECT_EQ(fresh.Evaluate("'a'+progress"), "a1") << "quote characters come with the slot";
}

}  // namespace
}  // namespace corvane
