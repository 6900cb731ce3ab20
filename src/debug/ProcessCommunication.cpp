/*
 * Runs one side of the alternating debugger channel over the objects from OpenChannelObjects. On
 * the attaching side, Send cuts text into section-sized pieces and queues them, and
 * WriteNextPending writes the oldest one, sets m_awaiting and signals the server event. Update or
 * Flush then take the client event, pass its content to OnReply and write the next piece. On the
 * creating side, Update takes the server event, lets OnRequest rewrite the message and writes it
 * back as the acknowledgement.
 */
#include "debug/ProcessCommunication.h"

#include <algorithm>
#include <cstring>

namespace corvane {

CProcessCommunication::CProcessCommunication(const std::string& name, std::uint32_t size)
    : m_creating(size != 0) {
    m_objects = OpenChannelObjects(name, size, m_error);
}

CProcessCommunication::~CProcessCommunication() = default;

std::size_t CProcessCommunication::Capacity() const {
    const std::size_t size = m_objects->Size();
    // The first four bytes hold the length, so a 1028-byte section carries up to 1024 bytes of
    // message, and a section of four bytes or fewer carries none.
    return size > 4 ? size - 4 : 0;
}

std::string CProcessCommunication::ReadMessage() {
    const std::uint8_t* data = m_objects->Data();
    const std::uint32_t length =
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    // The peer is another process: its length is never trusted past the section.
    return std::string(reinterpret_cast<const char*>(data + 4),
                       std::min<std::size_t>(length, Capacity()));
}

void CProcessCommunication::WriteMessage(std::string_view message) {
    std::uint8_t* data = m_objects->Data();
    const std::size_t length = std::min(message.size(), Capacity());
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::memcpy(data + 4, message.data(), length);
}

bool CProcessCommunication::Send(std::string_view message) {
    if (!IsValid() || m_creating) return true;
    const std::size_t capacity = Capacity();
    if (capacity == 0) return true;
    // A 2500-byte message with capacity 1024 is queued as pieces of 1024, 1024 and 452 bytes; an
    // empty message still queues one empty piece.
    do {
        const std::string_view piece = message.substr(0, capacity);
        message.remove_prefix(piece.size());
        m_pending.emplace_back(piece);
        m_pendingBytes += piece.size();
    } while (!message.empty());
    // The newest text matters most to whoever reads the log.
    while (m_pendingBytes > MAX_PENDING_BYTES && m_pending.size() > 1) {
        m_pendingBytes -= m_pending.front().size();
        m_pending.pop_front();
    }
    if (!m_awaiting) WriteNextPending();
    return false;
}

void CProcessCommunication::WriteNextPending() {
    if (m_pending.empty()) return;
    WriteMessage(m_pending.front());
    m_pendingBytes -= m_pending.front().size();
    m_pending.pop_front();
    m_awaiting = true;
    m_objects->Signal(IChannelObjects::EVENT_SERVER);
}

bool CProcessCommunication::Update(std::uint32_t waitMs) {
    if (!IsValid()) return true;
    if (m_creating) {
        if (m_objects->Take(IChannelObjects::EVENT_SERVER, waitMs)) {
            std::string message = ReadMessage();
            OnRequest(message);
            // The message is written back even when OnRequest leaves it unchanged, because writing
            // it and signalling the client event is what lets the attaching side send again.
            WriteMessage(message);
            m_objects->Signal(IChannelObjects::EVENT_CLIENT);
        }
        return false;
    }
    if (m_awaiting && m_objects->Take(IChannelObjects::EVENT_CLIENT, waitMs)) {
        OnReply(ReadMessage());
        m_awaiting = false;
    }
    if (!m_awaiting) WriteNextPending();
    return false;
}

bool CProcessCommunication::Flush(std::uint32_t waitMs) {
    if (!IsValid() || m_creating) return true;
    while (m_awaiting) {
        // Each acknowledgement gets its own wait, so a long queue can take up to waitMs per piece.
        // The loop ends when WriteNextPending finds nothing left and m_awaiting stays false.
        if (!m_objects->Take(IChannelObjects::EVENT_CLIENT, waitMs)) return true;
        OnReply(ReadMessage());
        m_awaiting = false;
        WriteNextPending();
    }
    return false;
}

}  // namespace corvane
