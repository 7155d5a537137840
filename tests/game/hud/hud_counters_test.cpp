// The HUD's pickup answers: lives clamped to 0..100 with the counter shown and rocked, the extra-life
// pop-up's face, slide and spin, and the sparkle coloured by the last gem or by a crystal.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/loading/resource_set.h"
#include "game/sound/game_sound.h"
#include "game/testkit/builders.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {
struct CounterHud {
  RendererRelatedInGameController* hud;
  u32* progress;  // counters word, then the state word
};

// A HUD with its screens and a progress of `lives` lives whose main character is `character`.
CounterHud NewCounterHud(u32 lives, u32 character) {
  qt::UseClockConstants();
  auto* hud = static_cast<RendererRelatedInGameController*>(qt::ZeroedBlock(sizeof(RendererRelatedInGameController)));
  WidgetController::Construct(&hud->controller);
  RendererRelatedInGameController::SetUpScreens(hud);
  auto* progress = static_cast<u32*>(qt::ZeroedBlock(16));
  progress[0] = (lives << 7) | 0x7Fu;  // fruit bits set: left alone
  progress[1] = character << 8;
  hud->progress = GuestAddress(progress);
  return CounterHud{hud, progress};
}

u32 Lives(const CounterHud& c) { return (c.progress[0] >> 7) & 0x7Fu; }
Widget* At(RendererRelatedInGameController* hud, u32 offset) {
  return reinterpret_cast<Widget*>(reinterpret_cast<u8*>(hud) + offset);
}
}  // namespace

QT_TEST(HudCounters, AddLivesClampsAndShowsTheCounter) {
  struct Case {
    u32 lives;
    s32 n;
    u32 after;
  };
  const Case cases[] = {{98, 5, 100}, {1, -3, 0}, {7, 1, 8}, {100, 0, 100}, {0, -1, 0}};
  for (const Case& c : cases) {
    CounterHud h = NewCounterHud(c.lives, 0);
    Widget* counter = qt::WatchGroup(h.hud, 42);  // layout 36
    h.hud->rock.elapsed = 0.3f;  // a rock under way starts over
    h.hud->rock.progress = 0.5f;
    RendererRelatedInGameController::AddLives(h.hud, c.n, 0);
    QT_EXPECT_EQ(h.hud->rock.elapsed, 0.0f);
    QT_EXPECT_EQ(h.hud->rock.progress, 0.0f);
    QT_EXPECT_EQ(Lives(h), c.after);
    QT_EXPECT_EQ(h.progress[0] & 0x7Fu, 0x7Fu);
    QT_EXPECT_EQ(qt::PendingState(counter), widget_state::kAppearing);
    QT_EXPECT_EQ(counter->duration, 9000);
    QT_EXPECT_EQ(counter->stay, 13500);
    QT_EXPECT_EQ(At(h.hud, kHudLivesFace)->effect, GuestAddress(&h.hud->rock));
    QT_EXPECT_EQ(h.hud->rock.repeats, 7);
    QT_EXPECT_NEAR(h.hud->rock.duration, 0.45f, 1e-6f);
  }
  // No progress record: nothing to count, the counter still shows.
  CounterHud h = NewCounterHud(3, 0);
  h.hud->progress = 0;
  Widget* counter = qt::WatchGroup(h.hud, 42);
  RendererRelatedInGameController::AddLives(h.hud, 1, 0);
  QT_EXPECT_EQ(Lives(h), 3u);
  QT_EXPECT_EQ(qt::PendingState(counter), widget_state::kAppearing);
}

QT_TEST(HudCounters, AnExtraLifePopsUpTheCharactersFace) {
  CounterHud h = NewCounterHud(4, 2);
  auto* face = reinterpret_cast<SpriteWidget*>(At(h.hud, kHudPopUpFace));
  SpriteWidget::Construct(face, 0, 0.2f);
  RendererRelatedInGameController::AddLives(h.hud, 1, 1);
  QT_EXPECT_EQ(face->sprite, GuestAddress(&h.hud->sprites[8]));
  QT_EXPECT_EQ(qt::PendingState(&face->base.base.base), widget_state::kAppearing);
  QT_EXPECT_EQ(face->base.base.base.duration, 4500);
  QT_EXPECT_EQ(face->base.base.base.stay, 9000);
  QT_EXPECT_EQ(face->base.base.base.effect, GuestAddress(&h.hud->slide));
  QT_EXPECT_EQ(h.hud->slide.next, GuestAddress(&h.hud->spin));
  QT_EXPECT_EQ(h.hud->slide.repeats, 1);
  QT_EXPECT_NEAR(h.hud->spin.duration, 0.75f, 1e-6f);
  QT_EXPECT_EQ(h.hud->spin.repeats, 1);

  // Without a progress record the face is character 0's.
  CounterHud none = NewCounterHud(4, 2);
  none.hud->progress = 0;
  auto* first = reinterpret_cast<SpriteWidget*>(At(none.hud, kHudPopUpFace));
  SpriteWidget::Construct(first, 0, 0.2f);
  RendererRelatedInGameController::AddLives(none.hud, 1, 1);
  QT_EXPECT_EQ(first->sprite, GuestAddress(&none.hud->sprites[6]));
}

QT_TEST(HudCounters, OnlyThePopUpPlaysSound266AtAFifthOfFullLevelOnce) {
  // The level's sound table (512 ids) holds a loaded sound at 266 alone, so that no other id plays.
  sound_test::FreshSound();
  auto* set = static_cast<GameResourcesPrototype*>(qt::ZeroedBlock(sizeof(GameResourcesPrototype)));
  InitResources(set, 2, 0);
  QT_ASSERT_TRUE(InitSoundTable(set, 512) != nullptr);
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  GameSound* sound = sound_test::LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  *TableSlot(set->tables[kSoundResources], 266) = GuestAddress(sound);
  const struct {
    const char* label;
    u32 pop_up;
    u32 plays;
  } cases[] = {{"the counter alone", 0, 0}, {"with the pop-up", 1, 1}};
  for (const auto& c : cases) {
    qt::ClearCalls();
    CounterHud h = NewCounterHud(4, 2);
    SpriteWidget::Construct(reinterpret_cast<SpriteWidget*>(At(h.hud, kHudPopUpFace)), 0, 0.2f);
    RendererRelatedInGameController::AddLives(h.hud, 1, c.pop_up);
    if (qt::Calls("orve_audio_play_sound") != c.plays) QT_FAIL(c.label);
    if (c.plays == 0) continue;
    // The sound's samples, group 0 (0x10000), both levels 0.2 of 0x3FFF truncated, the sound's own
    // pitch (a factor of -1 keeps it), and a loop count of -1 played once; no reverb.
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 0),
                 static_cast<u32>(sound_test::kLoopingBank));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 1) >> 16, 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 2), 3276u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 3), 3276u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 4), 4096u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 1u);
    QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 0u);
  }
}

QT_TEST(HudCounters, ThePickupSparkleTakesTheGemsColour) {
  struct Case {
    const char* label;
    u32 pickup;        // icon byte, gem colour in bits 16-19
    f32 colour[4];     // the sparkle colour after (red, green, blue, alpha)
  };
  const Case cases[] = {
      {"a crystal whatever the last gem", 20u | (2u << 16), {0.91764712f, 0.0f, 0.0f, 1.0f}},
      {"icon 21 is no crystal", 21u | (2u << 16), {0.047058828f, 0.41960788f, 0.21568629f, 1.0f}},
      {"gem colour 0", 13u, {0.11764707f, 0.12941177f, 1.0f, 1.0f}},
      {"gem colour 1", 15u | (1u << 16), {1.0f, 1.0f, 1.0f, 1.0f}},
      {"gem colour 2", 15u | (2u << 16), {0.047058828f, 0.41960788f, 0.21568629f, 1.0f}},
      {"gem colour 3", 15u | (3u << 16), {0.6901961f, 0.0f, 0.6901961f, 1.0f}},
      {"gem colour 4", 15u | (4u << 16), {0.84313732f, 0.082352944f, 0.10588236f, 1.0f}},
      {"gem colour 5", 15u | (5u << 16), {0.7843138f, 0.7843138f, 0.0f, 1.0f}},
      {"gem colour 6 (the crystal's)", 15u | (6u << 16), {0.91764712f, 0.0f, 0.0f, 1.0f}},
      {"gem colour 7, past the table", 15u | (7u << 16), {-1.0f, -1.0f, -1.0f, -1.0f}},
      {"gem colour 9, past the table", 15u | (9u << 16), {-1.0f, -1.0f, -1.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    CounterHud h = NewCounterHud(3, 0);
    h.hud->pickup = c.pickup;
    RadialEmitter2D& e = h.hud->sparkle.emitter;
    e.red = e.green = e.blue = e.alpha = -1.0f;
    Widget* icon = qt::WatchGroup(h.hud, 43);  // layout 38
    RendererRelatedInGameController::PlayPickupEffect(h.hud, '&');
    const f32 after[4] = {e.red, e.green, e.blue, e.alpha};
    for (u32 k = 0; k < 4; ++k) {
      if (__builtin_fabsf(after[k] - c.colour[k]) > 1e-6f) QT_FAIL(c.label);
    }
    QT_EXPECT_EQ(h.hud->sparkle.base.repeats, 1);
    QT_EXPECT_EQ(h.hud->sparkle.emitter.base.spawns_per_tick, 4);
    QT_EXPECT_EQ(icon->effect, GuestAddress(&h.hud->sparkle));
  }
  CounterHud h = NewCounterHud(3, 0);
  Widget* counter = qt::WatchGroup(h.hud, 42);
  RendererRelatedInGameController::PlayPickupEffect(h.hud, '$');
  QT_EXPECT_EQ(counter->effect, GuestAddress(&h.hud->rock));
  QT_EXPECT_EQ(h.hud->rock.repeats, 7);
  Widget* other = qt::WatchGroup(h.hud, 43);
  RendererRelatedInGameController::PlayPickupEffect(h.hud, 'x');
  QT_EXPECT_EQ(other->effect, 0u);
}

// The gem colour table is built once, on the first pickup, into its seven entries and no further;
// a later pickup reads it as it stands.
QT_TEST(HudCounters, TheGemColourTableIsBuiltOnce) {
  CounterHud h = NewCounterHud(3, 0);
  f32* table = qr::guest::GemColours();
  for (u32 i = 28; i < 32; ++i) table[i] = 5.0f;  // the 16 bytes after the table
  h.hud->pickup = 15u | (2u << 16);
  RendererRelatedInGameController::PlayPickupEffect(h.hud, '&');
  for (u32 i = 28; i < 32; ++i) QT_EXPECT_EQ(table[i], 5.0f);
  table[8] = 0.25f;  // entry 2's red
  RendererRelatedInGameController::PlayPickupEffect(h.hud, '&');
  QT_EXPECT_EQ(h.hud->sparkle.emitter.red, 0.25f);
}
