// The display settings as the renderer front and the scene drawing use them: applying the
// presentation to the draw device, the game's display offset, a one-line description and the
// current settings record. The display settings page is not built yet: Apply and MoveDisplay do
// nothing, Describe is empty and Current carries start-up's shadows-on-crates setting. Game thread.
#pragma once

#include <cstdint>
#include <string>

namespace qr::display {

struct Settings {
  uint8_t shadows_on_crates = 1;  // video.shadows_on_crates: 1 on
};

// Applies the page's presentation to the draw device.
void Apply();
// Moves the picture by the game's display offset (frame pixels).
void MoveDisplay(float x, float y);
// One line of the display settings; empty while the page is not built.
std::string Describe();
// The current display settings.
Settings Current();

}  // namespace qr::display
