// The movie player's decoders: the interface a player slot owns, and the pictures they hand it.
// `SyncDecoder` reads and decodes on the game thread. The file's bytes come from the player's disc
// image through the volume; a short read ends the movie's input there.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ipu/orve_movie.h"

namespace qr::movie {

// Files are read in pieces of this many bytes.
inline constexpr uint32_t kPieceBytes = 128 * 1024;

// One decoded picture: RGBA, 4 bytes a pixel, rows of width x 4, top first. No bytes when the
// decoder handed it over in another form: such a picture is taken but never uploaded.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // One step of reading and decoding; `bytes` gets the file bytes read in it. True while more
  // steps are worth making.
  virtual bool Pump(uint32_t* bytes) = 0;
  virtual bool InputDone() const = 0;
  virtual uint32_t ReadCursor() const = 0;
  virtual int PicturesReady() const = 0;
  // Nothing more will come: the input has ended and every picture is taken.
  virtual bool Ended() const = 0;
  // Moves the oldest decoded picture into `picture`; false when there is none.
  virtual bool TakePicture(Picture* picture) = 0;
  virtual uint32_t PcmQueued() const = 0;
  // Copies up to `frames` stereo frames (left, right interleaved) out; how many.
  virtual uint32_t PcmRead(int16_t* out, uint32_t frames) = 0;
  virtual bool HasAudio() const = 0;
  virtual bool AudioDisabled() const = 0;
  virtual double Fps() const = 0;
  virtual bool Threaded() const = 0;
};

// Takes the movie decoder's oldest picture into `picture` (a copy of its RGBA bytes).
bool TakeDecodedPicture(orve_movie* movie, Picture* picture);

// Whether QR_MOVIE_THREAD asks for the movie thread (its first character is "1"); read once.
bool MovieThreadWanted();

}  // namespace qr::movie
