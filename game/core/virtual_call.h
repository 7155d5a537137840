// Calls through a retail class table. The object's word at `table_word` (0 for most classes) holds
// the table's guest address; the entry at `offset` holds an s16 this-adjustment (and an s16)
// followed at offset + 4 by the function-table index of the method, which receives the object's
// address plus the adjustment.
//
// A class names the entries its callers use beside its table, each with the method's signature:
//
//   namespace body_slot {
//   inline constexpr ClassSlot<104, s32()> kWorldContacts{};  // entry 13
//   }
//   CallClassTableAt(body, GameNode::kTableWord, body_slot::kWorldContacts);  // s32, no argument
//
// A named slot is called only with its own arguments (a missing or extra one does not compile)
// and answers its own result, so caller and method cannot disagree unseen; the method a class
// puts there is checked against the same signature (QR_SLOT_METHOD, class_table.h). There is no
// call by a bare byte offset: a caller that picks one of several entries at run time holds an
// AnySlot of their common signature. (A mod's class table can still put a method of another
// signature into an entry; the module runtime adapts such a call, as it adapts any other.)
#pragma once

#include "game/platform/module.h"

template <typename R, typename... Args>
R CallClassTableEntry(const void* object, u32 table_word, u32 offset, Args... args) {
  const u32 self = GuestAddress(object);
  const u32 table = *GuestPointer<const u32>(self + table_word);
  const s16 adjust = *GuestPointer<const s16>(table + offset);
  const u32 function = *GuestPointer<const u32>(table + offset + 4);
  using Method = R (*)(void*, Args...);
  return reinterpret_cast<Method>(static_cast<uintptr_t>(function))(
      GuestPointer<void>(self + static_cast<u32>(static_cast<s32>(adjust))), args...);
}

// A class-table entry with its method's signature after the object: entry k at byte 8 k.
template <u32 kOffset, typename Signature>
struct ClassSlot;
template <u32 kOffset, typename R, typename... Args>
struct ClassSlot<kOffset, R(Args...)> {
  static constexpr u32 kByteOffset = kOffset;
  constexpr operator u32() const { return kOffset; }  // the entry's byte offset, for fills
  static R Call(const void* object, u32 table_word, Args... args) {
    return CallClassTableEntry<R, Args...>(object, table_word, kOffset, args...);
  }
};

// Entry 1 (byte 8) of every class table: the destructor, given its delete flags (3: destroyed and
// freed, the usual; 2: destroyed only).
inline constexpr ClassSlot<8, void(u32)> kDestructorSlot{};

// How a value is passed: f32, f64, a word of up to 32 bits (integers, enums, pointers) or of 64.
template <typename T>
inline constexpr char kPassedAs = __is_same(T, f32)   ? 'f'
                                  : __is_same(T, f64) ? 'd'
                                  : sizeof(T) <= 4    ? 'i'
                                                      : 'I';

// Whether a call with `Given` arguments passes each as the slot's own: as many, each converting
// without changing how it is passed (a float handed to a word slot, or the reverse, would be
// converted by value, not passed by its bits).
template <typename Signature, typename... Given>
inline constexpr bool kSlotTakes = false;
template <typename R, typename... Args, typename... Given>
  requires(sizeof...(Args) == sizeof...(Given))
inline constexpr bool kSlotTakes<R(Args...), Given...> =
    ((__is_convertible_to(Given, Args) && kPassedAs<Given> == kPassedAs<Args>) && ...);

// A named slot: its result, its arguments converted to its own.
template <u32 kOffset, typename R, typename... Args, typename... Given>
requires kSlotTakes<R(Args...), Given...> R CallClassTableAt(const void* object, u32 table_word,
                                                             ClassSlot<kOffset, R(Args...)>,
                                                             Given... given) {
  return ClassSlot<kOffset, R(Args...)>::Call(object, table_word, given...);
}

// One of several named slots of one signature, chosen at run time (a caller that picks the entry
// by a flag or is handed it): only a slot of that signature converts to it.
template <typename Signature>
struct AnySlot;
template <typename R, typename... Args>
struct AnySlot<R(Args...)> {
  u32 offset;
  template <u32 kOffset>
  constexpr AnySlot(ClassSlot<kOffset, R(Args...)>) : offset(kOffset) {}
  R Call(const void* object, u32 table_word, Args... args) const {
    return CallClassTableEntry<R, Args...>(object, table_word, offset, args...);
  }
};
template <typename R, typename... Args, typename... Given>
  requires kSlotTakes<R(Args...), Given...>
R CallClassTableAt(const void* object, u32 table_word, AnySlot<R(Args...)> slot, Given... given) {
  return slot.Call(object, table_word, given...);
}

template <u32 kOffset, typename R, typename... Args, typename... Given>
  requires kSlotTakes<R(Args...), Given...>
R CallClassTable(const void* object, ClassSlot<kOffset, R(Args...)> slot, Given... given) {
  return CallClassTableAt(object, 0, slot, given...);
}
template <typename R, typename... Args, typename... Given>
  requires kSlotTakes<R(Args...), Given...>
R CallClassTable(const void* object, AnySlot<R(Args...)> slot, Given... given) {
  return slot.Call(object, 0, given...);
}

// How a value travels in a call of the module's table: a 32-bit word (integers up to 32 bits,
// pointers, references, enums), a 64-bit word, f32, f64 or nothing. Two signatures agree when
// their results and arguments travel alike.
template <typename T>
struct SlotKind {
  static constexpr char kKind = sizeof(T) <= 4 ? 'i' : 'I';
  static_assert(__is_integral(T) || __is_enum(T) || __is_pointer(T),
                "a slot passes words, floats or pointers");
};
template <typename T>
struct SlotKind<T&> {
  static constexpr char kKind = 'i';
};
template <>
struct SlotKind<f32> {
  static constexpr char kKind = 'f';
};
template <>
struct SlotKind<f64> {
  static constexpr char kKind = 'd';
};
template <>
struct SlotKind<void> {
  static constexpr char kKind = 'v';
};
template <char... kKinds>
struct SlotKinds {};

template <typename Slot, typename Method>
struct SlotAccepts {
  static constexpr bool kValue = false;
};
template <u32 kOffset, typename R, typename... Args, typename MR, typename Self, typename... MArgs>
struct SlotAccepts<ClassSlot<kOffset, R(Args...)>, MR (*)(Self*, MArgs...)> {
  static constexpr bool kValue =
      __is_same(SlotKinds<SlotKind<R>::kKind, SlotKind<Args>::kKind...>,
                SlotKinds<SlotKind<MR>::kKind, SlotKind<MArgs>::kKind...>);
};
