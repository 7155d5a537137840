/*
 * Rolls waiting fruit onto the counter one at a time with a pulsing pop-up, then steps the widgets
 * and the text line. The fruit state is shared through the HUD record: a byte of fruit waiting, a
 * countdown in clock ticks and the length of the current run, while the counter itself is the low
 * 7 bits of the first word at hud->progress. SetUpParticles fills the key tables and the nine
 * emitters that share them. Apart from the HUD record, two global lists hold screen models between
 * being put off and being deleted.
 */
#include "game/flow/hud_frame.h"

#include "game/core/clock.h"
#include "game/core/run_state.h"
#include "game/flow/flow_states.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"
#include "game/graphics/materials.h"
#include "game/text2d/screen_emitters.h"
#include "game/text2d/sprites.h"

namespace {

constexpr u32 kFruitPopUpLayout = 37;
constexpr u32 kPausedWidget = 17896;   // the pop-up's companion, hidden during a pause
constexpr u32 kTextLineSource = 5424;  // what the text line shows
constexpr u32 kFruitLimit = 99;        // the 100th fruit is a life
constexpr u32 kFreedModels = 1024;

WidgetController* Widgets(RendererRelatedInGameController* hud) { return &hud->controller; }
// Seconds times the global factor gives clock ticks, the unit in which Update compares the
// countdown with the clock's delta.
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
// Byte 1 of the pickup word, so at most 255 fruit can wait. Reset clears the same byte, which
// drops fruit not yet counted.
u8& FruitWaiting(RendererRelatedInGameController* hud) {
  return reinterpret_cast<u8*>(&hud->pickup)[1];
}
s32& RunAdded(RendererRelatedInGameController* hud) {
  return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(hud) + 820);
}

// One fruit onto the counter, the interval to the next shrinking with the fruit still to come.
void AddOneFruit(RendererRelatedInGameController* hud) {
  u32& counters = *GuestPointer<u32>(hud->progress);
  const u32 n = counters & 0x7Fu;
  // AddLives runs before the word is written, and the word is then read again, so upper bits
  // changed meanwhile are kept. A count of 99 becomes 0; one already beyond it keeps its excess,
  // 105 becoming 6.
  if (n >= kFruitLimit) {
    RendererRelatedInGameController::AddLives(hud, 1, 1);
    counters = (counters & ~0x7Fu) | ((n - kFruitLimit) & 0x7Fu);
  } else {
    counters = (counters & ~0x7Fu) | (n + 1);
  }
  // Still includes the fruit just added. Update calls in only with a nonzero byte, so the
  // decrement below cannot wrap to 255. The last fruit of a run keeps the full 0.15 s; with w = 4
  // the angle is 0.25.
  const u32 w = FruitWaiting(hud);
  f32 interval = 0.15f;
  if (w > 1) {
    f32 sc[4];
    Platform::Math::SinCos(1.0f / static_cast<f32>(w), 0.0f, sc);
    interval = 0.15f * sc[0];
  }
  // The pulse lasts exactly as long as the wait for the next fruit, so the two stay in step while
  // the interval changes.
  hud->pulse.base.duration = interval;
  FruitWaiting(hud) = static_cast<u8>(w - 1);
  hud->pulse_countdown = Ticks(interval);
  RunAdded(hud) += 1;
  const u64 popup = Widgets(hud)->layouts[kFruitPopUpLayout];
  WidgetController::Show(Widgets(hud), popup, Ticks(0.1f), Ticks(1.5f));
  WidgetController::SetEffect(Widgets(hud), popup, GuestAddress(&hud->pulse));
}

// The particle key tables: colour keys (r, g, b, a), size keys (x, y), the two angle ranges.
constexpr f32 kParticleColours[8][4] = {{0.2f, 0.2f, 0.2f, 0.1f}, {0.6f, 0.6f, 0.6f, 0.5f},
                                        {0.8f, 0.8f, 0.8f, 0.9f}, {1.0f, 1.0f, 1.0f, 1.0f},
                                        {1.0f, 1.0f, 1.0f, 1.0f}, {0.8f, 0.8f, 0.8f, 0.9f},
                                        {0.4f, 0.4f, 0.4f, 0.5f}, {0.1f, 0.1f, 0.1f, 0.1f}};
constexpr f32 kParticleSizes[8][2] = {{0.5f, 0.5f}, {0.6f, 0.6f}, {0.8f, 0.8f}, {1.25f, 1.25f},
                                      {1.5f, 1.5f}, {1.1f, 1.1f}, {0.6f, 0.6f}, {0.1f, 0.1f}};
constexpr f32 kParticleRanges[2][2] = {{0.0f, 1.0471976f}, {0.0f, 6.2831855f}};
constexpr u32 kColourTrack = 0, kSizeTrack = 1, kNarrowRange = 2, kFullRange = 3;

// One emitter of the HUD: particles, rotation track, size, spread, lifetime and spawn chance.
struct HudEmitterSetup {
  s32 particles;
  u32 rotation_track;
  f32 size[2], spread[2], life[2];
};
// The row number is the emitter number: rows 0 to 7 go to hud->emitters, row 8 to the sparkle. The
// life pair is lifetime, then spawn chance.
constexpr HudEmitterSetup kHudEmitterSetups[9] = {
    {6, kNarrowRange, {0.05f, 0.05f}, {0.65f, 0.75f}, {0.5f, 0.03f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {4, kFullRange, {0.05f, 0.05f}, {0.5f, 0.5f}, {0.45f, 0.023f}},
    {2, kFullRange, {0.05f, 0.05f}, {0.33f, 0.25f}, {0.4f, 0.001f}},
    {128,
     kFullRange,
     {0.052f, 0.052f},
     {0.5f, 0.5f},
     {0.0f, 0.0f}},  // the sparkle's: no lifetime set
};
constexpr u32 kSparkleEmitter = 8;

// Copies `floats` floats into a track's key table (the construction made it; none on a full heap).
void FillTrack(HudKeyTrack* track, const f32* values, u32 floats) {
  // The caller's float count must match both the source table and the track's room: 8 colours of 4
  // make 32 floats, or 128 bytes.
  if (track->keys != 0) memcpy(GuestPointer<f32>(track->keys), values, 4 * floats);
}

}  // namespace

// The emitters keep pointers to the sprite and tracks inside the HUD record, so the record must
// stay where it is while they are in use. Changing one track changes every emitter that points to
// it.
void RendererRelatedInGameController::SetUpParticles(RendererRelatedInGameController* hud) {
  auto* material = reinterpret_cast<Material*>(hud->material);
  hud->particle_material = GuestAddress(Platform::Graphics::MakeParticleMaterial(material));
  const Vector2 from{0.25f, 0.0f}, to{0.5f, 0.25f};
  Sprite_SetMaterial(&hud->particle_sprite, material, &from, &to);
  FillTrack(&hud->particle_tracks[kSizeTrack], &kParticleSizes[0][0], 16);
  FillTrack(&hud->particle_tracks[kColourTrack], &kParticleColours[0][0], 32);
  FillTrack(&hud->particle_tracks[kNarrowRange], kParticleRanges[0], 2);
  FillTrack(&hud->particle_tracks[kFullRange], kParticleRanges[1], 2);
  hud->sparkle.base.duration = 1.6f;
  for (u32 k = 0; k < 9; ++k) {
    const HudEmitterSetup& setup = kHudEmitterSetups[k];
    Emitter2D* e = k == kSparkleEmitter ? &hud->sparkle.emitter.base : &hud->emitters[k];
    Emitter2D::SetSprite(e, &hud->particle_sprite, setup.particles);
    e->colour_track = reinterpret_cast<const KeyTrack2D*>(&hud->particle_tracks[kColourTrack]);
    e->scale_track = reinterpret_cast<const KeyTrack2D*>(&hud->particle_tracks[kSizeTrack]);
    e->rotation_track =
        reinterpret_cast<const KeyTrack2D*>(&hud->particle_tracks[setup.rotation_track]);
    e->size_x = setup.size[0];
    e->size_y = setup.size[1];
    e->spread_x = setup.spread[0];
    e->spread_y = setup.spread[1];
    // The sparkle's row holds zeros here only as filler; writing them would overwrite the lifetime
    // and spawn chance its emitter already has.
    if (k != kSparkleEmitter) {
      e->lifetime = setup.life[0];
      e->spawn_chance = setup.life[1];
    }
  }
  hud->emitters[7].origin_x = -0.01f;
  hud->emitters[7].origin_y = 0.04f;
  RadialEmitter2D& sparkle = hud->sparkle.emitter;
  sparkle.red = 0.0f;
  sparkle.green = 1.0f;
  sparkle.blue = 0.0f;
  sparkle.alpha = 1.0f;
}

void RendererRelatedInGameController::Update(RendererRelatedInGameController* hud,
                                             const TimeClock* clock, u32 agent) {
  CyclingScale::Step(MenuPulse(), clock);
  // A pause leaves the waiting fruit untouched but rewinds the countdown every frame, so counting
  // resumes a full 0.15 s after the pause ends.
  if (qr::guest::GameState() == kRunPaused) {
    hud->pulse_countdown = Ticks(0.15f);
    WidgetController::Hide(Widgets(hud), Widgets(hud)->layouts[kFruitPopUpLayout], Ticks(0.1f), 0);
    Widget::Disappear(HudWidget(hud, kPausedWidget), Ticks(0.1f), 0);
  } else if (FruitWaiting(hud) != 0) {
    // At most one fruit is added per call, and time beyond the countdown is not carried over. With
    // 10 ticks left and a delta of 4, the countdown goes 10, 6, 2, and the fourth call adds the
    // fruit. Without a progress record the fruit keeps waiting.
    if (clock->delta < hud->pulse_countdown) {
      hud->pulse_countdown -= clock->delta;
    } else if (hud->progress != 0) {
      AddOneFruit(hud);
    }
    // Reached in the same call that adds the last fruit, since the outer test saw a nonzero byte.
    // A run of 5 is thus cut to 1 before UpdateHud runs.
    if (FruitWaiting(hud) == 0 && RunAdded(hud) > 1) RunAdded(hud) = 1;
  }
  RendererRelatedInGameController::UpdateHud(hud, agent);
  WidgetController::Update(Widgets(hud), clock);
  hud->text_line.target = GuestAddress(reinterpret_cast<u8*>(hud) + kTextLineSource);
  TextLineUpdate(&hud->text_line, clock);
}

void ClearFreedMemory() {
  memset(qr::guest::PendingModelList(), 0, qr::guest::kPendingModelListSize);
  memset(qr::guest::FreedModelList(), 0, qr::guest::kFreedModelListSize);
  qr::guest::PendingModelTotal() = 0;
  qr::guest::FreedModelTotal() = 0;
}

// A model put off is deleted on the second call after that: the first call moves it from the
// pending list to the current one, the second deletes it. Deletion must come before the copy,
// which overwrites the current list.
void ReleaseFreedMemory() {
  u32* current = qr::guest::FreedModelList();
  u32* pending = qr::guest::PendingModelList();
  u32& count = qr::guest::FreedModelTotal();
  u32& pending_count = qr::guest::PendingModelTotal();
  const bool had = count != 0;
  for (u32 i = 0; i < count && i < kFreedModels; ++i) {
    if (current[i] != 0)
      Platform::Graphics::DeleteScreenModel(GuestPointer<ScreenModel>(current[i]));
  }
  if (had || pending_count != 0) {
    memcpy(current, pending, qr::guest::kFreedModelListSize);
    memset(pending, 0, qr::guest::kPendingModelListSize);
  }
  // The total is capped at the number of entries the loop above will visit, and must be taken
  // before the pending total is cleared.
  count = pending_count < kFreedModels ? pending_count : kFreedModels;
  pending_count = 0;
}

QR_RETAIL_PORT(0x0016D0D0, RendererRelatedInGameController::SetUpParticles);
QR_RETAIL_PORT(0x00171308, RendererRelatedInGameController::Update);
QR_RETAIL_PORT(0x0015BC30, ReleaseFreedMemory);
