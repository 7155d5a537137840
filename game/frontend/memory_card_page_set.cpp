// The two memory-card pages: the choices page's eight rows and the slot page with a row, a ring and
// a summary widget per save slot.
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/frontend/memory_card_pages.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/widget.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

namespace {

// Slot rows are numbered from 256 so that they cannot clash with ids 0 and 1, by which the cancel
// and second-choice rows are looked up.
inline constexpr u32 kSlotRowIds = 256;

// Row i of the choices page: its message-text index and answer kind.
struct ChoiceRow {
  u32 index, kind;
};
// A row's position here is also its id, and `SaveChoicesPage::ShowItems` picks rows by that id, so
// reordering the table changes which choices a message offers.
constexpr ChoiceRow kChoiceRows[8] = {{31, 0}, {32, 2}, {33, 2}, {34, 0},
                                      {35, 0}, {30, 1}, {36, 0}, {37, 1}};

const char* PageTitle() { return GuestPointer<const char>(qr::guest::kSaveCodePageTitle); }

// Sets only the part common to the code pages. The method table is assigned after the base
// constructor so that it is the one that stays, and `SaveSlotsPageConstruct` replaces it in turn.
// The count and the two widget arrays are left for the caller to fill.
SaveSlotsPage* SaveCodePage_Construct(SaveSlotsPage* page, SaveManager* dialogue) {
  MenuPage::Construct(&page->base, PageTitle(), 1);
  page->base.table = qr::guest::kSaveCodePageMethods;
  page->dialogue = GuestAddress(dialogue);
  return page;
}

// The cancel row 0 and the second-choice row 1 after the slot rows.
void SaveCodePage_AddItems(SaveSlotsPage* page) {
  // Each pair is a text index and an answer kind; the position gives the row's id.
  const u32 rows[2][2] = {{33, 2}, {30, 1}};
  for (u32 id = 0; id < 2; ++id) {
    auto* row = static_cast<LinkItem*>(QR_ALLOCATE(32, "SaveCodePage::AddItems"));
    if (row == nullptr) continue;
    ConstructSaveCodeItem(row, rows[id][0], id, rows[id][1], page->dialogue);
    MenuPage::Add(&page->base, &row->base);
  }
}

// Retail 0x002A98A0.
void SaveCodePage_Destroy(SaveSlotsPage* page, u32 flags) { MenuPage::Destroy(&page->base, flags); }

}  // namespace

// A row the heap refuses is skipped, but the others still get their own ids, so lookups by id stay
// right.
SaveChoicesPage* SaveChoicesPageConstruct(SaveChoicesPage* page, SaveManager* dialogue) {
  MenuPage::Construct(&page->base, PageTitle(), 1);
  page->base.table = qr::guest::kSaveChoicesPageMethods;
  page->dialogue = GuestAddress(dialogue);
  for (u32 i = 0; i < 8; ++i) {
    auto* row = static_cast<LinkItem*>(QR_ALLOCATE(32, "SaveChoicesPageConstruct"));
    if (row == nullptr) continue;
    ConstructSaveCodeItem(row, kChoiceRows[i].index, i, kChoiceRows[i].kind,
                          GuestAddress(dialogue));
    MenuPage::Add(&page->base, &row->base);
  }
  return page;
}
QR_RETAIL_PORT(0x002A2258, SaveChoicesPageConstruct);

// Builds the page and threads its widgets in behind `widget`. With two slots the chain reads
// widget, ring 0, summary 0, ring 1, summary 1, then whatever followed the widget before.
SaveSlotsPage* SaveSlotsPageConstruct(SaveSlotsPage* page, SaveManager* d, MenuWidget* widget) {
  SaveCodePage_Construct(page, d);
  page->base.table = qr::guest::kSaveSlotsPageMethods;
  Widget* chain = &widget->base.base;
  // Kept aside because the first linked ring overwrites it; it is put back behind the last
  // summary, or behind the widget itself if no slot was built.
  const u32 kept = chain->next;
  // The slot count is the low four bits of the device word, so at most 15.
  const u32 n = d->device.word & 0xFu;
  auto* slots = static_cast<u32*>(QR_ALLOCATE2(4 * (n != 0 ? n : 1), "SaveSlotsPageConstruct"));
  auto* rings = static_cast<u32*>(QR_ALLOCATE2(4 * (n != 0 ? n : 1), "SaveSlotsPageConstruct"));
  // If either array is refused the page has no slots. The array that was granted is still stored,
  // so `Destroy` can free it.
  page->count = slots != nullptr && rings != nullptr ? n : 0;
  page->slot_widgets = GuestAddress(slots);
  page->rings = GuestAddress(rings);
  const u32* banks = GuestPointer<const u32>(d->banks);
  for (u32 u = 0; u < page->count; ++u) {
    // Cleared first, so that a slot given up below reads as empty when the page is destroyed.
    slots[u] = rings[u] = 0;
    auto* row = static_cast<LinkItem*>(QR_ALLOCATE(32, "SaveSlotsPageConstruct"));
    auto* ring =
        static_cast<RingWidget*>(QR_ALLOCATE(sizeof(RingWidget), "SaveSlotsPageConstruct"));
    auto* entry =
        static_cast<SaveSlotWidget*>(QR_ALLOCATE(sizeof(SaveSlotWidget), "SaveSlotsPageConstruct"));
    // A slot is built whole or not at all. Nothing has been constructed yet at this point, so the
    // pieces that were granted go straight back to the heap.
    if (row == nullptr || ring == nullptr || entry == nullptr) {
      if (row != nullptr) MemoryDeallocate_(row);
      if (ring != nullptr) MemoryDeallocate_(ring);
      if (entry != nullptr) MemoryDeallocate_(entry);
      continue;
    }
    ConstructSaveCodeItem(row, 0, kSlotRowIds + u, 0, GuestAddress(d));
    const u32 bank = banks != nullptr ? banks[u] : 0;
    // Even slots stand on the left and odd ones on the right, each 0.09 lower than the last: slot
    // 3 is at x 0.7, y 0.26 + 0.27 = 0.53. The slide offset points to the same side as the slot.
    const f32 place[2] = {(u & 1u) == 0 ? 0.3f : 0.7f, 0.26f + 0.09f * static_cast<f32>(u)};
    const f32 offset[2] = {(u & 1u) == 0 ? -1.0f : 1.0f, 0.0f};
    const f32 size[2] = {1.0f, 1.0f};
    RingWidget::Construct(ring, 4, 1, 32, 0, 0.5f);
    // The summary gets the address 44 bytes into the slot's bank, or 0 when there is no bank, so
    // that 44 is never passed as an address.
    SaveSlotWidget::Construct(entry, &page->base, &row->base, GuestAddress(GameControllerRecord()),
                              bank != 0 ? bank + 44u : 0u, 0.5f);
    rings[u] = GuestAddress(ring);
    slots[u] = GuestAddress(entry);
    u32 colour = 0;
    GetColor(&colour, 15);
    AnimatedWidget::SlideIn(reinterpret_cast<AnimatedWidget*>(ring), colour, place, size, offset);
    AnimatedWidget::SlideIn(&entry->base.base, colour, place, size, offset);
    const f32 rings_at[2] = {0.2f, 0.075f};
    AddPanelRings(rings_at, ring);
    chain->next = GuestAddress(ring);
    reinterpret_cast<Widget*>(ring)->next = GuestAddress(entry);
    // The next slot's ring is linked behind this summary.
    chain = &entry->base.base.base;
    MenuPage::Add(&page->base, &row->base);
  }
  chain->next = kept;
  // These two come after the slot rows because `SaveCodePage_ShowSlotItems` reaches the slot rows
  // by position, counting from 0.
  SaveCodePage_AddItems(page);
  return page;
}
QR_RETAIL_PORT(0x00164840, SaveSlotsPageConstruct);

// Destroys the summaries and rings through their own class tables, frees the arrays and only then
// runs the base destructor, after which the page is not touched again. The arrays came from
// `QR_ALLOCATE2` and go back through its matching release.
void SaveSlotsPage::Destroy(SaveSlotsPage* page, u32 flags) {
  u32* slots = GuestPointer<u32>(page->slot_widgets);
  u32* rings = GuestPointer<u32>(page->rings);
  for (u32 u = 0; u < page->count; ++u) {
    const u32 pair[2] = {slots[u], rings[u]};
    for (u32 w : pair) {
      if (w != 0)
        CallClassTableAt(GuestPointer<Widget>(w), Widget::kTableWord, widget_slot::kDestroy, 1u);
    }
  }
  if (slots != nullptr) MemoryDeallocate2_(slots);
  if (rings != nullptr) MemoryDeallocate2_(rings);
  page->slot_widgets = page->rings = 0;
  page->count = 0;
  MenuPage::Destroy(&page->base, flags);
}
QR_RETAIL_PORT(0x00167008, SaveSlotsPage::Destroy);

namespace {
// The two tables differ only in the destructor; the rest of the behaviour is the plain MenuPage's.
#define QR_CARD_PAGE_SLOTS(destroy)                                                                \
  QR_SLOT_METHOD(page_slot::kEntered, 0, &MenuPage::Entered),                                      \
      QR_SLOT_METHOD(page_slot::kFrame, 0, &MenuPage::Frame),                                      \
      QR_SLOT_METHOD(page_slot::kLeft, 0, &MenuPage::Left),                                        \
      QR_SLOT_METHOD(page_slot::kDestroy, 0, &destroy),                                            \
      QR_SLOT_METHOD(page_slot::kBack, 0, &MenuPage::Back),                                        \
      QR_SLOT_METHOD(page_slot::kBeginFrame, 0, &MenuPage::BeginFrame),                            \
      QR_SLOT_METHOD(page_slot::kEndFrame, 0, &MenuPage::EndFrame)
const ClassTableSlot kSaveSlotsPageSlots[] = {QR_CARD_PAGE_SLOTS(SaveSlotsPage::Destroy)};
const ClassTableSlot kSaveCodePageSlots[] = {QR_CARD_PAGE_SLOTS(SaveCodePage_Destroy)};
#undef QR_CARD_PAGE_SLOTS
}  // namespace
QR_RETAIL_PORT(0x002A80A8, SaveCodePage_Construct);
QR_RETAIL_PORT(0x002A8018, SaveCodePage_AddItems);
QR_RETAIL_PORT(0x002A98A0, SaveCodePage_Destroy);
QR_CLASS_TABLE(SaveSlotsPage, qr::guest::kSaveSlotsPageMethods, kSaveSlotsPageSlots);
QR_CLASS_TABLE(SaveCodePage, qr::guest::kSaveCodePageMethods, kSaveCodePageSlots);
