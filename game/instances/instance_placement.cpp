/*
 * Keeps an instance's place in step when it moves or turns, and runs small operations on the
 * object node behind it. MoveInstanceTo and TurnInstanceTo change one half of the place, mark that
 * half as the newest, and end in CreateContextRef; PlaceInstance and the ground snap go through
 * them, while PlaceAt writes the whole matrix without comparing. The node operations reach the
 * mover, property holder, flight record and move record from a context or runner. The frame steps
 * read the packet's mode bits to decide whether motion runs and when an interpolation is over.
 */
#include "game/instances/instance_placement.h"

#include "game/agents/motion_frame.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/render/shadows.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/script_records.h"
#include "game/world/node_registration.h"
#include "game/world/segment_cast.h"

using namespace gm;

s32 MoveInstanceTo(InstanceContext* context, const Vector4* position) {
  ObjectPlace* p = FUN_0019ab68(context->place);
  // Position w is left out of the test, so a change in w alone returns 0 and is not stored.
  if (p->position.x == position->x && p->position.y == position->y && p->position.z == position->z)
    return 0;
  Copy4(&p->position, position);
  p->flags = (p->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  CreateContextRef(context);
  return 1;
}

s32 TurnInstanceTo(InstanceContext* context, const Vector4* rotation) {
  ObjectPlace* p = context->place;
  // While the matrix is newer the quaternion is stale, and comparing with it could drop a real
  // turn. The refresh stays even when the function then returns 0.
  if ((p->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&p->rotation, &p->matrix);
    p->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  const Vector4& q = p->rotation;
  // Components are compared, not orientations: q and -q turn alike but count as a change.
  if (q.x == rotation->x && q.y == rotation->y && q.z == rotation->z && q.w == rotation->w)
    return 0;
  Copy4(&p->rotation, rotation);
  p->flags = (p->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  CreateContextRef(context);
  return 1;
}

void PlaceAt(InstanceContext* context, const Matrix4x4* matrix) {
  // With no comparison first, the context is listed even when the matrix equals the old one.
  SetPlaceMatrix(context->place, matrix);
  CreateContextRef(context);
}

void PlaceInstance(InstanceContext* context, const Matrix4x4* matrix) {
  // Elements 12 to 15 are read as one vector, so m[15] arrives as w. Move and turn are tested
  // separately, so a pure move leaves the rotation and its marks alone.
  MoveInstanceTo(context, reinterpret_cast<const Vector4*>(&matrix->m[12]));
  Vector4 q;
  GetRotationVec_(&q, matrix);
  TurnInstanceTo(context, &q);
}

namespace {
constexpr u32 kSnappedBit = 4u;       // creation helper state bit 2: on the ground
constexpr u32 kMoverGrounded = 8u;    // Mover flags bit 3
constexpr u32 kShadowNodeSize = 44;

GameNode* NodeOf(InstanceContext* c, u32 kind) {
  // The class bit decides whether the slot is read at all; kind 13 tests 0x2000. Kind must stay
  // below 32 for the shift.
  return (c->nodes.classes & (1u << kind)) != 0 ? c->nodes.nodes[kind] : nullptr;
}
u32& HelperState(ObjectInstanceContextBase* x) {
  return reinterpret_cast<InstanceCreationHelper*>(x->helper)->state;
}
}  // namespace

s32 SnapInstanceToGround(ObjectInstanceContextBase* x) {
  InstanceContext* c = x->owner;
  GameNode* n = NodeOf(c, kObjectNodeClass);
  const Vector4& at = FUN_0019ab68(c->place)->position;
  const Vector4 origin{at.x, at.y + 1.0f, at.z, at.w};
  // For a place at y 10 the cast runs from 11 down to 4, so ground slightly above the object is
  // still found. On a hit d comes back as the offset from origin to the hit point.
  Vector4 d{0.0f, -7.0f, 0.0f, 1.0f};
  if (LineOfSight(c->chunk, &origin, &d, 64, nullptr, kSolidNodeKinds) == 0) {
    // A miss changes only the helper's bit; the place and the mover keep what they had.
    HelperState(x) &= ~kSnappedBit;
    return 0;
  }
  // Float property 5 is added to the hit height: origin y 11, d.y -3 and a property of 0.5 give
  // 8.5.
  const Vector4 ground{origin.x + d.x, (origin.y + d.y) + GetFloatPropAtIndex(x->holder, 5),
                       origin.z + d.z, origin.w};
  // The result is ignored on purpose of the marks below: an object already at that exact height is
  // still flagged as grounded.
  MoveInstanceTo(c, &ground);
  if (n != nullptr) {
    if (Mover* m = ObjectNodeMover(n)) m->flags |= kMoverGrounded;
  }
  HelperState(x) |= kSnappedBit;
  return 1;
}

void AddBoxShadow(InstanceContext* c, u32 kind) {
  const Vector4* min = reinterpret_cast<const Vector4*>(c->collision.world_box);
  // The corner after min is the maximum, so a box from x 2 to x 6 gives a half width of 2.
  const f32 half_width = (min[1].x - min[0].x) * 0.5f;
  const f32 half_depth = (min[1].z - min[0].z) * 0.5f;
  // All four blocks are requested before any is constructed, so a refused one leaves no half-built
  // chain to undo.
  void* const blocks[] = {QR_ALLOCATE(kShadowRecordSize, "AddBoxShadow"),
                          QR_ALLOCATE(kShadowRecordSize, "AddBoxShadow"),
                          QR_ALLOCATE(kShadowReferenceSize, "AddBoxShadow"),
                          QR_ALLOCATE(kShadowNodeSize, "AddBoxShadow")};
  if (!KeepAllOrFree(blocks, 4)) return;  // no shadow
  ShadowPlain* rectangle = ShadowPlain::Construct(static_cast<ShadowPlain*>(blocks[0]),
                                                  kind & 0xFFu, half_width, half_depth);
  ShadowShapes* box =
      ShadowShapes::ConstructPlain(static_cast<ShadowShapes*>(blocks[1]), rectangle, 30.0f, 0.0f);
  ShadowSlot* reference = ShadowSlot::Construct(static_cast<ShadowSlot*>(blocks[2]), box, 16.0f);
  ShadowNode* node = InitShadowNode(static_cast<ShadowNode*>(blocks[3]));
  f32* r = rectangle->offset;
  r[0] = 0.0f;
  r[1] = 0.1f;
  r[2] = 0.0f;
  rectangle->one = 1.0f;
  ShadowNode::SetSlot(node, 0, reference);
  // Registration comes last, once the node holds the finished slot, shapes and rectangle.
  RegisterNode(c, 1, &node->base);
}

void ClearInstancePersistentFlag(RespawnRecord* r, ChunkTable* table) {
  // Each lookup that finds nothing just skips the clearing; the record is emptied on every path.
  if (table != nullptr && r->chunk_name.text != 0) {
    ChunkEntry* entry = FindChunkInfoByName(table, GuestPointer<const char>(r->chunk_name.text));
    InstanceContext* c = entry != nullptr ? FindChunkInstance(entry, r->flag_id) : nullptr;
    GameNode* typed = c != nullptr ? NodeOf(c, 13) : nullptr;
    const u32 holder = typed != nullptr ? AsObjectNode(typed)->prototype.property_block : 0;
    if (holder != 0) {
      const u32 flags = GuestPointer<InstancePropsHolderBase>(holder)->instance_flags;
      if ((flags & 0x40u) != 0) {
        // Bit 0x40 gates the clearing and 0x80 picks the store: 0xC0 clears in saved, 0x40 in
        // unsaved, 0x80 alone in neither.
        ChunkFlagStore* store = (flags & 0x80u) != 0 ? entry->saved : entry->unsaved;
        if (store != nullptr) SetPersistentFlag(store, r->flag_id, 0);
      }
    }
  }
  r->word = 0;
  r->flag_id = 0xFFFF;
}

void GetPlayerPosition(ObjectInstanceContextBase* character, Vector4* out) {
  Copy4(out, &FUN_0019ab68(character->owner->place)->position);
  out->y = out->y + *GuestPointer<f32>(GuestAddress(character) + kCharacterHeightOffset);
}

InstancePropsHolderBase* PacketProperties(GameNode* node) {
  InstanceNodePrototype* n = &AsObjectNode(node)->prototype;
  while (n->parent != nullptr) n = n->parent;
  return GuestPointer<InstancePropsHolderBase>(n->property_block);
}

InstancePropsHolderBase* GetPropsHolderFromInstanceNode(GameNode* node) {
  return PacketProperties(node);
}

PacketFlightRecord* MakePhysics(GameNode* node) {
  // A reference to the node's own field, so the assignment below stores the record on the node. If
  // allocation fails the field stays null and the next call tries again.
  PacketFlightRecord*& body = AsObjectNode(node)->flight_record;
  if (body == nullptr) {
    auto* memory = QR_NEW(PacketFlightRecord, "MakePhysics");
    if (memory == nullptr) return nullptr;
    body = InitPacketFlightRecord(memory);
  }
  body->mover = ObjectNodeMover(node);
  return body;
}

s32 PassPacketFrame(BehaviourRunner* runner, TimeClock* clock) {
  GameNode* n = runner->agent;
  if (n == nullptr || ObjectNodeMover(n) == nullptr || runner->packet == nullptr) return 0;
  const u32 mode = runner->packet->mode;
  const u32 kind = (mode & kPacketMotionKindMask) >> kPacketMotionKindShift;
  if (kind == 0) return 0;
  // Catching up needs a replaying packet, no rigid body and a skipping cutscene. A nonzero result
  // stands for the frame; 0 falls through to the ordinary motion frame.
  if (PacketReplaysSkippedFrames(mode) && AsObjectNode(n)->rigid_body == nullptr &&
      CutsceneSkips(n)) {
    if (const s32 r = CatchUpSkippedMove(runner, clock)) return r;
  }
  return MotionFrame(runner, clock);
}

s32 InterpolationEndFrame(GameNode* n, BehaviourRunner* runner, s32 a) {
  if (a <= 0) return 0;
  Mover* mover = ObjectNodeMover(n);
  ControlPacket* packet = runner->packet;
  const u32 mode = packet != nullptr ? packet->mode : 0;
  const bool profiled = (AsObjectNode(n)->prototype.flags & kObjectNodeProfiled) != 0;
  const auto* move = reinterpret_cast<const Vector4*>(AsObjectNode(n)->move_record);  // start, goal
  const f32 seconds_a_tick = qr::guest::TimeToTicks();
  // Without a mover the rate is 0 and t stays 0, so the time limit is never met.
  const f32 rate = mover != nullptr ? mover->rate : 0.0f;
  const u32 step = static_cast<u32>(a);  // products wrap as the game's 32-bit words do
  for (u32 i = 1; i <= 35999; ++i) {
    const s32 f = static_cast<s32>(step * i);
    // If ticks times rate advance t by 1/64 per frame, a step of 16 gives 0.25, 0.5, 0.75, 1.0 and
    // the answer is 64.
    f32 t = (seconds_a_tick * static_cast<f32>(f)) * rate;
    if (profiled) {
      if (Abs(t) >= 1.0f) return f;
      t = PacketInterpolationValue(n, packet, seconds_a_tick * static_cast<f32>(f));
    } else {
      const f32 raw = t;
      // Easing bends only the position: t 0.25 becomes 0.1875 - 0.03125 = 0.15625. The end test
      // uses the unbent value kept in raw.
      if ((mode & kPacketEaseMask) == kPacketEased) t = (3.0f * t) * t - ((2.0f * t) * t) * t;
      if (Abs(raw) >= 1.0f) return f;
    }
    if ((mode & kPacketTranslates) != 0 && runner->arrival_distance != 0.0f && move != nullptr) {
      const Vector4& p0 = move[0];
      const Vector4& p1 = move[1];
      const Vector4 gap{(p0.x + t * (p1.x - p0.x)) - p1.x, (p0.y + t * (p1.y - p0.y)) - p1.y,
                        (p0.z + t * (p1.z - p0.z)) - p1.z, 1.0f};
      // The distance is compared with a squared length, so an arrival_distance of 4 ends the move
      // once the gap is under 2 units.
      if (runner->arrival_distance > LengthSquared3(&gap)) return f;
    }
  }
  return static_cast<s32>(step * 36000u);
}
