#include "platform/sdl/SdlAudioDevice.h"

namespace corvane {
namespace {

// About 21 ms a callback at 48 kHz: short enough for effects to start promptly.
constexpr Uint16 CALLBACK_FRAMES = 1024;

}  // namespace

std::shared_ptr<CSdlAudioDevice> CSdlAudioDevice::Open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::shared_ptr<CSdlAudioDevice> device(new CSdlAudioDevice());
    SDL_AudioSpec wanted{};
    wanted.freq = RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = CHANNELS;
    wanted.samples = CALLBACK_FRAMES;
    wanted.callback = Callback;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    device->m_id =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device->m_id == 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Opened paused: no callback runs before the rate is known.
    device->SetOutputRate(obtained.freq);
    SDL_PauseAudioDevice(device->m_id, 0);
    return device;
}

CSdlAudioDevice::~CSdlAudioDevice() {
    // Closing waits for a running callback, so the mixer is never used after this.
    if (m_id != 0) SDL_CloseAudioDevice(m_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CSdlAudioDevice::Callback(void* device, Uint8* stream, int bytes) {
    static_cast<CSdlAudioDevice*>(device)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                               bytes / int(CHANNELS * sizeof(std::int16_t)));
}

}  // namespace corvane
