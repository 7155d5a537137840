#include "game/flow/character_switch.h"

#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_loader.h"
#include "game/platform/ports.h"
#include "game/world/chunk_world.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kInputNode = 11;      // +24 the pad input the character reads, 0 none
constexpr u32 kCharacterNode = 12;  // +24 the character record
constexpr u32 kCameraNode = 22;  // the follow camera: +32 its target, +420 the followed character
constexpr u32 kCameraTarget = 32;
constexpr u32 kCameraCharacter = 420;
constexpr u32 kControllerPad = 60;        // the controller's pad input
constexpr u32 kControllerCameraRef = 528;  // counted reference to the camera's target
constexpr u32 kCameraShakeTarget = 48;     // the camera shake's reference to the player's camera
constexpr u32 kChunkFocusWord = 488;
constexpr u32 kMainShift = 8, kSecondShift = 12;

u32& Word(u32 address) { return *GuestPointer<u32>(address); }
u32& ModeState(u8* controller) { return ControllerProgress(controller)->state; }
u32 Nibble(u8* controller, u32 shift) { return (ModeState(controller) >> shift) & 0xFu; }
void SetNibble(u8* controller, u32 shift, u32 value) {
  ModeState(controller) = (ModeState(controller) & ~(0xFu << shift)) | ((value & 0xFu) << shift);
}

InstanceContext* Character(u8* controller, u32 type) {
  return ProgressCharacter(ControllerProgress(controller), type);
}

u32 NodeWord(InstanceContext* c, u32 node_class, u32 offset) {
  GameNode* node = GetGameNode_(&c->nodes, node_class);
  return node != nullptr ? GuestAddress(node) + offset : 0;
}

// The character no longer reads the pad and its movement values are the resting ones.
void StillCharacter(InstanceContext* c) {
  if (const u32 input = NodeWord(c, kInputNode, 24)) Word(input) = 0;
  const u32 holder = NodeWord(c, kCharacterNode, 24);
  const u32 record = holder != 0 ? Word(holder) : 0;
  if (record == 0) return;
  Word(record + 224) = 0;
  Word(record + 228) = 0;
  Word(record + 232) = 0;
  *GuestPointer<f32>(record + 236) = 1.0f;
}

InstanceContext* HeldContext(u32 holder_address) {
  return static_cast<InstanceContext*>(
      HolderTarget(GuestPointer<ReferenceRecord*>(holder_address)));
}

// The holder at `holder_address` refers to `c` (a new reference unless it already does).
void Hold(u32 holder_address, InstanceContext* c) {
  auto** holder = GuestPointer<ReferenceRecord*>(holder_address);
  if (HolderTarget(holder) == c) return;
  RemoveReference(holder);
  *holder = AddReference(c);
}

// Puts the follow camera on `c` and back on the registry, its target active and with the player.
void TakeCamera(u8* controller, InstanceContext* c) {
  GameNode* camera = GetGameNode_(&c->nodes, kCameraNode);
  if (camera == nullptr) return;
  const u32 node = GuestAddress(camera);
  Hold(node + kCameraCharacter, c);
  RegisterNode(camera->owner != nullptr ? camera->owner : c, 0, camera);
  InstanceContext* target = HeldContext(node + kCameraTarget);
  if (target == nullptr) return;
  CallActivate(target);
  Hold(GuestAddress(controller) + kControllerCameraRef, target);
  Hold(qr::guest::kCameraShake + kCameraShakeTarget, target);
  if (c->chunk != nullptr) MoveToChunk(c->chunk, target);
}

void NamePlayer(InstanceContext* c) {
  Hold(qr::guest::kPlayerContextRef, c);
  const u32 holder = NodeWord(c, kCharacterNode, 24);
  const u32 record = holder != 0 ? Word(holder) : 0;
  const u32 helper = record != 0 ? Word(record + 16) : 0;
  qr::guest::PlayableCharacter() = record;
  qr::guest::ActiveCharacterAgent() = record;
  qr::guest::PlayableCharacterHelper() = helper;
  qr::guest::ActiveCharacterState() = helper;
  if (ChunkData* chunk = c->chunk) {
    u8* fields = GuestPointer<u8>(qr::guest::kPlayerChunkFields);
    const u32 focus = *reinterpret_cast<u32*>(reinterpret_cast<u8*>(chunk) + kChunkFocusWord);
    fields[1] = 1;
    fields[2] = 0;
    *reinterpret_cast<f32*>(fields + 4) = 1.0f;
    *reinterpret_cast<u32*>(fields + 8) = focus;
    *reinterpret_cast<u32*>(fields + 12) = focus;
  }
}

// The chunk the played chunk's loader is focused on (its SM2 loader's chunk reference), 0 none.
u32 FocusChunk() {
  const auto* manager = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  const ChunkLoader* played = manager != nullptr ? manager->focus_loader : nullptr;
  const u32 record = played != nullptr ? GuestAddress(played->sm2) : 0;
  const u32 reference = record != 0 ? Word(record + 28) : 0;
  return reference != 0 ? Word(reference) : 0;
}

}  // namespace

GameNode* AgentNodeOf2(InstanceContext* context) {
  static const u32 kOrder[] = {13, 14, 15, 12, 16, 17, 20, 18, 19};
  for (u32 node_class : kOrder) {
    if (GameNode* node = GetGameNode_(&context->nodes, node_class)) return node;
  }
  return nullptr;
}

u32 GameController_DisableCharacter(u8* controller, u32 type, u32, u32 release_camera) {
  InstanceContext* c = Character(controller, type);
  if (c == nullptr) return 0;
  StillCharacter(c);
  if (release_camera == 0) return 1;
  if (GameNode* camera = GetGameNode_(&c->nodes, kCameraNode)) {
    UnregisterNode(camera->owner, 0, camera);
    if (InstanceContext* target = HeldContext(GuestAddress(camera) + kCameraTarget))
      CallDeactivate(target);
  }
  return 1;
}

u32 GameController_SwitchCharacter(u8* controller, u32 type, u32 make_main, u32 camera) {
  InstanceContext* c = Character(controller, type);
  if (c == nullptr) return 0;
  if (make_main == 0) {
    GameController_DisableCharacter(controller, Nibble(controller, kSecondShift), 0, camera);
    SetNibble(controller, kSecondShift, type);
    return 1;
  }
  GameController_DisableCharacter(controller, Nibble(controller, kMainShift), 0, camera);
  TakeCamera(controller, c);
  if (const u32 input = NodeWord(c, kInputNode, 24))
    Word(input) = *reinterpret_cast<u32*>(controller + kControllerPad);
  NamePlayer(c);
  SetNibble(controller, kMainShift, type);
  return 1;
}

u32 GameController_SwitchToCharacterInFocus(u8* controller) {
  const u32 focus = FocusChunk();
  const u32 main = Nibble(controller, kMainShift);
  const u32 first = main >= 5 ? 0 : main + 1;
  for (u32 i = 0; i < 5; ++i) {
    const u32 type = (first + i) % kCharacterTypes;
    InstanceContext* c = Character(controller, type);
    if (c != nullptr && GuestAddress(c->chunk) == focus) {
      return GameController_SwitchCharacter(controller, type, 1, 1);
    }
  }
  return 0;
}

void GameController_EnableCharacters(u8* controller, u32 camera) {
  const u32 main = Nibble(controller, kMainShift);
  const u32 second = Nibble(controller, kSecondShift);
  u32 chosen = main;
  if (Character(controller, main) == nullptr &&
      GameController_SwitchToCharacterInFocus(controller) != 0) {
    chosen = Nibble(controller, kMainShift);
  }
  GameController_SwitchCharacter(controller, chosen, 1, camera);
  if (Character(controller, second) == nullptr) return;
  if (InstanceContext* present = Character(controller, Nibble(controller, kSecondShift)))
    StillCharacter(present);
  SetNibble(controller, kSecondShift, second);
}

QR_RETAIL_PORT(0x00172280, AgentNodeOf2);
QR_RETAIL_PORT(0x00178040, GameController_DisableCharacter);
QR_RETAIL_PORT(0x00177BA8, GameController_SwitchCharacter);
QR_RETAIL_PORT(0x001771B0, GameController_SwitchToCharacterInFocus);
QR_RETAIL_PORT(0x0017C248, GameController_EnableCharacters);
