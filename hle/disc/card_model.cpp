/*
 * Models a slow storage card by sleeping before reads. The settings are parsed from the
 * environment at first use and then stay fixed; ReadCard turns them and the byte count into a
 * delay, sleeps, and passes the read on to the volume.
 */
#include "hle/disc/card_model.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/base/env.h"

namespace qr::io {

CardSettings ParseSlowCard(const char* text) {
  CardSettings card;
  if (text == nullptr) return card;
  // Parsing stops at the comma, so "8,2" gives 8 ms for every 128 KB and 2 ms a read. Text with no
  // leading number gives 0, so ",5" slows by read only.
  card.per_128k_ms = std::strtod(text, nullptr);
  if (const char* comma = std::strchr(text, ',')) card.per_read_ms = std::strtod(comma + 1, nullptr);
  // strtod accepts "nan" and "inf": neither is a delay.
  if (!(card.per_128k_ms > 0 && card.per_128k_ms < 1e9)) card.per_128k_ms = 0;
  if (!(card.per_read_ms > 0 && card.per_read_ms < 1e9)) card.per_read_ms = 0;
  card.slowed = card.per_128k_ms > 0 || card.per_read_ms > 0;
  return card;
}

const CardSettings& SlowCard() {
  static std::once_flag once;
  static CardSettings card;
  std::call_once(once, [] {
    const auto text = orvo::env::Text("QR_DISC_SLOW_MS");
    card = ParseSlowCard(text ? text->c_str() : nullptr);
  });
  return card;
}

uint64_t CardDelayUs(const CardSettings& card, uint64_t count) {
  if (!card.slowed) return 0;
  // With settings "8,2" a 64 KB read costs 2 + 8 * 65536 / 131072 = 6 ms, returned as 6000.
  const double ms = card.per_read_ms + card.per_128k_ms * double(count) / 131072.0;
  const double us = ms * 1000.0;
  return us >= 1.0 ? uint64_t(us) : 0;
}

void CardDelay(const CardSettings& card, uint64_t count) {
  const uint64_t us = CardDelayUs(card, count);
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

std::string CardText(const CardSettings& card) {
  if (!card.slowed) return {};
  char text[160];
  std::snprintf(text, sizeof text,
                "; the card slowed (QR_DISC_SLOW_MS): %.1f ms for every 128 KB + %.1f ms a read",
                card.per_128k_ms, card.per_read_ms);
  return text;
}

uint64_t ReadCard(const orvo::app::IsoFs* volume, uint64_t offset, uint64_t count, void* destination) {
  // The delay follows the bytes asked for, even if the volume then returns fewer.
  CardDelay(SlowCard(), count);
  return volume->ReadBytes(offset, count, destination);
}

}  // namespace qr::io
