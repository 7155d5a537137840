// SyncDecoder: a movie read and decoded on the game thread, one piece of the file per Pump.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "hle/movie/decoder.h"

namespace qr::movie {

class SyncDecoder final : public Decoder {
 public:
  // Takes `movie` (freed with this decoder); reads `size` bytes at `offset` of `volume`, which
  // must outlive it.
  SyncDecoder(orve_movie* movie, const orvo::app::IsoFs& volume, uint64_t offset, uint32_t size)
      : movie_(movie), volume_(volume), file_offset_(offset), file_size_(size) {}
  ~SyncDecoder() override { orve_movie_destroy(movie_); }
  SyncDecoder(const SyncDecoder&) = delete;
  SyncDecoder& operator=(const SyncDecoder&) = delete;

  bool Pump(uint32_t* bytes) override;
  bool InputDone() const override { return input_done_; }
  uint32_t ReadCursor() const override { return read_cursor_; }
  int PicturesReady() const override { return int(orve_movie_pictures_ready(movie_)); }
  bool Ended() const override { return orve_movie_ended(movie_); }
  bool TakePicture(Picture* picture) override { return TakeDecodedPicture(movie_, picture); }
  uint32_t PcmQueued() const override { return orve_movie_pcm_queued(movie_); }
  uint32_t PcmRead(int16_t* out, uint32_t frames) override {
    return orve_movie_pcm_read(movie_, out, frames);
  }
  bool HasAudio() const override { return orve_movie_has_audio(movie_); }
  bool AudioDisabled() const override { return orve_movie_audio_disabled(movie_); }
  double Fps() const override { return orve_movie_fps(movie_); }
  bool Threaded() const override { return false; }

 private:
  void EndInput();

  orve_movie* movie_;
  const orvo::app::IsoFs& volume_;
  uint64_t file_offset_;
  uint32_t file_size_;
  uint32_t read_cursor_ = 0;
  bool input_done_ = false;
  std::vector<uint8_t> buffer_;  // reused from piece to piece
};

}  // namespace qr::movie
