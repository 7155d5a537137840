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
//   CallClassTableAt(body, 20, body_slot::kWorldContacts);     // s32, no further argument
//
// A named slot is called only with its own arguments (a missing or extra one does not compile)
// and answers its own result, so caller and method cannot disagree unseen; the method a class
// puts there is checked against the same signature (QR_SLOT_METHOD, class_table.h). A raw byte
// offset stays for entries no class names yet.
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

// A named slot: its result, its arguments converted to its own.
template <u32 kOffset, typename R, typename... Args, typename... Given>
R CallClassTableAt(const void* object, u32 table_word, ClassSlot<kOffset, R(Args...)>, Given... given) {
  return ClassSlot<kOffset, R(Args...)>::Call(object, table_word, given...);
}

// A raw byte offset (an entry no class names yet): the caller states the result and arguments.
template <typename R, typename Offset, typename... Args>
R CallClassTableAt(const void* object, u32 table_word, Offset offset, Args... args) {
  static_assert(__is_integral(Offset), "a named slot carries its own signature: call it without a result type");
  return CallClassTableEntry<R, Args...>(object, table_word, static_cast<u32>(offset), args...);
}

template <u32 kOffset, typename R, typename... Args, typename... Given>
R CallClassTable(const void* object, ClassSlot<kOffset, R(Args...)> slot, Given... given) {
  return CallClassTableAt(object, 0, slot, given...);
}
template <typename R, typename Offset, typename... Args>
R CallClassTable(const void* object, Offset offset, Args... args) {
  return CallClassTableAt<R>(object, 0, offset, args...);
}

// How a value travels in a call of the module's table: a 32-bit word (integers up to 32 bits,
// pointers, references, enums), a 64-bit word, f32, f64 or nothing. Two signatures agree when
// their results and arguments travel alike.
template <typename T>
struct SlotKind {
  static constexpr char kKind = sizeof(T) <= 4 ? 'i' : 'I';
  static_assert(__is_integral(T) || __is_enum(T) || __is_pointer(T), "a slot passes words, floats or pointers");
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
  static constexpr bool kValue = __is_same(SlotKinds<SlotKind<R>::kKind, SlotKind<Args>::kKind...>,
                                           SlotKinds<SlotKind<MR>::kKind, SlotKind<MArgs>::kKind...>);
};
