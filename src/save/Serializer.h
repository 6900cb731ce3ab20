// The binary encoding of numbered elements that save files and pack archive indexes use.
// A payload is an index (count, then ascending (id, offset) pairs) followed by the elements;
// element id 0 is never indexed and is read where the reader stands. Reading never fails and
// never reads outside the payload: absent elements keep their targets, truncated data reads as
// empty or default values (a string whose bytes run past the data reads as empty), and no count
// or length in the data makes the reader allocate more than the data could hold. A reader that
// met such damage says so afterwards, so that callers can refuse a file as a whole.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class CSerializer;

// An object that writes its fields as numbered elements and reads them back by id.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void Serialize(CSerializer& serializer) const = 0;
    virtual void Deserialize(CSerializer& serializer) = 0;
};

// Writes and reads one value type that is not ISerializable. Each accepts exactly the type it
// knows and returns false for every other.
class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    virtual bool Serialize(CSerializer& serializer, const std::any& value) = 0;
    virtual bool Deserialize(CSerializer& serializer, std::any& value) = 0;
};

// Growable byte stream: appends in blocks while writing, one contiguous buffer for reading.
class CBinaryStream {
public:
    virtual ~CBinaryStream() = default;

    void Write(const void* data, std::size_t count);
    std::size_t WrittenSize() const { return m_writtenSize; }
    // Joins the written blocks into one buffer and returns it; the stream is then empty.
    std::vector<std::uint8_t> TakeBytes();

    // Takes `bytes` as the buffer to read from, at position 0.
    void Open(std::vector<std::uint8_t> bytes);
    // Copies `count` bytes and advances when that many remain; else copies nothing.
    // Returns true on failure.
    bool Read(void* out, std::size_t count);
    std::size_t Position() const { return m_position; }
    // Moves the read position; a position beyond the data puts it at the end.
    void SetPosition(std::size_t position);
    std::size_t Remaining() const { return m_buffer.size() - m_position; }
    const std::vector<std::uint8_t>& Buffer() const { return m_buffer; }

private:
    std::vector<std::vector<std::uint8_t>> m_pieces;
    std::size_t m_writtenSize = 0;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_position = 0;
};

class CSerializer {
public:
    // Nested payloads deeper than this are skipped: their objects keep their values.
    static constexpr int MAX_DEPTH = 64;

    CSerializer();
    ~CSerializer();
    CSerializer(const CSerializer&) = delete;
    CSerializer& operator=(const CSerializer&) = delete;

    // --- Writing ---------------------------------------------------------------------------
    void Write(std::int32_t id, bool value);
    void Write(std::int32_t id, std::uint8_t value);
    void Write(std::int32_t id, std::int32_t value);
    void Write(std::int32_t id, std::uint32_t value);
    void Write(std::int32_t id, float value);
    void Write(std::int32_t id, const std::string& value);
    void Write(std::int32_t id, const char* value) { Write(id, std::string(value)); }
    void Write(std::int32_t id, const ISerializable& object);
    template <class T>
    void Write(std::int32_t id, const std::vector<T>& values) {
        WriteRange(id, values);
    }
    template <class T>
    void Write(std::int32_t id, const std::list<T>& values) {
        WriteRange(id, values);
    }
    template <class T>
    void Write(std::int32_t id, const std::deque<T>& values) {
        WriteRange(id, values);
    }
    template <class T>
    void Write(std::int32_t id, const std::set<T>& values) {
        WriteRange(id, values);
    }
    template <class K, class V>
    void Write(std::int32_t id, const std::map<K, V>& values);
    template <class A, class B>
    void Write(std::int32_t id, const std::pair<A, B>& value);
    // A value of a type only an extension knows; an empty block when no extension accepts it.
    void WriteExtension(std::int32_t id, const std::any& value);
    // Completes the payload (index in front of the data) and returns it; the serialiser is then
    // empty and ready to write another.
    std::vector<std::uint8_t> Finish();

    // --- Reading ---------------------------------------------------------------------------
    // Takes a payload and reads its index; a damaged index reads as far as it goes.
    void Open(std::vector<std::uint8_t> payload);
    // Each Read finds `id` in the index (0: the current position) and reads the value there;
    // an absent id leaves `target` unchanged.
    void Read(std::int32_t id, bool& target);
    void Read(std::int32_t id, std::uint8_t& target);
    void Read(std::int32_t id, std::int32_t& target);
    void Read(std::int32_t id, std::uint32_t& target);
    void Read(std::int32_t id, float& target);
    void Read(std::int32_t id, std::string& target);
    void Read(std::int32_t id, ISerializable& object);
    template <class T>
    void Read(std::int32_t id, std::vector<T>& values) {
        ReadSequence(id, values);
    }
    template <class T>
    void Read(std::int32_t id, std::list<T>& values) {
        ReadSequence(id, values);
    }
    template <class T>
    void Read(std::int32_t id, std::deque<T>& values) {
        ReadSequence(id, values);
    }
    template <class T>
    void Read(std::int32_t id, std::set<T>& values);
    template <class K, class V>
    void Read(std::int32_t id, std::map<K, V>& values);
    template <class A, class B>
    void Read(std::int32_t id, std::pair<A, B>& value);
    void ReadExtension(std::int32_t id, std::any& value);
    // True when the payload's index holds `id`.
    bool Has(std::int32_t id) const;
    // True when a read since Open found the payload damaged: an index, value, count or nested
    // payload that runs past the data, or nesting deeper than MAX_DEPTH. Absent ids are no damage.
    bool IsDamaged() const { return m_damaged; }

    // Appends an extension to the process-wide list, consulted in registration order.
    static void AddExtension(std::shared_ptr<ISerializerExtension> extension);
    static void ClearExtensions();

private:
    template <class Range>
    void WriteRange(std::int32_t id, const Range& values);
    template <class Sequence>
    void ReadSequence(std::int32_t id, Sequence& values);
    // Indexes `id` at the current write position (id 0 is not indexed).
    void MarkElement(std::int32_t id);
    // Moves to the element `id`; returns true when it is absent.
    bool SeekElement(std::int32_t id);
    // Reads a container count; false when it cannot be read. Counts are capped by what the
    // remaining data could hold, one byte an element.
    bool ReadCount(std::uint32_t& count);
    CSerializer& Nested();
    // Reads `count` bytes at the current position; a short read marks the payload damaged.
    bool ReadBytes(void* out, std::size_t count);
    // Reads a nested payload's length and bytes into `payload`; true, with an empty payload,
    // when the length cannot be read, its bytes run past the data or the nesting is too deep.
    bool ReadNestedPayload(std::vector<std::uint8_t>& payload);

    CBinaryStream m_stream;
    std::map<std::int32_t, std::uint32_t> m_index;
    std::unique_ptr<CSerializer> m_nested;
    int m_depth = 0;
    bool m_damaged = false;
};

template <class Range>
void CSerializer::WriteRange(std::int32_t id, const Range& values) {
    MarkElement(id);
    Write(0, static_cast<std::uint32_t>(values.size()));
    for (const auto& value : values) Write(0, value);
}

template <class K, class V>
void CSerializer::Write(std::int32_t id, const std::map<K, V>& values) {
    MarkElement(id);
    Write(0, static_cast<std::uint32_t>(values.size()));
    for (const auto& [key, value] : values) {
        Write(0, key);
        Write(0, value);
    }
}

template <class A, class B>
void CSerializer::Write(std::int32_t id, const std::pair<A, B>& value) {
    MarkElement(id);
    Write(0, value.first);
    Write(0, value.second);
}

template <class Sequence>
void CSerializer::ReadSequence(std::int32_t id, Sequence& values) {
    if (SeekElement(id)) return;
    values.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_stream.Remaining() == 0) {
            m_damaged = true;
            break;
        }
        typename Sequence::value_type value{};
        Read(0, value);
        values.push_back(std::move(value));
    }
}

template <class T>
void CSerializer::Read(std::int32_t id, std::set<T>& values) {
    if (SeekElement(id)) return;
    values.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_stream.Remaining() == 0) {
            m_damaged = true;
            break;
        }
        T value{};
        Read(0, value);
        values.insert(std::move(value));
    }
}

template <class K, class V>
void CSerializer::Read(std::int32_t id, std::map<K, V>& values) {
    if (SeekElement(id)) return;
    values.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m_stream.Remaining() == 0) {
            m_damaged = true;
            break;
        }
        K key{};
        V value{};
        Read(0, key);
        Read(0, value);
        values[std::move(key)] = std::move(value);
    }
}

template <class A, class B>
void CSerializer::Read(std::int32_t id, std::pair<A, B>& value) {
    if (SeekElement(id)) return;
    Read(0, value.first);
    Read(0, value.second);
}

}  // namespace corvane
