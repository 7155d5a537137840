#pragma once
// orvo::platform::sdl::SdlAudioSink: the SDL audio device. Opens the default output at the
// AudioDeviceSpec's rate, 32-bit float stereo, 512-frame buffers, and in its callback (on SDL's
// device thread) lets an optional refill function top up the ring, pulls the callback's frames
// from the ring and hands them to an optional tap. The sink only pulls; what fills the ring is the
// mixer's business. (AudioDeviceSpec is not platform.h's AudioSpec, the stub table's own record.)
//
// Failures print one line ("audio_sink: ...") and leave the sink closed; the caller goes on
// without sound.

#include <cstdint>

#include "engine/platform/sdl/audio_pull_ring.h"

namespace orvo::platform {

struct AudioDeviceSpec {
  int rate = 48000;   // Hz
  int channels = 2;
  int frames = 800;   // frames of one boundary; the device keeps its own buffer size
};

}  // namespace orvo::platform

namespace orvo::platform::sdl {

class SdlAudioSink {
 public:
  static constexpr int kBufferFrames = 512;

  // Called on the device thread before each pull, with the frames the callback needs.
  using RefillFn = void (*)(void* user, int frames);
  // Called on the device thread with what was just pulled (interleaved stereo floats).
  using TapFn = void (*)(void* user, const float* frames, int count);

  SdlAudioSink() = default;
  ~SdlAudioSink() { Close(); }
  SdlAudioSink(const SdlAudioSink&) = delete;
  SdlAudioSink& operator=(const SdlAudioSink&) = delete;

  // Set before Open; they are read by the device thread.
  void SetRefill(RefillFn fn, void* user) {
    refill_ = fn;
    refill_user_ = user;
  }
  void SetTap(TapFn fn, void* user) {
    tap_ = fn;
    tap_user_ = user;
  }

  // True when the device is open (at once when it already is).
  bool Open(const AudioDeviceSpec& spec, AudioPullRing* ring);
  void Close();
  void SetPaused(bool paused);
  bool Running() const { return device_ != 0; }

  int DeviceSampleRate() const { return rate_; }
  int DeviceChannels() const { return channels_; }
  int DeviceBufferFrames() const { return buffer_frames_; }

  static void Callback(void* user, uint8_t* stream, int length);

 private:
  uint32_t device_ = 0;
  bool started_subsystem_ = false;
  bool paused_ = false;
  AudioPullRing* ring_ = nullptr;
  TapFn tap_ = nullptr;
  void* tap_user_ = nullptr;
  RefillFn refill_ = nullptr;
  void* refill_user_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  int buffer_frames_ = 0;
};

}  // namespace orvo::platform::sdl
