/*
 * Builds title characters, rides, cameras and the controller as raw blocks linked by guest
 * addresses at fixed offsets. A character is an instance context with nodes, where the kind 12
 * node leads to an object and that object to its state; SetActiveCharacter follows the same chain
 * to fill the globals. NewTitleScene clears the calls and makes the controller, which
 * PutCharacterInSlot and AddKitCameras then write into. The ride's methods report through
 * NeighbourCall, so a test can see that they were called.
 */
#include "game/testkit/script/title_kit.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/follow_camera_rig.h"
#include "game/camera/game_camera_rig.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/flow/game_controller.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"

namespace qt {

namespace {

constexpr u32 kNodeBytes = 32;
constexpr u32 kRideTableWord = 212;
constexpr u32 kRideDestroySlot = 24;
constexpr u32 kRideTypeSlot = 64;
constexpr u32 kRideVelocitySlot = 72;
constexpr u32 kRideStepSlot = 104;
constexpr u32 kRiderLinkReference = 8;
constexpr u32 kKitRideType = 0;       // the kit keeps the ride's type and velocity at its own +0
constexpr u32 kKitRideVelocity = 16;  // and +16

// Each kind needs a function of its own because the answer is fixed in the code. The function's
// address also serves KindClass as the key of the kind.
template <u32 Kind>
u32 KindIndex(GameNode*) {
  return Kind;
}
using KindFn = u32 (*)(GameNode*);
// AddKitNode picks from this table by position, so the order 1, 6, 11, 22 must stay.
constexpr KindFn kOtherKinds[] = {&KindIndex<1>, &KindIndex<6>, &KindIndex<11>, &KindIndex<22>};
// Indexed by kind - 12, so the entries must run from 12 to 20 without a gap.
constexpr KindFn kKinds[] = {&KindIndex<12>, &KindIndex<13>, &KindIndex<14>,
                             &KindIndex<15>, &KindIndex<16>, &KindIndex<17>,
                             &KindIndex<18>, &KindIndex<19>, &KindIndex<20>};

// The kit's node class of a kind, made once a test and shared by every node of that kind, so
// that a test with many characters keeps within the kit's pool of class tables.
u32 KindClass(KindFn fn) {
  constexpr u32 kKindCount =
      sizeof kOtherKinds / sizeof kOtherKinds[0] + sizeof kKinds / sizeof kKinds[0];
  static KindFn made[kKindCount];
  static u32 tables[kKindCount];
  // Entries fill from the front, so the first empty one means that the kind has no class yet, and
  // it is the place to store it.
  u32 i = 0;
  while (i < kKindCount && made[i] != nullptr && made[i] != fn) ++i;
  if (i == kKindCount) return DefaultNodeClass(16, fn).address();
  if (made[i] == nullptr) {
    made[i] = fn;
    tables[i] = DefaultNodeClass(16, fn).address();
  }
  return tables[i];
}

u32 RideType(void* ride) {
  return static_cast<u32>(NeighbourCall("RideType", *static_cast<u32*>(ride), ride));
}
s32 RideVelocity(void* ride, Vector4* out) {
  // The call is reported before the output is written. Its result is dropped: the velocity comes
  // from the ride's +16 and the answer is 1.
  NeighbourCall("RideVelocity", 0, ride, out);
  *out = *reinterpret_cast<Vector4*>(static_cast<u8*>(ride) + kKitRideVelocity);
  return 1;
}
void RideDestroyed(void* ride, u32 flags) { NeighbourCall("RideDestroyed", 0, ride, flags); }
void RideStep(void* ride) { NeighbourCall("RideStep", 0, ride); }

}  // namespace

// The kind must be from 12 to 20. The node's word at +24 leads to the object and the object's word
// at +16 to the state; both links are made before the node joins the context.
TitleObject AddTitleObjectNode(InstanceContext* context, u32 kind) {
  GameNode* node = NewKitNode(MemoryAllocate(kNodeBytes), kNodeBytes, KindClass(kKinds[kind - 12]));
  TitleObject t{NewBlock(kKitTitleObjectBytes), NewBlock(kKitStateBytes)};
  *reinterpret_cast<u32*>(t.object + 16) = GuestAddress(t.state);
  *GuestPointer<u32>(GuestAddress(node) + 24) = GuestAddress(t.object);
  AddNodeToContext(context, node);
  return t;
}

// The type and velocity lie in the ride itself, so a test can change them between calls and the
// methods will give the new values. The class table goes to +212. With a linked instance, +8 gets
// the address of a new reference to it.
u8* NewKitRide(u32 type, const Vector4& velocity, InstanceContext* linked) {
  u8* ride = NewBlock(kKitRideBytes);
  *reinterpret_cast<u32*>(ride + kKitRideType) = type;
  *reinterpret_cast<Vector4*>(ride + kKitRideVelocity) = velocity;
  *reinterpret_cast<u32*>(ride + kRideTableWord) = ClassTable::New(10)
                                                       .Entry(kRideTypeSlot, &RideType)
                                                       .Entry(kRideVelocitySlot, &RideVelocity)
                                                       .Entry(kRideDestroySlot, &RideDestroyed)
                                                       .Entry(kRideStepSlot, &RideStep)
                                                       .address();
  if (linked != nullptr)
    *reinterpret_cast<u32*>(ride + kRiderLinkReference) = NewKitReference(linked);
  return ride;
}

// Each call makes a new reference, so two references to one instance have different addresses.
u32 NewKitReference(InstanceContext* instance) {
  u8* reference = NewBlock(8);
  *reinterpret_cast<u32*>(reference) = GuestAddress(instance);
  return GuestAddress(reference);
}

void SetActiveCharacter(InstanceContext* instance) {
  qr::guest::PlayerContextRef() = instance != nullptr ? NewKitReference(instance) : 0;
  // The kind 12 node must be in the instance already. Without one the player reference is still
  // set, but the agent and state become 0; a null instance clears all three.
  GameNode* node = instance != nullptr ? GetGameNode_(&instance->nodes, 12) : nullptr;
  const u32 agent = node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 24) : 0;
  qr::guest::ActiveCharacterAgent() = agent;
  qr::guest::ActiveCharacterState() = agent != 0 ? *GuestPointer<u32>(agent + 16) : 0;
}

GameNode* AddKitNode(InstanceContext* context, u32 kind, u32 bytes) {
  // Kind 22 is tested first because 22 - 12 = 10 lies beyond the nine entries of kKinds. Kind 14
  // takes entry 2. Below 12, only 1 and 6 are told apart, and the rest get the function of kind
  // 11.
  const KindFn fn = kind == 22   ? kOtherKinds[3]
                    : kind >= 12 ? kKinds[kind - 12]
                                 : kOtherKinds[kind == 1 ? 0 : (kind == 6 ? 1 : 2)];
  GameNode* node = NewKitNode(MemoryAllocate(bytes), bytes, KindClass(fn));
  AddNodeToContext(context, node);
  return node;
}

KitCharacter NewKitCharacter(u32 type) {
  InstanceContext* instance = NewContext(nullptr);
  TitleObject agent = AddTitleObjectNode(instance, 12);
  // The type is the holder's only integer property, at index 0; the other two property lists are
  // empty.
  const s32 ints[] = {static_cast<s32>(type)};
  InstancePropsHolderBase* holder =
      NewHolder(0, NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1}));
  *reinterpret_cast<u32*>(agent.object) = GuestAddress(instance);
  *reinterpret_cast<u32*>(agent.object + 12) = GuestAddress(holder);
  AddKitNode(instance, 1, 320);  // to the parent word at +152 and the surface code at +304
  return KitCharacter{instance, agent.object, AddKitNode(instance, 11, 64)};
}

// One block serves as both game context and controller. A later call publishes a new block, so
// pointers from an earlier call no longer reach the one the game reads.
u8* NewKitController(u32 mode) {
  constexpr u32 kControllerBytes = 6656;  // to the fade colour at +6620
  u8* controller = NewBlock(kControllerBytes);
  qr::guest::GameContext() = GuestAddress(controller);
  qr::guest::GameController() = GuestAddress(controller);
  *reinterpret_cast<u32*>(controller + game_controller::kModeWord) = mode;
  return controller;
}

void PutCharacterInSlot(u8* controller, u32 slot, InstanceContext* instance) {
  *reinterpret_cast<u32*>(controller + game_controller::kCharacterSlots + 4 * slot) =
      NewKitReference(instance);
}

// The controller must be as large as NewKitController makes it, since both rigs are constructed
// inside it. The follow node is added to the character, while the camera gets a context of its
// own.
KitCameras AddKitCameras(u8* controller, InstanceContext* character) {
  constexpr u32 kGameRig = 544, kCutsceneRig = 1152, kCurrentCamera = 528;
  constexpr u32 kFollowBytes = 1904, kFollowRig = 80, kAnchor = 32;
  GameCameraRig::Construct(reinterpret_cast<GameCameraRig*>(controller + kGameRig));
  CutsceneCameraRig::Construct(reinterpret_cast<CutsceneCameraRig*>(controller + kCutsceneRig));
  KitCameras k{NewContext(nullptr), nullptr, AddKitNode(character, 22, kFollowBytes)};
  // The view node is made after the contexts and then added to the camera's, which the follow
  // node's anchor and the controller's current camera both refer to, each through its own
  // AddReference.
  k.lens = InitCameraViewNode(MemoryAllocate(kCameraViewNodeBytes));
  AddNodeToContext(k.camera, &k.lens->base);
  ConstructFollowCameraRig(GuestPointer<FollowCameraRig>(GuestAddress(k.follow) + kFollowRig));
  *GuestPointer<ReferenceRecord*>(GuestAddress(k.follow) + kAnchor) = AddReference(k.camera);
  *reinterpret_cast<ReferenceRecord**>(controller + kCurrentCamera) = AddReference(k.camera);
  return k;
}

TitleScene NewTitleScene(u32 mode) {
  ClearCalls();
  // Braced initialisers run from left to right, so the controller is published before the agent is
  // made.
  TitleScene s{NewKitController(mode), NewBehaviourAgent(), nullptr};
  s.instance = s.agent->prototype.base.owner;
  qr::guest::PlayerContextRef() = 0;
  return s;
}

}  // namespace qt
