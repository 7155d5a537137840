// The colour table's lookup (declared with the HUD, game/text2d/colours.h): ids 0 to 23 of G_Colors
// in the data image.
#include "game/guest_map.h"
#include "game/text2d/colours.h"

void GetColor(u32* out, u32 id) {
  // Only 24 ids are defined; another id reads no neighbouring data and gives 0.
  *out = id < qr::guest::kColorsCount ? qr::guest::Colors()[id] : 0;
}
