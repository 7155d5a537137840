// The HUD's answers to pickups: the sparkle over the pickup icon and the lives counter.
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_widgets.h"
#include "game/platform/ports.h"
#include "game/sound/instance_sounds.h"

namespace {
// The progress record's fields read here (GameProgress).
inline constexpr u32 kProgressCounters = 0;  // bits 7-13 lives
inline constexpr u32 kProgressState = 4;     // bits 8-11 the main character
inline constexpr u32 kLivesShift = 7, kLivesMask = 0x7Fu;
// The cap fits the field's seven bits (0 to 127), so a capped count cannot spill into the bits
// above it.
inline constexpr s32 kMostLives = 100;
inline constexpr u32 kCharacterShift = 8, kCharacterMask = 0xFu;
inline constexpr u32 kFaceSprites = 6;  // HUD sprite 6 + c: the face of character c

inline constexpr s32 kPickupSparkle = '&', kLivesRock = '$';
inline constexpr u32 kGemColourCount = 7, kCrystalColour = 6;
inline constexpr f32 kGemColourValues[kGemColourCount][4] = {
    {0.11764707f, 0.12941177f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
    {0.047058828f, 0.41960788f, 0.21568629f, 1.0f}, {0.6901961f, 0.0f, 0.6901961f, 1.0f},
    {0.84313732f, 0.082352944f, 0.10588236f, 1.0f}, {0.7843138f, 0.7843138f, 0.0f, 1.0f},
    {0.91764712f, 0.0f, 0.0f, 1.0f},
};
inline constexpr u32 kExtraLifeSound = 266;

s32 Units(f32 seconds) { return static_cast<s32>(qr::guest::TicksToTime() * seconds); }

// The reset comes first so that nothing it writes can replace the two values set here.
void ResetWith(WidgetEffect* e, s32 repeats, f32 duration) {
  WidgetEffect::Reset(e);
  e->repeats = repeats;
  e->duration = duration;
}

Widget* WidgetAt(RendererRelatedInGameController* hud, u32 offset) {
  return reinterpret_cast<Widget*>(reinterpret_cast<u8*>(hud) + offset);
}

// The rock of the lives counter: seven runs of 0.45 s.
WidgetEffect* Rock(RendererRelatedInGameController* hud) {
  // There is one rock effect per HUD, handed to the lives layout by PlayPickupEffect and to the
  // counter's face by AddLives, so a new call restarts it for both.
  ResetWith(&hud->rock, 7, 0.45f);
  return &hud->rock;
}
}  // namespace

void RendererRelatedInGameController::PlayPickupEffect(RendererRelatedInGameController* hud,
                                                       s32 kind) {
  // The colours are copied into guest memory once, on the first call, whatever `kind` is; the flag
  // keeps later calls from writing them again.
  if (qr::guest::GemColoursBuilt() == 0) {
    for (u32 i = 0; i < kGemColourCount; ++i) {
      for (u32 k = 0; k < 4; ++k) qr::guest::GemColours()[4 * i + k] = kGemColourValues[i][k];
    }
    qr::guest::GemColoursBuilt() = 1;
  }
  if (kind == kPickupSparkle) {
    SparkleEffect::Reset(&hud->sparkle);
    hud->sparkle.base.repeats = 1;
    // The pickup word packs the icon in bits 0-7 and the gem in bits 16-19. With gem 3 the colour
    // is row 3, floats 12 to 15 of the table; the crystal's icon takes row 6 whatever the gem bits
    // hold.
    const u8 icon = static_cast<u8>(hud->pickup & 0xFFu);
    const u32 gem = (hud->pickup >> 16) & 0xFu;
    const u32 entry = icon == kHudCrystalIcon ? kCrystalColour : gem;
    // A gem colour past the table (the gems are 0 to 5) leaves the colour as it was.
    if (entry < kGemColourCount) {
      RadialEmitter2D& e = hud->sparkle.emitter;
      const f32* c = &qr::guest::GemColours()[4 * entry];
      e.red = c[0];
      e.green = c[1];
      e.blue = c[2];
      e.alpha = c[3];
    }
    WidgetController::SetEffect(&hud->controller, hud->controller.layouts[kHudPickupLayout],
                                GuestAddress(&hud->sparkle));
  } else if (kind == kLivesRock) {
    WidgetController::SetEffect(&hud->controller, hud->controller.layouts[kHudLivesLayout],
                                GuestAddress(Rock(hud)));
  }
}
QR_RETAIL_PORT(0x0016CE38, RendererRelatedInGameController::PlayPickupEffect);

// Adds `n` lives, which may be negative, then shows and rocks the counter. Without a progress
// record nothing is stored and character 0 is used, but the counter still shows. `pop_up` adds the
// sliding, spinning face and the sound.
void RendererRelatedInGameController::AddLives(RendererRelatedInGameController* hud, s32 n,
                                               u32 pop_up) {
  u32 character = 0;
  if (hud->progress != 0) {
    u32* counters = GuestPointer<u32>(hud->progress + kProgressCounters);
    // The sum is signed so that it can drop below zero before the clamp: 2 lives and n = -5 give
    // -3, stored as 0, while 98 and n = 5 give 103, stored as 100. The other bits of the word are
    // kept.
    s32 lives = static_cast<s32>((*counters >> kLivesShift) & kLivesMask) + n;
    lives = lives >= kMostLives ? kMostLives : lives < 0 ? 0 : lives;
    *counters =
        (*counters & ~(kLivesMask << kLivesShift)) | (static_cast<u32>(lives) << kLivesShift);
    character = (*GuestPointer<const u32>(hud->progress + kProgressState) >> kCharacterShift) &
                kCharacterMask;
  }
  WidgetController::Show(&hud->controller, hud->controller.layouts[kHudLivesLayout], Units(1.0f),
                         Units(1.5f));
  Widget::SetEffect(WidgetAt(hud, kHudLivesFace), GuestAddress(Rock(hud)));
  if (pop_up == 0) return;
  auto* face = reinterpret_cast<SpriteWidget*>(WidgetAt(hud, kHudPopUpFace));
  // Character 2 gives sprite 8. The field can hold up to 15, so a number past the HUD's sprites
  // keeps the face shown before instead of reading beyond the array.
  const u32 sprite = kFaceSprites + character;
  face->sprite = sprite < kHudSprites ? GuestAddress(&hud->sprites[sprite]) : face->sprite;
  Widget::Appear(&face->base.base.base, Units(0.5f), Units(1.0f));
  ResetWith(&hud->slide, 1, 0.75f);
  ResetWith(&hud->spin, 1, 0.75f);
  // The link is written after both resets so that neither can overwrite it; the widget is given
  // only the slide and reaches the spin through it.
  hud->slide.next = GuestAddress(&hud->spin);
  Widget::SetEffect(&face->base.base.base, GuestAddress(&hud->slide));
  PlaySoundById(kExtraLifeSound, 0, 0, -1, 0.2f, -1.0f);
}
QR_RETAIL_PORT(0x00171138, RendererRelatedInGameController::AddLives);
