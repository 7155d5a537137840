// Playable characters for module tests: an instance of type 0 built by the kit's object builder
// with the product's context, holders, helper and parts. Game fiber only.
#pragma once

#include "game/core/joint_chain.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/object_kit.h"

struct JointAnimator;
struct ReferenceRecord;

namespace qt {

// A character of `type` (integer property 0) whose game object has `starters` starter slots (slot
// n queued as kFirstTestStarter + n), standing in a new test chunk, its starters let through.
ObjectInstance NewCharacter(s32 type, u32 starters = 80);
// The same with the instance's float and flag properties (flag values in 16-bit angle units).
ObjectInstance NewTunedCharacter(s32 type, PropValues flags, PropValues floats, u32 starters = 80);
// The same with its integer properties too (`ints`, the first the type; property 2 the health
// that the set-up gives).
ObjectInstance NewCharacterWithInts(PropValues ints, PropValues floats, u32 starters = 80);
// The slots queued on the character's instance, oldest first, into `out` (at most `max`);
// answers how many.
u32 QueuedSlots(InstanceContext* context, u32* out, u32 max);

// The newest slot queued on the character's instance (kNoQueuedSlot when none).
inline constexpr u32 kNoQueuedSlot = ~0u;
u32 NewestSlot(InstanceContext* context);

// The kinds of the object events posted to the context (what touches tell it), oldest first, into
// `out` (at most `max`); answers how many there are.
u32 ObjectEventKinds(InstanceContext* context, u32* out, u32 max);
// The same events whole: kind, node-class mask and sender.
struct PostedObjectEvent {
  u32 kind;
  u32 node_classes;
  InstanceContext* sender;
};
u32 PostedObjectEvents(InstanceContext* context, PostedObjectEvent* out, u32 max);

// A joint of id `id` (its description's byte +80) as a listener is called with it: its channels
// are already built, so the listener poses the matrix it is given.
JointAnimator* NewListenedJoint(u8 id);
// The same joint before its channels are built: its one channel a translation, under a parent joint
// node whose matrix is `parent_matrix` (scale 1): the listener's transform builds its matrix from
// them and marks it built.
JointAnimator* NewUnbuiltListenedJoint(u8 id, const Vector4& translation,
                                       const Matrix4x4& parent_matrix);

// Gives the character's context a copy of the product's class table in which the touch operation
// (19) records "CharacterTouch" (the touched instance, the direction's y bits, then its x, z and w
// bits) and the damage
// operation (9) records "CharacterDamage" (the hit's kind, its amount byte, the source, the notify
// flag, then the bits of the hit's point x, y and z).
void RecordCharacterTouchesAndDamage(ObjectInstanceContextBase* agent);

// The hand tools a character may take (the gun's and the sub-state part's scans): the list of its
// instance's node in slot 6 (+112 of the node), up to 16 entry pointers with the count in the low
// five bits of +64. An entry's counted reference at +148 names its tool; a bit of 0x70 in its byte
// +184 hides it.
struct HandToolList {
  u32 entries[16];
  u32 count;
};
struct HandToolEntry {
  u8 words[148];
  ReferenceRecord* tool;
  u8 words_152[32];
  u8 hidden;
  u8 pad[3];
};
// The character's empty hand-tool list, in a new node in slot 6.
HandToolList* GiveHandToolList(InstanceContext* character);
// Appends an entry naming `tool` (none: an empty reference) and counts it.
HandToolEntry* AddHandTool(HandToolList* list, InstanceContext* tool, u8 hidden = 0);

// One particle collision sphere of radius 1 at `at`, at half its life: the only sphere the
// particle spheres' test finds (set ParticleSphereEmitterCount() to 0 to clear it).
void PutParticleSphere(const Vector4& at);

// The co-op arm chain's data as the data image holds it: the set-up block a link's chain is made
// from (the five link lengths, then the five rest angles in radians from its word 6), and the
// deleting destructor of the joint links' class table (entry 1), which destroying a chain calls for
// each of its links (a table entry of 0 traps). Inline: only programs that link the joint chains
// use it.
inline void SetUpCoopArmChain(const f32 (&lengths)[5], const f32 (&rest_angles)[5]) {
  f32* set_up = GuestPointer<f32>(qr::guest::kCoopArmChainSetUp);
  for (s32 i = 0; i < 5; ++i) {
    set_up[i] = lengths[i];
    set_up[6 + i] = rest_angles[i];
  }
  ClassTable(qr::guest::kJointLinkMethods).Entry(kDestructorSlot, &FUN_0018b820);
}

}  // namespace qt
