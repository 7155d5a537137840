/*
 * Pump reads the next piece of the movie file, moves the cursor on by what arrived and feeds that
 * to the decoder in the same call; TakeDecodedPicture copies finished pictures out. Once the file
 * size is reached or a read falls short, the input is closed and later Pump calls return false.
 */
#include "hle/movie/sync_decoder.h"

#include <algorithm>

#include "engine/base/env.h"
#include "hle/diag/prof.h"

namespace qr::movie {

bool TakeDecodedPicture(orve_movie* movie, Picture* picture) {
  orve_movie_picture record{};
  if (picture == nullptr || !orve_movie_take_picture(movie, &record)) return false;
  picture->width = record.width;
  picture->height = record.height;
  picture->rgba.clear();
  // A picture without pixels or with a zero size still counts as taken, and leaves rgba empty.
  if (record.rgba != nullptr && record.width > 0 && record.height > 0) {
    picture->rgba.assign(record.rgba, record.rgba + size_t(record.width) * record.height * 4);
  }
  return true;
}

bool MovieThreadWanted() {
  // Asked once per open: the switch's cache is enough.
  return orvo::env::BeginsWith1("QR_MOVIE_THREAD");
}

void SyncDecoder::EndInput() {
  input_done_ = true;
  orve_movie_end_input(movie_);
}

bool SyncDecoder::Pump(uint32_t* bytes) {
  if (bytes != nullptr) *bytes = 0;
  if (input_done_) return false;
  // An empty file gets here on the first call, so the decoder is still told that its input has
  // ended.
  if (read_cursor_ >= file_size_) {
    EndInput();
    return false;
  }
  static const uint16_t read_section = prof::Register("movie: disc read");
  static const uint16_t decode_section = prof::Register("movie: demux + decode (FFmpeg)");
  const uint32_t piece = std::min(file_size_ - read_cursor_, kPieceBytes);
  uint32_t got = 0;
  {
    prof::SectionScope section(read_section);
    buffer_.resize(piece);
    got = uint32_t(volume_.ReadBytes(file_offset_ + read_cursor_, piece, buffer_.data()));
  }
  read_cursor_ += got;
  if (bytes != nullptr) *bytes = got;
  if (got > 0) {
    prof::SectionScope section(decode_section);
    orve_movie_feed(movie_, buffer_.data(), got);
  }
  // The last piece, or a short read (a read error or the end of the image), ends the input.
  if (got != piece || read_cursor_ >= file_size_) EndInput();
  return true;
}

}  // namespace qr::movie
