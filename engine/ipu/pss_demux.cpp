#include "engine/ipu/pss_demux.h"

#include <algorithm>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"

namespace orvo::ipu {
namespace {

constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
// Parsed bytes are dropped from the front only once this many have gathered, so a feed of many
// packets does not move the buffer once per packet.
constexpr size_t kCompactAt = 64 * 1024;

}  // namespace

void PssDemux::Append(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  buffer_.insert(buffer_.end(), bytes, bytes + length);
}

void PssDemux::Reset() {
  Clear();
  ended_ = false;
  packs_ = 0;
}

void PssDemux::Clear() {
  buffer_.clear();
  head_ = 0;
  scan_from_ = 0;
}

void PssDemux::ErasePrefix(size_t count) {
  if (count != 0) scan_from_ = 0;  // a new packet at the front
  head_ += std::min(count, buffered());
  if (head_ == buffer_.size()) {
    Clear();
  } else if (head_ >= kCompactAt && head_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(head_));
    head_ = 0;
  }
}

bool PssDemux::IsLengthPrefixedHeader(uint8_t id) {
  switch (id) {
    case 0xBB: case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

size_t PssDemux::FindStartCode(const uint8_t* bytes, size_t size, size_t from) {
  if (bytes == nullptr) return kNotFound;
  for (size_t i = from; i + 3 < size; ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
  }
  return kNotFound;
}

bool PssDemux::ContainsSequenceEnd(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return false;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB7) {
      return true;
    }
  }
  return false;
}

size_t PssDemux::ParsePesPayloadOffset(const uint8_t* packet, size_t size) {
  if (packet == nullptr || size < 7) return size;
  if (size >= 9 && (packet[6] & 0xC0) == 0x80) return std::min<size_t>(9 + packet[8], size);
  size_t at = 6;
  while (at < size && packet[at] == 0xFF) ++at;
  if (at < size && (packet[at] & 0xC0) == 0x40) at += 2;
  if (at < size) {
    const uint8_t b = packet[at];
    if (b >> 4 == 2) {
      at += 5;
    } else if (b >> 4 == 3) {
      at += 10;
    } else if (b == 0x0F) {
      at += 1;
    }
  }
  return std::min(at, size);
}

size_t PssDemux::PacketLength(uint8_t id, bool final) {
  const size_t n = buffered();
  const size_t declared = bytes::LoadBe16(data() + 4);
  if (IsLengthPrefixedHeader(id)) return 6 + declared <= n ? 6 + declared : 0;
  if (declared == 0) {
    // An unbounded packet runs to the next start code. The bytes already searched are not
    // searched again at the next feed (a start code may begin in the last three of them).
    const size_t from = std::max<size_t>(6, scan_from_);
    const size_t next = n >= 10 ? FindStartCode(data(), n, from) : kNotFound;
    if (next != kNotFound) return next;
    if (n >= 10) scan_from_ = n - 3;
  } else if (6 + declared <= n) {
    return 6 + declared;
  }
  return final ? n : 0;
}

void PssDemux::Deliver(uint8_t id, size_t size) {
  const uint8_t* packet = data();
  const size_t offset = ParsePesPayloadOffset(packet, size);
  const uint8_t* payload = packet + offset;
  const size_t length = size - offset;
  if (IsVideoStreamId(id)) {
    if (length == 0) return;
    const bool sequence_end = ContainsSequenceEnd(payload, length);
    if (sequence_end) ended_ = true;
    listener_.OnVideoEs(payload, length, sequence_end);
  } else if (IsAudioStreamId(id)) {
    if (length != 0) listener_.OnAudioPes(payload, length);
  }
}

void PssDemux::Process(bool final) {
  for (;;) {
    if (ended_) return Clear();
    size_t n = buffered();
    if (n < 4) {
      if (final) Clear();
      return;
    }
    const size_t start = FindStartCode(data(), n, 0);
    if (start == kNotFound) {
      if (final) return Clear();
      return ErasePrefix(n - 3);
    }
    ErasePrefix(start);
    n = buffered();
    const uint8_t id = data()[3];
    if (id == kPackHeader) {
      // MPEG-2 packs carry a stuffing length in byte 13; MPEG-1 packs are 12 bytes.
      const bool mpeg2 = n >= 5 && (data()[4] & 0xC0) == 0x40;
      const size_t length = mpeg2 ? (n >= 14 ? 14 + (data()[13] & 7) : SIZE_MAX) : 12;
      if (n < 5 || length > n) {
        if (final) Clear();
        return;
      }
      ErasePrefix(length);
      ++packs_;
      continue;
    }
    if (id == kProgramEnd) {
      ended_ = true;
      listener_.OnProgramEnd();
      return Clear();
    }
    if (n < 6) {
      if (final) Clear();
      return;
    }
    const size_t size = PacketLength(id, final);
    if (size == 0 && n > kMaxOpenPacket) {
      // No end in sight: the packet is given up, its bytes but the last three dropped.
      ++refused_;
      static orvo::notice::Cap cap(8);
      cap.Printf("[quillrun] movie: a packet of no stated length ran past %zu MiB without an end: "
                 "dropped\n", kMaxOpenPacket >> 20);
      ErasePrefix(n - 3);
      continue;
    }
    if (size == 0) {
      if (final) Clear();
      return;
    }
    Deliver(id, size);
    ErasePrefix(size);
  }
}

}  // namespace orvo::ipu
