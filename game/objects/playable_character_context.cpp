#include "game/objects/playable_character_context.h"

#include "game/agents/key_points.h"
#include "game/animation/animation_player.h"
#include "game/animation/cutscene_player.h"
#include "game/character/character_hits.h"
#include "game/character/character_parts.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/touch_tracking.h"

namespace {

constexpr u32 kStateField = 0xF0u;           // bits 4-7
constexpr u32 kStateBuildBits = 3u << 14;
constexpr u32 kEventsPickedUp = 1u << 10;
constexpr u32 kVehicleBeforeFree = 136;     // operation 17 of the ride
constexpr u32 kVehicleDestroy = 24;         // operation 3, its deleting destructor
constexpr u32 kContactsSurfaceMask = 16;

void* Make(PlayableCharacterContext* x, CharacterPartKind kind) {
  void* memory = QR_ALLOCATE(kCharacterPartSize[kind], "PlayableCharacterContext");
  return memory != nullptr ? InitCharacterPart(kind, memory, x) : nullptr;
}
void Free(void* part) {
  if (part != nullptr) MemoryDeallocate_(part);
}
// A part with a class table at +0: destroyed and freed through its operation 1.
void DestroyVirtual(void* object) {
  if (object != nullptr) CallClassTable<void>(object, 8, 3u);
}
void DestroyHulls(CharacterPartKind kind, void* part, u32 count) {
  for (u32 n = 0; n < count; ++n) {
    if (CollisionHull* hull = CharacterPartHull(kind, part, n)) HullDestroy(hull, 2);
  }
}

}  // namespace

PlayableCharacterContext* InitPlayableCharacterContext(PlayableCharacterContext* x, const InstanceConstructor* c,
                                                       InstancePropsHolderBase* holder,
                                                       InstanceCreationHelperBase* helper) {
  InitObjectInstanceContext(&x->common, c, holder, helper);
  // The class's own words start clear: the character code reads some before it writes them.
  memset(reinterpret_cast<u8*>(x) + sizeof(ObjectInstanceContext), 0,
         sizeof(PlayableCharacterContext) - sizeof(ObjectInstanceContext));
  x->common.base.table = qr::guest::kPlayableCharacterContextMethods;
  x->point = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  x->point.w = 1.0f;
  ReferenceSetConstruct(&x->contact_report, nullptr);
  FUN_00292f28(&x->contacts, x->common.base.owner, kContactsSurfaceMask);
  BuildParts(x, 1);
  x->coop_link = nullptr;
  return x;
}

void BuildParts(PlayableCharacterContext* x, u32 full) {
  const s32 type = GetInstanceIntProp(x->common.base.holder, 0);
  x->build_word = 0;
  x->state &= ~kStateBuildBits;
  u16 model = 0xFFFF;
  GetOgiID_FromScriptSlots(&model, x->common.base.object, 0);
  if (model != 0xFFFF) RegisterCutsceneAgent(qr::guest::VideoController(), model & 0x7FFFu, x->common.base.owner);
  if (full != 0 && type != 4) {
    x->table_part = Make(x, kCharacterTablePart);
    x->related = Make(x, kCharacterRelatedPart);
  }
  x->part64 = x->part368 = x->part48 = x->gun = x->part20 = x->part160 = x->coop_link = nullptr;
  x->vehicle = 0;
  x->part304 = Make(x, kCharacterPart304);
  switch (type) {
    case 0:
    case 2:
      x->part64 = Make(x, kCharacterPart64);
      x->part48 = Make(x, kCharacterPart48);
      x->part20 = Make(x, kCharacterPart20);
      break;
    case 1:
      x->part64 = Make(x, kCharacterPart64);
      x->part48 = Make(x, kCharacterPart48);
      x->gun = Make(x, kCharacterGun);
      break;
    case 3:
      x->part368 = Make(x, kCharacterPart368);
      x->part48 = Make(x, kCharacterPart48);
      x->part20 = Make(x, kCharacterPart20);
      break;
    case 5:
      x->part48 = Make(x, kCharacterPart48);
      x->gun = Make(x, kCharacterGun);
      x->part20 = Make(x, kCharacterPart20);
      break;
    default:
      return;  // type 4 and any other value: the 304-byte part only
  }
  x->part160 = Make(x, kCharacterPart160);
}

void TearDownParts(PlayableCharacterContext* x, u32 full) {
  Free(x->part64);
  if (void* p = x->part368) {
    DestroyHulls(kCharacterPart368, p, 1);
    for (u32 n = 0; n < 3; ++n) {
      if (ReferenceRecord** holder = CharacterPartHolder(p, n)) RemoveReference(holder);
    }
    Free(p);
  }
  Free(x->part48);
  DestroyVirtual(x->coop_link);
  if (x->gun != nullptr) DestroyGun(x->gun);
  Free(x->part20);
  if (x->vehicle != 0) {
    void* ride = GuestPointer<void>(x->vehicle);
    if (full != 0) CallClassTableAt<void>(ride, kVehicleTableWord, kVehicleBeforeFree);
    CallClassTableAt<void>(ride, kVehicleTableWord, kVehicleDestroy, 3u);
  }
  Free(x->part160);
  if (void* p = x->part304) {
    DestroyHulls(kCharacterPart304, p, 2);
    Free(p);
  }
  x->part304 = x->part64 = x->part368 = x->part48 = x->gun = x->part20 = x->part160 = x->coop_link = nullptr;
  x->vehicle = 0;
  if (full != 0) {
    DestroyVirtual(x->table_part);
    DestroyVirtual(x->related);
    x->table_part = x->related = nullptr;
  }
}

void DestroyPlayableCharacterContext(PlayableCharacterContext* x, u32 flags) {
  x->common.base.table = qr::guest::kPlayableCharacterContextMethods;
  TearDownParts(x, 1);
  FUN_00292f70(&x->contacts, 2);
  RemoveReference(&x->third_holder);
  RemoveReference(&x->second_holder);
  RemoveReference(&x->first_holder);
  DestroyReferenceSet(&x->contact_report, 2);
  DestroyObjectContext(&x->common, flags);
}

void PickUp(PlayableCharacterContext* x, u32 kind) {
  u32& events = x->common.base.helper->events;
  if ((events & kEventsPickedUp) != 0) return;
  events |= kEventsPickedUp;
  x->state = (x->state & ~kStateField) | (1u << 4);
  if (kind == 1) {
    x->pickup_ticks = FloatToInt(qr::guest::TicksToTime() * 8.0f);
  } else if (kind == 0) {
    x->pickup_ticks = FloatToInt(qr::guest::TicksToTime() * 2.0f);
  }
}

namespace {

s32 CharacterGetPoint(PlayableCharacterContext* x, Vector4* out) {
  *out = x->point;
  return 1;
}
u32 CharacterHelper(PlayableCharacterContext* x) { return GuestAddress(x->common.base.helper); }
void CharacterLookPosition(PlayableCharacterContext* x, Vector4* out) {
  FUN_0022e190(x->common.base.owner, 1, out, nullptr);
}

// Operation 9 takes a hit (character_hits.h). Operations 19 and 23 to 25 are the character code's;
// until it is built they do nothing.
const ClassTableSlot kCharacterSlots[] = {
    QR_AGENT_SLOTS(CommonObjectStart, DestroyPlayableCharacterContext, AgentAnswersOne, AgentDoesNothing,
                   AgentImpactDefault, FUN_00137510, AgentCanChangeChunkDefault, CharacterGetPoint,
                   CharacterHelper, CharacterLookPosition, AgentDoesNothing, AgentNoticeOfTwo, CommonObjectEvent,
                   AgentUpdateDefault),
    {agent_op::kOperation23, 0, ClassMethod(&AgentOperationOfOne)},
    {agent_op::kOperation24, 0, ClassMethod(&AgentOperationOfOne)},
    {agent_op::kOperation25, 0, ClassMethod(&AgentOperationOfOne)}};

}  // namespace
QR_RETAIL_PORT(0x00136F70, InitPlayableCharacterContext);
QR_CLASS_TABLE(PlayableCharacterObjectInstanceContext, qr::guest::kPlayableCharacterContextMethods, kCharacterSlots);

QR_RETAIL_PORT(0x00134E88, BuildParts);
QR_RETAIL_PORT(0x00135110, TearDownParts);
