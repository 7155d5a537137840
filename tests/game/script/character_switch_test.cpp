// The character switch on kit characters in the game controller's character references.
#include "game/flow/character_switch.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_loader.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/title_kit.h"

namespace {

constexpr u32 kPad = 60;

struct Cast {
  u8* controller;
  qt::KitCharacter characters[6];
};

// Characters of types 0..5 in their references, main `main` and second `second`; the controller's
// pad input 0x77, each character's input word its type + 1 and its movement words 3.3, 3.3, 3.3
// and 2.0 (3.3 has no zero byte: a clear one byte off leaves a part of it).
Cast NewCast(u32 main, u32 second) {
  Cast c{};
  c.controller = qt::NewKitController((second << 12) | (main << 8) | 0x10u);
  qt::FieldAt<u32>(c.controller, kPad) = 0x77;
  for (u32 t = 0; t < 6; ++t) {
    c.characters[t] = qt::NewKitCharacter(t);
    qt::PutCharacterInSlot(c.controller, t, c.characters[t].instance);
    qt::FieldAt<u32>(c.characters[t].controls, 24) = t + 1;
    qt::FieldAt<f32>(c.characters[t].agent, 224) = 3.3f;
    qt::FieldAt<f32>(c.characters[t].agent, 228) = 3.3f;
    qt::FieldAt<f32>(c.characters[t].agent, 232) = 3.3f;
    qt::FieldAt<f32>(c.characters[t].agent, 236) = 2.0f;
  }
  return c;
}
u32 Main(const Cast& c) { return (ControllerProgress(c.controller)->state >> 8) & 15u; }
u32 Second(const Cast& c) { return (ControllerProgress(c.controller)->state >> 12) & 15u; }
u32 Input(const Cast& c, u32 t) { return qt::FieldAt<u32>(c.characters[t].controls, 24); }
bool Stilled(const Cast& c, u32 t) {
  return Input(c, t) == 0 && qt::FieldAt<f32>(c.characters[t].agent, 224) == 0.0f &&
         qt::FieldAt<f32>(c.characters[t].agent, 228) == 0.0f &&
         qt::FieldAt<f32>(c.characters[t].agent, 232) == 0.0f &&
         qt::FieldAt<f32>(c.characters[t].agent, 236) == 1.0f;
}

// The chunk being played's focus is `chunk` (its loader's SM2 record's chunk reference).
void FocusOn(ChunkData* chunk) {
  auto* loading = qt::NewRecord<ChunkLoadingManager>();
  auto* played = qt::NewRecord<ChunkLoader>();
  u8* sm2 = qt::NewBlock(64);
  qt::FieldAt<u32>(sm2, 28) = GuestAddress(qt::NewBlock(8));
  *GuestPointer<u32>(qt::FieldAt<u32>(sm2, 28)) = GuestAddress(chunk);
  played->sm2 = reinterpret_cast<ChunkSm2Loader*>(sm2);
  loading->focus_loader = played;
  qr::guest::ChunkLoadingManager() = GuestAddress(loading);
}

}  // namespace

// Type 6, a type past 5 or an empty reference: 0 and nothing changes, not even the main's input.
QT_TEST(CharacterSwitch, NoCharacterNoChange) {
  Cast c = NewCast(1, 6);
  qt::FieldAt<u32>(c.controller, game_controller::kCharacterSlots + 4 * 3) = 0;
  const u32 types[] = {6, 7, 3};
  for (u32 t : types) {
    QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, t, 1, 1), 0u);
    QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, t, 0, 1), 0u);
    QT_EXPECT_EQ(GameController_DisableCharacter(c.controller, t, 0, 1), 0u);
  }
  QT_EXPECT_EQ(Main(c), 1u);
  QT_EXPECT_EQ(Input(c, 1), 2u);
}

// Making a character main stills the main one before, gives it the pad and names the player; the
// same character again is stilled and given the pad again. Without make main the second changes.
QT_TEST(CharacterSwitch, MakingMainAndSecond) {
  Cast c = NewCast(1, 2);
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 4, 1, 0), 1u);
  QT_EXPECT_EQ(Main(c), 4u);
  QT_EXPECT_TRUE(Stilled(c, 1));
  QT_EXPECT_EQ(Input(c, 4), 0x77u);
  QT_EXPECT_EQ(Input(c, 2), 3u);
  QT_EXPECT_EQ(qr::guest::PlayableCharacter(), GuestAddress(c.characters[4].agent));
  QT_EXPECT_EQ(qr::guest::ActiveCharacterAgent(), GuestAddress(c.characters[4].agent));
  QT_EXPECT_EQ(HolderTarget(GuestPointer<ReferenceRecord*>(qr::guest::kPlayerContextRef)),
               static_cast<void*>(c.characters[4].instance));
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 4, 1, 0), 1u);
  QT_EXPECT_EQ(Input(c, 4), 0x77u);
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 5, 0, 0), 1u);
  QT_EXPECT_EQ(Second(c), 5u);
  QT_EXPECT_TRUE(Stilled(c, 2));
  QT_EXPECT_EQ(Main(c), 4u);
}

// Making a character main names its record's word +16 as the player's helper twice and, when it
// stands in a chunk, sets the player's chunk fields from that chunk's word +488; without a chunk
// those fields stay as they were.
QT_TEST(CharacterSwitch, MakingMainNamesThePlayerAndItsChunk) {
  Cast c = NewCast(1, 2);
  const u32 part = GuestAddress(qt::NewBlock(32));
  qt::FieldAt<u32>(c.characters[4].agent, 16) = part;
  qt::FieldAt<u32>(c.characters[3].agent, 16) = part + 16;
  u8* fields = GuestPointer<u8>(qr::guest::kPlayerChunkFields);
  fields[1] = 7;
  fields[2] = 7;
  qt::FieldAt<f32>(fields, 4) = 5.0f;
  qt::FieldAt<u32>(fields, 8) = 0x55u;
  qt::FieldAt<u32>(fields, 12) = 0x55u;
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 3, 1, 0), 1u);
  QT_EXPECT_EQ(qr::guest::PlayableCharacterHelper(), part + 16);
  QT_EXPECT_EQ(qr::guest::ActiveCharacterState(), part + 16);
  QT_EXPECT_EQ(fields[1], 7u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(fields, 8), 0x55u);

  ChunkData* chunk = reinterpret_cast<ChunkData*>(qt::NewBlock(496));
  qt::FieldAt<u32>(reinterpret_cast<u8*>(chunk), 488) = 0x1234u;
  c.characters[4].instance->chunk = chunk;
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 4, 1, 0), 1u);
  QT_EXPECT_EQ(qr::guest::PlayableCharacterHelper(), part);
  QT_EXPECT_EQ(qr::guest::ActiveCharacterState(), part);
  QT_EXPECT_EQ(fields[1], 1u);
  QT_EXPECT_EQ(fields[2], 0u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(fields, 4), 1.0f);
  QT_EXPECT_EQ(qt::FieldAt<u32>(fields, 8), 0x1234u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(fields, 12), 0x1234u);
}

// Making a character main puts its follow camera on it and holds that camera's anchor as the
// controller's camera and the camera shake's.
QT_TEST(CharacterSwitch, MakingMainTakesTheCamera) {
  Cast c = NewCast(1, 2);
  const qt::KitCameras cameras = qt::AddKitCameras(c.controller, c.characters[4].instance);
  // The controller's camera reference held elsewhere before: the switch moves it to the anchor.
  auto** controller_camera = GuestPointer<ReferenceRecord*>(GuestAddress(c.controller) + 528);
  RemoveReference(controller_camera);
  *controller_camera = AddReference(c.characters[0].instance);
  QT_EXPECT_EQ(GameController_SwitchCharacter(c.controller, 4, 1, 1), 1u);
  QT_EXPECT_EQ(HolderTarget(controller_camera), static_cast<void*>(cameras.camera));
  const u32 follow = GuestAddress(cameras.follow);
  QT_EXPECT_EQ(HolderTarget(GuestPointer<ReferenceRecord*>(follow + 420)),
               static_cast<void*>(c.characters[4].instance));
  QT_EXPECT_EQ(HolderTarget(GuestPointer<ReferenceRecord*>(qr::guest::kCameraShake + 48)),
               static_cast<void*>(cameras.camera));
}

// Disabling a present character stills it and answers 1, with or without releasing the camera.
QT_TEST(CharacterSwitch, DisablingAPresentCharacter) {
  Cast c = NewCast(1, 2);
  const u32 release[] = {0, 1};
  for (u32 r : release) {
    const u32 type = 3 + r;
    // An input word with its top byte set: the whole word is cleared, not its low bytes.
    qt::FieldAt<u32>(c.characters[type].controls, 24) = 0x01000000u | type;
    QT_EXPECT_EQ(GameController_DisableCharacter(c.controller, type, 0, r), 1u);
    QT_EXPECT_TRUE(Stilled(c, type));
  }
}

// The focus switch tries the five types after the main one and never the main one itself.
QT_TEST(CharacterSwitch, FocusNeverPicksThePresentCharacter) {
  struct Case {
    const char* label;
    u32 main;
    u32 in_focus[6];  // 1: the character stands in the focus chunk
    u32 chosen;       // 6: none
  };
  const Case cases[] = {
      {"main 2 only in focus", 2, {0, 0, 1, 0, 0, 0}, 6},
      {"next after the main", 2, {1, 0, 1, 0, 1, 0}, 4},
      {"wraps to 0", 5, {1, 0, 0, 0, 0, 1}, 0},
      {"main 6 never tries 5", 6, {0, 0, 0, 0, 0, 1}, 6},
      {"main 6 from 0", 6, {0, 0, 0, 1, 0, 1}, 3},
      {"main 4 tries 5 first", 4, {1, 0, 0, 0, 0, 1}, 5},
      {"the fifth try", 2, {0, 1, 1, 0, 0, 0}, 1},
  };
  // One cast for every case (a cast is most of the kit heap): each case sets the main afresh.
  Cast c = NewCast(0, 6);
  ChunkData* focus = reinterpret_cast<ChunkData*>(qt::NewBlock(496));
  ChunkData* elsewhere = reinterpret_cast<ChunkData*>(qt::NewBlock(496));
  FocusOn(focus);
  for (const Case& k : cases) {
    u32& state = ControllerProgress(c.controller)->state;
    state = (state & ~(15u << 8)) | (k.main << 8);
    for (u32 t = 0; t < 6; ++t) c.characters[t].instance->chunk = k.in_focus[t] != 0 ? focus : elsewhere;
    const u32 answer = GameController_SwitchToCharacterInFocus(c.controller);
    if (answer != (k.chosen != 6 ? 1u : 0u) || Main(c) != (k.chosen != 6 ? k.chosen : k.main)) QT_FAIL(k.label);
  }
}

// Enabling keeps the second character of before the call; with no main it takes the one in focus.
QT_TEST(CharacterSwitch, EnablingKeepsTheSecond) {
  Cast c = NewCast(1, 3);
  GameController_EnableCharacters(c.controller, 0);
  QT_EXPECT_EQ(Main(c), 1u);
  QT_EXPECT_EQ(Second(c), 3u);
  QT_EXPECT_EQ(Input(c, 1), 0x77u);
  QT_EXPECT_TRUE(Stilled(c, 3));

  Cast d = NewCast(6, 2);
  ChunkData* focus = reinterpret_cast<ChunkData*>(qt::NewBlock(496));
  FocusOn(focus);
  d.characters[4].instance->chunk = focus;
  GameController_EnableCharacters(d.controller, 0);
  QT_EXPECT_EQ(Main(d), 4u);
  QT_EXPECT_EQ(Second(d), 2u);
  QT_EXPECT_EQ(Input(d, 4), 0x77u);
}

// The marker order of a character's ride and mode nodes: each node added, from the last in the order
// to the first, becomes the one found.
QT_TEST(CharacterSwitch, AgentNodeOrder) {
  InstanceContext* c = qt::NewContext(nullptr);
  QT_EXPECT_EQ(AgentNodeOf2(c), nullptr);
  const u32 lowest_first[] = {19, 18, 20, 17, 16, 12, 15, 14, 13};
  for (u32 node_class : lowest_first) {
    GameNode* added = qt::AddKitNode(c, node_class, 64);
    if (AgentNodeOf2(c) != added) QT_FAIL("node class order");
  }
}

// A focus loader whose chunk reference is empty focuses on no chunk (0): a character standing in
// no chunk is the one chosen.
QT_TEST(CharacterSwitch, EmptyFocusReferenceChoosesACharacterInNoChunk) {
  Cast c = NewCast(2, 6);
  ChunkData* elsewhere = reinterpret_cast<ChunkData*>(qt::NewBlock(496));
  FocusOn(elsewhere);
  auto* loading = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  qt::FieldAt<u32>(loading->focus_loader->sm2, 28) = 0;
  for (u32 t = 0; t < 6; ++t) c.characters[t].instance->chunk = t != 4 ? elsewhere : nullptr;
  QT_EXPECT_EQ(GameController_SwitchToCharacterInFocus(c.controller), 1u);
  QT_EXPECT_EQ(Main(c), 4u);
}
