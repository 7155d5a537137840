// The progressive read of a music window by the disc reader thread: qr::audio::MusicRead is the
// job, qr::audio::MusicLanding splits the pieces into the window's tracks as they arrive, rewrites
// their block flags and publishes through title::SampleLanding how much of each track a voice may
// play, so that music can start after the first block of each track.
//
// Threads: OnChunk and OnDone run on the thread that reads (the reader thread); the game thread
// only reads `ready` (acquire) and, once it is set, the landing's data; voices read the tracks'
// published blocks. Pieces arrive in order; pieces out of order or overlapping what is filled are
// not copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/music_asset.h"
#include "hle/disc/io.h"

namespace qr::audio {

class MusicLanding {
 public:
  struct Track {
    std::shared_ptr<std::vector<uint8_t>> bytes;
    uint32_t filled = 0;    // contiguous from the start
    uint32_t marked = 0;    // blocks whose flags are final (published)
    uint32_t capacity = 0;  // the track's size
    int handle = -1;        // title::SampleLanding slot, -1 none
  };

  explicit MusicLanding(const title::MusicAsset::Layout& layout) : layout_(layout) {}
  ~MusicLanding();
  MusicLanding(const MusicLanding&) = delete;
  MusicLanding& operator=(const MusicLanding&) = delete;

  // Whether a window of `length` bytes of the layout can land piece by piece.
  static bool Accepted(const title::MusicAsset::Layout& layout, uint64_t length);
  // One piece from the reader, at `position` in the window.
  void Land(uint64_t length, uint64_t position, const uint8_t* bytes, uint64_t count);
  // The end of the read; true when it came short or the tracks were never made.
  bool Finish(uint64_t length, uint64_t delivered);

  bool ready() const { return ready_.load(std::memory_order_acquire); }
  bool short_read() const { return short_.load(std::memory_order_acquire); }
  // The tracks and window facts; read only once `ready` is set.
  const title::MusicAsset::Data& data() const { return data_; }
  const Track& track(int i) const { return track_[i]; }

 private:
  void Allocate(uint64_t length, const uint8_t* first, uint64_t count);
  void Copy(int t, uint64_t track_offset, const uint8_t* bytes, uint64_t count);
  void Mark(int t, bool all);
  void CheckReady();

  title::MusicAsset::Data data_;
  title::MusicAsset::Layout layout_;
  Track track_[2];
  std::atomic<bool> ready_{false};
  std::atomic<bool> short_{false};
  bool early_start_ = true;
  bool allocated_ = false;
  uint32_t header_ = 0;
};

class MusicRead final : public io::Job {
 public:
  static constexpr uint64_t kFirstPiece = 32768;

  MusicRead(const title::MusicAsset::Layout& layout, uint64_t start, uint64_t bytes);

  bool Progressive() const override { return true; }
  void OnChunk(unsigned long offset, const unsigned char* data, unsigned long count) override;
  void OnDone() override;

  MusicLanding& landing() { return landing_; }

 private:
  MusicLanding landing_;
};

}  // namespace qr::audio
