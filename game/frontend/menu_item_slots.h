// The class-table entries the menu item kinds share, for the item classes derived from them (the
// front end's rows take the link or the value operations as they stand). Game fiber only.
#pragma once

#include "game/core/class_table.h"
#include "game/frontend/menu_items.h"

namespace menu_item_methods {
// The LinkItem versions refuse by returning 0, yet the readers still write their output: an empty
// text, -1 for the integers and 1.0e30 for the float.
u32 func_0025CA00(LinkItem*, u32, char* buffer);
u32 func_0025CA18(LinkItem*, u32, s32* value);
u32 func_0025CA28(LinkItem*, u32, s32);
u32 func_0025CA30(LinkItem*, u32, s32* value);
u32 func_0025CA50(LinkItem*, u32, f32* value);
// The ValueItem versions return 1 on success. For a slot of 8 or more they return 0 and, unlike
// the link versions, leave the output as it was. The Int, Int2 and Float forms all work on the
// same stored integer.
u32 func_0025BC70(ValueItem* item, u32 slot, s32 value);
u32 ValueGetInt(ValueItem* item, u32 slot, s32* value);
u32 ValueSetInt2(ValueItem* item, u32 slot, s32 value);
u32 ValueGetInt2(ValueItem* item, u32 slot, s32* value);
u32 ValueSetFloat(ValueItem* item, u32 slot, f32 value);
u32 func_0025BCE8(ValueItem* item, u32 slot, f32* value);
}  // namespace menu_item_methods

// Takes the address of the method itself, so the argument must be a plain qualified function name.
#define QR_ITEM_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// LinkItem's value operations; BackItem takes them too.
#define QR_LINK_VALUE_SLOTS                                                                        \
  QR_ITEM_SLOT(item_slot::kLinkedPage, LinkItem::LinkedPage),                                      \
      QR_ITEM_SLOT(item_slot::kValueText, menu_item_methods::func_0025CA00), QR_ITEM_SLOT(item_slot::kSetInt, LinkItem::SetInt), \
      QR_ITEM_SLOT(item_slot::kGetInt, menu_item_methods::func_0025CA18), QR_ITEM_SLOT(item_slot::kSetInt2, menu_item_methods::func_0025CA28), \
      QR_ITEM_SLOT(item_slot::kGetInt2, menu_item_methods::func_0025CA30), QR_ITEM_SLOT(item_slot::kSetFloat, LinkItem::SetFloat), \
      QR_ITEM_SLOT(item_slot::kGetFloat, menu_item_methods::func_0025CA50)
// The table entries of ValueItem and the kinds built on it. Destruction and value text are
// parameters because they differ between the kinds; stepping, activation and the accessors are
// shared. The list ends without a comma, so entries added after it need one in between.
#define QR_VALUE_SLOTS(destroy, value_text)                                                        \
  QR_ITEM_SLOT(item_slot::kActivate, ValueItem::Activate), QR_ITEM_SLOT(item_slot::kDestroy, destroy), \
      QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered), QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left), \
      QR_ITEM_SLOT(item_slot::kFrame, ValueItem::Frame),                                           \
      QR_ITEM_SLOT(item_slot::kLinkedPage, ValueItem::LinkedPage),                                 \
      QR_ITEM_SLOT(item_slot::kValueText, value_text), QR_ITEM_SLOT(item_slot::kSetInt, menu_item_methods::func_0025BC70), \
      QR_ITEM_SLOT(item_slot::kGetInt, menu_item_methods::ValueGetInt), QR_ITEM_SLOT(item_slot::kSetInt2, menu_item_methods::ValueSetInt2), \
      QR_ITEM_SLOT(item_slot::kGetInt2, menu_item_methods::ValueGetInt2), QR_ITEM_SLOT(item_slot::kSetFloat, menu_item_methods::ValueSetFloat), \
      QR_ITEM_SLOT(item_slot::kGetFloat, menu_item_methods::func_0025BCE8)
