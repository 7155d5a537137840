// On-screen text lines: host features (the FPS counter, the display page's help lines, savestate
// notices, the speedrun timer) register named providers; whenever the game's renderer queues its
// platform texts it asks for the lines (orve_gfx2_platform_texts), which asks every provider in
// registration order and copies the lines as 84-byte records into guest memory. The FPS and field
// rates are sampled at each collection, over at least half a second.
//
// Game thread only: registration happens at start-up or in game-thread callbacks, collection
// inside the game's import; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qr::texts {

struct Line {
  float x = 0;      // fraction of the screen width (0 left, 1 right)
  float y = 0;      // fraction of the screen height (0 top, 1 bottom)
  float scale = 1;  // for the game's text drawer
  uint8_t colour[4] = {128, 128, 128, 128};  // R, G, B, A; A 128 is opaque
  uint32_t flags = 0;  // handed to the game's text drawer; & 0x50: 0x10 left, 0x40 right
  std::string text;
};

// Appends its lines to the vector.
using Provider = std::function<void(std::vector<Line>* lines)>;

// Appends a provider; ids start at 1. A provider that cannot be called is not registered (0).
int32_t Register(const std::string& name, Provider provider);
// Removes every entry with that id; an unknown id changes nothing.
void Unregister(int32_t id);
// Samples the rates, then asks every provider in registration order (lines is not cleared).
void Collect(std::vector<Line>* lines);
// The number of lines in the vector after the last Collect.
int32_t LastCount();
// Pictures presented and boundaries run per second; 0 until computed.
void CurrentRates(double* fps, double* hz);
// Registers "fps_counter", "frame_rate_help" and "game_rate_help" once.
void InstallFpsCounter();

// One sample of the rate clocks.
struct Sample {
  uint64_t ns = 0;  // steady clock
  uint64_t presents = 0;
  uint64_t boundaries = 0;
};

namespace testing {
// Forgets every provider, the rates and the installation; the sampler is the real one again.
void ResetTexts();
// Takes the samples from `sampler` instead of the clocks.
void SetSampler(std::function<Sample()> sampler);
}  // namespace testing

}  // namespace qr::texts

namespace qr {

inline constexpr uint32_t kPlatformTextBytes = 84;

// Collects the lines and writes the first min(lines, max) records at the address; 0 and nothing
// written when max is 0 or less, there are no lines, or the records do not lie inside guest
// memory.
uint32_t orve_gfx2_platform_texts(uint32_t address, uint32_t max);

}  // namespace qr
