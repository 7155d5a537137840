/*
 * Keeps up to eight effect definitions in a packed array and gives those with an effect an emitter
 * that follows a joint of the owning instance. A definition is added without making its emitter;
 * UpdateParticleSet, run once a frame, makes it and keeps the handle in the entry. Removal fills
 * the gap with the last entry, so an entry's index can change and must not be held across a
 * removal. The count shares the flags word with other bits, and the loops take it through a bound
 * of eight. Definitions are raw guest memory, read by byte offset.
 */
#include "game/agents/particle_set.h"

#include "game/agents/place_sync.h"
#include "game/core/heap.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/particles/particles.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"

namespace {

namespace def = particle_definition;

constexpr u32 kTriggerKindMask = 0xF;
constexpr u32 kTriggerKind5 = 5;

template <typename T>
T Load(const u8* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

const u8* Definition(u32 address) { return GuestPointer<const u8>(address); }
u32 FlagsLow(const u8* d) { return Load<u32>(d + def::kFlags); }
// Bit n of the 64-bit flags, for n of 32 and up, is bit n - 32 here: bit 37 is bit 5 and bit 50 is
// bit 18.
u32 FlagsHigh(const u8* d) { return Load<u32>(d + def::kFlags + 4); }
s16 EffectId(const u8* d) { return Load<s16>(d + def::kEffectId); }
bool Attached(const u8* d) { return (d[def::kAttachByte] & 0x20u) != 0; }
// Bits 50-52 of the 64-bit flags.
u32 EffectKind(const u8* d) { return (FlagsHigh(d) >> 18) & 7u; }

void SetCount(ParticleSet* set, u32 count) {
  set->flags = (set->flags & ~kParticleSetCountMask) | (count & kParticleSetCountMask);
}

// Entry `from` (definition, handle and state) into entry `to`.
void MoveEntry(ParticleSet* set, u32 from, u32 to) {
  set->definitions[to] = set->definitions[from];
  set->handles[to] = set->handles[from];
  set->states[to] = set->states[from];
}

// The count as the entries' bound: at most eight, whatever the word holds.
u32 EntriesInUse(const ParticleSet* set) {
  const u32 count = ParticleSetCount(set);
  return count < kParticleSetSlots ? count : kParticleSetSlots;
}

}  // namespace

ParticleSet* InitParticleSet(void* memory) {
  auto* set = static_cast<ParticleSet*>(memory);
  for (u32 i = 0; i < kParticleSetSlots; ++i) {
    set->definitions[i] = 0;
    set->handles[i] = -1;
    set->states[i] = 0;
  }
  // Clears just the count and the kind 5 bit; higher bits stay as the memory held them.
  set->flags &= ~0x3Fu;
  set->scale = 1.0f;
  set->current_state = 0;
  return set;
}

void ResetParticleSet(ParticleSet* set) {
  // Both values are read before InitParticleSet overwrites them. It also sets every handle to -1
  // without releasing it, so live emitters have to be released before a reset.
  const f32 scale = set->scale;
  const u32 kept = set->flags & kParticleSetHoldsKind5;
  InitParticleSet(set);
  set->scale = scale;
  set->flags |= kept;
}

u32 AddParticleEmitter(ParticleSet* set, u32 definition) {
  const u32 count = ParticleSetCount(set);
  if (count >= kParticleSetSlots) return kParticleSetFull;
  set->definitions[count] = definition;
  set->states[count] = 0;
  if (definition != 0 && (FlagsLow(Definition(definition)) & kTriggerKindMask) == kTriggerKind5)
    set->flags |= kParticleSetHoldsKind5;
  SetCount(set, count + 1);
  return count + 1;
}

s32 RemoveParticleEmitter(ParticleSet* set, u32 slot) {
  const u32 count = EntriesInUse(set);
  if (slot >= count) return 0;
  // Released before the move, which would overwrite the handle. With five entries and slot 1, the
  // count becomes 4 and entry 4 moves into slot 1.
  set->handles[slot] = FreeInstanceParticleEmitter(set->handles[slot]);
  SetCount(set, count - 1);
  if (slot != count - 1) MoveEntry(set, count - 1, slot);
  return 1;
}

void DestroyParticleSet(ParticleSet* set, u32 flags) {
  const u32 count = EntriesInUse(set);
  for (u32 i = 0; i < count; ++i) set->handles[i] = FreeInstanceParticleEmitter(set->handles[i]);
  if ((flags & 1u) != 0) MemoryDeallocate_(set);
}

TimeClock* UpdateParticleSet(ParticleSet* set, GameNode* node, TimeClock* value) {
  InstanceContext* instance = node->owner;
  // The count is read again after every entry; it never exceeds the eight entries.
  for (u32 j = 0; j < EntriesInUse(set); ++j) {
    const u32 address = set->definitions[j];
    if (address == 0) continue;
    const u8* d = Definition(address);
    s32 h = set->handles[j];
    const s16 effect = EffectId(d);
    if (effect == -1) {
      // A definition without an effect lets its emitter go; nothing follows.
      if (h >= 0) h = FreeInstanceParticleEmitter(h);
      if (h < 0) {
        set->handles[j] = h;
        continue;
      }
    } else if (h < 0) {
      // While the handle stays non-negative the effect is not made again on later frames.
      h = CreateParticleSetEmitter(address, effect, 0, node);
      if (h < 0) {
        set->handles[j] = h;  // tried again next frame
        continue;
      }
    }
    // A copy, because OrientEmissionMatrix works on the matrix it is given and the joint's own
    // must stay as it is.
    Matrix4x4 m = *GetJointWorldMatrix(instance, d[def::kKeyPoint]);
    const u32 low = FlagsLow(d);
    const bool offset = (FlagsHigh(d) & (1u << 5)) != 0;  // bit 37
    OrientEmissionMatrix((low >> 18) & 1u, (low >> 19) & 0xFu,
                         offset ? reinterpret_cast<const Vector4*>(d + def::kOffset) : nullptr, &m);
    if (Attached(d)) {
      AttachParticleEmitter(h, &m);
    } else {
      AttachParticleEmitterRotated(h, &m);
    }
    set->handles[j] = h;
  }
  return value;
}

s32 CreateParticleSetEmitter(u32 definition, s32 effect, u32, GameNode* node) {
  InstanceContext* instance = node->owner;
  SyncPlacePosition(instance->place);
  const Vector4 position = instance->place->position;
  const u32 kind = static_cast<u32>(effect);
  if (Attached(Definition(definition)))
    return CreateInstanceParticleEmitter(instance, kind, 0, &position);
  return SpawnInstanceParticles(instance, kind, 0, &position);
}

s32 ReleaseParticleSetEmitter(u32, s32 handle) {
  if (handle < 0) return -1;
  return FreeInstanceParticleEmitter(handle);
}

void StopParticleSetKind(ParticleSet* set, u32 kind) {
  u32 i = 0;
  while (i < EntriesInUse(set)) {
    const u32 address = set->definitions[i];
    // The address is tested before the definition is read, so an entry without one is removed
    // whatever kind is asked for.
    if (address != 0 && EffectKind(Definition(address)) != kind) {
      ++i;
      continue;
    }
    // i stays put after a removal. For entries of kinds 2, 3, 2 and a call with kind 2, entry 2
    // moves into slot 0 and is removed in turn, then entry 1 moves there and stays, leaving one
    // entry.
    set->handles[i] = FreeInstanceParticleEmitter(set->handles[i]);
    const u32 count = EntriesInUse(set) - 1;
    SetCount(set, count);
    // The last entry moves into slot i, which is tested again.
    if (count > 0 && i != count) MoveEntry(set, count, i);
  }
}

void HandOverParticleSet(ParticleSet* set, u32, const u8* message) {
  // The hand-over changes the emitters' owner, not the set: handles and count stay.
  ChunkData* chunk = GuestPointer<ChunkData>(Load<u32>(message + 4));
  const u32 count = EntriesInUse(set);
  for (u32 i = 0; i < count; ++i)
    if (set->handles[i] != -1) SetParticleEmitterOwner(set->handles[i], chunk);
}

QR_RETAIL_PORT(0x00240240, InitParticleSet);
QR_RETAIL_PORT(0x00240488, ResetParticleSet);
QR_RETAIL_PORT(0x00240350, AddParticleEmitter);
QR_RETAIL_PORT(0x00240568, RemoveParticleEmitter);
QR_RETAIL_PORT(0x002402B8, DestroyParticleSet);
QR_RETAIL_PORT(0x002381A8, UpdateParticleSet);
QR_RETAIL_PORT(0x0023F1D8, CreateParticleSetEmitter);
QR_RETAIL_PORT(0x0023F290, ReleaseParticleSetEmitter);
QR_RETAIL_PORT(0x002404C8, StopParticleSetKind);
QR_RETAIL_PORT(0x00240648, HandOverParticleSet);
