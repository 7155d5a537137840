// The damage and hit-point commands. Payload words, hull indices and key points come from script
// data: every query list is bounded by its own room, a found instance without the node or agent a
// message goes to is skipped, and hit points are written only into a status record that exists.
#include "game/title/commands/damage_commands.h"

#include "game/agents/key_points.h"
#include "game/character/character_damage.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u16 kKeyword = 0xFFFF;  // the tag of a bare keyword
constexpr u32 kOwnPosition = 255;  // key point: the instance's own position
struct ContactMessage;
// Room for the volume query of 514. The same constant sizes the result array and is passed to the
// query as its limit, and the two must stay equal.
constexpr u32 kVolumeRoom = 64;
constexpr u32 kHullRoom = 20;
constexpr u32 kHitPointShift = 6;  // bits 6-13 of the status word
// Hit points are eight bits wide, so a stored value lies between 0 and 255.
constexpr u32 kBareMask = 0xFFu;

// CreateDamageCommand's options word (+32).
constexpr u32 kValueGiven = 1u << 0;
// Set by token 535 when its value is 0 and cleared by any other value.
constexpr u32 kAddMask400 = 1u << 1;
constexpr u32 kOffsetGiven = 1u << 2;
constexpr u32 kNarrowKinds = 1u << 3;
constexpr u32 kKind1000Only = 1u << 4;
// The key point takes the eight bits 5 to 12, which is why the next flag is bit 13.
constexpr u32 kKeyPointShift = 5;
constexpr u32 kNearestOnly = 1u << 13;

// The contact message a receiver's entry 9 reads: the default vector, a value over its w, the
// damage-kind mask and the amount.
struct alignas(16) ContactMessage {
  // The fields in use end at byte 21, and the 16-byte alignment rounds the object up to 32 bytes.
  // The float at +12 overlies the w of the vector that the constructor fills, so it is overwritten
  // only when the script gives a value.
  u8 bytes[24];
  f32& value() { return *reinterpret_cast<f32*>(bytes + 12); }
  u32& mask() { return *reinterpret_cast<u32*>(bytes + 16); }
  u8& amount() { return bytes[20]; }
};

// The mask bit of a damage-kind keyword, 0 for any other keyword; 547 only where `with_547`.
u32 DamageKindBit(u32 keyword, bool with_547) {
  // The keyword ranges map to bits with gaps: 539-546 give bits 1-8, 547 gives bit 10, 548-556
  // give bits 11-19, 557-559 give bits 21-23 and 566 gives bit 24. For example 548 - 537 = 11, so
  // 0x800. Bits 0, 9 and 20 are never returned.
  if (keyword >= 539 && keyword <= 546) return 1u << (keyword - 538);
  if (keyword == 547) return with_547 ? 0x400u : 0u;
  if (keyword >= 548 && keyword <= 556) return 1u << (keyword - 537);
  if (keyword >= 557 && keyword <= 559) return 1u << (keyword - 536);
  return keyword == 566 ? 0x1000000u : 0u;
}

InstanceContext* Owner(GameNode* node) { return node != nullptr ? node->owner : nullptr; }
u32 Word(const void* record, u32 offset) {
  return *GuestPointer<u32>(GuestAddress(record) + offset);
}

// Calls the message entry of the agent at `agent` (0: none, nothing sent).
void Deliver(u32 agent, ContactMessage* message, InstanceContext* sender, u32 flag) {
  if (agent != 0)
    CallClassTableAt(GuestPointer<void>(agent), ObjectInstanceContextBase::kTableWord,
                     agent_op::kDamage, message, sender, flag);
}
// To the agent of the instance's main object node (none: nothing sent).
void DeliverToMainNode(InstanceContext* found, ContactMessage* message, InstanceContext* sender,
                       u32 flag) {
  // The word at +24 of the node is the address of its agent, 0 when there is none. HitPoints
  // follows the same word.
  if (GameNode* node = AgentNodeOf(found)) Deliver(Word(node, 24), message, sender, flag);
}

// The volume's centre: the own position (moved by the offset along the place's axes when one is
// given) for key point 255; else the key point's position, the own position when it has none.
Vector4 DamageCentre(ScriptCommand* command, InstanceContext* context) {
  ObjectPlace* place = context->place;
  Vector4 centre = FUN_0019ab68(place)->position;
  const u32 key_point = (Payload<u32>(command, 32) >> kKeyPointShift) & 0xFFu;
  if (key_point != kOwnPosition) {
    // The centre already holds the instance's own position, which stands if the key point supplies
    // none. The script's offset is not applied to key points.
    KeyPointPosition(context, key_point, &centre, nullptr);
    return centre;
  }
  if ((Payload<u32>(command, 32) & kOffsetGiven) == 0) return centre;
  // Called before the matrix is read, since the offset is turned by the place's axes.
  RotateAndTranslate(place);
  const f32* m = place->matrix.m;
  const f32 ox = Payload<f32>(command, 16), oy = Payload<f32>(command, 20),
            oz = Payload<f32>(command, 24);
  // Each axis of the place is a row of the matrix, so an offset of (2, 0, 0) adds twice the first
  // row. If that row is (0, 0, 1), the centre moves by 2 along the world's z. The translation row
  // is left out because the centre already starts at the position.
  centre.x = centre.x + ((ox * m[0] + oy * m[4]) + oz * m[8]);
  centre.y = centre.y + ((ox * m[1] + oy * m[5]) + oz * m[9]);
  centre.z = centre.z + ((ox * m[2] + oy * m[6]) + oz * m[10]);
  return centre;
}

u32 GatherDamageVolume(ScriptCommand* command, InstanceContext* context,
                       InstancePropsHolderBase* props, Vector4* centre, u32 kinds, f32 size,
                       PlacementQuery* q) {
  const u32 shape_word = Payload<u32>(command, 48);
  const u32 hull = (shape_word >> 4) & 0xFu;
  // Hull value 15 means that no hull is chosen. For any other value the instance's own hull is the
  // volume, and centre, shape and size play no part.
  if (hull != 15) return FUN_001415c8(context, hull, kinds, q);
  const u32 shape = shape_word & 0xFu;
  // A shape outside 1 to 3 finds nothing, so the command ends without sending a message.
  if (shape < 1 || shape > 3) return 0;
  // The chunk queries take the centre as four floats, and the size travels in the w. The cylinder
  // case sets w back to 1 afterwards. In the sphere case it keeps the size, which does not disturb
  // the nearest search, as that reads x, y and z only.
  centre->w = size;
  u32 n;
  if (shape == 3) {
    n = ChunkInstancesInCylinder(context->chunk, &centre->x, kinds, q,
                                 GetTaggedFloat(&Payload<TaggedValue>(command, 56), props));
    centre->w = 1.0f;
  } else {
    // Shapes 1 and 2 are the same sphere and differ only in the last argument.
    n = ChunkInstancesInSphere(context->chunk, &centre->x, kinds, q, shape == 1 ? 1u : 0u);
  }
  return n;
}

// Follows node, agent (+24), status record (agent +16) and status word (record +20). A zero at any
// step before the word gives null, which the callers take as having no hit points to change.
u32* HitPoints(GameNode* node) {
  const u32 agent = node != nullptr ? Word(node, 24) : 0;
  const u32 status = agent != 0 ? *GuestPointer<u32>(agent + 16) : 0;
  return status != 0 ? GuestPointer<u32>(status + 20) : nullptr;
}
// Replaces bits 6 to 13 and keeps the rest of the word. The value is cut to eight bits here, so
// limiting it is up to the caller: 300 would be stored as 44.
void StoreHitPoints(u32* status, u32 points) {
  *status = (*status & ~(kBareMask << kHitPointShift)) | ((points & kBareMask) << kHitPointShift);
}

}  // namespace

// Measured to the centre of the world box, not to the instance's position. The square root is left
// out because the results are only compared with each other.
f32 BoxCentreDistanceSquared(InstanceContext* c, const Vector4& to) {
  const BoundingBox* box = WorldBox(&c->collision);
  const f32 dx = (box->min.x + box->max.x) * 0.5f - to.x;
  const f32 dy = (box->min.y + box->max.y) * 0.5f - to.y;
  const f32 dz = (box->min.z + box->max.z) * 0.5f - to.z;
  return (dx * dx + dy * dy) + dz * dz;
}

// Centre, kinds and volume are settled first, then the message is filled, then it goes to the
// found instances. One message object is shared by all receivers of a run.
void Cmd514_CreateDamage_ExecuteOn(ScriptCommand* command, GameNode* node) {
  ContactMessage message;
  ContactMessage_Construct(message.bytes);
  InstancePropsHolderBase* props = PacketProperties(node);
  InstanceContext* context = Owner(node);
  if (context == nullptr) return;
  const f32 size = GetTaggedFloat(&Payload<TaggedValue>(command, 52), props);
  u32 results[kVolumeRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kVolumeRoom);
  // Keeps the instance that causes the damage out of its own results.
  SkipInQuery(&q, context);
  Vector4 centre = DamageCentre(command, context);
  const u32 options = Payload<u32>(command, 32);
  // The two flags split the default set: 0x5E000 and 0x1000 together make 0x5F000. When both are
  // given, the first test wins and the set is 0x5E000.
  const u32 kinds = (options & kNarrowKinds) != 0    ? 0x5E000u
                    : (options & kKind1000Only) != 0 ? 0x1000u
                                                     : 0x5F000u;
  const u32 n = GatherDamageVolume(command, context, props, &centre, kinds, size, &q);
  // Cut to eight bits, as the message has a single byte for the amount.
  message.amount() = static_cast<u8>(GetTaggedInt(&Payload<TaggedValue>(command, 40), props));
  message.mask() = Payload<u32>(command, 36) | ((options & kAddMask400) != 0 ? 0x400u : 0u);
  if ((options & kValueGiven) != 0)
    message.value() = GetTaggedFloat(&Payload<TaggedValue>(command, 44), props);
  // The smaller of the returned number and the query's own count, so that the loops read no entry
  // the query did not record.
  const u16 found = n < QueryCount(&q) ? static_cast<u16>(n) : QueryCount(&q);
  if ((options & kNearestOnly) != 0) {
    // Without this test the search below would read results[0] although nothing was written there.
    if (found == 0) return;
    u16 best = 0;
    f32 nearest = BoxCentreDistanceSquared(GuestPointer<InstanceContext>(results[0]), centre);
    for (u16 i = 1; i < found; ++i) {
      const f32 d = BoxCentreDistanceSquared(GuestPointer<InstanceContext>(results[i]), centre);
      // The strict comparison keeps the earlier result when two are equally near.
      if (d < nearest) {
        nearest = d;
        best = i;
      }
    }
    DeliverToMainNode(GuestPointer<InstanceContext>(results[best]), &message, context, 1);
    return;
  }
  for (u16 i = 0; i < found; ++i)
    DeliverToMainNode(GuestPointer<InstanceContext>(results[i]), &message, context, 1);
}

void FUN_0010e088(ScriptCommand* command, const ScriptToken* t) {
  u32& options = Payload<u32>(command, 32);
  switch (t->key) {
    case 130: case 131: case 132:
      // Keys 130, 131 and 132 go to +16, +20 and +24: for 131 that is 16 + 4 * 1 = 20. A single
      // one of them is enough to switch the offset on, and the other parts then count as the
      // payload holds them.
      Payload<u32>(command, 16 + 4u * (t->key - 130u)) = t->value;
      options |= kOffsetGiven;
      break;
    case 148:
      options |= kValueGiven;
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 44));
      break;
    case 535:
      // The sense is reversed: a value of 0 turns the extra mask bit on.
      options = (options & ~kAddMask400) | (t->value == 0 ? kAddMask400 : 0u);
      break;
    case 18:
      options = (options & ~(0xFFu << kKeyPointShift)) | ((t->value & 0xFFu) << kKeyPointShift);
      break;
    case 516:
      ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 40));
      break;
    case kKeyword:
      if (t->value == 518) options |= kNarrowKinds;
      if (t->value == 581) options |= kKind1000Only;
      if (t->value == 223) options |= kNearestOnly;
      // Kinds add up over several keywords. The option keywords tested above give 0 here, so they
      // leave the mask unchanged.
      Payload<u32>(command, 36) |= DamageKindBit(t->value, true);
      break;
    default:
      break;
  }
}
QR_RETAIL_PORT(0x10E088, FUN_0010e088);

// The damage base's size: its 48 bytes, the start of every damage command's payload.
u32 CreateDamageBaseSize(ScriptCommand*) { return 48; }
QR_RETAIL_PORT(0x0011C4A8, CreateDamageBaseSize);

// Handles the tokens that describe the volume and passes the others on to FUN_0010e088, so a key
// handled here never reaches the shared parser.
void FUN_0011fa18(ScriptCommand* command, const ScriptToken* t) {
  u32& shape = Payload<u32>(command, 48);
  if (t->key == 169) {
    // The key selects the cylinder and also supplies its extra value at +56, which
    // GatherDamageVolume reads for shape 3 only.
    shape = (shape & ~0xFu) | 3u;
    ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 56));
  } else if (t->key == 566) {
    // Clearing bits 4 to 7 selects hull 0, and with it the hull query in place of the sphere or
    // cylinder. Other values of this key are ignored. The key is distinct from the keyword value
    // 566 that DamageKindBit knows.
    if (t->value == 534) shape &= ~0xF0u;
  } else if (t->key == 205) {
    ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 52));
  } else {
    FUN_0010e088(command, t);
  }
}
QR_RETAIL_PORT(0x11FA18, FUN_0011fa18);

void Cmd563_DamageOriginator_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  // The receiver is the runner's argument, not an instance found by a query, and the runner's own
  // instance is named as the sender.
  InstanceContext* target = runner->argument;
  if (target == nullptr) return;
  ContactMessage message;
  ContactMessage_Construct(message.bytes);
  message.mask() = Payload<u32>(command, 48);
  message.amount() = static_cast<u8>(
      GetTaggedInt(&Payload<TaggedValue>(command, 52), PacketProperties(runner->agent)));
  // The last argument is 0 here, where 514 and 617 pass 1.
  DeliverToMainNode(target, &message, Owner(runner->agent), 0);
}
void Cmd563_DamageOriginator_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Keyword 547 adds nothing in this command, unlike in 514.
    if (t->key == kKeyword) Payload<u32>(command, 48) |= DamageKindBit(t->value, false);
    if (t->key == 516) ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 52));
  });
}

void Cmd617_HitInstancesInBoxes_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  InstanceContext* context = Owner(runner->agent);
  if (context == nullptr) return;
  const s32 hulls = GetHullCount(&context->collision);
  ContactMessage message;
  ContactMessage_Construct(message.bytes);
  message.mask() = Payload<u32>(command, 16);
  message.amount() = 1;
  const u32 options = Payload<u32>(command, 12);
  // Created whether or not the script asks for an event, and posted only under option 4. The check
  // after the loop disposes of it when nothing refers to it.
  TriggerEventCaller* event =
      NewTriggerEvent(static_cast<u16>(Payload<s16>(command, 20)), context, 2);
  u32 results[kHullRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kHullRoom);
  q.words_12[1] = 8;
  // Option 2 is tested first and wins over option 1. The default 0x1B000 is the union of the other
  // two sets, 0x1A000 and 0x1000.
  const u32 kinds = (options & 2u) != 0 ? 0x1000u : (options & 1u) != 0 ? 0x1A000u : 0x1B000u;
  for (s32 i = 0; i < hulls; ++i) {
    CollisionHull* hull = nullptr;
    Matrix4x4 matrix;
    // Set anew for each hull, as GetInstanceHull may write to it.
    InitIdentityMatrix(&matrix);
    GetInstanceHull(&context->collision, i, &hull, &matrix);
    if (hull != nullptr) ChunkInstancesInHull(context->chunk, hull, &matrix, kinds, &q, 0);
    const u16 found = QueryCount(&q);
    for (u16 k = 0; k < found; ++k) {
      auto* other = GuestPointer<InstanceContext>(results[k]);
      // Option 4 replaces the damage: each instance found gets the event and no contact message.
      if ((options & 4u) != 0) {
        if (event != nullptr) PostEvent(&event->head, other);
      } else if (GameNode* node = GetGameNode_(&other->nodes, 1)) {
        // This message goes to the agent at +132 of the node, not to the one at +24 that
        // DeliverToMainNode uses.
        Deliver(Word(node, 132), &message, context, 1);
      }
    }
    // The query is reused for the next hull, so its count and limits are put back. With the old
    // count left in place, the instances of earlier hulls would be handled again. An instance
    // touched by two hulls is still handled once for each.
    q.count = 0;
    q.distance = gm::Bits(0x7149F2CAu);
    q.words_12[0] &= ~1u;
    q.radius = 0.0f;
  }
  // An event no instance holds goes at once.
  if (event != nullptr && event->head.reference == nullptr)
    CallClassTableAt(event, offsetof(EventCaller, table), kDestructorSlot, 3u);
}
void Cmd617_HitInstancesInBoxes_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& options = Payload<u32>(command, 12);
    if (t->key == kKeyword) {
      if (t->value == 518) options |= 1u;
      if (t->value == 581) options |= 2u;
      Payload<u32>(command, 16) |= DamageKindBit(t->value, false);
    } else if (t->key == 109) {
      options |= 4u;
      // Only the low 16 bits are kept, and Execute reads them back as a 16-bit value.
      Payload<u32>(command, 20) = t->value & 0xFFFFu;
    }
  });
}

void Cmd528_ReduceHitPoints_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  InstanceContext* context = Owner(runner->agent);
  // Only a node of class 15 is considered here, while 529 looks for class 12 first.
  u32* status = context != nullptr ? HitPoints(GetGameNode_(&context->nodes, 15)) : nullptr;
  if (status == nullptr) return;
  // The subtraction is signed so that it can fall below zero: 5 points less 8 give -3, which is
  // stored as 0. In unsigned arithmetic the result would wrap to a large number instead.
  const s32 left =
      static_cast<s32>((*status >> kHitPointShift) & kBareMask) - Payload<s32>(command, 12);
  StoreHitPoints(status, left > 0 ? static_cast<u32>(left) : 0u);
}
void Cmd528_ReduceHitPoints_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 516) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd529_SetHitPoints_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  InstanceContext* context = Owner(runner->agent);
  if (context == nullptr) return;
  const s32 value = Payload<s32>(command, 12);
  // When a class 12 node exists it alone decides, and class 15 is not tried even if the first has
  // no status record.
  if (GameNode* character = GetGameNode_(&context->nodes, 12)) {
    // The points need a status record, while the flag below needs only the agent, so the flag is
    // lifted even where no points can be stored.
    if (u32* status = HitPoints(character)) StoreHitPoints(status, static_cast<u32>(value));
    // Hit points given back lift the flag of a character at 0 (bit 14 of its agent's +112).
    if (value >= 1 && Word(character, 24) != 0)
      *GuestPointer<u32>(Word(character, 24) + 112) &= ~0x4000u;
  } else if (u32* status = HitPoints(GetGameNode_(&context->nodes, 15))) {
    StoreHitPoints(status, static_cast<u32>(value));
  }
}
void Cmd529_SetHitPoints_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 516) Payload<u32>(command, 12) = t->value;
  });
}

namespace {
// This command fills the execute-on and parse-token slots, which take a node and a single token,
// so its own code sees neither runner nor token list. The four commands below register an Execute
// and ParseTokens pair instead.
const ClassTableSlot kCreateDamageSlots[] = {
    QR_SLOT_METHOD(kCommandDestroySlot, 0, &Cmd514_CreateDamage_Dtor),
    QR_SLOT_METHOD(kCommandParseTokensSlot, 0, &ParseTokensByToken),
    QR_SLOT_METHOD(kCommandExecuteSlot, 0, &ExecuteForwardsToExecuteOn),
    QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, &Cmd514_CreateDamage_ExecuteOn),
    QR_SLOT_METHOD(kCommandGetSizeSlot, 0, &Cmd514_CreateDamage_GetSize),
    QR_SLOT_METHOD(kCommandClassIdSlot, 0, &ScriptCommand_GetClassId_0x1806),
    QR_SLOT_METHOD(kCommandParseTokenSlot, 0, &FUN_0011fa18),
};
}  // namespace
QR_CLASS_TABLE(Cmd514_CreateDamage, qr::guest::kCmd514_CreateDamageMethods, kCreateDamageSlots);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd563_DamageOriginator, &Cmd563_DamageOriginator_Execute,
                             &Cmd563_DamageOriginator_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd617_HitInstancesInBoxes, &Cmd617_HitInstancesInBoxes_Execute,
                             &Cmd617_HitInstancesInBoxes_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd528_ReduceHitPoints, &Cmd528_ReduceHitPoints_Execute,
                             &Cmd528_ReduceHitPoints_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd529_SetHitPoints, &Cmd529_SetHitPoints_Execute,
                             &Cmd529_SetHitPoints_ParseTokens);
