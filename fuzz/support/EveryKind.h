// A record with a field of every kind the serialiser reads and writes, the save data's and the
// pack indexes' own types among them; shared by the serialiser's fuzz target and its seeds.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "save/Serializer.h"
#include "storage/File.h"

namespace corvane::fuzz {

struct CEveryKind : ISerializable {
    bool flag = false;
    std::uint8_t byte = 0;
    std::int32_t number = 0;
    std::uint32_t unsignedNumber = 0;
    float real = 0;
    std::string text;
    std::vector<std::int32_t> numbers;
    std::list<std::string> texts;
    std::deque<std::uint8_t> bytes;
    std::set<std::string> names;
    std::map<std::string, std::int32_t> table;
    std::pair<std::int32_t, std::string> pair;
    std::vector<CPackFile::CHeader> headers;
    std::map<std::string, std::vector<std::string>> nested;

    void Serialize(CSerializer& out) const override {
        out.Write(1, flag);
        out.Write(2, byte);
        out.Write(3, number);
        out.Write(4, unsignedNumber);
        out.Write(5, real);
        out.Write(6, text);
        out.Write(7, numbers);
        out.Write(8, texts);
        out.Write(9, bytes);
        out.Write(10, names);
        out.Write(11, table);
        out.Write(12, pair);
        out.Write(13, headers);
        out.Write(14, nested);
    }
    void Deserialize(CSerializer& in) override {
        in.Read(1, flag);
        in.Read(2, byte);
        in.Read(3, number);
        in.Read(4, unsignedNumber);
        in.Read(5, real);
        in.Read(6, text);
        in.Read(7, numbers);
        in.Read(8, texts);
        in.Read(9, bytes);
        in.Read(10, names);
        in.Read(11, table);
        in.Read(12, pair);
        in.Read(13, headers);
        in.Read(14, nested);
    }
};

}  // namespace corvane::fuzz
