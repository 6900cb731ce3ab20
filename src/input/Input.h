// The input state of the process: one state machine per Windows virtual-key code, advanced once
// per frame from an input source, plus the cursor mapped from window client to game coordinates.
// Codes 136 and 137 are one wheel notch up and down; a notch stays pressed until one query sees
// it. Queries with codes outside 0-255 answer false.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "input/InputSource.h"

namespace corvane {

class CInput {
public:
    enum KEY_STATE : int {
        KEY_UP = 0,
        KEY_PRESSED = 1,  // down edge, this frame
        KEY_HELD = 2,
        KEY_REPEATING = 3,  // held longer than the repeat delay
        KEY_RELEASED = 4,   // up edge, this frame
    };
    static constexpr int KEY_COUNT = 256;
    static constexpr int VK_LBUTTON = 1;
    static constexpr int VK_RBUTTON = 2;
    static constexpr int VK_WHEEL_UP = 136;
    static constexpr int VK_WHEEL_DOWN = 137;
    static constexpr int REPEAT_DELAY_MS = 500;

    struct CPosition {
        int x = 0;
        int y = 0;
        bool operator==(const CPosition&) const = default;
    };

    // The source is borrowed and must outlive the state.
    explicit CInput(IInputSource& source) : m_source(source) {}
    virtual ~CInput() = default;

    // The process's input state, made with the main window; null before Create and after Destroy.
    static CInput* Instance();
    static CInput& Create(IInputSource& source);
    static void Destroy();

    // Advances every key except the wheel codes to the frame at `nowMs`.
    void Update(std::uint32_t nowMs);
    // For a frame that samples nothing (a dialog is open): keys stay as they are but lose their
    // edges, so that a press or a release is seen in one frame only.
    void DropEdges();
    void Reset();
    // Marks one wheel notch pressed; returns the code it set (136 up, 137 down).
    int OnWheel(bool up);

    bool IsUpEdge(int code);
    bool IsDownEdge(int code);
    bool IsDown(int code);
    // The press, then every frame once the repeat delay has passed.
    bool IsPush(int code);
    int GetState(int code) const;

    CPosition GetPoint();
    CPosition GetClientPoint();
    // Whether the cursor lies on a client pixel of the game window.
    bool IsInClient();

    // Game pixels per client pixel, and the client position of the game area's origin.
    void SetScale(float scale) { m_scale = scale; }
    void SetOffset(float x, float y) {
        m_offsetX = x;
        m_offsetY = y;
    }
    float GetScale() const { return m_scale; }
    // Moves the system cursor onto a game position.
    void SetCursor(int gameX, int gameY);

private:
    bool Query(int code, bool (*accept)(int state), bool consumesWheel);
    void ReadCursor();

    IInputSource& m_source;
    std::array<int, KEY_COUNT> m_state{};
    std::array<std::int64_t, KEY_COUNT> m_pressTime{};
    bool m_pointCached = false;
    CPosition m_gamePoint;
    CPosition m_clientPoint;
    float m_scale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};

}  // namespace corvane
