/*
 * Sorts the pieces of a music window into one or two track buffers while the read is still
 * running. Land allocates on the first piece, then copies, rewrites block flags and publishes
 * whole blocks, in that order, so a voice is not offered a block whose flags are still the file's.
 * Finish closes the landing on full and short reads alike, and MusicRead passes the reader's
 * callbacks on to both.
 */
#include "hle/audio/music_read.h"

#include <algorithm>
#include <cstring>

#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"

namespace qr::audio {
namespace {

using title::MusicAsset;
using title::SampleLanding;

constexpr uint64_t kBlock = 16;

}  // namespace

MusicLanding::~MusicLanding() {
  for (Track& t : track_) SampleLanding::End(t.handle);
}

bool MusicLanding::Accepted(const MusicAsset::Layout& layout, uint64_t length) {
  if (length >= (uint64_t{1} << 32) || length > MusicAsset::kMaxWindowBytes) return false;
  // With the multiple-of-16 rule the smallest single-track window is 64 bytes; 48 is refused.
  if (layout.tracks == 1) return length % kBlock == 0 && length >= 49;
  if (layout.tracks != 2 || !MusicAsset::Balanced(layout)) return false;
  // Two tracks need whole pairs of interleave blocks: at 4096 a window of 24576 bytes is three
  // pairs, while 20480 is refused.
  const uint64_t pair = 2 * uint64_t{layout.interleave};
  return length >= pair && length % pair == 0;
}

void MusicLanding::Allocate(uint64_t length, const uint8_t* first, uint64_t count) {
  data_.track_count = layout_.tracks;
  data_.window_bytes = length;
  uint64_t capacity = 0;
  if (layout_.tracks == 1) {
    header_ = MusicAsset::HeaderBytes(first, count);
    data_.header_bytes = header_;
    if (header_ != 0) data_.header_rate = MusicAsset::HeaderRate(first);
    capacity = length - header_;
  } else {
    const uint64_t pairs = length / (2 * uint64_t{layout_.interleave});
    // The last pair gives each track just its final block: interleave 4096, three pairs and a
    // final block of 1024 make 2 * 4096 + 1024 = 9216 bytes.
    capacity = layout_.interleave * (pairs - 1) + MusicAsset::FinalBlock(layout_);
  }
  for (uint32_t t = 0; t < layout_.tracks; ++t) {
    Track& track = track_[t];
    track.capacity = static_cast<uint32_t>(capacity);
    track.bytes = std::make_shared<std::vector<uint8_t>>(capacity, 0);
    track.handle = SampleLanding::Begin(track.bytes.get(), 0);
    // Without a landing slot no partial progress can be published, so readiness waits for Finish.
    if (track.handle < 0) early_start_ = false;
    data_.track[t] = track.bytes;
  }
  allocated_ = true;
}

void MusicLanding::Copy(int t, uint64_t track_offset, const uint8_t* bytes, uint64_t count) {
  Track& track = track_[t];
  // Append only: a piece that does not start exactly at the filled end is dropped, which keeps
  // `filled` contiguous.
  if (track_offset != track.filled || track.filled >= track.capacity) return;
  const uint64_t take = std::min<uint64_t>(count, track.capacity - track.filled);
  std::memcpy(track.bytes->data() + track.filled, bytes, take);
  track.filled += static_cast<uint32_t>(take);
}

void MusicLanding::Mark(int t, bool all) {
  Track& track = track_[t];
  // After a short read the bytes that never came stay zero from Allocate, yet their blocks still
  // get flags, so the track keeps its proper end or loop.
  if (all) track.filled = track.capacity;
  const uint64_t blocks = track.capacity / kBlock;
  // `marked` counts bytes in steps of 16. With 40 bytes filled it stops at 32; the other 8 wait,
  // since a later copy could overwrite the flag byte.
  while (track.marked + kBlock <= track.filled) {
    const uint64_t block = track.marked / kBlock;
    (*track.bytes)[track.marked + 1] = MusicAsset::BlockFlags(block, blocks, layout_.loop);
    track.marked += kBlock;
  }
  SampleLanding::Advance(track.handle, track.marked);
}

void MusicLanding::CheckReady() {
  if (!early_start_) return;
  for (uint32_t t = 0; t < layout_.tracks; ++t) {
    if (track_[t].marked < std::min<uint64_t>(kBlock, track_[t].capacity)) return;
  }
  // Release pairs with the acquire in ready(), making data_ visible to the thread that sees true.
  ready_.store(true, std::memory_order_release);
}

void MusicLanding::Land(uint64_t length, uint64_t position, const uint8_t* bytes, uint64_t count) {
  if (!allocated_) {
    // If the first piece is refused, later ones fail the position test too, and Finish reports
    // that no tracks were made.
    if (position != 0 || count < MusicAsset::kHeaderBytes) return;
    Allocate(length, bytes, count);
  }
  if (layout_.tracks == 1) {
    const uint64_t end = position + count;
    if (end > header_) {
      const uint64_t from = std::max<uint64_t>(position, header_);
      Copy(0, from - header_, bytes + (from - position), end - from);
    }
  } else {
    const uint64_t interleave = layout_.interleave;
    const uint64_t pairs = length / (2 * interleave);
    const uint64_t final_block = MusicAsset::FinalBlock(layout_);
    uint64_t at = position;
    const uint64_t end = position + count;
    while (at < end) {
      const uint64_t e = at / interleave;
      const uint64_t within = at % interleave;
      const uint64_t piece = std::min(interleave - within, end - at);
      const uint64_t pair = e / 2;
      // Bytes of the last pair beyond the final block are padding and are skipped. Elsewhere, with
      // interleave 4096, position 12388 is block 3, byte 100: track 1, offset 4096 + 100.
      const uint64_t usable = pair + 1 == pairs ? final_block : interleave;
      if (pair < pairs && within < usable) {
        Copy(static_cast<int>(e % 2), interleave * pair + within, bytes + (at - position),
             std::min(piece, usable - within));
      }
      at += piece;
    }
  }
  for (uint32_t t = 0; t < layout_.tracks; ++t) Mark(static_cast<int>(t), false);
  CheckReady();
}

bool MusicLanding::Finish(uint64_t length, uint64_t delivered) {
  bool result = false;
  if (delivered < length) {
    short_.store(true, std::memory_order_release);
    if (allocated_) {
      for (uint32_t t = 0; t < layout_.tracks; ++t) Mark(static_cast<int>(t), true);
    }
    result = true;
  } else if (!allocated_) {
    short_.store(true, std::memory_order_release);
    result = true;
  }
  for (Track& t : track_) {
    SampleLanding::End(t.handle);
    t.handle = -1;
  }
  // Set even when no tracks exist, so a waiter is released; it comes after short_, so whoever sees
  // ready also sees the short flag.
  ready_.store(true, std::memory_order_release);
  return result;
}

MusicRead::MusicRead(const MusicAsset::Layout& layout, uint64_t start, uint64_t bytes)
    : landing_(layout) {
  offset = start;
  length = bytes;
  kind = "music window";
  cacheable = false;
  first_chunk = kFirstPiece;
}

void MusicRead::OnChunk(unsigned long position, const unsigned char* data, unsigned long count) {
  landing_.Land(length, position, data, count);
}

void MusicRead::OnDone() {
  if (landing_.Finish(length, done)) {
    orvo::notice::Printf("[quillrun] audio: the card gave %u of the music window's %u bytes (+0x%llX)\n",
                         static_cast<uint32_t>(done), static_cast<uint32_t>(length),
                         static_cast<unsigned long long>(offset));
  }
}

}  // namespace qr::audio
