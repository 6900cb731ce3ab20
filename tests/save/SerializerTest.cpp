/*
 * Tests the binary serializer, which writes fields under numeric ids and reads them back by id.
 * The tests pin the byte layout, the round trip of every supported kind, the extension hooks, and
 * how damaged or too-deep payloads are read. As the expected bytes lay it out, a payload starts
 * with a little-endian count N, then N (id, offset) pairs sorted by id, then the data in the order
 * it was written. Offsets count from the payload's first byte, and elements with id 0 get no index
 * entry. A nested object is stored as a length followed by a payload of the same shape.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "save/Serializer.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, the byte order of every count, length, offset and number in the expected
// payloads; U32(28) gives {28, 0, 0, 0}.
Bytes U32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}

// Joins the pieces in order, so an expected payload reads top to bottom like the layout it
// describes.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Raw bytes with no length prefix, so the expected layouts add the U32 length in front themselves.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Fields go under ids 1 and 2 and come back by the same ids; operator== lets vectors and maps of
// points be compared after the round trip.
struct CPoint2 : ISerializable {
    std::int32_t x = 0;
    std::int32_t y = 0;
    void Serialize(CSerializer& s) const override {
        s.Write(1, x);
        s.Write(2, y);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(1, x);
        s.Read(2, y);
    }
    bool operator==(const CPoint2& other) const { return x == other.x && y == other.y; }
};

// Its one field sits under id 3 in a payload of its own, which the layout test traces as the
// innermost level.
struct CInner : ISerializable {
    std::string name;
    void Serialize(CSerializer& s) const override { s.Write(3, name); }
    void Deserialize(CSerializer& s) override { s.Read(3, name); }
};

// Stores inner as a nested payload under id 2, inside whatever payload holds the outer object.
struct COuter : ISerializable {
    std::int32_t id = 0;
    CInner inner;
    void Serialize(CSerializer& s) const override {
        s.Write(1, id);
        s.Write(2, inner);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(1, id);
        s.Read(2, inner);
    }
};

// One of every encodable kind, nested objects in containers included.
struct CRich : ISerializable {
    bool flag = false;
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    std::uint32_t unsignedNumber = 0;
    float ratio = 0;
    std::string text;
    std::vector<std::int32_t> numbers;
    std::list<std::string> lines;
    std::deque<std::uint8_t> bytes;
    std::set<std::string> tags;
    std::map<std::string, std::int32_t> counts;
    std::pair<std::int32_t, std::string> pair;
    CPoint2 point;
    std::vector<CPoint2> points;
    std::map<std::int32_t, CPoint2> pointsById;

    // Ids 1 to 15 follow field order, and Deserialize asks for the same ids.
    void Serialize(CSerializer& s) const override {
        s.Write(1, flag);
        s.Write(2, byte);
        s.Write(3, number);
        s.Write(4, unsignedNumber);
        s.Write(5, ratio);
        s.Write(6, text);
        s.Write(7, numbers);
        s.Write(8, lines);
        s.Write(9, bytes);
        s.Write(10, tags);
        s.Write(11, counts);
        s.Write(12, pair);
        s.Write(13, point);
        s.Write(14, points);
        s.Write(15, pointsById);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(1, flag);
        s.Read(2, byte);
        s.Read(3, number);
        s.Read(4, unsignedNumber);
        s.Read(5, ratio);
        s.Read(6, text);
        s.Read(7, numbers);
        s.Read(8, lines);
        s.Read(9, bytes);
        s.Read(10, tags);
        s.Read(11, counts);
        s.Read(12, pair);
        s.Read(13, point);
        s.Read(14, points);
        s.Read(15, pointsById);
    }
};

// Gives every field a value unlike its default, so a field that fails to round trip shows up;
// points[0] and pointsById[4].x stay default, to check that default members inside containers
// survive too.
CRich MakeRich() {
    CRich rich;
    rich.flag = true;
    rich.byte = 0xAB;
    rich.number = -123456;
    rich.unsignedNumber = 0xFEDCBA98u;
    rich.ratio = 1.5f;
    rich.text = "\x82\xA0text";
    rich.numbers = {1, -2, 3};
    rich.lines = {"one", "", "three"};
    rich.bytes = {0, 255};
    rich.tags = {"b", "a"};
    rich.counts = {{"x", 1}, {"y", 2}};
    rich.pair = {7, "seven"};
    rich.point.x = 10;
    rich.point.y = -20;
    rich.points.resize(2);
    rich.points[1].x = 5;
    rich.pointsById[4].y = 44;
    return rich;
}

// Finish gives the whole payload; Load pairs Open with Deserialize on a fresh serializer.
Bytes Save(const ISerializable& object) {
    CSerializer serializer;
    object.Serialize(serializer);
    return serializer.Finish();
}

void Load(const Bytes& payload, ISerializable& object) {
    CSerializer serializer;
    serializer.Open(payload);
    object.Deserialize(serializer);
}

// Each case writes through its own serializer and compares Finish with bytes built by hand.
TEST(Serializer, EncodesElementsAsTheyAreLaidOut) {
    struct Case {
        const char* what;
        void (*write)(CSerializer&);
        Bytes expected;
    } cases[] = {
        {"no elements", [](CSerializer&) {}, U32(0)},
        {"string with id 0", [](CSerializer& s) { s.Write(0, std::string("abc")); },
         Concat({U32(0), {3, 0, 0, 0, 'a', 'b', 'c'}})},
        {"ids 5, 2, 9 indexed in order, data in written order",
         [](CSerializer& s) {
             // The index takes 4 + 3 * 8 = 28 bytes, so the int 50 lands at 28, the byte 20 at 32
             // and the string at 33, while the index lists ids 2, 5, 9 in that order.
             s.Write(5, std::int32_t(50));
             s.Write(2, std::uint8_t(20));
             s.Write(9, std::string("n"));
         },
         Concat({U32(3),
                 U32(2),
                 U32(28 + 4),
                 U32(5),
                 U32(28),
                 U32(9),
                 U32(28 + 5),
                 U32(50),
                 {20},
                 U32(1),
                 Text("n")})},
        {"containers with members under id 0",
         [](CSerializer& s) {
             // Only id 1 is indexed, so the data starts at 12; the set comes out sorted as {1, 3},
             // the map by key with one-byte bools, and the float as its bit pattern 0x3F800000.
             s.Write(1, std::set<std::uint8_t>{3, 1});
             s.Write(0, std::map<std::string, bool>{{"b", true}, {"a", false}});
             s.Write(0, std::pair<bool, float>{true, 1.0f});
         },
         Concat({U32(1),
                 U32(1),
                 U32(12),
                 U32(2),
                 {1, 3},
                 U32(2),
                 U32(1),
                 Text("a"),
                 {0},
                 U32(1),
                 Text("b"),
                 {1},
                 {1},
                 U32(0x3F800000)})},
        {"nested object inside nested object, each with its own index",
         [](CSerializer& s) {
             // In the outer payload the index is 4 + 2 * 8 = 20 bytes, id 7 sits at 20, and the
             // inner length 18 (4 + 8 + 4 + 2) sits at 24 ahead of the inner payload, giving 20 +
             // 4 + 4 + 18 = 46.
             COuter outer;
             outer.id = 7;
             outer.inner.name = "xy";
             s.Write(4, outer);
         },
         Concat({U32(1), U32(4), U32(12),                           // outer index
                 U32(46),                                           // outer payload length
                 U32(2), U32(1), U32(20), U32(2), U32(24), U32(7),  // its index and id
                 U32(18), U32(1), U32(3), U32(12), U32(2), Text("xy")})},
    };
    for (const Case& c : cases) {
        CSerializer serializer;
        c.write(serializer);
        EXPECT_EQ(serializer.Finish(), c.expected) << c.what;
    }
}

// Reads come in an order unlike the writes, and each is looked up in the index.
TEST(Serializer, ReadsElementsByIdInAnyOrder) {
    CSerializer writer;
    writer.Write(5, std::int32_t(50));
    writer.Write(2, std::string("two"));
    writer.Write(9, 9.25f);
    CSerializer reader;
    reader.Open(writer.Finish());
    float nine = 0;
    std::string two;
    std::int32_t five = 0;
    std::int32_t absent = 77;
    reader.Read(9, nine);
    reader.Read(2, two);
    reader.Read(5, five);
    // Id 6 was never written.
    reader.Read(6, absent);
    EXPECT_EQ(nine, 9.25f);
    EXPECT_EQ(two, "two");
    EXPECT_EQ(five, 50);
    EXPECT_EQ(absent, 77) << "an absent id leaves the target as it was";
    EXPECT_TRUE(reader.Has(9));
    EXPECT_FALSE(reader.Has(6));
}

// Id 0 has no index entry, so reading it takes the data at the reader's current position, which an
// indexed read also moves. Here 1 sits at 12, 3 at 16 and 4 at 20; reading id 3 leaves the reader
// at 20, so the second id 0 read gets 4.
TEST(Serializer, ElementsWithIdZeroReadWhereTheReaderStands) {
    CSerializer writer;
    writer.Write(0, std::int32_t(1));
    writer.Write(3, std::int32_t(3));
    writer.Write(0, std::int32_t(4));
    CSerializer reader;
    reader.Open(writer.Finish());
    std::int32_t first = 0, third = 0, fourth = 0;
    reader.Read(0, first);
    reader.Read(3, third);
    reader.Read(0, fourth);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(third, 3);
    EXPECT_EQ(fourth, 4);
    // Has looks only at the index, which never holds id 0.
    EXPECT_FALSE(reader.Has(0));
}

// Compares field by field, so a failure names the kind that broke.
TEST(Serializer, RoundTripsEveryKind) {
    const CRich original = MakeRich();
    CRich copy;
    Load(Save(original), copy);
    EXPECT_EQ(copy.flag, original.flag);
    EXPECT_EQ(copy.byte, original.byte);
    EXPECT_EQ(copy.number, original.number);
    EXPECT_EQ(copy.unsignedNumber, original.unsignedNumber);
    EXPECT_EQ(copy.ratio, original.ratio);
    EXPECT_EQ(copy.text, original.text);
    EXPECT_EQ(copy.numbers, original.numbers);
    EXPECT_EQ(copy.lines, original.lines);
    EXPECT_EQ(copy.bytes, original.bytes);
    EXPECT_EQ(copy.tags, original.tags);
    EXPECT_EQ(copy.counts, original.counts);
    EXPECT_EQ(copy.pair, original.pair);
    EXPECT_EQ(copy.point, original.point);
    EXPECT_EQ(copy.points, original.points);
    EXPECT_EQ(copy.pointsById, original.pointsById);
}

// A 3000-byte string and 5000 ints (20000 bytes) must come back intact.
TEST(Serializer, LargeWritesSpanManyBlocks) {
    std::vector<std::int32_t> numbers(5000);
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = std::int32_t(i * 7);
    CSerializer writer;
    writer.Write(1, std::string(3000, 'q'));
    writer.Write(2, numbers);
    CSerializer reader;
    reader.Open(writer.Finish());
    std::string text;
    std::vector<std::int32_t> copy;
    reader.Read(1, text);
    reader.Read(2, copy);
    EXPECT_EQ(text, std::string(3000, 'q'));
    EXPECT_EQ(copy, numbers);
}

// Takes only long long values and stores them under id 1 as a uint32 in the payload it is handed;
// Deserialize declines a payload that has no id 1.
struct CIntExtension : ISerializerExtension {
    int calls = 0;
    bool Serialize(CSerializer& s, const std::any& value) override {
        ++calls;
        if (const auto* number = std::any_cast<long long>(&value)) {
            s.Write(1, static_cast<std::uint32_t>(*number));
            return true;
        }
        return false;
    }
    bool Deserialize(CSerializer& s, std::any& value) override {
        if (!s.Has(1)) return false;
        std::uint32_t number = 0;
        s.Read(1, number);
        value = static_cast<long long>(number);
        return true;
    }
};

// Declines every value but counts how often it is asked.
struct CRefusingExtension : ISerializerExtension {
    int calls = 0;
    bool Serialize(CSerializer&, const std::any&) override { return ++calls, false; }
    bool Deserialize(CSerializer&, std::any&) override { return ++calls, false; }
};

// Extensions live in a registry shared by all serializers, so the test clears it before
// registering and clears it again before any assertion can end the test early.
TEST(Serializer, ExtensionsAreOfferedValuesInRegistrationOrder) {
    auto refusing = std::make_shared<CRefusingExtension>();
    auto numbers = std::make_shared<CIntExtension>();
    // A second instance placed after numbers, to show that a value stops at the first extension
    // that takes it.
    auto unreached = std::make_shared<CIntExtension>();
    CSerializer::ClearExtensions();
    CSerializer::AddExtension(refusing);
    CSerializer::AddExtension(numbers);
    CSerializer::AddExtension(unreached);

    CSerializer writer;
    // refusing is asked first, then numbers takes 42, so unreached is never asked about this
    // value.
    writer.WriteExtension(1, std::any(42LL));
    // refusing and numbers both decline the string, so it reaches unreached, which declines too.
    writer.WriteExtension(2, std::any(std::string("nobody knows me")));
    Bytes payload = writer.Finish();
    EXPECT_EQ(unreached->calls, 1) << "only the unknown value reaches the last extension";
    // The unknown value leaves an empty nested payload: length 4, then N = 0.
    EXPECT_EQ(Bytes(payload.end() - 8, payload.end()), Concat({U32(4), U32(0)}));

    CSerializer reader;
    reader.Open(payload);
    std::any number;
    std::any unknown = 5;
    // numbers finds id 1 in the nested payload; for id 2 the empty payload has no id 1, every
    // extension declines, and unknown keeps 5.
    reader.ReadExtension(1, number);
    reader.ReadExtension(2, unknown);
    CSerializer::ClearExtensions();
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(std::any_cast<long long>(number), 42);
    EXPECT_EQ(std::any_cast<int>(unknown), 5);
}

// Each case but the last holds one string under id 1 at offset 12, and each must mark the reader
// damaged. A string whose length or position can't be read comes back empty; a payload too short
// to hold the count leaves the string as it was.
TEST(Serializer, DamagedLengthsAndCountsReadAsEmptyOrDefault) {
    const std::uint32_t huge = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        Bytes payload;
        const char* expected;
    } cases[] = {
        {"string length past the data", Concat({U32(1), U32(1), U32(12), U32(huge), Text("ab")}),
         ""},
        {"string length cut", Concat({U32(1), U32(1), U32(12), {1, 0}}), ""},
        {"element offset past the data", Concat({U32(1), U32(1), U32(huge)}), ""},
        {"index count past the data", Concat({U32(huge), U32(1), U32(12)}), ""},
        {"no index at all", Bytes{1, 0}, "keep"},
    };
    for (const Case& c : cases) {
        CSerializer reader;
        reader.Open(c.payload);
        std::string text = "keep";
        reader.Read(1, text);
        EXPECT_EQ(text, c.expected) << c.what;
        EXPECT_TRUE(reader.IsDamaged()) << c.what;
    }

    // Container counts and nested lengths that claim more than the data holds.
    CSerializer reader;
    // Three ids at 28, 32 and 36, each holding 0xFFFFFFFF as a container count or nested length,
    // with only two bytes after them.
    reader.Open(Concat({U32(3),
                        U32(1),
                        U32(28),
                        U32(2),
                        U32(32),
                        U32(3),
                        U32(36),
                        U32(huge),
                        U32(huge),
                        U32(huge),
                        {1, 2}}));
    std::vector<std::string> strings{"old"};
    std::map<std::int32_t, std::int32_t> map{{1, 1}};
    CPoint2 point;
    point.x = 3;
    reader.Read(1, strings);
    reader.Read(2, map);
    // A nested length past the data leaves the object untouched, while the unreadable strings
    // above were emptied.
    reader.Read(3, point);
    // Each count claims about four billion members; the bounds check only that the count was not
    // believed.
    EXPECT_LE(strings.size(), 18u) << "a count is capped by the bytes left";
    for (const std::string& s : strings) EXPECT_TRUE(s.empty());
    EXPECT_LE(map.size(), 6u) << "a count is capped by the bytes left";
    EXPECT_EQ(point.x, 3) << "an unreadable nested payload leaves its object's fields";
    EXPECT_TRUE(reader.IsDamaged());
}

// Every prefix of a full save, from empty to whole, must read as damaged exactly when it is
// shortened, and no string or container may come out with more entries than the prefix has bytes.
TEST(Serializer, PayloadCutAtEveryLengthReadsWithinTheData) {
    const Bytes full = Save(MakeRich());
    for (std::size_t length = 0; length <= full.size(); ++length) {
        Bytes cut(full.begin(), full.begin() + length);
        CRich copy;
        CSerializer reader;
        reader.Open(cut);
        copy.Deserialize(reader);
        EXPECT_EQ(reader.IsDamaged(), length < full.size()) << "cut at " << length;
        EXPECT_LE(copy.text.size(), length) << "cut at " << length;
        EXPECT_LE(copy.numbers.size() + copy.lines.size() + copy.bytes.size() + copy.tags.size() +
                      copy.counts.size() + copy.points.size() + copy.pointsById.size(),
                  length)
            << "cut at " << length;
    }
}

// A chain of nested objects, deeper than the reader follows.
struct CChain : ISerializable {
    std::int32_t level = -1;
    std::vector<CChain> next;
    void Serialize(CSerializer& s) const override {
        s.Write(1, level);
        s.Write(2, next);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(1, level);
        s.Read(2, next);
    }
};

// Builds a chain 3 * MAX_DEPTH links long. Reading must stop short of the end, mark damage, and
// keep the levels it did read in order from 0.
TEST(Serializer, NestingDeeperThanTheLimitIsSkipped) {
    CChain head;
    CChain* link = &head;
    for (int level = 0; level < 3 * CSerializer::MAX_DEPTH; ++level) {
        link->level = level;
        link->next.resize(1);
        link = &link->next[0];
    }
    CChain copy;
    CSerializer reader;
    reader.Open(Save(head));
    copy.Deserialize(reader);
    EXPECT_TRUE(reader.IsDamaged()) << "nesting beyond the limit is damage";
    int depth = 0;
    // Walks the copy while a link has a successor, checking that each level equals its depth.
    for (const CChain* at = &copy; !at->next.empty(); at = &at->next[0]) {
        EXPECT_EQ(at->level, depth);
        ++depth;
    }
    // The bounds leave room for how many nesting steps one link (an object inside a vector) takes;
    // they fix only that reading went well past the start and not beyond the limit.
    EXPECT_GT(depth, CSerializer::MAX_DEPTH / 2);
    EXPECT_LE(depth, CSerializer::MAX_DEPTH + 1);
}

}  // namespace
}  // namespace corvane
