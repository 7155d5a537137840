#pragma once
// Read-ahead extents: long ranges of the disc image that the reader thread reads whole, in pieces,
// before anybody asks for them, so that later reads inside them are copied out of memory. Two
// kinds: an archive-entry window in front of a stream read (let go of once a read nears its end,
// or least recently used first when room is needed) and a linked chunk made by link-ahead (kept
// until link-ahead no longer names it; all of them together within the budget less 6 MiB).
//
// Extents exist only while the reader thread runs (QR_DISC_ASYNC) and the budget
// (QR_DISC_AHEAD_MB) is not 0. Every function below is thread-safe (the reader's lock).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hle/disc/io.h"

namespace qr::io {

enum class Ahead : uint8_t { EntryWindow = 1, LinkedChunk = 2 };

// The largest piece of a linked chunk.
inline constexpr uint64_t kLinksPieceMax = 0x80000;
// Room the linked chunks leave in the budget for archive-entry windows and spans.
inline constexpr uint64_t kLinksReserve = 0x600000;
// An archive-entry window is consumed once a read reaches this close to its end.
inline constexpr uint64_t kConsumedNear = 0x10000;

struct Extent {
  const IsoFs* volume = nullptr;
  uint64_t start = 0;
  uint64_t end = 0;  // one past the last byte; never beyond the image
  std::unique_ptr<uint8_t[]> buffer;
  uint64_t filled = 0;       // [start, start + filled) is read
  uint64_t first_piece = 0;  // 0: the usual piece size
  Ahead kind = Ahead::EntryWindow;
  std::string name;
  Job* piece = nullptr;  // the piece job queued or being read
  bool reading = false;  // its piece is being read right now
  bool dead = false;     // let go of while reading: freed when the piece returns
  bool short_read = false;
  bool used = false;
  bool consumed = false;
  std::vector<Job*> waiters;
  uint64_t stamp = 0;

  uint64_t size() const { return end - start; }
};

// Makes an extent of [begin, end) (end clipped to the image); true when made. Starts the reader.
bool ReadAhead(const IsoFs* volume, uint64_t begin, uint64_t end, Ahead kind, const std::string& name,
               uint64_t first_piece);
// Whether an extent of the volume covers [begin, end).
bool AheadHas(const IsoFs* volume, uint64_t begin, uint64_t end);
// Lets go of every extent of the kind whose name is not in the list (exact bytes).
void KeepAhead(Ahead kind, const std::vector<std::string>& names);
// The budget in bytes while the reader thread is on, else 0.
uint64_t AheadBudget();
// Holds back (true) or lets go on (false) the linked chunks' idle pieces.
void PauseLinks(bool pause);

}  // namespace qr::io
