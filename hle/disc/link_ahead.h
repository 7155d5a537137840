#pragma once
// qr::link_ahead: reads ahead the chunk files the game is about to load. At every frame boundary
// it walks the links of the game's focus chunk (the chunk-loading manager at a fixed guest
// address) and asks the disc reader to read the archive bytes of linked chunks that are not loaded
// yet into linked-chunk extents (read_ahead.h). It only reads guest memory, every word through a
// range check, and every walk is bounded (32 links, 256 chunk records). It does something only
// while the reader thread runs with a read-ahead budget.
//
// With QR_CHUNK_LOG on, a second hook prints a line whenever one of the game's chunk loaders
// changes state (files, link depths, scenery, drawing), for diagnosing streaming.
//
// Both hooks run on the game thread at the frame boundary, while the game is suspended.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/app/host/iso_fs.h"
#include "hle/disc/archive.h"

namespace qr {
class Clock;
}

namespace qr::link_ahead {

inline constexpr int kMaxLinks = 32;
inline constexpr int kMaxChunks = 256;
inline constexpr int kReadAheadLines = 40;
inline constexpr int kChunkLogLines = 1000;
// Boundaries in a row below the shown drawing state before the log shows it falling.
inline constexpr int kDrawingFall = 30;

// Resets the state and adds the boundary hooks "linked chunks ahead" and, with QR_CHUNK_LOG,
// "chunk loaders' states" to the clock (the services' clock when none is given).
void Install(Clock* clock = nullptr);

// The string of a guest string record (data pointer, length): empty unless the pointer is not 0,
// the length is 1 to 255 and the bytes lie inside guest memory.
std::string RdString(uint32_t address);

// The two hooks' steps.
void Step(uint64_t boundary);
void ChunkLogStep(uint64_t boundary);

// Where the step finds the disc: the disc service's volume and its archive index by default.
struct Sources {
  std::function<const orvo::app::IsoFs*()> volume;
  std::function<bool(const std::string& name, archive::Entry* entry)> find;
};

namespace testing {
// Replaces the sources (empty members: the defaults).
void SetSources(Sources sources);
// Empties the link-ahead state and the chunk log, and reads QR_CHUNK_LOG again on the next Install.
void Reset();
}  // namespace testing

}  // namespace qr::link_ahead
