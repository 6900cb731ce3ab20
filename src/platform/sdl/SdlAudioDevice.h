// The desktop's sound output: one SDL2 audio device for the process, fed by our mixer from SDL's
// audio thread. Control calls from the engine take the device's lock for the moment they need.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/sdl/AudioMixer.h"

namespace corvane {

class CSdlAudioDevice : public CMixerDevice {
public:
    static constexpr int RATE = 48000;

    // Starts SDL's audio and opens the default device; null with `error` set when there is none.
    static std::shared_ptr<CSdlAudioDevice> Open(std::string& error);
    ~CSdlAudioDevice() override;

protected:
    void Lock() override { SDL_LockAudioDevice(m_id); }
    void Unlock() override { SDL_UnlockAudioDevice(m_id); }

private:
    CSdlAudioDevice() : CMixerDevice(RATE) {}
    // SDL holds the device's lock while it calls back.
    static void Callback(void* device, Uint8* stream, int bytes);

    SDL_AudioDeviceID m_id = 0;
};

}  // namespace corvane
