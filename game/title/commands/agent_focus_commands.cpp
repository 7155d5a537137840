// The focus and agent-reference commands.
#include "game/title/commands/agent_focus_commands.h"

#include "game/agents/focus.h"
#include "game/agents/target_designator.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/packet_targets.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

// Bounds both the query's result array and the match array of RandomRequested; with the same size
// for both, no match is dropped.
constexpr u32 kGathered = 128;
constexpr f32 kPresent = 5e-5f;  // a vector component beyond this counts
// An instance flag: MarkRequested sets it on a chosen target, and RequestFlags can demand or
// forbid it in a later search.
constexpr u32 kClaimedFlag = 0x100u;
// Value of the 4-bit linked field that stands for no designator; Execute translates it to
// kNoDesignator.
constexpr u32 kNoLinked = 15;
constexpr u32 kNearestPointSkip = 16;  // route point flag the nearest-point search leaves out
constexpr u16 kNearPointFlag = 4;
constexpr f32 kNearPointDistance = 30.0f;
constexpr u32 kStaticCollision = 64;

// Bits of +44.
constexpr u32 kNearest = 1u << 19;
constexpr u32 kOffsetPresent = 1u << 20;
constexpr u32 kRandom = 1u << 22;
constexpr u32 kClaim = 1u << 29;
constexpr u32 kAlsoRef2 = 1u << 30;
// Bits of +48.
constexpr u32 kNoDefaultFlag = 1u << 2;
constexpr u32 kCurrentAllowed = 1u << 5;
constexpr u32 kRequireFlag400 = 1u << 6;

// The word at +44 packs the space (bits 0 to 3), linked designator (4 to 7), designator (8 to 15),
// list A count (16 to 18), kind (23 to 26) and claim filter (27 and 28) around the single flags
// above. The word at +48 holds the slot (bits 0 and 1) and list B count (3 and 4). A new field
// must avoid these ranges.
u32 ListACount(ScriptCommand* c) { return (Payload<u32>(c, 44) >> 16) & 7u; }
u32 ListBCount(ScriptCommand* c) { return (Payload<u32>(c, 48) >> 3) & 3u; }
u32 Slot(ScriptCommand* c) { return Payload<u32>(c, 48) & 3u; }

// The instance's type id: the s16 at +6 of its class-1 node's object record; false without one.
bool TypeId(InstanceContext* instance, s16* id) {
  // `id` is written only on success, so callers must test the result before using it.
  GameNode* node = GetGameNode_(&instance->nodes, kObjectNodeClass);
  const u32 record = node != nullptr ? reinterpret_cast<Agent*>(node)->prototype.linked_record : 0;
  if (record == 0) return false;
  *id = *GuestPointer<s16>(record + 6);
  return true;
}

// The candidate nearest `p` (list A's only when `listed`), `current` left out; the first of equals.
InstanceContext* NearestRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                  u32 count, bool listed, const Vector4& p,
                                  InstanceContext* current) {
  InstanceContext* best = nullptr;
  f32 best_d = 1e30f;
  for (u32 i = 0; i < count; ++i) {
    InstanceContext* c = candidates[i];
    // Without a list A every candidate but the current one competes, whatever its type.
    if (c == current || (listed && !RequestMatches(command, c, 0))) continue;
    const f32 d = gm::DistanceSquared3(InstancePosition(c), p);
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  }
  return best;
}

// With both lists: the holder of the first candidate of list B whose holder is of list A.
InstanceContext* HeldRequested(ScriptCommand* command, InstanceContext* const* candidates,
                               u32 count) {
  for (u32 i = 0; i < count; ++i) {
    // The holder is fetched before the type test but may be null, so it is checked before it is
    // matched.
    InstanceContext* holder = candidates[i]->attachment_parent;
    if (RequestMatches(command, candidates[i], 1) && holder != nullptr &&
        RequestMatches(command, holder, 0)) {
      return holder;
    }
  }
  return nullptr;
}

// The tests run in order of priority: both lists, then nearest, then no list A, then random or
// first. Needs at least one candidate, because candidates[0] is read without a check.
InstanceContext* ChooseRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                 u32 count, const Vector4& p, InstanceContext* current) {
  const u32 word = Payload<u32>(command, 44);
  const bool listed = ListACount(command) != 0;
  // Only the nearest search leaves the current target out; the other choices may pick it again.
  // With kCurrentAllowed set, the skip pointer is null and the nearest search may keep it too.
  InstanceContext* skip = (Payload<u32>(command, 48) & kCurrentAllowed) != 0 ? nullptr : current;
  if (listed && ListBCount(command) != 0) return HeldRequested(command, candidates, count);
  if ((word & kNearest) != 0) return NearestRequested(command, candidates, count, listed, p, skip);
  if (!listed) return candidates[0];
  return (word & kRandom) != 0 ? RandomRequested(command, candidates, count)
                               : FirstRequested(command, candidates, count);
}

// The query's required and excluded instance flags.
void RequestFlags(ScriptCommand* command, u32* required, u32* excluded) {
  const u32 word = Payload<u32>(command, 44);
  const u32 options = Payload<u32>(command, 48);
  const u32 claim = (word >> 27) & 3u;
  const u32 kind = (word >> 23) & 15u;
  u32 r = (options & kNoDefaultFlag) != 0 ? 0u : 0x08u;
  u32 x = 0x01u;
  if ((options & kRequireFlag400) != 0) r |= 0x400u;
  if (claim == 1) r |= kClaimedFlag;
  if (claim == 2) x |= kClaimedFlag;
  if (kind == 1 || kind == 7) r |= 0x80u;
  if (kind == 3 || kind == 5) r |= 0x40u;
  if (kind == 2 || kind == 6 || kind == 8) x |= 0x80u;
  if (kind == 4) x |= 0x40u;
  *required = r;
  *excluded = x;
}

// The slot numbering must match GiveRequested and ForgetRequested: 0 is the focus, 1 and 2 the
// agent references, 3 none.
InstanceContext* CurrentRequested(ScriptCommand* command, Agent* agent) {
  switch (Slot(command)) {
    case 0:
      return FocusObject(agent);
    case 1:
      return AgentRef1(agent);
    case 2:
      return AgentRef2(agent, true);
    default:
      return nullptr;
  }
}

// Appends `value` to the list of `count_word` (`bits` wide at `shift`) at `base`: the count wraps
// within its field, so the writes stay inside the list storage.
void Append(ScriptCommand* command, u32 base, u32 count_word, u32 shift, u32 mask, u32 value) {
  u32& word = Payload<u32>(command, count_word);
  const u32 n = (word >> shift) & mask;
  Payload<s16>(command, base + 2 * n) = static_cast<s16>(value);
  SetBitField(word, shift, mask, n + 1);
}

// Pairs a keyword with the class bits it adds to or removes from the search mask at +52.
struct ClassKeyword {
  u16 keyword;
  u32 classes;
};
constexpr ClassKeyword kIncludeClasses[] = {{525, 0x2000u},  {526, 0x8000u},  {529, 0x401800u},
                                            {530, 0x4000u},  {531, 0x80000u}, {532, 0x20000u},
                                            {533, 0x40000u}, {560, 0x100000u}};
// Largely mirrors the include table: 525 adds 0x2000 and 516 removes it. Bit 0x10000 can only be
// removed, as no include keyword carries it.
constexpr ClassKeyword kRemoveClasses[] = {{516, 0x2000u},   {517, 0x8000u},  {519, 0x10000u},
                                           {520, 0x401800u}, {521, 0x4000u},  {522, 0x80000u},
                                           {523, 0x20000u},  {524, 0x40000u}, {561, 0x100000u}};
// 0 means that the keyword is not in the table. RequestKeyword relies on this: it then adds
// nothing, and clearing no bits leaves the mask as it was.
u32 ClassesOf(const ClassKeyword* table, u32 n, u32 keyword) {
  for (u32 i = 0; i < n; ++i) {
    if (table[i].keyword == keyword) return table[i].classes;
  }
  return 0;
}

// Works for one keyword at a time and keeps its result in the payload, so where keywords share a
// field the later one wins. `first_include` must live across all tokens of one command.
void RequestKeyword(ScriptCommand* command, u32 keyword, bool* first_include) {
  u32& word = Payload<u32>(command, 44);
  u32& options = Payload<u32>(command, 48);
  u32& classes = Payload<u32>(command, 52);
  // The nearest bit has to go, because ChooseRequested tests it before the random one.
  if (keyword == 57) word = (word | kRandom) & ~kNearest;
  // Keywords 71 to 74 become kinds 1 to 4, which RequestFlags turns into required or excluded
  // flags.
  if (keyword >= 71 && keyword <= 74) SetBitField(word, 23, 15u, keyword - 70);
  // Claim 2 leaves claimed instances out of the search, and claim 1 for keyword 76 accepts only
  // claimed ones.
  if (keyword == 75) SetBitField(word, 27, 3u, 2);
  if (keyword == 76) SetBitField(word, 27, 3u, 1);
  if (keyword == 77) word |= kClaim;
  if (keyword == 119) word |= kAlsoRef2;
  if (keyword == 176) options |= kNoDefaultFlag;
  if (keyword == 222) options |= kRequireFlag400;
  if (keyword == 594) options |= kCurrentAllowed;
  if (const u32 add = ClassesOf(kIncludeClasses, 8, keyword)) {
    // The first include keyword replaces the mask that was there, and later ones add to it: 525
    // then 526 gives 0x2000, then 0xA000. A removal that came before the first include is
    // therefore lost.
    classes = *first_include ? add : classes | add;
    *first_include = false;
  }
  classes &= ~ClassesOf(kRemoveClasses, 9, keyword);
}

// Tests each axis by itself against a small threshold, so that rounding noise does not count as an
// offset: 0.00004 is ignored, -0.0001 counts.
bool AnyPresent(const f32* v) {
  return v[0] > kPresent || v[0] < -kPresent || v[1] > kPresent || v[1] < -kPresent ||
         v[2] > kPresent || v[2] < -kPresent;
}

Vector4 PayloadVector(ScriptCommand* command, u32 offset) {
  return Vector4{Payload<f32>(command, offset), Payload<f32>(command, offset + 4),
                 Payload<f32>(command, offset + 8), Payload<f32>(command, offset + 12)};
}

}  // namespace

// An index outside the controller's slots or a missing controller gives null, so callers may pass
// an unchecked script value. The slot holds a reference, which has to be resolved to an instance.
InstanceContext* CharacterInSlot(u32 index) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr || index >= game_controller::kSlotCount) return nullptr;
  const u32 reference =
      *GuestPointer<u32>(GuestAddress(controller) + game_controller::kCharacterSlots + 4 * index);
  return title_conditions::Target(reference);
}

// `which_list` 0 compares with list A at +32, another value with list B at +40. An empty list
// matches nothing, and neither does an instance without a type id, so callers must check the count
// first where no list should mean no filter.
bool RequestMatches(ScriptCommand* command, InstanceContext* instance, u32 which_list) {
  s16 id = 0;
  if (!TypeId(instance, &id)) return false;
  const u32 count = which_list != 0 ? ListBCount(command) : ListACount(command);
  const u32 base = which_list != 0 ? 40 : 32;
  for (u32 i = 0; i < count; ++i) {
    if (Payload<s16>(command, base + 2 * i) == id) return true;
  }
  return false;
}

// Keeps the order in which the query gathered the candidates, which need not be by distance.
InstanceContext* FirstRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (RequestMatches(command, candidates[i], 0)) return candidates[i];
  }
  return nullptr;
}

// Collects the matches first and draws among them, so candidates of other types do not affect the
// odds.
InstanceContext* RandomRequested(ScriptCommand* command, InstanceContext* const* candidates,
                                 u32 count) {
  InstanceContext* matched[kGathered];
  u32 n = 0;
  for (u32 i = 0; i < count && n < kGathered; ++i) {
    if (RequestMatches(command, candidates[i], 0)) matched[n++] = candidates[i];
  }
  // With no match the random generator is not called and the answer is null, which makes Execute
  // clear the slot.
  return n != 0 ? matched[GetRandom(static_cast<s32>(n))] : nullptr;
}

// The focus goes through SetFocusObject, while the two references are plain pointer writes. Slot 3
// stores nothing.
void GiveRequested(ScriptCommand* command, InstanceContext* target, InstanceNodeType0* node) {
  switch (Slot(command)) {
    case 0:
      SetFocusObject(node, target);
      break;
    case 1:
      node->agent_ref1 = target;
      break;
    case 2:
      node->agent_ref2 = target;
      break;
    default:
      break;
  }
}

// Runs when a request finds nothing, so the agent does not go on using the target of an earlier
// request.
void ForgetRequested(ScriptCommand* command, InstanceNodeType0* node) {
  switch (Slot(command)) {
    case 0:
      ClearFocus(node);
      break;
    case 1:
      node->agent_ref1 = nullptr;
      break;
    case 2:
      node->agent_ref2 = nullptr;
      break;
    default:
      break;
  }
}

// Call only with a target that was found, since the claim writes into it. Agent reference 2 is set
// here whatever slot the command names.
void MarkRequested(ScriptCommand* command, InstanceContext* target, InstanceNodeType0* node) {
  const u32 word = Payload<u32>(command, 44);
  if ((word & kAlsoRef2) != 0) node->agent_ref2 = target;
  // With claim filter 2 in their commands, later requests pass over this instance, which keeps
  // several agents from choosing the same one.
  if ((word & kClaim) != 0) target->flags |= kClaimedFlag;
}

// Finds the centre, gathers instances around it by class and flags, chooses one and stores it. The
// payload is only read, so the command can run again with the same settings.
void Cmd557_RequestFocus_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  // Read before the slot is written, as the nearest search needs the old target in order to leave
  // it out.
  InstanceContext* current = CurrentRequested(command, agent);
  const u32 word = Payload<u32>(command, 44);
  const Vector4 offset{Payload<f32>(command, 16), Payload<f32>(command, 20),
                       Payload<f32>(command, 24), 0.0f};
  const u32 linked = (word >> 4) & 15u;
  Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
  DesignatedPosition(&p, word & 15u, runner, (word & kOffsetPresent) != 0 ? &offset : nullptr,
               (word >> 8) & 0xFFu, linked == kNoLinked ? kNoDesignator : linked);
  // The vector is handed to the sphere search as four floats, so its w is replaced by the value at
  // +56 after the position has been worked out.
  p.w = Payload<f32>(command, 56);
  u32 results[kGathered];
  PlacementQuery query;
  InitGatherQuery(&query, results, kGathered);
  RequestFlags(command, &query.words_12[1], &query.words_12[2]);
  // Keeps the agent's own instance out of the results; it would otherwise be the nearest to a
  // centre on the agent itself.
  SkipInQuery(&query, self);
  if (self != nullptr)
    ChunkInstancesInSphere(self->chunk, &p.x, Payload<u32>(command, 52), &query, 0);
  // Limits the count to the array, so the choosing functions do not read past its end.
  const u32 count = query.count < kGathered ? query.count : kGathered;
  // The query writes instance addresses as 32-bit words; reading them as pointers relies on
  // pointers being 4 bytes.
  auto* const* candidates = reinterpret_cast<InstanceContext* const*>(results);
  InstanceContext* target =
      count != 0 ? ChooseRequested(command, candidates, count, p, current) : nullptr;
  // A failed search is a result as well: the slot is cleared and no claim is made.
  if (target == nullptr) {
    ForgetRequested(command, agent);
    return;
  }
  GiveRequested(command, target, agent);
  MarkRequested(command, target, agent);
}

// Packs the tokens into the fields that Execute reads. Tokens are taken in order, so a later one
// overrides an earlier one for the same field.
void Cmd557_RequestFocus_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  bool first_include = true;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& word = Payload<u32>(command, 44);
    // Both helpers get the field's present value and their answer is written back, before the
    // token's own key is looked at.
    SetBitField(word, 8, 0xFFu, TokenDesignator(t, (word >> 8) & 0xFFu));
    SetBitField(word, 0, 15u, TokenSpace(t, word & 15u));
    // For these tokens the value is a keyword, so the key tests below must not see them.
    if (IsDesignatorToken(t)) {
      RequestKeyword(command, t->value, &first_include);
      return;
    }
    // Keys 0, 1 and 2 are x, y and z at +16, +20 and +24. The value already holds the float's
    // bits, so it is stored as a word without conversion.
    if (t->key <= 2) Payload<u32>(command, 16 + 4 * t->key) = t->value;
    if (t->key == 6) SetBitField(word, 4, 15u, t->value);
    if (t->key == 16) Append(command, 32, 44, 16, 7u, t->value);
    if (t->key == 123) {
      Append(command, 40, 48, 3, 3u, t->value);
      // A list B entry also sets kind 5, which makes flag 0x40 required. A later keyword from 71
      // to 74 replaces that kind.
      SetBitField(Payload<u32>(command, 44), 23, 15u, 5);
    }
    if (t->key == 101) Payload<u32>(command, 56) = t->value;
  });
  // Can only be decided after the last token, since the components arrive one by one. Without the
  // bit, Execute passes no offset at all.
  if (AnyPresent(&Payload<f32>(command, 16))) Payload<u32>(command, 44) |= kOffsetPresent;
}

// Takes a start point and a direction, tests the line against static collision and makes the far
// point the agent's focus. The start is the designated instance, or else the agent's designated
// point, or else the agent's own position.
void Cmd525_RaycastFocusPosition_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 selector = Payload<u8>(command, 48);
  const f32* start = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
  Vector4 o{start[0], start[1], start[2], 1.0f};
  // The direction begins with the same three values as the start point; the rotated branch below
  // adds onto them, while the other one replaces them.
  Vector4 d = o;
  InstanceContext* from = Designated(agent, selector);
  if (from != nullptr) {
    o = InstancePosition(from);
  } else {
    from = AgentContext(agent);
    // The call may fill `o` itself. If it answers 0 there is no such point, and the agent's own
    // position is used.
    if (CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedPoint, selector, &o) ==
            0 &&
        from != nullptr) {
      o = InstancePosition(from);
    }
  }
  // An instance is needed even if a point was found, because its chunk is searched and its matrix
  // may be read.
  if (from == nullptr) return;
  const Vector4 v = PayloadVector(command, 16);
  // Modes 0 and 1 take the payload vector as it is; 2 and 3 turn it from the instance's axes into
  // the world's.
  if (Payload<u32>(command, 40) < 2) {
    d = v;
  } else {
    RotateAndTranslate(from->place);
    const f32* m = from->place->matrix.m;
    // Uses the three axis rows and leaves the translation out, as a direction has no position. A
    // vector (0, 0, 1) adds m[8], m[9] and m[10], the third axis.
    d.x += v.x * m[0] + v.y * m[4] + v.z * m[8];
    d.y += v.x * m[1] + v.y * m[5] + v.z * m[9];
    d.z += v.x * m[2] + v.y * m[6] + v.z * m[10];
  }
  // On a 0 answer the command ends and the focus stays as it was. `o` and `d` are passed by
  // address, so their sum is formed only after the call.
  if (LineOfSight(from->chunk, &o, &d, kStaticCollision, nullptr, 0) == 0) return;
  Vector4 h{o.x + d.x, o.y + d.y, o.z + d.z, d.w};
  const f32 s = Payload<f32>(command, 32);
  const f32 length = gm::Sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
  // The stand-off scales the point about the world origin; a point at the origin stays.
  if (s != 0.0f && length != 0.0f) {
    // With a length of 10 and s = -2, k is 12 / 10 = 1.2, so the point moves outwards; a positive
    // s draws it in. The zero-length test above prevents a division by zero.
    const f32 k = (length - s) / length;
    h.x *= k;
    h.y *= k;
    h.z *= k;
  }
  SetFocusPoint(agent, h);
}

void Cmd525_RaycastFocusPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsDesignatorToken(t)) {
      // Keywords 3, 4 and 5 become modes 1, 2 and 3, and other keywords reset the mode to 0.
      // Execute rotates the vector for 4 and 5 only.
      Payload<u32>(command, 40) = t->value >= 3 && t->value <= 5 ? t->value - 2 : 0;
    } else if (t->key <= 2) {
      Payload<u32>(command, 16 + 4 * t->key) = t->value;
    } else if (t->key == 60) {
      // Flips the sign bit of the float, so a script value of 2.0 is stored as -2.0.
      Payload<u32>(command, 32) = t->value ^ 0x80000000u;
    } else if (t->key == 205) {
      Payload<u32>(command, 36) = t->value;
    } else if (t->key == 260) {
      Payload<u8>(command, 48) = static_cast<u8>(TokenDesignator(t, Payload<u8>(command, 48)));
    }
  });
  // Completes the vector at +16 with w = 1; in the unrotated modes this w ends up in the focus
  // point.
  Payload<f32>(command, 28) = 1.0f;
}

// Places the focus on a route point near the chosen instance, or on the instance itself if none is
// suitable. The selector kNoDesignator stands for the player.
void Cmd575_SetFocusPositionToNearestPoint_Execute(ScriptCommand* command, TimeClock*,
                                                   BehaviourRunner* runner, ExecutionState*) {
  const u32 selector = Payload<u8>(command, 12);
  InstanceContext* instance = selector == kNoDesignator ? title_conditions::PlayerByReference()
                                                        : RunnerReceiver(runner, selector);
  if (instance == nullptr) return;
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  ChunkEntry* entry = table != nullptr ? GetChunkMetaFromInstanceContext(table, instance) : nullptr;
  Vector4 p = InstancePosition(instance);
  // Without a chunk entry there are no route points to search, which is treated like a search that
  // found none.
  const RoutePoint* point =
      entry != nullptr ? NearestFlaggedAiPosition(entry, &p, nullptr, 0, kNearestPointSkip)
                       : nullptr;
  if (point == nullptr) {
    // No point: the instance's own position is used, moved by 0.1 along z.
    p.z += 0.1f;
  } else if ((point->point_flags & kNearPointFlag) != 0 ||
             gm::DistanceSquared3(point->position, p) <
                 kNearPointDistance * kNearPointDistance) {
    p = Vector4{point->position.x, point->position.y + 0.5f, point->position.z, 1.0f};
  }
  SetFocusPoint(AgentOf(runner), p);
}
void Cmd575_SetFocusPositionToNearestPoint_ParseTokens(ScriptCommand* command,
                                                       TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsDesignatorToken(t)) return;
    if (t->key == 6) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 198) {
      Payload<u32>(command, 16) = t->value;
      Payload<u32>(command, 12) |= 1u << 8;
    }
  });
}

// Applies up to five on/off settings to the agent's focus object. A focus without a class-1 node
// is left alone.
void Cmd558_SetFocusProperties_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  InstanceContext* focus = FocusObject(AgentOf(runner));
  if (focus == nullptr || GetGameNode_(&focus->nodes, kObjectNodeClass) == nullptr) return;
  // Holds five 2-bit fields, one for each switch: 1 turns it on, 2 turns it off, and 0 leaves the
  // property as it is, so a script changes only what it names.
  const u32 s = Payload<u32>(command, 12);
  const auto flip = [](u32* word, u32 field, u32 bits) {
    if (field == 1) *word |= bits;
    if (field == 2) *word &= ~bits;
  };
  // Activation goes through calls and not a flag write. It comes before the flag switches, so
  // those act on the flags as the calls left them.
  if ((s & 3u) == 1) CallActivate(focus);
  if ((s & 3u) == 2) CallDeactivate(focus);
  flip(&focus->flags, (s >> 2) & 3u, 0x400u);
  flip(&focus->flags, (s >> 4) & 3u, 0x10u);
  flip(&focus->flags, (s >> 6) & 3u, 0x08u);
  // The agent node's flag word lies three records on; a focus without them skips this switch.
  GameNode* node = AgentNodeOf(focus);
  // Follows two links: the word at +24 of the node leads to a record, whose word at +16 leads to
  // the one holding the flags, again at +16.
  const u32 a = node != nullptr ? title_conditions::Word(GuestAddress(node), 24) : 0;
  const u32 b = title_conditions::Word(a, 16);
  if (b != 0) flip(GuestPointer<u32>(b + 16), (s >> 8) & 3u, 0x100u);
}
void Cmd558_SetFocusProperties_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Maps a key to the bit position of its field; these must match the shifts in Execute. 32
    // marks a key this command does not know, and the test below keeps it from being used as a
    // shift.
    const u32 shift = t->key == 519   ? 0
                      : t->key == 520 ? 2
                      : t->key == 523 ? 4
                      : t->key == 522 ? 6
                      : t->key == 534 ? 8
                                      : 32;
    if (shift < 32) SetBitField(Payload<u32>(command, 12), shift, 3u, TokenSetting(t));
  });
}

// Looks the player up by slot and, unlike the next command, does not ask AgentMayAct. Without a
// player the focus stays unchanged.
void Cmd556_SetFocusToPlayer_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  if (InstanceContext* player = title_conditions::PlayerBySlot())
    SetFocusObject(AgentOf(runner), player);
}

// An empty or invalid slot leaves the old focus in place, where RequestFocus would clear it.
void Cmd576_SetFocusToGameActor_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (!AgentMayAct(agent)) return;
  if (InstanceContext* actor = CharacterInSlot(Payload<u8>(command, 12)))
    SetFocusObject(agent, actor);
}
void Cmd576_SetFocusToGameActor_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Only a byte is stored and it is not checked here; CharacterInSlot rejects an index out of
    // range when the command runs.
    if (t->key == 569) Payload<u8>(command, 12) = static_cast<u8>(TokenCharacter(t->value));
  });
}

void Cmd566_SetAgentRef1ToPlayer_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                         ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* player = title_conditions::PlayerByReference();
  // The reference changes only if a player exists and the agent may act; otherwise the old one
  // stays.
  if (player != nullptr && AgentMayAct(agent)) agent->agent_ref1 = player;
}

void Cmd567_SetFocusPositionToPlayer_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                             ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* player = title_conditions::PlayerByReference();
  // Hands over the player's position and not the instance, so this command does not make the
  // player the focus object.
  if (player != nullptr && AgentMayAct(agent)) StoreFocusPosition(agent, InstancePosition(player));
}

// Ties a command's two halves together: ParseTokens fills the payload and Execute reads it, so
// both must agree on the offsets.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd557_RequestFocus, &Cmd557_RequestFocus_Execute,
                             &Cmd557_RequestFocus_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd525_RaycastFocusPosition, &Cmd525_RaycastFocusPosition_Execute,
                             &Cmd525_RaycastFocusPosition_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd575_SetFocusPositionToNearestPoint,
                             &Cmd575_SetFocusPositionToNearestPoint_Execute,
                             &Cmd575_SetFocusPositionToNearestPoint_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd558_SetFocusProperties, &Cmd558_SetFocusProperties_Execute,
                             &Cmd558_SetFocusProperties_ParseTokens);
// Takes no tokens and reads no payload, so only Execute is given; the same goes for the two player
// commands at the end.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd556_SetFocusToPlayer, &Cmd556_SetFocusToPlayer_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd576_SetFocusToGameActor, &Cmd576_SetFocusToGameActor_Execute,
                             &Cmd576_SetFocusToGameActor_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd566_SetAgentRef1ToPlayer, &Cmd566_SetAgentRef1ToPlayer_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd567_SetFocusPositionToPlayer,
                             &Cmd567_SetFocusPositionToPlayer_Execute);
