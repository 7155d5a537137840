/*
 * Passes the game's display page calls to qr::display, stopping negative rows and choices here and
 * leaving the upper bounds to the functions called.
 */
#include "hle/display/display_imports.h"

#include "hle/display/display.h"
#include "hle/system/system_calls.h"

namespace qr {
namespace {

// The arguments arrive unsigned, so 0xFFFFFFFF is read as -1.
bool Negative(uint32_t v) { return int32_t(v) < 0; }

}  // namespace

// Must equal kRows in display.cpp.
uint32_t orve_graphics_display_setting_count() { return 8; }

uint32_t orve_graphics_display_setting_choices(uint32_t row) {
  return Negative(row) ? 0 : display::Choices(row);
}

void orve_graphics_display_setting_label(uint32_t row, uint32_t buffer, uint32_t size) {
  // A rejected row still copies an empty text.
  system::CopyText(Negative(row) ? "" : display::RowLabel(row), buffer, size);
}

void orve_graphics_display_setting_choice_label(uint32_t row, uint32_t choice, uint32_t buffer,
                                                uint32_t size) {
  const bool out = Negative(row) || Negative(choice);
  system::CopyText(out ? "" : display::ChoiceLabel(row, choice), buffer, size);
}

uint32_t orve_graphics_display_setting_value(uint32_t row) {
  // A negative row returns before display::Value and so does not stamp the page.
  return Negative(row) ? 0 : display::Value(row);
}

void orve_graphics_set_display_setting(uint32_t row, uint32_t choice) {
  if (!Negative(row) && !Negative(choice)) display::Set(row, choice);
}

float orve_graphics_widescreen_aspect() { return display::WidescreenAspect(); }

}  // namespace qr
