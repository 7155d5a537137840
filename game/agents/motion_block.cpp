/*
 * Prepares 136-byte motion blocks in place and manages the riders attached to the instance that
 * owns a block. The makers all wipe the sticky parameters first and then set their own state on
 * top; none of them touches the owner field. FUN_00236a48 only answers whether an instance
 * qualifies, and FUN_002368b0 attaches without asking it, so the test has to come from the caller.
 * The links hang on the owner instance's attachment node, not in the block, so clearing a block's
 * fields releases nobody.
 */
#include "game/agents/motion_block.h"

#include "game/core/heap.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kRiderLinkFlags = 9;     // captured and marked: the sticky release finds them
constexpr u8 kRiderLinkMark = 2;
constexpr u32 kRiderMessageClasses = 2;
constexpr u16 kRiderIdMask = 0x7FFF;

u8* Bytes(MotionBlock* block) { return reinterpret_cast<u8*>(block); }

void ClearStickyParameters(MotionBlock* block) {
  block->class_mask = 0;
  block->sticky_separation = 0;
  block->touch_message = 0;
  block->sticky_message = 0;
  block->sticky_rider = 0;
}

// Does nothing when the block has no owner node, the node no instance, or the instance no
// attachment node.
void ReleaseRiders(MotionBlock* block) {
  InstanceContext* owner = block->owner != nullptr ? block->owner->owner : nullptr;
  if (owner == nullptr) return;
  if (AttachmentNode* node = AttachmentsOf(owner)) ReleaseLinkedInstances(node, kRiderLinkMark);
}

}  // namespace

void ClearMotionBlock(MotionBlock* block) {
  ClearStickyParameters(block);
  // Bits 3-5 and 15 upward survive, so the sticky and plain makers each settle bit 15 themselves
  // afterwards.
  block->flags &= ~0x7FC7u;
  block->mode &= kMotionModeKept;
}

MotionBlock* ResetMotionBlock(MotionBlock* block) {
  ClearStickyParameters(block);
  block->response[3] = __builtin_bit_cast(u32, 1.0f);
  block->mode &= kMotionModeKept;
  block->flags = (block->flags & ~0xFFC7u) | kMotionBlockStickyState;
  block->response_word = (block->response_word & 0xFFF00000u) | 0x800u;
  // Ends just before impact_scale, so the key point becomes 0 here, not the 255 of the plain
  // state.
  memset(block, 0, 68);
  block->reserved = 0;
  block->drive_speed = 0.0f;
  block->impact_scale = 1.0f;
  block->turn_rate = 0.0f;
  block->response[0] = 0;
  block->response[1] = 0;
  block->response[2] = 0;
  return block;
}

void MakeMotionBlockSticky(MotionBlock* block) {
  ClearMotionBlock(block);
  block->flags |= kMotionBlockStickyState;
  block->type &= ~0x1Fu;
  // Kind 4 is 0x40000000 in this word; with bit 31 kept it reads 0xC0000000, and MotionBlockKind
  // still answers 4.
  block->mode = (block->mode & ~(7u << kMotionKindShift)) | (kMotionKindSticky << kMotionKindShift);
}

void MakeMotionBlockPlain(MotionBlock* block) {
  ClearMotionBlock(block);
  block->contact[0] = 0;
  block->contact[1] = 0;
  block->key_point = 255;
  // Stops at +48, so the 255 just stored in key_point survives.
  memset(Bytes(block), 0, 48);
  block->flags &= ~(kMotionBlockStickyState | 0x10000u);
}

MotionBlock* ConstructMotionBlock(void* memory, u32 full, u32 sticky) {
  auto* block = static_cast<MotionBlock*>(memory);
  if (full != 0) return ResetMotionBlock(block);
  if (sticky != 0) {
    MakeMotionBlockSticky(block);
  } else {
    MakeMotionBlockPlain(block);
  }
  return block;
}

void DestroyMotionBlock(MotionBlock* block, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(block);
}

void MakeMotionBlockNormal(MotionBlock* block) { ReleaseRiders(block); }

// The kind, flag bit 15 and touch_message stay as they were. With `keep` set, riders already
// attached remain linked.
void StopMotionBlockSticking(MotionBlock* block, u32 keep) {
  if (keep == 0) ReleaseRiders(block);
  block->sticky_rider = 0;
  block->sticky_message = 0;
  block->class_mask = 0;
  block->sticky_separation = 0;
  block->flags &= ~kMotionBlockSticky;
}

bool FUN_00236a48(MotionBlock* block, InstanceContext* rider) {
  // A non-zero id decides alone: the class mask is not consulted, even when the instance has no
  // object node or handler.
  const u16 id = static_cast<u16>(block->sticky_rider);
  if (id != 0) {
    GameNode* node = rider->nodes.nodes[1];
    if (node == nullptr) return false;
    const u32 handler = reinterpret_cast<InstanceNodePrototype*>(node)->linked_record;
    if (handler == 0) return false;
    // Bit 15 of the handler's id is dropped, so 0x8012 matches a rider id of 0x0012.
    return (*GuestPointer<u16>(handler + 6) & kRiderIdMask) == id;
  }
  return (block->class_mask & rider->nodes.classes) != 0;
}

void FUN_002368b0(MotionBlock* block, InstanceContext* rider) {
  InstanceContext* owner = block->owner != nullptr ? block->owner->owner : nullptr;
  if (owner == nullptr) return;
  AttachmentNode* node = AttachmentsOf(owner);
  if (node == nullptr) return;
  // The field holds a float's bits, so they are reinterpreted, not converted: 0x3F800000 becomes
  // 1.0.
  node->separation = __builtin_bit_cast(f32, block->sticky_separation);
  AttachRider(node, owner, rider, kRiderLinkFlags, nullptr);
  const u16 message = static_cast<u16>(block->sticky_message);
  if (message == 0) return;
  // The rider stays attached even when no event is made.
  if (TriggerEventCaller* event = NewTriggerEvent(message, owner, kRiderMessageClasses)) {
    PostEvent(&event->head, rider);
  }
}

QR_RETAIL_PORT(0x0023F2C0, ConstructMotionBlock);
QR_RETAIL_PORT(0x00236BD0, ResetMotionBlock);
QR_RETAIL_PORT(0x00236AB8, ClearMotionBlock);
QR_RETAIL_PORT(0x0023FB20, MakeMotionBlockSticky);
QR_RETAIL_PORT(0x0023FA98, MakeMotionBlockPlain);
QR_RETAIL_PORT(0x0023F318, DestroyMotionBlock);
QR_RETAIL_PORT(0x0023F9E0, MakeMotionBlockNormal);
QR_RETAIL_PORT(0x0023FA10, StopMotionBlockSticking);
QR_RETAIL_PORT(0x00236A48, FUN_00236a48);
QR_RETAIL_PORT(0x002368B0, FUN_002368b0);
