// The runner settings snapshot, published once by start-up and read by the host services.
//
// Only the fields the frame-boundary clock reads exist so far; start-up adds the rest (the disc
// image path, the stream-instant option, the disc speed, the verbose option) with its own issue.
#pragma once

#include <cstdint>

namespace qr {

struct Settings {
  bool deterministic = false;  // true: deterministic mode (--deterministic); false: play mode
  uint32_t hz = 60;            // field rate, 50 or 60 (--hz); 0 reads as 60
};

// The published snapshot; default settings until start-up publishes its own.
const Settings& GetSettings();
// Start-up publishes the snapshot once, before any service is made from it.
void PublishSettings(const Settings& settings);

}  // namespace qr
