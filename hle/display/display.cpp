#include "hle/display/display.h"

#include "hle/app/settings.h"

namespace qr::display {

void Apply() {}

void MoveDisplay(float, float) {}

std::string Describe() { return {}; }

Settings Current() {
  Settings s;
  s.shadows_on_crates = qr::GetSettings().shadows_on_crates ? 1 : 0;
  return s;
}

}  // namespace qr::display
