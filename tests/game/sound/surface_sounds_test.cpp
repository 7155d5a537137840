// The character surface sounds: their curves, the slot each surface type takes, and what plays
// nothing (no surface, an empty slot, an id the level has no sound for, no instance); the record
// they read, written by its byte offsets (ids from +32, the surface at +992).
#include "game/character/surface_sound_part.h"
#include "game/core/heap.h"
#include "game/instances/game_node.h"
#include "game/loading/resource_set.h"
#include "game/sound/surface_sounds.h"
#include "game/testkit/builders.h"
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

// The id of slot `slot`, as the record keeps it: the u16 at byte 32 + 2 x slot.
u16& SlotWord(CharacterSurfacePart* part, u32 slot) {
  return *GuestPointer<u16>(GuestAddress(part) + 32 + 2 * slot);
}

// A character 6 ahead of the listener on a surface of `type` (none for 0xFFFF), every slot kSound:
// its record on the game heap, the surface's address at byte 992, its owner node at byte 4 (whose
// owner is the instance) and, at byte 16, the skate controller's eight trail ids, none.
CharacterSurfacePart* Character(u16 type) {
  FreshSound();
  place_kit::Fresh(0);
  LevelWithOneSound();
  auto* surface = qt::NewRecord<CollisionSurface>();
  surface->kind = type;
  auto* part = qt::NewRecord<CharacterSurfacePart>();
  part->kind = 3;
  auto* node = qt::NewRecord<GameNode>();
  node->owner = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 6.0f);
  part->node = GuestAddress(node);
  memset(GuestPointer<u8>(GuestAddress(part) + 16), 0xFF, 16);
  *GuestPointer<u32>(GuestAddress(part) + 992) = type != 0xFFFF ? GuestAddress(surface) : 0;
  for (u32 slot = 0; slot < kCharacterSoundSlots; ++slot) SlotWord(part, slot) = kSound;
  qt::ClearCalls();
  return part;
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

// Types 7, 8 and 9 take their own slots, any other type the default: only the slot of the row
// holds the level's sound (every other an id the level has none for), and it plays once.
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
      {&PlayCharacterSurfaceSound, 10, 7},  {&PlayCharacterSurfaceSound2, 10, 4},  // the type after 9
  };
  for (const Case& c : cases) {
    CharacterSurfacePart* part = Character(c.type);
    for (u32 slot = 0; slot < kCharacterSoundSlots; ++slot) SlotWord(part, slot) = slot == c.slot ? kSound : kSound + 1;
    c.play(part, 1.0f);
    QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 1u);  // once
  }
}

QT_TEST(SurfaceSounds, NothingToPlay) {
  const Play plays[] = {&PlayCharacterSurfaceSound, &PlayCharacterSurfaceSound2};
  for (Play play : plays) {
    CharacterSurfacePart* part = Character(0xFFFF);  // on no surface
    play(part, 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    part = Character(8);
    for (u32 slot = 0; slot < kCharacterSoundSlots; ++slot) SlotWord(part, slot) = 0xFFFF;  // an empty slot
    play(part, 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    part = Character(8);
    for (u32 slot = 0; slot < kCharacterSoundSlots; ++slot) SlotWord(part, slot) = kSound + 1;  // no sound of the level
    play(part, 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    part = Character(8);
    part->node = 0;  // no owner node: no instance
    play(part, 5.0f);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
  }
}

// The record's queries by its byte offsets: the ten ids in slot order from +32 (a slot past them
// is none), the surface's address at +992 (0 none), the instance through the owner node at +4
// (the trail ids at +16 are not read for it).
QT_TEST(SurfaceSounds, TheRecordsQueries) {
  CharacterSurfacePart* part = Character(8);
  for (u32 slot = 0; slot < kCharacterSoundSlots; ++slot) SlotWord(part, slot) = static_cast<u16>(100 + slot);
  struct Case {
    u32 slot;
    u16 id;
  } cases[] = {{0, 100}, {3, 103}, {9, 109}, {10, 0xFFFF}, {0xFFFFFFFFu, 0xFFFF}};
  for (const Case& c : cases) QT_EXPECT_EQ(SurfacePartSoundId(part, c.slot), c.id);
  QT_EXPECT_EQ(GuestAddress(SurfacePartSurface(part)), *GuestPointer<u32>(GuestAddress(part) + 992));
  QT_EXPECT_NE(SurfacePartSurface(part), static_cast<CollisionSurface*>(nullptr));
  InstanceContext* instance = SurfacePartInstance(part);
  QT_EXPECT_NE(instance, static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(GuestAddress(instance), *GuestPointer<u32>(*GuestPointer<u32>(GuestAddress(part) + 4)));
  *GuestPointer<u32>(GuestAddress(part) + 992) = 0;
  QT_EXPECT_EQ(SurfacePartSurface(part), static_cast<CollisionSurface*>(nullptr));
}

// The sound is placed at the character's own position, in group 0: a character to the listener's
// one side sounds as the mirror of one to the other side.
QT_TEST(SurfaceSounds, PlacedAtTheCharacterInGroupZero) {
  const Play plays[] = {&PlayCharacterSurfaceSound, &PlayCharacterSurfaceSound2};
  for (Play play : plays) {
    u64 levels[2][2] = {};
    for (int side = 0; side < 2; ++side) {
      CharacterSurfacePart* part = Character(8);
      qr::guest::SoundOutputMode() = 1;  // stereo
      ObjectPlace* place = GuestPointer<GameNode>(part->node)->owner->place;
      const f32 x = side == 0 ? 4.0f : -4.0f;
      place->matrix.m[12] = x;
      place->position.x = x;
      play(part, 1.0f);
      QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
      QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 1) & 0xFFFF0000u, 0x10000u);
      levels[side][0] = qt::CallArg("orve_audio_play_sound", 0, 2);
      levels[side][1] = qt::CallArg("orve_audio_play_sound", 0, 3);
    }
    QT_EXPECT_NE(levels[0][0], levels[0][1]);
    QT_EXPECT_EQ(levels[0][0], levels[1][1]);
    QT_EXPECT_EQ(levels[0][1], levels[1][0]);
  }
}
