/*
 * Tests the shared store in which each key holds one value of one kind. Reading an absent key, or
 * one of another kind, gives false, 0, an empty map or an empty string. In that case Find calls
 * return true and leave their out value untouched, and setting any kind replaces the old value.
 */
#include <gtest/gtest.h>

#include "shell/DynamicVariables.h"

namespace corvane {
namespace {

class DynamicVariablesTest : public ::testing::Test {
protected:
    // Destroy runs after each test, so the next Instance starts empty.
    void TearDown() override { CDynamicVariables::Destroy(); }
};

TEST_F(DynamicVariablesTest, AbsentOrOtherKindReadsAsEmpty) {
    CDynamicVariables& d = CDynamicVariables::Instance();
    d.SetString("s", "text");
    for (const char* key : {"never", "s"}) {
        EXPECT_FALSE(d.GetBool(key)) << key;
        EXPECT_EQ(d.GetInt(key), 0) << key;
        EXPECT_TRUE(d.GetMap(key).empty()) << key;
        bool b = true;
        EXPECT_TRUE(d.FindBool(key, b)) << key;
        EXPECT_TRUE(b) << key << ": out value must stay untouched";
    }
    EXPECT_EQ(d.GetString("never"), "");
    std::string out = "untouched";
    EXPECT_TRUE(d.FindString("never", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(d.FindString("s", out));
    EXPECT_EQ(out, "text");
}

TEST_F(DynamicVariablesTest, SettingReplacesAValueOfAnyKind) {
    CDynamicVariables& d = CDynamicVariables::Instance();
    d.SetString("k", "12");
    d.SetInt("k", 5);
    EXPECT_EQ(d.GetInt("k"), 5);
    EXPECT_EQ(d.GetString("k"), "");
    d.SetMap("k", {{"a", "1"}});
    EXPECT_EQ(d.GetMap("k"), (CDynamicVariables::StringMap{{"a", "1"}}));
    EXPECT_EQ(d.GetInt("k"), 0);
    d.SetBool("k", false);
    bool b = true;
    EXPECT_FALSE(d.FindBool("k", b));
    EXPECT_FALSE(b);
}

TEST_F(DynamicVariablesTest, DestroyStartsAfresh) {
    CDynamicVariables::Instance().SetInt("n", 3);
    // Instance returns the same object until Destroy; after it a fresh store reads n as 0.
    EXPECT_EQ(&CDynamicVariables::Instance(), &CDynamicVariables::Instance());
    CDynamicVariables::Destroy();
    EXPECT_EQ(CDynamicVariables::Instance().GetInt("n"), 0);
}

}  // namespace
}  // namespace corvane
