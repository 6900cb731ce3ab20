// Where the input state reads the devices from: the desktop source follows the window's events,
// the scripted source replays a file of timed events. A source reports a key as down at a sample
// when it is held, or when it went down and up again since the previous sample, so that a tap
// shorter than a frame is never lost.
#pragma once

namespace corvane {

class IInputSource {
public:
    virtual ~IInputSource() = default;

    // Whether the key (a Windows virtual-key code 0-255) counts as down at this sample.
    virtual bool IsKeyDown(int code) const = 0;
    // Called after every sample: forgets the taps already reported.
    virtual void EndSample() = 0;
    // Cursor position in window client coordinates.
    virtual void GetCursor(int& clientX, int& clientY) const = 0;
    // Client area size of the game window; 0 x 0 when there is no window.
    virtual void GetClientSize(int& width, int& height) const = 0;
    // Whether the game window is in front, so that its keys belong to the game.
    virtual bool IsForeground() const = 0;
    // Moves the system cursor to a client position.
    virtual void MoveCursor(int clientX, int clientY) = 0;
};

}  // namespace corvane
