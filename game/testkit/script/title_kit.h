// Title records for the title conditions' module tests: per-type nodes whose title object (node
// +24) and object state record (object +16) a test fills, characters (a node of kind 12 whose
// object is the CharacterAgent), rides whose class table answers a type and a velocity, and the
// active character's globals. Records are zeroed on the game heap. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct CameraViewNode;
struct GameNode;
struct InstanceNodeType0;
struct InstanceContext;

namespace qt {

inline constexpr u32 kKitTitleObjectBytes = 704;  // a CharacterAgent reaches +656
inline constexpr u32 kKitStateBytes = 32;
inline constexpr u32 kKitRideBytes = 560;  // a skate ride's surface byte is at +552

// A node of kind `kind` (12 to 20) added to `context`, with its title object and the object's
// state record.
struct TitleObject {
  u8* object;
  u8* state;
};
TitleObject AddTitleObjectNode(InstanceContext* context, u32 kind);
// A ride of `type` whose class table answers it at entry 8 (recorded as "RideType"), writes
// `velocity` at entry 9 (recorded as "RideVelocity") and records its destruction (entry 3,
// "RideDestroyed" with the flags; nothing is freed) and its per-frame step (entry 13, "RideStep");
// a rider link (type 8) links to `linked`.
u8* NewKitRide(u32 type, const Vector4& velocity = Vector4{}, InstanceContext* linked = nullptr);
// A counted-reference record whose target is `instance`.
u32 NewKitReference(InstanceContext* instance);
// The active character: G_UnkInstanceContextRefCounter holds a reference to `instance` (null: no
// reference); its CharacterAgent and state record go into the two active-character globals (0
// when it has no kind-12 node).
void SetActiveCharacter(InstanceContext* instance);

// A zeroed node of `bytes` bytes of class `kind` (1, 6, 11, 12 to 20 or 22) added to `context`.
GameNode* AddKitNode(InstanceContext* context, u32 kind, u32 bytes);
// A playable character of character type `type`: an instance (no chunk) with a kind-12 node whose
// CharacterAgent (title object) has the instance as its owner (+0) and properties holding `type`
// as integer property 0 (+12), an object node (class 1, 320 bytes) and a controls node (class 11,
// 64 bytes).
struct KitCharacter {
  InstanceContext* instance;
  u8* agent;  // its CharacterAgent
  GameNode* controls;
};
KitCharacter NewKitCharacter(u32 type);
// A zeroed game controller (GameContext and GameController) with the mode word `mode`.
u8* NewKitController(u32 mode);
// Slot `slot` of the game controller's character slots holds a reference to `instance`.
void PutCharacterInSlot(u8* controller, u32 slot, InstanceContext* instance);
// The product's cameras on a kit controller and character: the controller's game (+544) and
// cutscene (+1152) camera rigs constructed, a camera instance with the product's lens node (no rig
// yet), the character's follow node (class 22) with the product's follow rig (+80) and that camera
// as its camera anchor (+32), and the camera held as the controller's current camera (+528).
struct KitCameras {
  InstanceContext* camera;
  CameraViewNode* lens;
  GameNode* follow;
};
KitCameras AddKitCameras(u8* controller, InstanceContext* character);
// A title command test's scene: calls cleared, a kit controller with the mode word `mode`, no
// player reference, and a behaviour agent (the kit's) in its own instance.
struct TitleScene {
  u8* controller;
  InstanceNodeType0* agent;
  InstanceContext* instance;
};
TitleScene NewTitleScene(u32 mode);

}  // namespace qt
