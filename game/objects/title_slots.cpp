/*
 * Keeps two tables of script-driven parameters and command lists and answers lookups in them.
 * PickupTable or ProjectileTable describes the guest arrays of one kind, and the shared helpers
 * work on that description. An install checks the slot, allocates a record, takes over the model's
 * lists, stores the record, and only then runs the set-up command on a temporary node carrying the
 * slot number. A release frees these and clears the slots, so the next install starts afresh.
 * Separately, precomputed matrices drive the pickups' motion from one shared phase, which must be
 * initialised before it is stepped or read.
 */
#include "game/objects/title_slots.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/objects/pickup_node.h"
#include "game/objects/projectile_node.h"
#include "game/objects/code_model.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/script/script_objects.h"
#include "game/world/collision_hull.h"

namespace {

constexpr s32 kPhaseOffsetStep = 8;
constexpr s32 kPhaseOffsetLast = 40;
// At 60 steps a second this makes 48 steps, the length of the spin table; the three must change
// together.
constexpr f32 kPhaseCycle = 0.8f;
constexpr f32 kPhaseStepsPerSecond = 60.0f;
constexpr s32 kSpinStepAngle = 1365;
constexpr f32 kBobHeight = 0.125f;
constexpr u32 kStarterIdMask = 0x7FFFu;

// The slot table of one kind: its guest arrays, its size, and the code model each slot's lists came
// from (module data: the slot owns what it took, so a model installed again, which keeps nothing,
// leaves the slot's lists where they are).
struct SlotTable {
  u32* params;
  u32* lists;
  u32* set_ups;
  u8* installed;
  u32* mode_ids;
  u32 slots;
  u32 modes;
  CodeModel** sources;
  const char* refusal;
};

CodeModel* g_pickup_sources[kPickupSlots];
CodeModel* g_projectile_sources[kProjectileSlots];

// Returned by value, but its pointers lead to the live arrays, so writes through a copy change the
// table itself.
SlotTable PickupTable() {
  return {qr::guest::PickupSlotParams(),
          qr::guest::PickupSlotModeLists(),
          qr::guest::PickupSlotSetUps(),
          qr::guest::PickupSlotInstalled(),
          &qr::guest::PickupModeIds(),
          kPickupSlots,
          kPickupModes,
          g_pickup_sources,
          "[quillrun] code model: a pickup slot outside the table's 5; not installed\n"};
}
SlotTable ProjectileTable() {
  return {qr::guest::ProjectileSlotParams(),    qr::guest::ProjectileSlotModeLists(),
          qr::guest::ProjectileSlotSetUps(),    qr::guest::ProjectileSlotInstalled(),
          &qr::guest::ProjectileModeIds(),      kProjectileSlots,
          kProjectileModes,                     g_projectile_sources,
          "[quillrun] code model: a projectile slot outside the table's 9; not installed\n"};
}

void DestroyModeLists(u32 lists) {
  if (lists == 0) return;
  // The array's own header says how many holders it has.
  const u32 count = GuestPointer<u32>(lists - kObjectArrayHeader)[0];
  auto* holders = GuestPointer<ScriptPack>(lists);
  // Destroyed from last to first; the block is then freed from its header, where the allocation
  // begins, not from the first holder.
  for (u32 i = count; i > 0; --i) DestroyScriptPack(&holders[i - 1]);
  MemoryDeallocate_(GuestPointer<void>(lists - kObjectArrayHeader));
}

void DestroySetUp(u32 command) {
  if (command != 0)
    CallClassTableAt(GuestPointer<void>(command), ScriptCommand::kTableWord, kCommandDestroySlot,
                     3u);
}

// The slot takes the model's lists and set-up command; the model keeps none of them. What the slot
// held from another model before goes (the slot owned it).
void TakeModelCommands(const SlotTable& t, u32 s, CodeModel* model) {
  // The same model coming back with nothing to give must not empty the slot: past this line its
  // zero fields would differ from the held lists and those would be destroyed.
  if (t.sources[s] == model && model->packs == 0 && model->commands == 0) return;
  if (t.lists[s] != model->packs) DestroyModeLists(t.lists[s]);
  if (t.set_ups[s] != model->commands) DestroySetUp(t.set_ups[s]);
  t.lists[s] = model->packs;
  t.set_ups[s] = model->commands;
  model->packs = 0;
  model->commands = 0;
  t.sources[s] = model;
}

void RunSetUp(const SlotTable& t, u32 s, GameNode* node) {
  if (t.set_ups[s] != 0) {
    CallClassTableAt(GuestPointer<void>(t.set_ups[s]), ScriptCommand::kTableWord,
                     kCommandExecuteOnSlot, node);
  }
}

void TakeModeIds(const SlotTable& t, u32 s, const CodeModel* model) {
  // installed is kept per slot but the id pointer is shared: after a release, installing slot 0
  // and then slot 2 leaves slot 2's ids in force, while installing slot 0 again changes nothing.
  if (t.installed[s] != 0) return;
  t.installed[s] = 1;
  *t.mode_ids = model->words;
}

void ReleaseTable(const SlotTable& t) {
  for (u32 s = 0; s < t.slots; ++s) {
    if (t.params[s] != 0) MemoryDeallocate2_(GuestPointer<void>(t.params[s]));
    DestroyModeLists(t.lists[s]);
    DestroySetUp(t.set_ups[s]);
  }
  for (u32 s = 0; s < t.slots; ++s) {
    t.params[s] = 0;
    t.lists[s] = 0;
    t.set_ups[s] = 0;
    t.installed[s] = 0;
    t.sources[s] = nullptr;
  }
}

s32 ModeFromId(const SlotTable& t, u16* id) {
  const u16* ids = GuestPointer<u16>(*t.mode_ids);
  if (ids == nullptr) return 0;
  for (u32 i = 0; i < t.modes; ++i) {
    // The first match wins, and the id is overwritten by its index, so a second call on the same
    // variable would look up the index as if it were an id.
    if (ids[i] == *id) {
      *id = static_cast<u16>(i);
      return 1;
    }
  }
  return 0;
}

s32 ModeOfStarter(const SlotTable& t, u16 starter) {
  const u16* ids = GuestPointer<u16>(*t.mode_ids);
  if (ids == nullptr) return -1;
  // Only the argument is masked: 0x8005 looks for 5, and a table entry with bit 15 set is not
  // found. The id array has no length of its own and must hold t.modes entries.
  const u16 id = starter & kStarterIdMask;
  for (u32 i = 0; i < t.modes; ++i) {
    if (ids[i] == id) return static_cast<s32>(i);
  }
  return -1;
}

const ScriptPack* ModeList(const SlotTable& t, u32 slot, u32 mode) {
  if (slot >= t.slots || t.lists[slot] == 0) return nullptr;
  // The array's own count is the bound, as a model may bring fewer lists than the table has modes.
  const u32 count = GuestPointer<u32>(t.lists[slot] - kObjectArrayHeader)[0];
  if (mode >= count) return nullptr;
  return GuestPointer<ScriptPack>(t.lists[slot]) + mode;
}

bool SlotInRange(const SlotTable& t, u32 s) {
  if (s < t.slots) return true;
  orve_system_kputs(GuestAddress(t.refusal));
  return false;
}

}  // namespace

void InstallPickupSlot(CodeModel* model) {
  const SlotTable t = PickupTable();
  const u32 s = CodeModelSlot(model);
  if (!SlotInRange(t, s)) return;
  // Allocated before anything is taken, so a failure leaves both the slot and the model unchanged.
  auto* p = QR_NEW(PickupParams, "InstallPickupSlot");
  if (p == nullptr) return;  // the slot is left as it was
  TakeModelCommands(t, s, model);
  if (t.params[s] != 0) MemoryDeallocate2_(GuestPointer<void>(t.params[s]));
  p->reach = 1.0f;
  p->reach_squared = 1.0f;
  p->attraction = 1.0f;
  p->flight_speed = 1.0f;
  p->flags = 0;
  p->word = 0;
  // Stored before the set-up command runs, because that command finds the record to fill through
  // the node's slot.
  t.params[s] = GuestAddress(p);

  InstanceNodeType1 node;
  InitInstanceNodePrototype(&node.prototype);
  InitPickupNodeFields(&node);
  node.state = (s << kNodeSlotShift) | kPickupIdle;
  RunSetUp(t, s, &node.prototype.base);
  ReleasePickupNodeParts(&node);
  // The node is on the stack: its parts are released first, and the flags are 2 rather than the 3
  // used for heap objects.
  DestroyInstanceNodePrototype(&node.prototype, 2);

  TakeModeIds(t, s, model);
}

void InstallProjectileSlot(CodeModel* model) {
  const SlotTable t = ProjectileTable();
  const u32 s = CodeModelSlot(model);
  if (!SlotInRange(t, s)) return;
  auto* p = QR_NEW(ProjectileParams, "InstallProjectileSlot");
  if (p == nullptr) return;  // the slot is left as it was
  TakeModelCommands(t, s, model);
  if (t.params[s] != 0) MemoryDeallocate2_(GuestPointer<void>(t.params[s]));
  *p = ProjectileParams{};
  p->float_0 = 10.0f;
  t.params[s] = GuestAddress(p);

  InstanceNodeType8 node;
  InitInstanceNodePrototype(&node.prototype);
  InitProjectileNodeFields(&node);
  node.state = s << kNodeSlotShift;
  RunSetUp(t, s, &node.prototype.base);
  ReleaseProjectileNodeParts(&node);
  DestroyInstanceNodePrototype(&node.prototype, 2);

  TakeModeIds(t, s, model);
}

void ReleasePickupSlots() { ReleaseTable(PickupTable()); }
void ReleaseProjectileSlots() { ReleaseTable(ProjectileTable()); }
s32 PickupModeFromId(u16* id) { return ModeFromId(PickupTable(), id); }
s32 ProjectileModeFromId(u16* id) { return ModeFromId(ProjectileTable(), id); }

PickupParams* PickupSlotParams(u32 slot) {
  return slot < kPickupSlots ? GuestPointer<PickupParams>(qr::guest::PickupSlotParams()[slot])
                             : nullptr;
}
ProjectileParams* ProjectileSlotParams(u32 slot) {
  return slot < kProjectileSlots
             ? GuestPointer<ProjectileParams>(qr::guest::ProjectileSlotParams()[slot])
             : nullptr;
}
const ScriptPack* PickupModeList(u32 slot, u32 mode) { return ModeList(PickupTable(), slot, mode); }
const ScriptPack* ProjectileModeList(u32 slot, u32 mode) {
  return ModeList(ProjectileTable(), slot, mode);
}
s32 PickupModeOfStarter(u16 starter) { return ModeOfStarter(PickupTable(), starter); }
s32 ProjectileModeOfStarter(u16 starter) { return ModeOfStarter(ProjectileTable(), starter); }

void InitPickupSpin() {
  qr::guest::PickupPhaseOffset() = 0;
  qr::guest::PickupPhaseStep() = 0;
  qr::guest::PickupPhaseTime() = 0.0f;
  auto* table = reinterpret_cast<Matrix4x4*>(qr::guest::PickupSpinTable());
  for (u32 n = 0; n < kSpinSteps; ++n) {
    const s32 angle = static_cast<s32>(n) * kSpinStepAngle;
    InitIdentityMatrix(&table[n]);
    // Entry 12, for example, is turned by 12 x 1,365 = 16,380 units; the bob uses the same angle,
    // so one rise and fall goes with each turn.
    MatrixRotateY(&table[n], angle);
    table[n].m[13] = kBobHeight * Sin16(angle);
  }
}

void StepPickupSpin(TimeClock* clock) {
  if ((clock->flags & kClockRunning) == 0) return;
  f32 time =
      qr::guest::PickupPhaseTime() + qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  while (time >= kPhaseCycle) time -= kPhaseCycle;
  qr::guest::PickupPhaseTime() = time;
  qr::guest::PickupPhaseStep() = FloatToInt(time * kPhaseStepsPerSecond);
}

s32 TakePickupPhaseOffset() {
  s32& counter = qr::guest::PickupPhaseOffset();
  const s32 offset = counter;
  // Six offsets 8 steps apart share out the 48-step cycle evenly: after 40 the counter is 40 - 40
  // = 0.
  counter = counter < kPhaseOffsetLast ? counter + kPhaseOffsetStep : counter - kPhaseOffsetLast;
  return offset;
}

const Matrix4x4* PickupSpinMatrix(s32 offset) {
  // A step or offset out of its range (a clock run backwards) still picks an entry of the table.
  s32 n = (offset + qr::guest::PickupPhaseStep()) % static_cast<s32>(kSpinSteps);
  // The remainder keeps the sign of the dividend: a sum of -3 gives -3, which becomes entry 45.
  if (n < 0) n += kSpinSteps;
  return reinterpret_cast<const Matrix4x4*>(qr::guest::PickupSpinTable()) + n;
}

namespace {
// The first point is the tip; the other four form a base at z = 1, 0.2 wide in x and 8 high in y.
const Vector4 kPyramidPoints[5] = {
    {0.0f, 0.0f, 0.0f, 1.0f},  {-0.1f, -4.0f, 1.0f, 1.0f}, {0.1f, -4.0f, 1.0f, 1.0f},
    {0.1f, 4.0f, 1.0f, 1.0f},  {-0.1f, 4.0f, 1.0f, 1.0f},
};
}  // namespace

void MakePyramidHull() {
  Vector4 points[5];
  for (u32 i = 0; i < 5; ++i) points[i] = kPyramidPoints[i];
  BuildPyramidHull(reinterpret_cast<CollisionHull*>(qr::guest::PyramidHull()), points);
}

QR_RETAIL_PORT(0x00108D70, InitPickupSpin);
QR_RETAIL_PORT(0x0010C160, MakePyramidHull);
QR_RETAIL_PORT(0x0011E428, StepPickupSpin);
