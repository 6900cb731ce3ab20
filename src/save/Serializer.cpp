/*
 * Writes and reads indexed binary payloads. A writer appends elements to a CBinaryStream and
 * records the offset of each element with a nonzero id; Finish then puts a table of N id/offset
 * pairs in front of the data. Nested objects and extension values are finished by a reused child
 * serializer and stored as a length followed by that payload. A reader opens a payload and loads
 * the table. Each Read seeks by id, or for id 0 continues where the last read ended, and short or
 * out-of-range data sets a damaged flag that nested reads pass up.
 */
#include "save/Serializer.h"

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

// Smallest capacity reserved for a new piece of the write stream.
constexpr std::size_t MIN_BLOCK = 1024;

// A function-local static shared by every serializer in the process and built on first use;
// extensions are tried in the order they were added.
std::vector<std::shared_ptr<ISerializerExtension>>& Extensions() {
    static std::vector<std::shared_ptr<ISerializerExtension>> extensions;
    return extensions;
}

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

// A payload with no elements: just N = 0.
std::vector<std::uint8_t> EmptyPayload() {
    return std::vector<std::uint8_t>(4, 0);
}

}  // namespace

// --- CBinaryStream ---------------------------------------------------------------------------

void CBinaryStream::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        // A full piece is never grown; a new one is started instead, so bytes already written are
        // never copied while writing.
        if (m_pieces.empty() || m_pieces.back().size() == m_pieces.back().capacity()) {
            std::size_t previous = m_pieces.empty() ? 0 : m_pieces.back().capacity();
            m_pieces.emplace_back();
            // Writing 3000 bytes into an empty stream reserves at least 3000; the next piece gets
            // at least twice that capacity, and no piece is reserved below 1024.
            m_pieces.back().reserve(std::max({MIN_BLOCK, 2 * previous, count}));
        }
        std::vector<std::uint8_t>& piece = m_pieces.back();
        std::size_t room = std::min(count, piece.capacity() - piece.size());
        piece.insert(piece.end(), bytes, bytes + room);
        bytes += room;
        count -= room;
        m_writtenSize += room;
    }
}

std::vector<std::uint8_t> CBinaryStream::TakeBytes() {
    std::vector<std::uint8_t> joined;
    if (m_pieces.size() == 1) {
        joined = std::move(m_pieces.front());
    } else {
        joined.reserve(m_writtenSize);
        for (const auto& piece : m_pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    }
    // The stream is left empty with size zero, so offsets recorded afterwards start from zero
    // again.
    m_pieces.clear();
    m_writtenSize = 0;
    return joined;
}

void CBinaryStream::Open(std::vector<std::uint8_t> bytes) {
    m_buffer = std::move(bytes);
    m_position = 0;
}

bool CBinaryStream::Read(void* out, std::size_t count) {
    // With too few bytes left nothing is copied and the position stays where it was.
    if (count > Remaining()) return true;
    if (count > 0) std::memcpy(out, m_buffer.data() + m_position, count);
    m_position += count;
    return false;
}

void CBinaryStream::SetPosition(std::size_t position) {
    // Clamped to the end, so a seek past the data makes every later read fail instead of reading
    // outside the buffer.
    m_position = std::min(position, m_buffer.size());
}

// --- CSerializer: writing --------------------------------------------------------------------

CSerializer::CSerializer() = default;
CSerializer::~CSerializer() = default;

void CSerializer::MarkElement(std::int32_t id) {
    // Id 0 is unindexed and can be read only in sequence; writing an id twice keeps the later
    // offset.
    if (id != 0) m_index[id] = static_cast<std::uint32_t>(m_stream.WrittenSize());
}

void CSerializer::Write(std::int32_t id, bool value) {
    Write(id, static_cast<std::uint8_t>(value ? 1 : 0));
}

void CSerializer::Write(std::int32_t id, std::uint8_t value) {
    MarkElement(id);
    m_stream.Write(&value, 1);
}

void CSerializer::Write(std::int32_t id, std::int32_t value) {
    Write(id, static_cast<std::uint32_t>(value));
}

void CSerializer::Write(std::int32_t id, std::uint32_t value) {
    MarkElement(id);
    std::uint8_t bytes[4];
    PutU32(bytes, value);
    m_stream.Write(bytes, 4);
}

void CSerializer::Write(std::int32_t id, float value) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    Write(id, bits);
}

void CSerializer::Write(std::int32_t id, const std::string& value) {
    // The id marks the length, so a keyed read finds the length first and then the characters.
    Write(id, static_cast<std::uint32_t>(value.size()));
    m_stream.Write(value.data(), value.size());
}

void CSerializer::Write(std::int32_t id, const ISerializable& object) {
    MarkElement(id);
    CSerializer& nested = Nested();
    object.Serialize(nested);
    std::vector<std::uint8_t> payload = nested.Finish();
    Write(0, static_cast<std::uint32_t>(payload.size()));
    m_stream.Write(payload.data(), payload.size());
}

void CSerializer::WriteExtension(std::int32_t id, const std::any& value) {
    MarkElement(id);
    CSerializer& nested = Nested();
    // The first extension that returns true writes the value; if none claims it, the stored
    // payload is the empty one with N = 0.
    for (const auto& extension : Extensions()) {
        if (extension->Serialize(nested, value)) break;
    }
    std::vector<std::uint8_t> payload = nested.Finish();
    Write(0, static_cast<std::uint32_t>(payload.size()));
    m_stream.Write(payload.data(), payload.size());
}

std::vector<std::uint8_t> CSerializer::Finish() {
    // Offsets count from the start of the payload: with two indexed elements indexSize is 4 + 16 =
    // 20, so an element at stream offset 0 is recorded as 20.
    const std::size_t indexSize = 4 + 8 * m_index.size();
    std::vector<std::uint8_t> data = m_stream.TakeBytes();
    std::vector<std::uint8_t> payload(indexSize + data.size());
    PutU32(payload.data(), static_cast<std::uint32_t>(m_index.size()));
    std::uint8_t* out = payload.data() + 4;
    for (const auto& [id, offset] : m_index) {
        PutU32(out, static_cast<std::uint32_t>(id));
        PutU32(out + 4, static_cast<std::uint32_t>(offset + indexSize));
        out += 8;
    }
    if (!data.empty()) std::memcpy(out, data.data(), data.size());
    m_index.clear();
    return payload;
}

CSerializer& CSerializer::Nested() {
    // One child per serializer, created on first need with depth one more and reset on every call,
    // so its payload must be finished or read before the next nested element at this level.
    if (!m_nested) {
        m_nested = std::make_unique<CSerializer>();
        m_nested->m_depth = m_depth + 1;
    }
    m_nested->m_stream = CBinaryStream();
    m_nested->m_index.clear();
    return *m_nested;
}

// --- CSerializer: reading --------------------------------------------------------------------

void CSerializer::Open(std::vector<std::uint8_t> payload) {
    m_index.clear();
    m_damaged = false;
    m_stream.Open(std::move(payload));
    std::uint8_t bytes[8];
    // Too short for even the count: the reader is damaged and its index stays empty.
    if (ReadBytes(bytes, 4)) return;
    const std::uint32_t count = GetU32(bytes);
    // Stops at the first short entry, which ReadBytes marks as damage; with a whole table the
    // position ends just past it, where reads with id 0 begin.
    for (std::uint32_t i = 0; i < count && !ReadBytes(bytes, 8); ++i) {
        const std::uint32_t offset = GetU32(bytes + 4);
        // An out-of-range offset is kept but flags damage; seeking to it lands at the clamped end,
        // where reads fail.
        if (offset > m_stream.Buffer().size()) m_damaged = true;
        m_index[static_cast<std::int32_t>(GetU32(bytes))] = offset;
    }
}

bool CSerializer::ReadBytes(void* out, std::size_t count) {
    if (!m_stream.Read(out, count)) return false;
    m_damaged = true;
    return true;
}

bool CSerializer::Has(std::int32_t id) const {
    return m_index.count(id) != 0;
}

bool CSerializer::SeekElement(std::int32_t id) {
    if (id == 0) return false;
    auto found = m_index.find(id);
    if (found == m_index.end()) return true;
    m_stream.SetPosition(found->second);
    return false;
}

bool CSerializer::ReadCount(std::uint32_t& count) {
    std::uint8_t bytes[4];
    // Unlike most readers here, this one returns true when a count was read.
    if (ReadBytes(bytes, 4)) return false;
    count = GetU32(bytes);
    // A count larger than the bytes left is cut down to that number and flagged, so a caller
    // sizing a container by it cannot ask for more elements than there are bytes.
    if (count > m_stream.Remaining()) {
        m_damaged = true;
        count = static_cast<std::uint32_t>(m_stream.Remaining());
    }
    return true;
}

void CSerializer::Read(std::int32_t id, bool& target) {
    std::uint8_t byte;
    if (SeekElement(id) || ReadBytes(&byte, 1)) return;
    target = byte != 0;
}

void CSerializer::Read(std::int32_t id, std::uint8_t& target) {
    std::uint8_t byte;
    if (SeekElement(id) || ReadBytes(&byte, 1)) return;
    target = byte;
}

void CSerializer::Read(std::int32_t id, std::int32_t& target) {
    // The current value goes in as the default, so a missing element leaves the int32 untouched.
    std::uint32_t value = static_cast<std::uint32_t>(target);
    Read(id, value);
    target = static_cast<std::int32_t>(value);
}

void CSerializer::Read(std::int32_t id, std::uint32_t& target) {
    std::uint8_t bytes[4];
    if (SeekElement(id) || ReadBytes(bytes, 4)) return;
    target = GetU32(bytes);
}

void CSerializer::Read(std::int32_t id, float& target) {
    std::uint8_t bytes[4];
    if (SeekElement(id) || ReadBytes(bytes, 4)) return;
    std::uint32_t bits = GetU32(bytes);
    std::memcpy(&target, &bits, sizeof target);
}

void CSerializer::Read(std::int32_t id, std::string& target) {
    if (SeekElement(id)) return;
    // Cleared only once the element is found, so a missing id keeps the old string.
    target.clear();
    std::uint8_t bytes[4];
    if (ReadBytes(bytes, 4)) return;
    // A length that runs past the data reads as an empty string: never allocate what damaged
    // bytes claim.
    const std::uint32_t length = GetU32(bytes);
    if (length > m_stream.Remaining()) {
        m_damaged = true;
        return;
    }
    target.resize(length);
    m_stream.Read(target.data(), length);
}

bool CSerializer::ReadNestedPayload(std::vector<std::uint8_t>& payload) {
    // Preset so that every failure below hands back a payload with no elements.
    payload = EmptyPayload();
    std::uint8_t bytes[4];
    if (ReadBytes(bytes, 4)) return true;
    const std::uint32_t length = GetU32(bytes);
    if (length > m_stream.Remaining()) {
        m_damaged = true;
        return true;
    }
    // Beyond the depth limit the object is not visited at all, so no chain of empty payloads
    // can recurse without end.
    if (m_depth >= MAX_DEPTH) {
        m_stream.SetPosition(m_stream.Position() + length);
        m_damaged = true;
        return true;
    }
    payload.resize(length);
    m_stream.Read(payload.data(), length);
    return false;
}

void CSerializer::Read(std::int32_t id, ISerializable& object) {
    if (SeekElement(id)) return;
    std::vector<std::uint8_t> payload;
    // Below the depth limit a failed payload still reaches Deserialize as the empty payload, so
    // the object finds no elements; only at the limit is it skipped.
    if (ReadNestedPayload(payload) && m_depth >= MAX_DEPTH) return;
    CSerializer& nested = Nested();
    nested.Open(std::move(payload));
    object.Deserialize(nested);
    m_damaged = m_damaged || nested.m_damaged;
}

void CSerializer::ReadExtension(std::int32_t id, std::any& value) {
    if (SeekElement(id)) return;
    std::vector<std::uint8_t> payload;
    if (ReadNestedPayload(payload) && m_depth >= MAX_DEPTH) return;
    CSerializer& nested = Nested();
    for (const auto& extension : Extensions()) {
        // Each extension gets a fresh reader over the same bytes, which is why the payload is
        // copied here rather than moved.
        nested.Open(payload);
        if (extension->Deserialize(nested, value)) {
            // Only the damage seen by the claiming extension counts; if no extension claims the
            // payload, `value` is unchanged.
            m_damaged = m_damaged || nested.m_damaged;
            break;
        }
    }
}

void CSerializer::AddExtension(std::shared_ptr<ISerializerExtension> extension) {
    if (extension) Extensions().push_back(std::move(extension));
}

void CSerializer::ClearExtensions() {
    Extensions().clear();
}

}  // namespace corvane
