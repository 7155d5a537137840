#pragma once
// The card model: every read the disc reader thread makes goes through ReadCard, which can sleep
// before the read to model slow storage (QR_DISC_SLOW_MS "A" or "A,B": A ms for every 128 KB read,
// B ms added to every read). Reads on the calling threads never go through it.

#include <cstdint>
#include <string>

#include "engine/app/host/iso_fs.h"

namespace qr::io {

struct CardSettings {
  double per_128k_ms = 0;
  double per_read_ms = 0;
  bool slowed = false;
};

// Parses a QR_DISC_SLOW_MS value; null reads as unset.
CardSettings ParseSlowCard(const char* text);
// The settings from QR_DISC_SLOW_MS, read once per process.
const CardSettings& SlowCard();
// The delay before a read of `count` bytes, in whole microseconds (truncated); 0 when not slowed.
uint64_t CardDelayUs(const CardSettings& card, uint64_t count);
// Sleeps the card's delay for `count` bytes.
void CardDelay(const CardSettings& card, uint64_t count);
// The card's text for the reader's start line; empty when not slowed.
std::string CardText(const CardSettings& card);
// The card model in front of the volume's ReadBytes: the bytes read.
uint64_t ReadCard(const orvo::app::IsoFs* volume, uint64_t offset, uint64_t count, void* destination);

}  // namespace qr::io
