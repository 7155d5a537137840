/*
 * Plays the ring's stereo audio through an SDL device whose own thread runs Callback. Open stores
 * the ring and starts the subsystem and the device; Callback then refills, pulls and taps for each
 * buffer until Close. That thread reads the ring, refill and tap pointers without a lock, so they
 * have to be set before the device starts.
 */
#include "engine/platform/sdl/sdl_audio_sink.h"

#include <SDL.h>

#include "engine/base/notice.h"

namespace orvo::platform::sdl {

bool SdlAudioSink::Open(const AudioDeviceSpec& spec, AudioPullRing* ring) {
  if (device_ != 0) return true;
  if (spec.channels != 2) {
    notice::Printf("audio_sink: %d channels requested, the ring is stereo\n", spec.channels);
    return false;
  }
  if (!started_subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      notice::Printf("audio_sink: SDL_InitSubSystem(AUDIO) failed: %s\n", SDL_GetError());
      return false;
    }
    started_subsystem_ = true;
  }
  ring_ = ring;
  SDL_AudioSpec want{};
  want.freq = spec.rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = &SdlAudioSink::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // With no changes allowed, SDL converts for hardware that differs, so Callback can rely on float
  // stereo.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    notice::Printf("audio_sink: SDL_OpenAudioDevice failed: %s (continuing without sound)\n",
                   SDL_GetError());
    ring_ = nullptr;
    // Undoing the subsystem start keeps SDL's reference count balanced and lets a later Open try
    // again.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_subsystem_ = false;
    return false;
  }
  device_ = id;
  rate_ = have.freq;
  channels_ = have.channels;
  buffer_frames_ = have.samples;
  paused_ = false;
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlAudioSink::Close() {
  if (device_ != 0) {
    // Closing waits for a running callback, so ring_ is cleared only once the device thread is
    // done with it.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    ring_ = nullptr;
  }
  if (started_subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_subsystem_ = false;
  }
  paused_ = false;
}

void SdlAudioSink::SetPaused(bool paused) {
  if (device_ == 0 || paused == paused_) return;
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  paused_ = paused;
}

void SdlAudioSink::Callback(void* user, uint8_t* stream, int length) {
  SdlAudioSink* sink = static_cast<SdlAudioSink*>(user);
  // A frame is 2 channels of 4 bytes, so 4096 bytes make 512 frames.
  const int frames = length / 8;
  if (sink->refill_ != nullptr) sink->refill_(sink->refill_user_, frames);
  float* out = reinterpret_cast<float*>(stream);
  if (sink->ring_ != nullptr) {
    sink->ring_->Pull(out, frames);
  } else {
    SDL_memset(stream, 0, static_cast<size_t>(length));
  }
  if (sink->tap_ != nullptr) sink->tap_(sink->tap_user_, out, frames);
}

}  // namespace orvo::platform::sdl
