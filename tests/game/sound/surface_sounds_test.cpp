// The character surface sounds: their curves, the slot each surface type takes, and what plays
// nothing (no surface, an empty slot, an id the level has no sound for).
#include "game/core/heap.h"
#include "game/objects/resource_set.h"
#include "game/sound/surface_sounds.h"
#include "game/testkit/fakes/character_sounds.h"
#include "game/world/collision_surface.h"
#include "tests/game/sound/place_kit.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {

constexpr u16 kSound = 40;  // the level's one loaded sound

void LevelWithOneSound() {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  InitResources(set, 2, 0);
  QT_EXPECT_TRUE(InitSoundTable(set, 64) != nullptr);
  QT_EXPECT_TRUE(InitVoiceTables(set, 64) != 0);
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  qr::guest::CurrentLanguageIndex() = 1;
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  *TableSlot(set->tables[kSoundResources], kSound) = GuestAddress(sound);
}

// A character 6 ahead of the listener on a surface of `type` (none for 0xFFFF), every slot kSound.
qt::CharacterSoundPart* Character(u16 type) {
  FreshSound();
  place_kit::Fresh(0);
  LevelWithOneSound();
  static CollisionSurface surface;
  surface = CollisionSurface{};
  surface.kind = type;
  static qt::CharacterSoundPart part;
  part.instance = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 6.0f);
  part.surface = type != 0xFFFF ? &surface : nullptr;
  for (u16& id : part.sounds) id = kSound;
  qt::ClearCalls();
  return &part;
}

using Play = void (*)(CharacterSurfacePart*, f32);

}  // namespace

QT_TEST(SurfaceSounds, Curves) {
  struct Case {
    bool second;
    f32 speed, pitch_factor, volume;
  } cases[] = {
      {false, 0.0f, 1.0f, 0.2f},   {false, 10.0f, 1.5f, 0.65f}, {false, 30.0f, 2.0f, 1.3f},
      {false, -10.0f, 0.5f, 0.2f}, {true, 0.0f, 0.8f, 0.3f},    {true, 0.7f, 1.325f, 0.475f},
      {true, -10.0f, 2.0f, 2.0f},  {true, 10.0f, 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    const SurfaceSoundLevels l = c.second ? SurfaceSound2Curve(c.speed) : SurfaceSoundCurve(c.speed);
    QT_EXPECT_NEAR(l.pitch_factor, c.pitch_factor, 1e-6f);
    QT_EXPECT_NEAR(l.volume, c.volume, 1e-6f);
  }
}

// Types 7, 8 and 9 take their own slots, any other type the default; the sound plays once.
QT_TEST(SurfaceSounds, SlotsBySurfaceType) {
  struct Case {
    Play play;
    u16 type;
    u32 slot;
  } cases[] = {
      {&PlayCharacterSurfaceSound, 7, 8},   {&PlayCharacterSurfaceSound, 8, 9},
      {&PlayCharacterSurfaceSound, 9, 8},   {&PlayCharacterSurfaceSound, 12, 7},
      {&PlayCharacterSurfaceSound, 6, 7},   {&PlayCharacterSurfaceSound2, 7, 5},
      {&PlayCharacterSurfaceSound2, 8, 6},  {&PlayCharacterSurfaceSound2, 9, 5},
      {&PlayCharacterSurfaceSound2, 12, 4}, {&PlayCharacterSurfaceSound2, 0, 4},
  };
  for (const Case& c : cases) {
    qt::CharacterSoundPart* part = Character(c.type);
    c.play(qt::AsSurfacePart(part), 1.0f);
    QT_ASSERT_EQ(qt::Calls("SurfacePartSoundId"), 1u);
    QT_EXPECT_EQ(qt::CallArg("SurfacePartSoundId", 0, 1), c.slot);
    QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 1u);  // once
  }
}

QT_TEST(SurfaceSounds, NothingToPlay) {
  const Play plays[] = {&PlayCharacterSurfaceSound, &PlayCharacterSurfaceSound2};
  for (Play play : plays) {
    qt::CharacterSoundPart* part = Character(0xFFFF);  // on no surface
    play(qt::AsSurfacePart(part), 5.0f);
    QT_EXPECT_EQ(qt::Calls("SurfacePartSoundId"), 0u);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    part = Character(8);
    for (u16& id : part->sounds) id = 0xFFFF;  // an empty slot
    play(qt::AsSurfacePart(part), 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    part = Character(8);
    for (u16& id : part->sounds) id = kSound + 1;  // no sound of the level
    play(qt::AsSurfacePart(part), 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
  }
}
