/*
 * Builds skeletons, animations and key blocks on the game heap, and wires them into the nodes and
 * tables that the animation code reads. Key data is first written as bytes in the stored layout
 * and then passed through the game's own readers, so a change of that layout must be matched here.
 * The Make functions fill a record the caller already has and keep its id, while the New functions
 * allocate a zeroed one with id -1 first. Larger setups combine these pieces and attach a model
 * node to an instance context.
 */
#include "game/testkit/animation/animation_kit.h"

#include "game/animation/animation_records.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/loading/loading_kit.h"

namespace qt {

namespace {

// Packs the counts from bits 0, 11 and 22 without masking, so groups and constants must stay below
// 2048 and values below 1024. Header(1, 8, 1) is 0x404001.
u32 Header(u32 groups, u32 constants, u32 values) {
  return groups | (constants << 11) | (values << 22);
}

void* Zeroed(u32 bytes) {
  void* block = MemoryAllocate(bytes);
  memset(block, 0, bytes);
  return block;
}

AnimationDataInformation KeyBlock(u32 channels, u16 mask, const f32* constants, u32 c,
                                  const f32* rows, u32 n, u16 row_count, bool fixed) {
  ItemBytes b;
  b.U32(Header(1, c, n));
  b.U16(row_count);
  b.Byte(0);
  b.Byte(static_cast<u8>(channels));
  b.U16(mask);
  b.U16(0);
  b.U16(0);
  // One loop writes the constants and then the rows. With c = 2, n = 1 and three rows, indices 0
  // and 1 come from the constants and 2 to 4 from rows[0] to rows[2].
  for (u32 i = 0; i < c + n * row_count; ++i) {
    const f32 v = i < c ? constants[i] : rows[i - c];
    // In the 16-bit form 1.0 is 4096 and 0.5 is 2048, so values must lie from -8 to just under 8.
    if (fixed) b.U16(static_cast<u16>(static_cast<s16>(v * 4096.0f)));
    else b.F32(v);
  }
  AnimationDataInformation info{0, 0, 0, -1};
  if (fixed) ReadAnimationData(&info, AsStream(ReaderOf(b)));
  else ReadFloatData(&info, AsStream(ReaderOf(b)));
  return info;
}

}  // namespace

AnimationDataInformation FloatKeyBlock(u32 channels, u16 mask, const f32* constants, u32 c,
                                       const f32* rows, u32 n, u16 row_count) {
  return KeyBlock(channels, mask, constants, c, rows, n, row_count, false);
}
AnimationDataInformation FixedKeyBlock(u32 channels, u16 mask, const f32* constants, u32 c,
                                       const f32* rows, u32 n, u16 row_count) {
  return KeyBlock(channels, mask, constants, c, rows, n, row_count, true);
}

ReaderStorage* CutscenePieceLoading() {
  const char* texts[] = {"CUTS", "%02d", "\\", ".CSP"};
  u8* places[] = {qr::guest::CutscenePieceFolder(), qr::guest::CutscenePieceFormat(),
                  qr::guest::CutscenePieceSeparator(), qr::guest::CutscenePieceSuffix()};
  // The two arrays pair up by index, and the extra byte copies the terminating zero.
  for (u32 i = 0; i < 4; ++i) memcpy(places[i], texts[i], strlen(texts[i]) + 1);
  auto* storage = static_cast<ReaderStorage*>(Zeroed(sizeof(ReaderStorage)));
  storage->capacity = 8;
  storage->ring = GuestAddress(Zeroed(8 * 4));
  storage->insert_capacity = 8;
  storage->insert_list = GuestAddress(Zeroed(8 * 4));
  qr::guest::GameReadersStorages()[0] = GuestAddress(storage);
  return storage;
}

void AnimationStartUpValues() {
  qr::guest::TicksToTime() = 9000.0f;
  // These bits are the float nearest to 1/9000, the reciprocal of the rate above.
  qr::guest::TimeToTicks() = __builtin_bit_cast(f32, 0x38E90453u);
  auto* scale = reinterpret_cast<f32*>(qr::guest::GlobalJointScale());
  for (u32 i = 0; i < 4; ++i) scale[i] = 1.0f;
}

Ogi* MakeSkeleton(Ogi* ogi, u32 n, const u8* parents, const u8* ids) {
  // The id is carried across InitOGI so that a record already filed under an id keeps it.
  const s32 id = ogi->id;
  InitOGI(ogi);
  ogi->id = id;
  ogi->joint_count = static_cast<u8>(n);
  ogi->slot_count = static_cast<u8>(n);
  // The joints start 16 bytes into the block, so the stored address is not the one the heap
  // returned.
  ogi->joints = GuestAddress(Zeroed(16 + n * sizeof(OgiJoint))) + 16;
  for (u32 i = 0; i < n; ++i) {
    OgiJoint* j = &OgiJoints(ogi)[i];
    j->parent = parents[i];
    j->id = ids != nullptr ? ids[i] : static_cast<u8>(i);
    j->level = 1u << 4;
    j->rotation = {0, 0, 0, 1};
    j->translation = {0, 0, 0, 1};
  }
  return ogi;
}

Ogi* NewSkeleton(u32 n, const u8* parents, const u8* ids) {
  auto* ogi = static_cast<Ogi*>(Zeroed(sizeof(Ogi)));
  ogi->id = -1;
  return MakeSkeleton(ogi, n, parents, ids);
}

Animation* MakeAnimation(Animation* a, u32 frames, u32 fps, const s16* rotation_x, s16 tx,
                         s16 shape) {
  ItemBytes b;
  // Frames start at bit 2 and the rate at bit 18, so the frame count must fit in 16 bits.
  b.U32(kAnimationJoints | kAnimationShapes | (frames << 2) | (fps << 18));
  b.U32(Header(1, 8, 1));
  b.U16(static_cast<u16>(frames));
  // The mask bytes read as 0x01F7: bits 0 to 2 and 4 to 8 are set, matching the eight constants in
  // the header, and clear bit 3 leaves the one value per row.
  const u8 group[8] = {0, 0, 0xF7, 0x01,
                       0, 0, 0,    0};  // channel 3 from the rows, the others constant
  b.Raw(group, 8);
  // Constants follow the set mask bits in order: three for translation, two for the remaining
  // rotation channels, then three scales of 4096, which is 1.0.
  const s16 constants[8] = {tx, 0, 0, 0, 0, 4096, 4096, 4096};
  for (s16 c : constants) b.U16(static_cast<u16>(c));
  // A non-null rotation_x must hold one entry for every frame.
  for (u32 f = 0; f < frames; ++f)
    b.U16(static_cast<u16>(rotation_x != nullptr ? rotation_x[f] : 0));
  b.U32(Header(1, 1, 0));
  b.U16(static_cast<u16>(frames));
  const u8 shapes[8] = {0, 1, 0x01, 0, 0, 0, 0, 0};
  b.Raw(shapes, 8);
  b.U16(static_cast<u16>(shape));
  const s32 id = a->id;
  InitAnimation(a);
  a->id = id;
  ReadAnimation(a, ReaderOf(b));
  return a;
}

Animation* NewAnimation(u32 frames, u32 fps, const s16* rotation_x, s16 tx, s16 shape) {
  auto* a = static_cast<Animation*>(Zeroed(sizeof(Animation)));
  a->id = -1;
  return MakeAnimation(a, frames, fps, rotation_x, tx, shape);
}

// Follows animator, joint node, animation list and player in turn; a zero at any link carries
// through to a null answer.
AnimationPlayer* SlotPlayer(u32 animator, u32 slot) {
  const auto* an = GuestPointer<const OgiAnimator>(animator);
  if (an == nullptr) return nullptr;
  const u32 node = slot == kAnimatorBaseSlot ? an->root : TableEntry(an->slots, slot);
  const u32 list = node != 0 ? GuestPointer<const JointNode>(node)->animations : 0;
  const u32 player = list != 0 ? GuestPointer<const JointAnimationList>(list)->joints : 0;
  return GuestPointer<AnimationPlayer>(player);
}

OgiAnimator* NewModelAnimator(InstanceContext* context, u32 joints) {
  u8 parents[64];
  if (joints > sizeof(parents)) joints = sizeof(parents);
  // Each joint hangs from the one before it: four joints get parents 255, 0, 1, 2. The array
  // bounds the chain, so a request for more than 64 joints builds 64.
  for (u32 i = 0; i < joints; ++i) parents[i] = i == 0 ? 255 : static_cast<u8>(i - 1);
  Ogi* ogi = NewSkeleton(joints, parents);
  auto* an = InitOgiAnimatorService(static_cast<OgiAnimator*>(Zeroed(sizeof(OgiAnimator))),
                                    GuestAddress(ogi), joints, 0);
  auto* model = reinterpret_cast<ModelNode*>(InitOgiNode(Zeroed(kOgiNodeBytes)));
  model->animator = GuestAddress(an);
  AddNodeToContext(context, &model->base);
  return an;
}

ModelNode* GiveSlotAnimation(GameNode* agent, u16 slot) {
  constexpr u16 kOgi = 5, kAnimation = 7;
  GameResourcesPrototype* set = GameResourceSet() != nullptr ? GameResourceSet() : NewResourceSet();
  AnimationStartUpValues();
  // The record is entered in the table under its id before it is built, which is why MakeSkeleton
  // and MakeAnimation keep the id they find.
  const u32 ogi = PutResourceRecord(set->tables[kOgiResources], kOgi, sizeof(Ogi));
  const u8 parents[2] = {255, 0};
  MakeSkeleton(GuestPointer<Ogi>(ogi), 2, parents);
  const u32 animation =
      PutResourceRecord(set->tables[kAnimationResources], kAnimation, sizeof(Animation));
  MakeAnimation(GuestPointer<Animation>(animation), 60, 30);
  GameObjectSpec spec(0x40);
  // Filler pairs push the real pair to the wanted position: for slot 2, pairs 0 and 1 are 0xFFFF
  // and the third holds 5 and 7.
  for (u16 i = 0; i < slot; ++i) spec.Model(0xFFFF).Animation(0xFFFF);
  reinterpret_cast<InstanceNodeType0*>(agent)->prototype.game_object =
      GuestAddress(spec.Model(kOgi).Animation(kAnimation).Build());
  auto* model = reinterpret_cast<ModelNode*>(InitOgiNode(Zeroed(kOgiNodeBytes)));
  // The model node joins the agent's owner, so the agent must already belong to a context.
  AddNodeToContext(agent->owner, &model->base);
  return model;
}

bool HoldsJointController(const OgiAnimator* an, u32 slot, const void* controller) {
  // A chain link is {next, controller}.
  for (u32 link = TableEntry(an->controllers, slot); link != 0;
       link = GuestPointer<const u32>(link)[0]) {
    // Matches by address, not by content; an empty chain answers false.
    if (GuestPointer<const u32>(link)[1] == GuestAddress(controller)) return true;
  }
  return false;
}

}  // namespace qt
