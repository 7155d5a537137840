// FmvAudioCapture: the console's uncompressed movie sound of one track ("SShd" header, "SSbd" data
// of 1,024-byte blocks, 256 left then 256 right 16-bit samples), taken from the payloads of a
// movie's audio packets and pushed as interleaved stereo frames. The bytes come from the player's
// disc: the header's sizes are checked before use and a header that does not match disables the
// sound for good. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::ipu {

// Where the frames go.
class FmvPcmSink {
 public:
  virtual ~FmvPcmSink() = default;
  // `count` stereo frames of interleaved left/right samples.
  virtual void Push(const int16_t* frames, uint32_t count) = 0;
  virtual void GateOpen() = 0;
  virtual void Flush() = 0;
};

class FmvAudioCapture {
 public:
  static constexpr size_t kBlockBytes = 1024;    // one block: 256 left, then 256 right samples
  static constexpr uint32_t kBlockFrames = 256;

  // `track` -1 keeps every track.
  FmvAudioCapture(FmvPcmSink& sink, int32_t track) : sink_(sink), track_(track < 0 ? -1 : track) {}

  // One audio packet's payload: 0xFF, a byte, the big-endian track number, then sound bytes.
  void OnAudioPes(const uint8_t* bytes, size_t length);
  // Clears the parsed header, the remaining count and the buffer.
  void Reset();
  void Disable() { disabled_ = true; }

  bool header_parsed() const { return header_parsed_; }
  bool disabled() const { return disabled_; }
  int32_t track() const { return track_; }
  uint32_t data_remaining() const { return data_remaining_; }
  uint64_t other_track_packets() const { return other_track_packets_; }

 private:
  enum class Header { kNotYet, kRefused, kParsed };
  Header ParseHeader();
  void PushCompletePairs();

  FmvPcmSink& sink_;
  bool header_parsed_ = false;
  bool disabled_ = false;
  uint32_t data_remaining_ = 0;  // data bytes still accepted
  int32_t track_;
  uint64_t other_track_packets_ = 0;
  std::vector<uint8_t> buffer_;  // sound bytes not yet pushed
};

}  // namespace orvo::ipu
