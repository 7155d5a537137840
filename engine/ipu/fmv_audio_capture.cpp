/*
 * Gathers payload bytes in one buffer, first until the sound header is whole, then as sample data
 * that is cut into blocks and interleaved for the sink. OnAudioPes drives this: it skips other
 * tracks, has ParseHeader strip the header, then has PushCompletePairs send what is complete. A
 * refused header sets a flag that Reset leaves set.
 */
#include "engine/ipu/fmv_audio_capture.h"

#include <algorithm>
#include <cstring>

#include "engine/base/bytes.h"

namespace orvo::ipu {
namespace {

constexpr size_t kSubHeader = 4;  // 0xFF, a byte, the track number
// With at least 16, the 32 bytes that must then be buffered cover each field ParseHeader reads.
constexpr uint32_t kMinHeader = 16, kMaxHeader = 256;

}  // namespace

void FmvAudioCapture::Reset() {
  header_parsed_ = false;
  data_remaining_ = 0;
  buffer_.clear();
}

void FmvAudioCapture::OnAudioPes(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < kSubHeader || disabled_ || bytes[0] != 0xFF) return;
  if (track_ != -1 && track_ != bytes::LoadBe16(bytes + 2)) {
    ++other_track_packets_;
    return;
  }
  if (length == kSubHeader) return;
  const uint8_t* sound = bytes + kSubHeader;
  const size_t sound_bytes = length - kSubHeader;
  if (!header_parsed_) {
    buffer_.insert(buffer_.end(), sound, sound + sound_bytes);
    if (ParseHeader() != Header::kParsed) return;
  } else {
    if (data_remaining_ == 0) return;
    const size_t taken = std::min<size_t>(sound_bytes, data_remaining_);
    buffer_.insert(buffer_.end(), sound, sound + taken);
    data_remaining_ -= uint32_t(taken);
  }
  PushCompletePairs();
}

FmvAudioCapture::Header FmvAudioCapture::ParseHeader() {
  if (buffer_.size() < 8) return Header::kNotYet;
  const uint8_t* b = buffer_.data();
  const uint32_t header = bytes::Load32(b + 4);
  if (std::memcmp(b, "SShd", 4) != 0 || header < kMinHeader || header > kMaxHeader) {
    Disable();
    return Header::kRefused;
  }
  // A tag and a size stand before the header body and again after it, 16 bytes in all; a body of
  // 24 needs 40 buffered.
  if (buffer_.size() < header + 16) return Header::kNotYet;
  // Version 1, 48,000 Hz, two channels, 512 bytes of a channel per block: nothing else plays.
  if (bytes::Load32(b + 8) != 1 || bytes::Load32(b + 12) != 48000 || bytes::Load32(b + 16) != 2 ||
      bytes::Load32(b + 20) != 512 || std::memcmp(b + 8 + header, "SSbd", 4) != 0) {
    Disable();
    return Header::kRefused;
  }
  const uint32_t data_bytes = bytes::Load32(b + 12 + header);
  buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(header + 16));
  header_parsed_ = true;
  // Cutting the surplus keeps the subtraction below from wrapping: 3,500 bytes held of 3,000
  // declared become 3,000, with 0 remaining.
  if (buffer_.size() > data_bytes) buffer_.resize(data_bytes);
  data_remaining_ = data_bytes - uint32_t(buffer_.size());
  return Header::kParsed;
}

void FmvAudioCapture::PushCompletePairs() {
  const size_t blocks = buffer_.size() / kBlockBytes;
  if (blocks == 0) return;
  int16_t frames[kBlockFrames * 2];
  for (size_t k = 0; k < blocks; ++k) {
    const uint8_t* block = buffer_.data() + k * kBlockBytes;
    for (uint32_t i = 0; i < kBlockFrames; ++i) {
      frames[2 * i] = int16_t(bytes::Load16(block + 2 * i));
      // The right half starts 512 bytes in, so frame 0 pairs bytes 0-1 with 512-513.
      frames[2 * i + 1] = int16_t(bytes::Load16(block + kBlockBytes / 2 + 2 * i));
    }
    sink_.Push(frames, kBlockFrames);
  }
  // A partial block waits for more data: of 2,500 bytes, 2,048 go and 452 stay.
  buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(blocks * kBlockBytes));
}

}  // namespace orvo::ipu
