// The HUD module's statics, set once when the module starts.
#include "game/hud/hud_statics.h"

#include "game/core/checked_alloc.h"
#include "game/core/colour.h"
#include "game/core/game_string.h"
#include "game/core/math/angles.h"
#include "game/graphics/materials.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

// The address comes from the guest memory map, so the struct is a view of a fixed block and not an
// object built here. The offsets asserted in the header must hold: moving a field makes every
// reader of that block see the wrong words.
HudStatics* GetHudStatics() { return reinterpret_cast<HudStatics*>(qr::guest::HudStatics()); }
CyclingScale* MenuPulse() { return reinterpret_cast<CyclingScale*>(qr::guest::MenuPulse()); }

namespace {
inline constexpr u32 kStaticTextRoom = 24;  // bytes of each source text in the data image

void Pair(HudStaticPair* p, f32 x, f32 y) {
  p->v[0] = x;
  p->v[1] = y;
}
// The packed colour takes the first word through the union. The second word is zeroed so that all
// eight bytes of the static are defined.
void Colour(HudStaticPair* p, f32 r, f32 g, f32 b, f32 a) {
  p->v[1] = 0.0f;
  ColourSet(&p->colour, r, g, b, a);
}
// The 1 passed to AngleFrom selects degrees. The quarter turn below passes 0 with a value in
// radians.
void Degrees(HudStaticPair* p, f32 degrees) {
  p->v[1] = 0.0f;
  AngleFrom(&p->angle, 1, degrees);
}
// A table of `count` entries of `floats` f32 each on the game heap; no keys when it is refused.
void Table(KeyTrack2D* t, s32 count, u32 floats) {
  // The size is in bytes: 8 curve keys of 2 floats take 64, 16 colours of 4 floats take 256. The
  // entries start as zeros.
  void* keys = ZeroFilled(QR_ALLOCATE2(static_cast<u32>(count) * floats * 4, "FUN_00178890"),
                          static_cast<u32>(count) * floats * 4);
  // The count follows the pointer, so a refused allocation gives a count of 0 and a reader bounded
  // by the count never touches the null keys.
  t->count = keys != nullptr ? count : 0;
  t->keys = static_cast<const f32*>(keys);
}
}  // namespace

void FUN_00178890(u32 initialise, u32 priority) {
  // Any other pair of arguments leaves the statics untouched. There is no guard against a second
  // accepted call, which would allocate the tables again.
  if (initialise != 1 || priority != 0xFFFFu) return;
  HudStatics* s = GetHudStatics();
  Pair(&s->shadow_offset, 0.01f, 0.01f);
  Colour(&s->shadow_colour, 0.0f, 0.0f, 0.0f, 0.5f);
  Pair(&s->zero, 0.0f, 0.0f);
  const f32 places[8][2] = {{0.5f, 0.414f}, {0.5f, 0.764f}, {0.0f, 0.0f},  {0.7f, 0.7f},
                            {0.5f, 0.15f},  {0.75f, 0.75f}, {0.5f, 0.4f},  {0.625f, 0.625f}};
  for (u32 i = 0; i < 8; ++i) Pair(&s->places[i], places[i][0], places[i][1]);
  Colour(&s->whites[0], 1.0f, 1.0f, 1.0f, 1.0f);
  Colour(&s->whites[1], 1.0f, 1.0f, 1.0f, 0.0f);
  // This colour is looked up by index instead of built from components, so the unused second word
  // is cleared by hand.
  s->band_colour.v[1] = 0.0f;
  GetColor(&s->band_colour.colour, 8);
  const f32 bands[8][2] = {{0.0f, 0.0f},  {1.0f, 0.15f}, {0.0f, -0.15f}, {1.0f, 0.0f},
                           {0.0f, 0.85f}, {1.0f, 1.0f},  {0.0f, 1.0f},   {1.0f, 1.15f}};
  for (u32 i = 0; i < 8; ++i) Pair(&s->bands[i], bands[i][0], bands[i][1]);
  Colour(&s->strip_colours[0], 0.0f, 0.0f, 0.0f, 0.5f);
  Colour(&s->strip_colours[1], 0.0f, 0.0f, 0.0f, 0.0f);
  Colour(&s->strip_colours[2], 1.0f, 1.0f, 1.0f, 1.0f);
  Colour(&s->strip_colours[3], 1.0f, 1.0f, 1.0f, 0.0f);
  const f32 strip[4][2] = {{1.0f, 1.0f}, {0.0f, 0.85f}, {0.5f, 0.9f}, {0.5f, 0.5f}};
  for (u32 i = 0; i < 4; ++i) Pair(&s->strip[i], strip[i][0], strip[i][1]);
  Colour(&s->picture_colours[0], 1.0f, 1.0f, 1.0f, 0.0f);
  Colour(&s->picture_colours[1], 1.0f, 1.0f, 1.0f, 1.0f);
  const f32 angles[7] = {15.0f, 21.0f, 25.0f, -35.0f, 120.0f, -36.0f, 122.0f};
  for (u32 i = 0; i < 7; ++i) Degrees(&s->angles[i], angles[i]);
  Colour(&s->ring_whites[0], 1.0f, 1.0f, 1.0f, 1.0f);
  Colour(&s->ring_whites[1], 1.0f, 1.0f, 1.0f, 0.0f);
  Colour(&s->ring_colours[0], 0.1f, 0.588f, 1.0f, 1.0f);
  Colour(&s->ring_colours[1], 0.1f, 0.588f, 1.0f, 0.0f);
  Colour(&s->ring_colours[2], 0.325f, 1.0f, 0.9f, 1.0f);
  Colour(&s->ring_colours[3], 1.0f, 1.0f, 1.0f, 1.0f);
  Colour(&s->ring_colours[4], 1.0f, 1.0f, 1.0f, 0.0f);
  Table(&s->curve_a, kCurveKeys, 2);
  Table(&s->curve_b, kCurveKeys, 2);
  Table(&s->colours_c, kColoursCEntries, 4);
  Table(&s->colours_d, kColoursDEntries, 4);
  s->quarter_turn.v[1] = 0.0f;
  // 0.7853982 radians is pi / 4, which is 45 degrees.
  AngleFrom(&s->quarter_turn.angle, 0, 0.7853982f);
  Pair(&s->icon_sizes[0], 0.046f, 0.085f);
  Pair(&s->icon_sizes[1], 0.029f, 0.056f);
  // (0, 1) twice where the crystal's sparkle colour goes until the gem colours are built.
  f32* crystal = &qr::guest::GemColours()[24];
  crystal[0] = 0.0f;
  crystal[1] = 1.0f;
  crystal[2] = 0.0f;
  crystal[3] = 1.0f;
  const char* sources = reinterpret_cast<const char*>(qr::guest::HudStaticTextSources());
  FUN_00204918(TitleChunkPath(), sources, kStaticTextRoom);
  // The two source texts lie 24 bytes apart in the data image, while the two string objects they
  // fill lie 16 bytes apart.
  FUN_00204918(PostCreditsChunkPath(), sources + kStaticTextRoom, kStaticTextRoom);
  CyclingScale* pulse = MenuPulse();
  void* keys = ZeroFilled(QR_ALLOCATE2(kMenuPulseKeys * 4, "FUN_00178890"), kMenuPulseKeys * 4);
  // The count of 30 leaves bit 15 clear, so CyclingScale::Step returns false until something sets
  // the running bit. On a refused allocation the count is 0 and Step returns false even with that
  // bit set.
  pulse->keys_and_running = keys != nullptr ? kMenuPulseKeys : 0;
  pulse->keys = GuestAddress(keys);
  Platform::Graphics::ConstructMaterial(Platform::Graphics::FlatMaterial());
}
QR_RETAIL_PORT(0x00178890, FUN_00178890);

GameString* TitleChunkPath() { return reinterpret_cast<GameString*>(qr::guest::HudStaticTexts()); }
GameString* PostCreditsChunkPath() {
  return reinterpret_cast<GameString*>(qr::guest::HudStaticTexts() + 16);
}

// Passes the one pair of arguments that FUN_00178890 acts on.
void FUN_0017ca00() { FUN_00178890(1, 0xFFFF); }
QR_RETAIL_PORT(0x0017CA00, FUN_0017ca00);
