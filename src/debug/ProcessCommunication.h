// The debugger channel: a shared-memory section and two events shared by the game and an
// external debugger. The debugger creates them (owner-only, failing when they exist); the game
// attaches, and only to objects of its own user. A message is a little-endian uint32 length at
// offset 0 and the bytes after it. The two sides alternate: the game writes a message and signals
// the server event; the debugger handles it, may write a reply in its place and signals the client
// event; the game reads the reply and only then writes its next message. Messages sent meanwhile
// wait in order; a message longer than the section goes out in pieces, one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// The platform's named objects of one channel: the mapped section and the two events.
class IChannelObjects {
public:
    enum EVENT { EVENT_SERVER, EVENT_CLIENT };
    virtual ~IChannelObjects() = default;
    // The mapped section, valid while the objects live.
    virtual std::uint8_t* Data() = 0;
    virtual std::size_t Size() const = 0;
    virtual void Signal(EVENT event) = 0;
    // Takes the event when it is signalled, waiting at most `waitMs`; true when taken.
    virtual bool Take(EVENT event, std::uint32_t waitMs) = 0;
};

// Creates the objects of channel `name` with a section of `size` bytes when `size` is non-zero,
// else attaches to existing ones. Null on failure, with the reason in `error`.
std::unique_ptr<IChannelObjects> OpenChannelObjects(const std::string& name, std::size_t size,
                                                    std::string& error);

class CProcessCommunication {
public:
    // Bytes of messages waiting for their turn beyond which the oldest are dropped.
    static constexpr std::size_t MAX_PENDING_BYTES = 4 * 1024 * 1024;

    // `size` non-zero creates the channel (the debugger's side), 0 attaches (the game's side).
    CProcessCommunication(const std::string& name, std::uint32_t size);
    virtual ~CProcessCommunication();
    CProcessCommunication(const CProcessCommunication&) = delete;
    CProcessCommunication& operator=(const CProcessCommunication&) = delete;

    bool IsValid() const { return m_objects != nullptr; }
    const std::string& Error() const { return m_error; }

    // Attaching side: writes the message now when the channel is free, else queues it. True on
    // failure (not valid, the creating side, or a section too small to carry any byte).
    bool Send(std::string_view message);
    // Does the work of this side: the attaching side takes an acknowledgement and writes the next
    // queued message; the creating side handles one message. Waits at most `waitMs` for the
    // event. True when not valid.
    bool Update(std::uint32_t waitMs = 0);
    // Attaching side: delivers what is queued, waiting at most `waitMs` for each
    // acknowledgement; gives up at the first one that does not come. True when some remain.
    bool Flush(std::uint32_t waitMs);
    bool IsAwaiting() const { return m_awaiting; }
    std::size_t PendingCount() const { return m_pending.size(); }

protected:
    // Creating side: handles one message and may replace it with a reply.
    virtual void OnRequest(std::string& /*message*/) {}
    // Attaching side: the content of an acknowledgement.
    virtual void OnReply(std::string_view /*reply*/) {}

private:
    std::size_t Capacity() const;
    std::string ReadMessage();
    void WriteMessage(std::string_view message);
    void WriteNextPending();

    std::unique_ptr<IChannelObjects> m_objects;
    std::string m_error;
    bool m_creating = false;
    bool m_awaiting = false;
    std::deque<std::string> m_pending;
    std::size_t m_pendingBytes = 0;
};

}  // namespace corvane
