// The entries of the retail class tables (virtual_call.h calls through them) and how a port is put
// into one: 8 bytes an entry, an s16 this-adjustment, an s16 that is kept, and the u32
// function-table index of the method. A class names its entries by byte offset, as its call sites
// do (entry n at offset 8 * n).
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ClassEntry {
  s16 adjust;    // added to the object's address before the call
  s16 second;
  u32 function;  // function-table index of the method
};
static_assert(sizeof(ClassEntry) == 8, "a class table entry is 8 bytes");

// An entry of a class table of the module's own (a class no retail table is known for): laid out
// as the retail entries, in module data, its table's address in the object's table word.
struct OwnClassEntry {
  s16 adjust;
  s16 second;
  void (*method)();  // the port (its function-table index)
};
static_assert(sizeof(OwnClassEntry) == sizeof(ClassEntry), "an own class table entry is 8 bytes");

// One method of a class table: the table's guest address, the entry's byte offset, the
// this-adjustment and the port.
struct ClassSlotFill {
  u32 table;
  u32 offset;
  s32 adjust;
  void (*method)();
};

// A module class's table as the module fills it: the retail table's guest address and its entries.
struct ClassTableSlot {
  u32 offset;  // byte offset of the entry (operation k at 8 * k)
  s32 adjust;
  void (*method)();
};
struct ClassTableFills {
  u32 table;
  u32 count;
  const ClassTableSlot* slots;
};

// Declares once, beside a class's code, which port fills which entry of its retail class table:
//
//   const ClassTableSlot kGameNodeSlots[] = {
//       QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyNode_), ...};
//   QR_CLASS_TABLE(GameNode, qr::guest::kGameNodeMethods, kGameNodeSlots);
//
// The build collects the declarations of a module's sources (tools/module/ports.py) into the
// module's installer `qr_install_class_tables`, which the host runs on guest memory after the
// retail image is loaded and patched (and module tests on every fresh memory). A name declared
// twice is a link error.
#define QR_CLASS_TABLE(name, table_address, slots)                                        \
  extern "C" __attribute__((used)) const ClassTableFills qr_class_table_##name = {       \
      table_address, sizeof(slots) / sizeof((slots)[0]), slots}

// A later fill of a table another declaration fills first (a subsystem's ports over a class's own
// entries). The installer runs the fills in the order of their names, so the later fill is named
// after the first, `first`_<part>, which sorts right after it (a module may link the later fill
// without the first):
//
//   QR_LATER_CLASS_TABLE(CharacterContext_PartMachine, CharacterContext, table, kPartMachineSlots);
constexpr bool NamesLaterFill(const char* name, const char* first) {
  while (*first != '\0' && *name == *first) ++name, ++first;
  return *first == '\0' && name[0] == '_' && name[1] != '\0';
}
#define QR_LATER_CLASS_TABLE(name, first, table_address, slots)                               \
  static_assert(NamesLaterFill(#name, #first), "a later fill is named <first fill>_<part>"); \
  QR_CLASS_TABLE(name, table_address, slots)

// A method of any type as the erased pointer a fill holds (its function-table index either way).
// QR_CLASS_METHOD is the same cast written in place, which the compiler folds into constant data:
// the slot arrays of class templates (static inline members) need it, since a call to ClassMethod
// leaves them to a dynamic initialiser, which the native build of the game code never runs.
#define QR_CLASS_METHOD(method) reinterpret_cast<void (*)()>(method)
template <typename F>
inline void (*ClassMethod(F method))() {
  return reinterpret_cast<void (*)()>(method);
}

// Writes one entry's adjustment and method; the second half-word keeps what it held.
inline void FillClassSlot(const ClassSlotFill& fill) {
  ClassEntry* entry = GuestPointer<ClassEntry>(fill.table + fill.offset);
  entry->adjust = static_cast<s16>(fill.adjust);
  entry->function = GuestAddress(reinterpret_cast<const void*>(fill.method));
}

// Writes every entry a class declares.
inline void FillClassTable(const ClassTableFills& fills) {
  for (u32 i = 0; i < fills.count; ++i) {
    const ClassTableSlot& s = fills.slots[i];
    FillClassSlot(ClassSlotFill{fills.table, s.offset, s.adjust, s.method});
  }
}

// An entry of a named slot (virtual_call.h) and its method, checked against the slot's signature:
//   QR_SLOT_METHOD(body_slot::kWorldContacts, 0, &FUN_0028e140)
template <u32 kOffset, typename Signature, typename Method>
constexpr u32 CheckedSlotOffset(ClassSlot<kOffset, Signature> slot, Method) {
  static_assert(SlotAccepts<ClassSlot<kOffset, Signature>, Method>::kValue,
                "the method does not have its slot's signature");
  return slot;
}
#define QR_SLOT_METHOD(slot, adjust, method) \
  { CheckedSlotOffset(slot, method), adjust, QR_CLASS_METHOD(method) }

// An entry of a class table of the module's own (OwnClassEntry), its method checked against the
// named slot of the entry's place (its index in the table) as QR_SLOT_METHOD checks a fill:
//   const OwnClassEntry kTable[] = {{0, 0, nullptr}, QR_OWN_SLOT_METHOD(kDestructorSlot, &F)};
template <u32 kOffset, typename Signature, typename Method>
constexpr s16 CheckedOwnAdjust(ClassSlot<kOffset, Signature> slot, Method method) {
  (void)CheckedSlotOffset(slot, method);
  return 0;
}
#define QR_OWN_SLOT_METHOD(slot, method) \
  { CheckedOwnAdjust(slot, method), 0, QR_CLASS_METHOD(method) }
