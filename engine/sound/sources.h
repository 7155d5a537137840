#pragma once
// The mixer's views of what it mixes: the voices (the audio service), a block mixer (the mixer
// itself) and a 16-bit stereo PCM source with gains (the movie player). Everything here is called
// by the thread that mixes, with the audio service's lock held.

#include <cstdint>

namespace orvo::sound {

// A set of voice channels the mixer renders.
class VoiceSource {
 public:
  virtual ~VoiceSource() = default;
  // Once at the start of every mix tick, before any channel is asked for frames.
  virtual void BeginMixTick() = 0;
  // One frame of a channel; false when the channel produced nothing.
  virtual bool StepVoice(unsigned channel, float& left, float& right) = 0;
  // The channels that sound in this tick (bit n = channel n); false when the source cannot say,
  // and the mixer then asks frame by frame.
  virtual bool OwnedChannels(uint64_t& mask) = 0;
  // `frames` frames of a channel into the two buffers; false when it rendered nothing.
  virtual bool StepVoices(unsigned channel, int frames, float* left, float* right) = 0;
};

// Something that fills a block of interleaved stereo floats.
class MixSource {
 public:
  virtual ~MixSource() = default;
  virtual void MixInto(float* out, int frames) = 0;
};

// Interleaved 16-bit stereo PCM with a gain per side.
class PcmSource {
 public:
  struct StereoGain {
    float left = 0.0f;
    float right = 0.0f;
  };
  virtual ~PcmSource() = default;
  virtual StereoGain Gains() const = 0;
  // Up to `frames` stereo frames (left, right interleaved) into `out`; returns the frames written.
  virtual int Pop(int16_t* out, int frames) = 0;
};

}  // namespace orvo::sound
