// The custom pickup, custom projectile and Shoot commands. The slot an object answers comes from
// its code model (disc or mod data): only slots 0-4 (pickups) and 0-8 (projectiles) with a
// parameter record are written. Shoot's key point is bounded by the model's joint table, and a
// missing joint launches from the identity.
#include "game/title/commands/projectile_commands.h"

#include "game/animation/model_joints.h"
#include "game/core/class_table.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/instances/title_object_nodes.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/instance_factory.h"
#include "game/objects/pickup_node.h"
#include "game/objects/projectile_node.h"
#include "game/objects/title_slots.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// A token with this key carries its meaning in its value, as 130 does for command 540. Shoot
// recognises keywords by kKeywordKind instead.
constexpr u16 kKeyword = 0xFFFF;
constexpr u8 kKeywordKind = 4;
// Key point number reserved for the shooter's own placement, so a joint slot numbered 255 cannot
// be chosen.
constexpr u32 kOwnMatrix = 255;

// ShootCommand's options word (+36).
constexpr u32 kAimModeShift = 8;
// The options word holds the key point in bits 0-7 and the aim mode in bits 8-10. These flags
// start at bit 11, just above the mode's mask of 0x700, so neither field can spill into them.
constexpr u32 kOffsetGiven = 1u << 11;
constexpr u32 kKeyword23 = 1u << 12;
constexpr u32 kSpeedGiven = 1u << 13;
constexpr u32 kAimAtTarget = 1u << 14;
constexpr u32 kKeyword665 = 1u << 15;
constexpr u32 kRemoved = 1u;                // instance flag

// The slot the acting node answers (class-table entry 25).
// The acting object's kind from entry 25 of its class table, or kNoSlot where the table leaves the
// entry empty: only pickup and projectile nodes fill it, and a script may name any agent.
constexpr u32 kNoSlot = 0xFFFFFFFFu;
// kNoSlot is larger than either slot count, so a caller's single "slot < count" test rejects both
// a node without a slot and a slot number out of range.
u32 ActingSlot(GameNode* node) {
  // This test has to come first, because the entry's address is computed from the table word.
  if (node->table == 0) return kNoSlot;
  const ClassEntry* entry = GuestPointer<const ClassEntry>(node->table + title_node_slot::kGetSlot);
  if (entry->function == 0) return kNoSlot;
  return CallClassTableAt(node, offsetof(GameNode, table), title_node_slot::kGetSlot);
}

// A switch bit of 539: 1 when the token's value is 0.
void SetSwitch(u32* options, u32 bits, const ScriptToken* t) {
  *options = (*options & ~bits) | (TokenIsOn2(t) != 0 ? bits : 0u);
}

// The launch matrix: the shooter's own placement, else the key point's joint with its rotation rows
// made unit length, else the identity.
void LaunchMatrix(InstanceContext* shooter, u32 key_point, Matrix4x4* m) {
  // RotateAndTranslate runs on the placement before its matrix is copied, so keep that order. This
  // path returns without normalising the rows, unlike the joint path below.
  if (key_point == kOwnMatrix) {
    RotateAndTranslate(shooter->place);
    *m = shooter->place->matrix;
    return;
  }
  // Joint 0 means the slot has no joint. That case and a joint without a world matrix both give
  // the identity, which puts the launch at the world origin along the world axes, with any offset
  // still added by the caller.
  const u32 joint = ModelJointForSlot(shooter, key_point);
  const Matrix4x4* world = joint != 0 ? JointWorldMatrix(joint) : nullptr;
  if (world == nullptr) {
    InitIdentityMatrix(m);
    return;
  }
  *m = *world;
  // Any scale left in these rows would multiply both the offset and the launch speed. A row (0, 0,
  // 2) is scaled by 0.5 to (0, 0, 1). The w components and the translation in row 3 stay as they
  // are.
  for (u32 row = 0; row < 3; ++row) {
    auto* r = reinterpret_cast<Vector4*>(&m->m[4 * row]);
    const f32 s = RSQRT_n32(r, gm::kNormaliseEps);
    r->x = r->x * s;
    r->y = r->y * s;
    r->z = r->z * s;
  }
}

// Replaces the holder's reference only when it names another instance.
void HoldInstance(ReferenceRecord** holder, InstanceContext* instance) {
  // Returning early leaves the existing reference record in place when the target is unchanged.
  // Otherwise the old record is released before the pointer to it is overwritten, and a null
  // instance leaves the holder empty.
  if (HolderTarget(holder) == instance) return;
  RemoveReference(holder);
  *holder = instance != nullptr ? AddReference(instance) : nullptr;
}

// Binds the projectile's node to the shooter, the shooter's target (option bit 14) and the hit
// event.
void BindProjectile(ScriptCommand* command, InstanceNodeType0* shooter_node,
                    InstanceContext* shooter, InstanceContext* projectile,
                    InstanceNodeType8* node) {
  // These writes assume the made node is an InstanceNodeType8, so the caller decides whether this
  // may run at all.
  const u32 options = Payload<u32>(command, 36);
  if ((options & kAimAtTarget) != 0) {
    InstanceContext* target = shooter_node->agent_ref1;
    // A target already flagged as removed is also cleared from the shooter's node, so later users
    // of agent_ref1 do not meet it again.
    if (target != nullptr && (target->flags & kRemoved) != 0) {
      shooter_node->agent_ref1 = nullptr;
      target = nullptr;
    }
    // With no usable target this passes null, which drops whatever the node held before. The
    // homing bit depends on option bit 14 alone and is set in that case too.
    HoldInstance(&node->target, target);
    node->state |= kProjectileHomingOn;
  }
  HoldInstance(&node->owner, shooter);
  // This is a bare guest address, not a counted reference like the owner above.
  projectile->collision.skip_partner = GuestAddress(shooter);
  node->hit_message = Payload<s16>(command, 34);
  if ((options & kKeyword665) != 0) node->state |= kProjectileNoDeflect;
  // The launch request goes last, when the references, state bits and hit message it may depend on
  // are already in the node.
  FUN_0010a6e8(&node->prototype.base, GetContextClock(projectile), kProjectileLaunch);
}

}  // namespace

// The record belongs to the slot and not to the acting node, so the new values apply to whatever
// else uses the same slot.
void Cmd539_HX_SetPickup_ExecuteOn(ScriptCommand* command, GameNode* node) {
  const u32 slot = ActingSlot(node);
  PickupParams* p = slot < kPickupSlots ? PickupSlotParams(slot) : nullptr;
  if (p == nullptr) return;
  const f32 radius = Payload<f32>(command, 12);
  p->reach = radius;
  // The square is stored beside the radius and both must change together: a radius of 3 gives 9.
  p->reach_squared = radius * radius;
  p->attraction = Payload<f32>(command, 16);
  p->flight_speed = Payload<f32>(command, 20);
  // Bits 0-10 are replaced as a group, so a switch the script did not name takes the payload's
  // value instead of keeping the record's. Bits 11 and up are preserved.
  p->flags = (p->flags & ~0x7FFu) | (Payload<u32>(command, 24) & 0x7FFu);
}
void Cmd539_HX_SetPickup_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32* options = &Payload<u32>(command, 24);
    switch (t->key) {
      // The value is stored as raw bits and read back as f32 by ExecuteOn, so no conversion may be
      // added here. Either of keys 542 and 543 sets bit 10.
      case 542: Payload<u32>(command, 12) = t->value; *options |= 1u << 10; break;
      case 543: Payload<u32>(command, 16) = t->value; *options |= 1u << 10; break;
      case 551: Payload<u32>(command, 20) = t->value; break;
      case 544: SetSwitch(options, 1u << 0, t); break;
      case 545: SetSwitch(options, 1u << 1, t); break;
      case 546: SetSwitch(options, 1u << 2, t); break;
      case 547: SetSwitch(options, 1u << 3, t); break;
      case 549: SetSwitch(options, 1u << 4, t); break;
      case 548: SetSwitch(options, 1u << 5, t); break;
      case 540: SetSwitch(options, 1u << 6, t); break;
      case 541: SetSwitch(options, 1u << 7, t); break;
      // Sets or clears the switches of keys 549 and 548 together. One of those keys handled
      // afterwards can still change its own bit.
      case 550: SetSwitch(options, (1u << 4) | (1u << 5), t); break;
      // A two-bit field in bits 8-9, cleared first so that a repeated token replaces it and does
      // not merge with it. A value of 6 is cut to 2 and gives 0x200.
      case 516: *options = (*options & ~(3u << 8)) | ((t->value & 3u) << 8); break;
      default: break;
    }
  });
}

void Cmd540_HX_SetProjectile_ExecuteOn(ScriptCommand* command, GameNode* node) {
  const u32 slot = ActingSlot(node);
  ProjectileParams* p = slot < kProjectileSlots ? ProjectileSlotParams(slot) : nullptr;
  if (p == nullptr) return;
  // Reaches a field by its byte offset in the record and copies raw bits, so float values from the
  // script pass through unchanged.
  auto word = [p](u32 offset) -> u32& { return *GuestPointer<u32>(GuestAddress(p) + offset); };
  const u32 options = Payload<u32>(command, 12);
  // Unlike the fields below, this one has no option bit and is overwritten on every run, whether
  // or not the script gave key 551.
  word(4) = Payload<u32>(command, 16);
  // The tagged value is resolved when the command runs, against the acting node's properties, so
  // one command can give different results for different agents.
  if ((options & (1u << 5)) != 0) {
    p->gravity = GetTaggedFloat(&Payload<TaggedValue>(command, 32), PacketProperties(node));
    p->flags |= 64;
  }
  if ((options & (1u << 4)) != 0) {
    word(16) = Payload<u32>(command, 20);
    word(20) = Payload<u32>(command, 24);
    p->flags |= 256;
  }
  if ((options & (1u << 6)) != 0) {
    word(12) = Payload<u32>(command, 28);
    p->flags |= 128;
  }
  // The flags in this method are only added. A later run without the option leaves the bit set in
  // the slot's record.
  if ((options & (1u << 7)) != 0) p->flags |= 512;
}
void Cmd540_HX_SetProjectile_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& options = Payload<u32>(command, 12);
    switch (t->key) {
      case 516: options = (options & ~0xFu) | (t->value & 0xFu); break;
      case 551: Payload<u32>(command, 16) = t->value; break;
      case 120: Payload<u32>(command, 20) = t->value; options |= 1u << 4; break;
      // This key sets no option bit: its value reaches the record only when key 120 is given as
      // well.
      case 144: Payload<u32>(command, 24) = t->value; break;
      case 122: Payload<u32>(command, 28) = t->value; options |= 1u << 6; break;
      case 106:
        ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 32));
        options |= 1u << 5;
        break;
      case kKeyword: if (t->value == 130) options |= 1u << 7; break;
      default: break;
    }
  });
}

// Resets the shared factory's request state, works out the launch matrix, creates the instance,
// then gives it velocity, bindings and the hit event. The early return comes before the factory is
// touched, so a missing shooter, factory or chunk table leaves its state as it was.
void Cmd548_Shoot_ExecuteOn(ScriptCommand* command, GameNode* node) {
  InstanceContext* shooter = node->owner;
  GameResourceManager* factory = GameFactory();
  auto* chunks = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  if (shooter == nullptr || factory == nullptr || chunks == nullptr) return;
  ChunkEntry* chunk = GetChunkMetaFromInstanceContext(chunks, shooter);
  // Request settings live in the factory and would carry over from an earlier creation, so they
  // are reset before CreateInstance reads them.
  UseRecordProperties(factory);
  ClearRequestBit1(factory);
  RequestSpawnedSlot(factory);
  CancelPersistentFlagSlots(factory);
  ClearRequestBit4(factory);
  factory->set_mask = 0;
  const u32 options = Payload<u32>(command, 36);
  Matrix4x4 m;
  LaunchMatrix(shooter, options & 0xFFu, &m);
  const Vector4* rows = reinterpret_cast<const Vector4*>(m.m);
  Vector4 position = rows[3];
  // The offset is given in the launch matrix's axes and turned into world space by its rows. With
  // row 0 equal to (0, 0, -1), an x offset of 2 moves the position by -2 in z. Keep the grouping
  // of the sums: float addition is not associative, and another order can change the last bits.
  if ((options & kOffsetGiven) != 0) {
    const f32 ox = Payload<f32>(command, 16), oy = Payload<f32>(command, 20),
              oz = Payload<f32>(command, 24);
    position.x = position.x + ((ox * rows[0].x + oy * rows[1].x) + oz * rows[2].x);
    position.y = position.y + ((ox * rows[0].y + oy * rows[1].y) + oz * rows[2].y);
    position.z = position.z + ((ox * rows[0].z + oy * rows[1].z) + oz * rows[2].z);
  }
  s32 angles[3];
  AnglesOfMatrix(&m, angles);
  // The mask drops the top bit of the 16-bit id, so 0x8005 asks for object 5. Without a chunk
  // nothing is created, and the steps below skip themselves on the null pointer.
  InstanceContext* projectile =
      chunk != nullptr
          ? CreateInstance(factory, chunk, static_cast<u16>(Payload<s16>(command, 32)) & 0x7FFFu,
                           &position, angles)
          : nullptr;
  GameNode* made = projectile != nullptr ? GetGameNode_(&projectile->nodes, 1) : nullptr;
  if (made != nullptr) {
    // Row 2 is the forward axis: (0, 0, 1) at speed 20 gives (0, 0, 20), with w copied unscaled.
    // When the script gave no speed the node's own launch velocity is left alone.
    if ((options & kSpeedGiven) != 0) {
      const f32 speed = Payload<f32>(command, 40);
      const Vector4 velocity{rows[2].x * speed, rows[2].y * speed, rows[2].z * speed, rows[2].w};
      CallClassTableAt(made, GameNode::kTableWord, title_node_slot::kSetLaunchVelocity, &velocity,
                       -1.0f);
    }
    made->activity_allowance = 0xFFFF;
    // Only a node that answers 0 here is treated as an InstanceNodeType8 and bound. Any other
    // keeps the velocity set above but gets no owner, target or hit message.
    if (CallClassTableAt(made, GameNode::kTableWord, object_node_slot::kMotionActive) == 0) {
      BindProjectile(command, reinterpret_cast<InstanceNodeType0*>(node), shooter, projectile,
                     reinterpret_cast<InstanceNodeType8*>(made));
    }
  }
  // -1 stands for no event. The event depends on the instance alone, so it is posted even when the
  // instance has no game node.
  const s16 hit = Payload<s16>(command, 34);
  if (projectile != nullptr && hit != -1) {
    if (TriggerEventCaller* event = NewTriggerEvent(static_cast<u16>(hit), shooter, 2))
      PostEvent(&event->head, projectile);
  }
  // Reached on every path after the first check, including a failed creation, so the bit cleared
  // above is always set again.
  SetRequestBit4(factory);
}
void Cmd548_Shoot_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& options = Payload<u32>(command, 36);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Each token is offered to the vector first, before the keyword test. The vector fills payload
    // bytes 16-31 and ends right before the object id at 32.
    TokenVectorComponent(t, &Payload<Vector4>(command, 16));
    if (t->kind == kKeywordKind) {
      const u32 k = t->value;
      if (k >= 38 && k <= 43) {
        // Keywords 42 and 43 give modes 0 and 1, so 43 stores 0x100. The field is cleared first,
        // so the last of these keywords wins.
        const u32 mode = k == 42 ? 0 : k == 43 ? 1 : k - 36;  // 38-41 give modes 2-5
        options = (options & ~(7u << kAimModeShift)) | (mode << kAimModeShift);
      }
      if (k == 23) options |= kKeyword23;
      if (k == 665) options |= kKeyword665;
      return;
    }
    switch (t->key) {
      case 137: Payload<u16>(command, 32) = static_cast<u16>(t->value); break;
      case 109: Payload<u16>(command, 34) = static_cast<u16>(t->value); break;
      // Only the low byte is kept, so a value of -1 becomes 255 and selects the shooter's own
      // placement.
      case 18: options = (options & ~0xFFu) | (t->value & 0xFFu); break;
      case 121: options |= kAimAtTarget; break;
      case 57: Payload<u32>(command, 40) = t->value; options |= kSpeedGiven; break;
      default: break;
    }
  });
  // Runs after the loop because the components arrive in separate tokens. One component beyond the
  // limit in either direction is enough: (0, -1, 0) sets the bit, while (0, 0, 0.00001) counts as
  // no offset.
  const f32 limit = gm::Bits(0x3851B717u);  // 5e-5
  for (u32 i = 0; i < 3; ++i) {
    const f32 v = Payload<f32>(command, 16 + 4 * i);
    if (v > limit || v < -limit) options |= kOffsetGiven;
  }
}

// In all three tables the execute entry is the shared forwarder, and the work sits in the
// ExecuteOn entry, which receives the acting node instead of the runner.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd539_HX_SetPickup, &ExecuteForwardsToExecuteOn,
                             &Cmd539_HX_SetPickup_ParseTokens, &Cmd539_HX_SetPickup_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd540_HX_SetProjectile, &ExecuteForwardsToExecuteOn,
                             &Cmd540_HX_SetProjectile_ParseTokens,
                             &Cmd540_HX_SetProjectile_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd548_Shoot, &ExecuteForwardsToExecuteOn, &Cmd548_Shoot_ParseTokens,
                             &Cmd548_Shoot_ExecuteOn);
