// Block events: one 32-slot timing wheel of event nodes that retires, ends and returns the blocks
// of released emitters and bounces particles at their next contact; and the release of an emitter.
#include "game/core/math/rotation.h"
#include "game/particles/particles.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"
#include "game/platform/platform_math.h"

namespace {

s32& WheelIndex() { return qr::guest::ParticleEventWheelIndex(); }

ParticleEventNode** NodeStack() {
  return GuestPointer<ParticleEventNode*>(qr::guest::ParticleEventNodeStack());
}

void Unlink(ParticleEventNode* node, ParticleEventNode** head) {
  for (ParticleEventNode** link = head; *link != nullptr; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      return;
    }
  }
}

// Takes a node from the wheel's current slot, the one being processed, and enters it in another;
// the slot is an unwrapped index, so 30 + 4 = 34 lands in slot 2. With the delay cleared the node
// fires as soon as the wheel gets there.
void Reschedule(ParticleEventNode* node, s32 slot) {
  Unlink(node, EventWheelSlot(WheelIndex()));
  node->delay = 0;
  AppendParticleEvent(node, EventWheelSlot(slot % kParticleWheelSlots));
}

void FreeNode(ParticleEventNode* node) {
  Unlink(node, EventWheelSlot(WheelIndex()));
  node->next = nullptr;
  ReleaseParticleEventNode(node);
}

void ReturnBlock(u8* block, bool twelve) {
  s32& used = twelve ? qr::guest::ParticleBlocks12Used() : qr::guest::ParticleBlocks32Used();
  u32* pool =
      GuestPointer<u32>(twelve ? qr::guest::ParticleBlocks12() : qr::guest::ParticleBlocks32());
  if (used > 0) {
    --used;
    pool[used] = GuestAddress(block);
  }
  const s32 slots = twelve ? 12 : 32;
  for (s32 q = 0; q < slots; ++q) {
    ParticleInBlock(block, q)->birth = 1.0e10f;
    ParticleInBlock(block, q)->age_scale = 128.0f;
  }
}

void RetireBlock(ParticleEventNode* node) {
  const s32 records = ParticleBlockRecordCount();
  for (s32 k = 0; k < records; ++k) {
    ParticleDrawRecord* r = DrawRecordAt(k);
    if (r->first_block != node->block) continue;
    if (r->system != nullptr) UnlinkDrawRecord(r, r->system->draw_list);
    r->first_block = nullptr;
    r->system = nullptr;
    r->owner = nullptr;
    r->list_prev = r->list_next = nullptr;
    break;
  }
  node->kind = node->kind == kRetireBlock12 ? kEndBlock12 : kEndBlock32;
  // Four ticks to the end event and four more to the return, which keeps the block out of the pool
  // until the graphics side has been told of its end.
  Reschedule(node, WheelIndex() + 4);
}

// The larger root of a t^2 + b t + c = 0 (a may be 0); false when there is none.
bool LargerRoot(f32 a, f32 b, f32 c, f32* root, bool* double_root) {
  *double_root = false;
  if (a == 0.0f) {
    if (b == 0.0f) return false;
    *root = -c / b;
    *double_root = true;
    return true;
  }
  const f32 disc = b * b - 4.0f * a * c;
  if (b * b < 4.0f * a * c) return false;
  if (disc == 0.0f) {
    *root = -b / (a + a);
    *double_root = true;
    return true;
  }
  // Which root is larger depends on the sign of a, so both are formed: a = -5, b = 10, c = 0 gives
  // r = 10 and the roots 2 and 0.
  const f32 r = gm::Sqrt(disc);
  *root = Platform::Math::Max((-b - r) / (a + a), (r - b) / (a + a));
  return true;
}

void BounceOnHeight(ParticleEventNode* node) {
  const ParticleSystem* s = ParticleSystemAt(node->system_index);
  if (s == nullptr || node->particle < 0 || node->particle >= 32) {
    FreeNode(node);
    return;
  }
  ParticleRecord* p = ParticleInBlock(node->block, node->particle);
  const f32 g = s->gravity, t = node->contact_time, e = node->bounce, h = node->contact_height;
  const f32 vy = p->vy;
  // Height is y + vy t + g t^2, so the speed is vy + 2 g t. With g = -5, vy = 0, t = 1 and e = 0.5
  // the arriving speed is -10, the new vy is 15 and the leaving speed 15 - 10 = 5; y2 then moves
  // the start so that the height at t is unchanged.
  const f32 vy2 = -(vy + 2.0f * g * t) * e - 2.0f * g * t;
  const f32 y2 = p->y - (vy2 * t - vy * t);
  p->vy = vy2;
  p->y = y2;
  f32 u = 0.0f;
  bool equal = false;
  if (!LargerRoot(g, vy2, y2 - h, &u, &equal) || u >= s->lifetime) {
    FreeNode(node);
    return;
  }
  const s32 d = FloatToInt((u - t) * 60.0f);
  node->contact_time = u;
  node->delay = d;
  if (d > 31) {
    // The node stays in the current slot, which comes round 32 ticks later: for d = 60 it waits
    // one turn with 28 left, and ProcessParticleBlockEvents then moves it on by 28.
    node->delay = d - 32;
  } else if (d != 0) {
    Reschedule(node, WheelIndex() + d);
  } else {
    if (!equal) {
      p->vy = 0.0f;
      p->y = h;
    }
    FreeNode(node);
  }
}

void BounceOffPlane(ParticleEventNode* node) {
  if (node->particle < 0 || node->particle >= 32) {
    FreeNode(node);
    return;
  }
  ParticleRecord* p = ParticleInBlock(node->block, node->particle);
  const Vector4 x_axis = {1.0f, 0.0f, 0.0f, 0.0f};
  Vector4 n;
  RotateVectorY(&n, &x_axis, node->plane_turn);
  const f32 t = node->contact_time, e = node->bounce;
  // Cancels the speed along the normal and returns e of it: with n = (1, 0, 0), vx = -4 and e =
  // 0.5, k = 6 and vx becomes 2. The start point is shifted too, so the position at t stays the
  // same.
  const f32 k = -(1.0f + e) * (p->vx * n.x + p->vz * n.z);
  const f32 vx = p->vx + n.x * k;
  const f32 vz = p->vz + n.z * k;
  p->z = p->z - (vz * t - t * p->vz);
  p->x = p->x - (vx * t - t * p->vx);
  p->vx = vx;
  p->vz = vz;
  FreeNode(node);
}

void Fire(ParticleEventNode* node) {
  switch (node->kind) {
    case kRetireBlock32:
    case kRetireBlock12:
      RetireBlock(node);
      break;
    case kEndBlock32:
    case kEndBlock12:
      orve_graphics_end_particle_block(GuestAddress(node->block));
      node->kind = node->kind == kEndBlock12 ? kReturnBlock12 : kReturnBlock32;
      Reschedule(node, WheelIndex() + 4);
      break;
    case kReturnBlock32:
    case kReturnBlock12:
      ReturnBlock(node->block, node->kind == kReturnBlock12);
      FreeNode(node);
      break;
    case kBounceHeight:
      BounceOnHeight(node);
      break;
    case kBouncePlane:
      BounceOffPlane(node);
      break;
    default:
      FreeNode(node);
      break;
  }
}

}  // namespace

ParticleEventNode* TakeParticleEventNode() {
  s32& used = qr::guest::ParticleEventNodesUsed();
  // At most two nodes per draw record; callers must take null for an exhausted stack.
  if (used < 0 || used >= 2 * ParticleBlockRecordCount()) return nullptr;
  return NodeStack()[used++];
}

void ReleaseParticleEventNode(ParticleEventNode* node) {
  s32& used = qr::guest::ParticleEventNodesUsed();
  if (used <= 0) return;
  --used;
  NodeStack()[used] = node;
  node->block = nullptr;
}

void CancelBlockEvents(const u8* block) {
  // All slots are searched, since a block's events may wait anywhere on the wheel.
  for (s32 w = 0; w < kParticleWheelSlots; ++w) {
    ParticleEventNode** link = EventWheelSlot(w);
    while (*link != nullptr) {
      ParticleEventNode* node = *link;
      if (node->block == block) {
        *link = node->next;
        node->next = nullptr;
        ReleaseParticleEventNode(node);
      } else {
        link = &node->next;
      }
    }
  }
}

void ProcessParticleBlockEvents() {
  ParticleEventNode* node = *EventWheelSlot(WheelIndex());
  while (node != nullptr) {
    // Read before the node is handled, because firing or rescheduling changes its next link.
    ParticleEventNode* next = node->next;
    if (node->delay >= 32) {
      node->delay -= 32;
    } else if (node->delay > 0) {
      Reschedule(node, WheelIndex() + node->delay);
    } else {
      Fire(node);
    }
    node = next;
  }
  // Advanced last: Reschedule and FreeNode unlink from the current slot and would miss their node
  // otherwise.
  WheelIndex() = (WheelIndex() + 1) % kParticleWheelSlots;
}

void FreeParticleEmitterBlocks(s32* handle) {
  const s32 slot = *handle;
  if (slot == -1) return;
  if (slot < 0 || slot >= kParticleEmitters || ParticleEmitterSlotFree(slot)) {
    *handle = -1;
    return;
  }
  EmitterRuntime* e = EmitterAt(slot);
  ParticleSystem* s = ParticleSystemAt(e->system);
  const s32 count = e->block_count <= kMostEmitterBlocks ? e->block_count : kMostEmitterBlocks;
  for (s32 b = 0; s != nullptr && b < count; ++b) {
    // Pending bounces go first, so none of them touches the block after it has been handed to
    // another emitter.
    CancelBlockEvents(e->blocks[b]);
    ParticleEventNode* node = TakeParticleEventNode();
    if (node == nullptr) break;  // an exhausted stack skips the event
    node->block = e->blocks[b];
    // Ticks until the lifetime and the added time of the copies have passed: 2 s with 5 copies 0.1
    // s apart gives 2.5 x 60 = 150.
    node->delay = FloatToInt((s->lifetime + s->copy_step * static_cast<f32>(s->copies)) * 60.0f);
    node->emitter = 0;
    node->kind = s->render_kind == kDistortionKind ? kRetireBlock12 : kRetireBlock32;
    AppendParticleEvent(node, EventWheelSlot(WheelIndex()));
  }
  ParticleDrawRecord* r = count > 0 ? DrawRecordOfBlock(e->blocks[0]) : nullptr;
  // The draw record outlives the emitter, so it takes copies of what it needs while the slot is
  // still valid.
  if (r != nullptr && s != nullptr) {
    r->owner = nullptr;
    r->system = s;
    r->frame = e->frame;
    memcpy(r->position, e->position, 12);
    r->owner_chunk = e->owner_chunk;
    r->frozen = e->frozen;
    r->page = static_cast<s16>(s->page);
  }
  EmitterRuntime** bucket = FindParticleEmitterWheelBucket(e);
  if (bucket != nullptr) UnlinkParticleEmitter(e, bucket);
  if (s != nullptr) {
    // A system must not keep pointing at a slot that the next emitter may take.
    for (s16& shared : s->shared_emitters) {
      if (shared == slot) shared = -1;
    }
  }
  e->system = 0;
  s32& used = qr::guest::ParticleEmitterSlotsUsed();
  --used;
  qr::guest::ParticleEmitterFreeSlots()[used] = static_cast<s16>(slot);
  *handle = -1;
}
