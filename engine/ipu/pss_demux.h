// PssDemux: the MPEG program-stream demultiplexer of movie files (pack headers, PES packets, the
// program end). Bytes come from the player's disc: no length in them is trusted before it is
// checked against the bytes buffered; a damaged stream only loses packets. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::ipu {

// What the demultiplexer hands on. The payload pointers are valid during the call only.
class PssDemuxListener {
 public:
  virtual ~PssDemuxListener() = default;
  // A video packet's payload; `sequence_end` when it holds the code 00 00 01 B7.
  virtual void OnVideoEs(const uint8_t* bytes, size_t length, bool sequence_end) = 0;
  // An audio packet's payload (private stream 1 or the MPEG audio ids).
  virtual void OnAudioPes(const uint8_t* bytes, size_t length) = 0;
  virtual void OnProgramEnd() = 0;
};

class PssDemux {
 public:
  static constexpr size_t kNotFound = SIZE_MAX;
  // The longest packet of no stated length (one that runs to the next start code) held while its
  // end is looked for; past it the bytes are dropped and the packet counts as refused.
  static constexpr size_t kMaxOpenPacket = 4 * 1024 * 1024;

  explicit PssDemux(PssDemuxListener& listener) : listener_(listener) {}

  // Adds bytes to the buffer; nothing for null or empty input.
  void Append(const uint8_t* bytes, size_t length);
  // Parses every complete packet buffered. `final`: no more bytes will come, so an incomplete
  // packet is taken as it stands and whatever cannot be parsed is dropped.
  void Process(bool final);
  // Empties the buffer and clears ended and the pack count.
  void Reset();
  // From now on every byte is discarded.
  void MarkEnded() { ended_ = true; }

  bool ended() const { return ended_; }
  uint64_t packs() const { return packs_; }
  uint64_t refused() const { return refused_; }  // packets of no stated length dropped unended
  size_t buffered() const { return buffer_.size() - head_; }

  static bool IsVideoStreamId(uint8_t id) { return id >= 0xE0 && id <= 0xEF; }
  static bool IsAudioStreamId(uint8_t id) { return id == 0xBD || (id >= 0xC0 && id <= 0xDF); }
  // Ids whose packets carry no optional PES header (padding, private stream 2, ...).
  static bool IsLengthPrefixedHeader(uint8_t id);
  // The first 00 00 01 at or after `from` that is followed by at least one more byte.
  static size_t FindStartCode(const uint8_t* bytes, size_t size, size_t from);
  static bool ContainsSequenceEnd(const uint8_t* bytes, size_t size);
  // Where the payload of a PES packet of `size` bytes starts (MPEG-2 or MPEG-1 header); at most
  // `size`.
  static size_t ParsePesPayloadOffset(const uint8_t* packet, size_t size);

 private:
  const uint8_t* data() const { return buffer_.data() + head_; }
  void ErasePrefix(size_t count);
  void Clear();
  // The length of the packet at the front, or 0 while it is incomplete and more bytes may come.
  // The search for the end of a packet of no stated length resumes where the last one stopped.
  size_t PacketLength(uint8_t id, bool final);
  void Deliver(uint8_t id, size_t size);

  PssDemuxListener& listener_;
  std::vector<uint8_t> buffer_;  // bytes not yet parsed start at head_
  size_t head_ = 0;
  size_t scan_from_ = 0;  // where the front packet's end is looked for next (from data())
  bool ended_ = false;
  uint64_t packs_ = 0;
  uint64_t refused_ = 0;
};

}  // namespace orvo::ipu
