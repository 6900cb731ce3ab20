#include "debug/DebugServer.h"

#include <cstdlib>

namespace corvane {

CDebugServer::CDebugServer(CCorvane& engine, std::string channelName)
    : m_engine(engine), m_channelName(std::move(channelName)) {}

CDebugServer::~CDebugServer() {
    // The engine's last message ("EXIT") is queued behind any the debugger has not taken yet.
    if (m_channel) m_channel->Flush(EXIT_WAIT_MS);
}

void CDebugServer::Reset() {
    if (m_serving) {
        m_closeRequested = true;
    } else {
        Close();
    }
}

void CDebugServer::Close() {
    m_socket.reset();
    m_actor.reset();
    m_port = 0;
    m_closeRequested = false;
}

bool CDebugServer::Open(int port) {
    if (port < 1024 || port > 49151) return true;
    if (m_socket && m_port == port) {
        m_closeRequested = false;
        return false;
    }
    Close();
    m_port = static_cast<std::uint16_t>(port);
    m_actor = std::make_unique<CDebugActor>(m_engine, m_port);
    return Listen();
}

bool CDebugServer::Listen() {
    m_socket = CreateLoopbackHttpServer(m_port, *m_actor, CHttpServerLimits{});
    return m_socket == nullptr;
}

bool CDebugServer::OpenChannel() {
    if (m_channel) return false;
    // A channel that finds no debugger stays invalid: it is not retried, and sending on it fails
    // quietly.
    m_channel = std::make_unique<CProcessCommunication>(m_channelName, 0);
    return !m_channel->IsValid();
}

void CDebugServer::Send(const std::string& text) {
    if (m_channel) m_channel->Send(text);
}

void CDebugServer::Serve() {
    if (m_channel) m_channel->Update();
    if (m_port == 0) return;
    // A port that could not be bound is tried again each frame.
    if (!m_socket && Listen()) return;
    m_serving = true;
    m_socket->Update();
    m_serving = false;
    if (m_closeRequested) Close();
}

std::shared_ptr<CDebugServer> InstallDebugServer(CCorvane& engine) {
    const char* name = std::getenv("CORVANE_DEBUG_CHANNEL");
    auto service = std::make_shared<CDebugServer>(
        engine, name != nullptr && *name != '\0' ? name : CDebugServer::CHANNEL_NAME);
    engine.Services().debugServer = service;
    return service;
}

}  // namespace corvane
