// The engine's debug service: the HTTP server on the configured port, and the channel to an
// external debugger that the `debug` tag opens. Both are served from the frame step. A reset
// closes the server, unless the same port is opened again straight away: a reset can come from a
// request that the server is answering, so closing waits for the end of the frame's serving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debug/DebugActor.h"
#include "debug/ProcessCommunication.h"
#include "engine/Corvane.h"

namespace corvane {

class CDebugServer : public IDebugServer {
public:
    static constexpr const char* CHANNEL_NAME = "Corvane_Debug";
    // How long the game waits for the debugger to take each message when it shuts down.
    static constexpr std::uint32_t EXIT_WAIT_MS = 500;

    // The engine is borrowed and must outlive the service; `channelName` names the debugger
    // channel that OpenChannel attaches to.
    CDebugServer(CCorvane& engine, std::string channelName);
    ~CDebugServer() override;

    void Reset() override;
    bool Open(int port) override;
    bool OpenChannel() override;
    bool HasChannel() const override { return m_channel != nullptr; }
    void Send(const std::string& text) override;
    void Serve() override;

    bool IsListening() const { return m_socket != nullptr; }

private:
    bool Listen();
    void Close();

    CCorvane& m_engine;
    std::string m_channelName;
    std::uint16_t m_port = 0;
    std::unique_ptr<CDebugActor> m_actor;
    std::unique_ptr<IHttpServerSocket> m_socket;
    bool m_closeRequested = false;
    bool m_serving = false;
    std::unique_ptr<CProcessCommunication> m_channel;
};

// Makes a CDebugServer the engine's debug service. The channel is "Corvane_Debug" unless the
// environment variable CORVANE_DEBUG_CHANNEL names another, so that games run side by side can
// each have a debugger.
std::shared_ptr<CDebugServer> InstallDebugServer(CCorvane& engine);

}  // namespace corvane
