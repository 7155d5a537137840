// The recording draw device (tests/fixtures/orve_draw_fake) benchmarks hand the renderer front's
// frames to in place of GL: one a process, 512 x 448, headless.
#pragma once

#include "engine/gl/orve_draw.h"

namespace qr::bench {

inline orve_draw* RecordingDevice() {
  static orve_draw* device = [] {
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    config.headless = 1;
    return orve_draw_create(&config);
  }();
  return device;
}

}  // namespace qr::bench
