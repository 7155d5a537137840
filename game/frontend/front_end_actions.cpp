// What the front-end pages and rows do when used, and their class tables.
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/warps.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_item_slots.h"
#include "game/frontend/options_pages.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/renderer_controller.h"

namespace {

namespace gc = game_controller;

// Written to a row's enabled or visible byte to set all eight bits; 0 clears them.
inline constexpr u8 kAllSlots = 0xFF;
inline constexpr u32 kPausedState = 15, kRestartingTitle = 20;

// One 64-bit word holds several independent fields. This code uses bits 23-26 for the enter kind,
// 27-30, 50-55 for the requested state and 60-63, so a change must go through SetField to spare
// the neighbours.
u64& StateWord(u8* g) { return *reinterpret_cast<u64*>(g + gc::kStateWord); }
RendererRelatedInGameController* HudOf(u8* g) {
  return reinterpret_cast<RendererRelatedInGameController*>(g + gc::kHud);
}
GameProgress* ProgressOf(u8* g) { return reinterpret_cast<GameProgress*>(g + gc::kProgressWord); }

// The value is masked before it is shifted in, so one too large for its field loses its upper bits
// instead of spilling into the next field.
void SetField(u64& word, u32 shift, u64 mask, u64 value) {
  word = (word & ~(mask << shift)) | ((value & mask) << shift);
}
u64 Field(u64 word, u32 shift, u64 mask) { return (word >> shift) & mask; }
// Replaces bits 50-55 only, leaving the enter kind and the other fields as they are. State 20 is
// stored as 20 << 50.
void RequestState(u8* g, u32 state) { SetField(StateWord(g), 50, 0x3F, state); }

// A page that has no row with this id is left unchanged, so callers need not check for the row
// first.
void SetEnabled(MenuPage* page, u32 id, bool on) {
  MenuItem* row = MenuPage::Find(page, id);
  if (row != nullptr) row->enabled = on ? kAllSlots : 0;
}
void SetVisible(MenuPage* page, u32 id, bool on) {
  MenuItem* row = MenuPage::Find(page, id);
  if (row != nullptr) row->visible = on ? kAllSlots : 0;
}

// The low byte of a level word holds one bit for each gem kind: 0x06 means kinds 1 and 2 are
// found. There are sixteen level words and no check here, so j must stay below 16.
u8 GemsOfLevel(u8* g, u32 j) { return static_cast<u8>(ProgressOf(g)->level_words[j] & 0xFFu); }

// Mod page m's rows: 0x1000 + 256m + row acts on the host's answer; 0x2000 + 256m opens the page.
void ActOnModCode(ActionItem* item, u8* g, u32 code) {
  // The mod number is bits 8-11, so it ranges from 0 to 15. Code 0x1305 is row 5 of mod 3, and
  // 0x2300 opens the page of mod 3.
  const u32 mod = (code >> 8) & 0xFu;
  if ((code & action_code::kModPage) != 0) {
    // A mod that is off is switched on before its page is built. The page is stored in the row's
    // link here, ahead of the MenuItem::Activate call that ends ActionItem::Activate.
    if (Platform::System::ModEnabled(mod) == 0) Platform::System::SetModEnabled(mod, 1);
    item->base.page = GuestAddress(BuildModPage(mod));
    return;
  }
  if ((code & action_code::kModPageRow) == 0) return;
  // The host handles the row itself and answers with what the game has to do next: 1 warps, 2
  // quits to the title, 3 plays the credits, and other answers need nothing.
  switch (Platform::System::ModPageRowChosen(mod, code & 0xFFu)) {
    case 3: GameController_PlayCredits(g); break;
    case 2: GameController_QuitToTitle(g); break;
    case 1: {
      char chunk[128];
      u32 type = kNoCharacter;
      // Starting with an empty name means that WarpToChunk refuses the warp if the host writes no
      // target.
      chunk[0] = '\0';
      Platform::System::ModWarpTarget(chunk, sizeof chunk, &type);
      // The last byte is forced to zero so the name ends inside the buffer whatever the host
      // wrote; at most 127 characters reach WarpToChunk.
      chunk[sizeof chunk - 1] = '\0';
      // The menus are hidden only once the warp is accepted. After a refusal they stay up, and the
      // player is not left without a screen.
      if (WarpToChunk(g, chunk, type) != 0) {
        WidgetController* c = reinterpret_cast<WidgetController*>(HudOf(g));
        WidgetController::Hide(c, c->layouts[front_end_layout::kEveryMenu], MenuFadeTicks(), 0);
      }
      break;
    }
    default: break;
  }
}

// Page methods.
void NewGamePage_Entered(OwnedPage*, u32, u32) {
  // Loading starts from entering the page itself, not from a row on it. Without a game controller
  // the page opens and nothing is started.
  if (u8* g = GameControllerRecord()) GameController_LoadForNewGame(g);
}
void LoadGamePage_Entered(OwnedPage*, u32, u32) {
  if (u8* g = GameControllerRecord()) GameController_LoadSavedGame(g);
}
void SaveGamePage_Entered(OwnedPage*, u32, u32) {
  if (u8* g = GameControllerRecord()) GameController_SaveFromPause(g);
}

void PausePage_Frame(PausePage* page, u32, MenuInput*, MenuSounds*) {
  u8* g = GameControllerRecord();
  if (g == nullptr) return;
  const u64 saving = Field(StateWord(g), 60, 0xF);
  // Row 10 can be used only while bits 60-63 hold 1 or 2. The test is repeated every frame, so the
  // row follows a change made while the page is open.
  SetEnabled(&page->base, 10, saving == 1 || saving == 2);
}

void ExtrasPage_Entered(ExtrasPage* page, u32, u32) {
  u8* g = GameControllerRecord();
  if (g == nullptr) return;
  GameProgress* p = ProgressOf(g);
  const u32 done = GameProgress::Done(p);
  // Gallery kind k belongs to the row with id 14 + k, so kind 0 is row 14. One gem of a kind is
  // enough to enable its row.
  for (u32 k = 0; k < kGalleryKinds; ++k)
    SetEnabled(&page->base, 14 + k, GameProgress::GemsFound(p, k) != 0);
  MenuItem* movie = MenuPage::Find(&page->base, 20);
  if (movie != nullptr) {
    // Row 20 needs a completion of exactly 100. Its label number changes with it, 97 when enabled
    // and 88 otherwise, and is merged into the word so the row's other bits survive.
    movie->enabled = done == 100 ? kAllSlots : 0;
    movie->label = 0;
    movie->id_word = (movie->id_word & ~(0xFFFu << kItemLabelShift)) |
                     ((done == 100 ? 97u : 88u) << kItemLabelShift);
  }
}

// The five picture galleries' Entered share this body, each at its own address.
void EnterGallery(GalleryPage* page) {
  u8* g = GameControllerRecord();
  if (g == nullptr) return;
  // Row j stands for level j and shows only if that level's gem of the page's kind is found. For
  // kind 2, a gem byte of 0x04 shows the row and 0x03 hides it.
  for (u32 j = 0; j < kGalleryRows; ++j)
    SetVisible(&page->base, j, ((GemsOfLevel(g, j) >> (page->kind & 7u)) & 1u) != 0);
}
void BossesPage_Entered(GalleryPage* page, u32, u32) { EnterGallery(page); }
void ConceptPage_Entered(GalleryPage* page, u32, u32) { EnterGallery(page); }
void EnemiesPage_Entered(GalleryPage* page, u32, u32) { EnterGallery(page); }
void StoryboardsPage_Entered(GalleryPage* page, u32, u32) { EnterGallery(page); }
void UnseenPage_Entered(GalleryPage* page, u32, u32) { EnterGallery(page); }

void MoviesPage_Entered(GalleryPage* page, u32, u32) {
  u8* g = GameControllerRecord();
  if (g == nullptr) return;
  // Both bits 24 and 25 of the progress state must be set; either one alone is not enough.
  const bool far = ((ProgressOf(g)->state >> 24) & 3u) == 3u;
  for (u32 j = 0; j < kGalleryRows; ++j) {
    const bool found = ((GemsOfLevel(g, j) >> 1) & 1u) != 0;
    // Movies go by gem bit 1 of each level. Rows 0-12 need nothing else, while row 13 and later
    // ones also need the two state bits, so their gem alone does not reveal them.
    SetVisible(&page->base, j, found && (j < 13 || far));
  }
}

void ScreenPositionPage_Frame(MenuPage*, u32, MenuInput* input, MenuSounds*) {
  auto* r = GuestPointer<GameRendererController>(qr::guest::GameRendererController());
  if (r == nullptr) return;
  // The offset is changed in a copy and handed to the renderer through its class table, so its own
  // method applies the move.
  Vector2 v{r->offset_x, r->offset_y};
  // Left wins over right and up over down when both are held. The two axes are tested separately,
  // so a diagonal move works in one frame.
  if (MenuInput::Has(input, menu_action::kLeft, 0)) {
    v.x -= 0.015f;
  } else if (MenuInput::Has(input, menu_action::kRight, 0)) {
    v.x += 0.015f;
  }
  if (MenuInput::Has(input, menu_action::kUp, 0)) {
    v.y -= 0.03f;
  } else if (MenuInput::Has(input, menu_action::kDown, 0)) {
    v.y += 0.03f;
  }
  // The call is made every frame, also when no direction is held; it then passes the current
  // offset back unchanged.
  CallClassTableAt(r, GameRendererController::kTableWord, renderer_slot::kMoveScreen, &v);
}

// Switches the screen and answers the pointer value 1, with or without a controller. That value is
// not a page address, so a caller must compare it before following the pointer.
MenuPage* BackSwitching(u32 layout) {
  if (u8* g = GameControllerRecord()) SwitchMenuScreen(HudOf(g), layout);
  return GuestPointer<MenuPage>(1);
}
MenuPage* ScreenPositionPage_Back(MenuPage*, u32) {
  return BackSwitching(front_end_layout::kOptions);
}
MenuPage* DisableAutosavePage_Back(MenuPage*, u32) {
  return BackSwitching(front_end_layout::kPause);
}
MenuPage* QuitPage_Back(MenuPage*, u32) { return BackSwitching(front_end_layout::kPause); }
// Takes the place of MenuPage::Frame in the main menu's class table, so that base method does not
// run for this page through the table.
void MainMenuPage_Frame(MenuPage*, u32, MenuInput*, MenuSounds*) {}
// Two more page methods that do nothing.
void FUN_00166210(MenuPage*, u32, MenuInput*, MenuSounds*) {}
void FUN_00166218(MenuPage*, u32, MenuInput*, MenuSounds*) {}

}  // namespace

// The row's own effect runs first and the common MenuItem::Activate last, and its answer is what
// the caller gets. Without a game controller only the common part runs.
MenuPage* ActionItem::Activate(ActionItem* item, u32 slot, MenuPage* page) {
  const u32 code = item->code;
  u8* g = GameControllerRecord();
  if (g != nullptr) {
    switch (code) {
      case action_code::kResume:
        // A value of 1 in bits 27-30 blocks resuming. Any other value is cleared to 0 before the
        // state is requested.
        if (Field(StateWord(g), 27, 0xF) != 1) {
          SetField(StateWord(g), 27, 0xF, 0);
          RequestState(g, kPausedState);
        }
        break;
      case action_code::kOptions: SwitchMenuScreen(HudOf(g), front_end_layout::kOptions); break;
      case action_code::kScreenPosition:
        SwitchMenuScreen(HudOf(g), front_end_layout::kScreenPosition);
        break;
      case action_code::kQuitQuestion:
        SwitchMenuScreen(HudOf(g), front_end_layout::kQuitQuestion);
        break;
      // Quitting only files a request in the state word; the question screen is a separate code
      // above, so this one acts without asking.
      case action_code::kQuit: RequestState(g, kRestartingTitle); break;
      case action_code::kAutosaveQuestion:
        SwitchMenuScreen(HudOf(g), front_end_layout::kAutosaveQuestion);
        break;
      case action_code::kStopSaving: GameController_StopSaving(g); break;
      case action_code::kLoad: GameController_LoadSavedGame(g); break;
      case action_code::kSave: GameController_SaveFromPause(g); break;
      // Codes not listed above are tried as mod codes. ActOnModCode ignores those carrying neither
      // mod bit, leaving plain link rows to the common code below.
      default: ActOnModCode(item, g, code); break;
    }
  }
  return MenuItem::Activate(&item->base, slot, page);
}
QR_RETAIL_PORT(0x001636D0, ActionItem::Activate);

MenuPage* RestartItem::Activate(RestartItem* item, u32, MenuPage*) {
  const u32 code = item->code;
  u8* g = GameControllerRecord();
  // Bit 0 of the code must be set for the row to act. A fade already in progress is left alone, so
  // pressing again cannot replace the enter kind chosen first.
  if ((code & 1u) == 0 || g == nullptr || GameFlowState(g) == gc::kFadingOut) return nullptr;
  // Bits 1-4 of the code carry the enter kind: code 5 passes the test above and gives kind 2, the
  // same field and value WarpToChunk uses.
  SetField(StateWord(g), 23, 0xF, (code >> 1) & 0xFu);
  RequestState(g, gc::kFadingOut);
  return nullptr;
}
QR_RETAIL_PORT(0x00166808, RestartItem::Activate);

// Answers null and does not go through MenuItem::Activate, unlike ActionItem. The menu fade's
// length goes along with the request.
MenuPage* ActivateMovieItem(MovieItem* item, u32, MenuPage*) {
  if (u8* g = GameControllerRecord()) GameController_RequestMovie(g, MenuFadeTicks(), item->movie);
  return nullptr;
}
QR_RETAIL_PORT(0x00165330, ActivateMovieItem);

MenuPage* ActivateGalleryItem(GalleryItem* item, u32, MenuPage*) {
  if (u8* g = GameControllerRecord()) {
    // The path is passed by address from inside the row, along with the first and last values that
    // bound the request.
    GameController_RequestGallery(g, MenuFadeTicks(), &item->path, item->first, item->last);
  }
  return nullptr;
}
QR_RETAIL_PORT(0x00165408, ActivateGalleryItem);

// The page methods sit in this file's unnamed namespace, so their addresses can be registered only
// from here.
QR_RETAIL_PORT(0x00166130, NewGamePage_Entered);
QR_RETAIL_PORT(0x001660C0, LoadGamePage_Entered);
QR_RETAIL_PORT(0x001661C0, SaveGamePage_Entered);
QR_RETAIL_PORT(0x001665C0, PausePage_Frame);
QR_RETAIL_PORT(0x00165228, ExtrasPage_Entered);
QR_RETAIL_PORT(0x00165998, MoviesPage_Entered);
QR_RETAIL_PORT(0x00164238, ScreenPositionPage_Frame);
QR_RETAIL_PORT(0x001641A8, ScreenPositionPage_Back);
QR_RETAIL_PORT(0x00163640, DisableAutosavePage_Back);
QR_RETAIL_PORT(0x00164118, QuitPage_Back);
QR_RETAIL_PORT(0x00165FB0, MainMenuPage_Frame);
QR_RETAIL_PORT(0x00166210, FUN_00166210);
QR_RETAIL_PORT(0x00166218, FUN_00166218);
QR_RETAIL_PORT(0x00165468, BossesPage_Entered);
QR_RETAIL_PORT(0x00165618, ConceptPage_Entered);
QR_RETAIL_PORT(0x001657D8, EnemiesPage_Entered);
QR_RETAIL_PORT(0x00165B60, StoryboardsPage_Entered);
QR_RETAIL_PORT(0x00165D30, UnseenPage_Entered);

namespace {
#define QR_PAGE_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// Expands to seven slots of a page table. Entered, frame, back and destroy vary by page; Left,
// BeginFrame and EndFrame are the shared MenuPage ones. A page wanting its own version of those
// three cannot use this macro unchanged.
#define QR_PAGE_SLOTS(entered, frame, back, destroy)                                               \
  QR_PAGE_SLOT(page_slot::kEntered, entered), QR_PAGE_SLOT(page_slot::kFrame, frame),              \
      QR_PAGE_SLOT(page_slot::kLeft, MenuPage::Left), QR_PAGE_SLOT(page_slot::kDestroy, destroy),  \
      QR_PAGE_SLOT(page_slot::kBack, back),                                                        \
      QR_PAGE_SLOT(page_slot::kBeginFrame, MenuPage::BeginFrame),                                  \
      QR_PAGE_SLOT(page_slot::kEndFrame, MenuPage::EndFrame)
const ClassTableSlot kFrontEndPageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
// Besides the empty frame method, the main menu has its own destroy function; it must match the
// page type the table is used for.
const ClassTableSlot kMainMenuPageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MainMenuPage_Frame, MenuPage::Back, DestroyMainMenuPage)};
const ClassTableSlot kNewGamePageSlots[] = {
    QR_PAGE_SLOTS(NewGamePage_Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
const ClassTableSlot kLoadGamePageSlots[] = {
    QR_PAGE_SLOTS(LoadGamePage_Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
const ClassTableSlot kSaveGamePageSlots[] = {
    QR_PAGE_SLOTS(SaveGamePage_Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
// The frame method here is what keeps row 10 in step with the saving field.
const ClassTableSlot kPausePageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, PausePage_Frame, MenuPage::Back, DestroyPausePage)};
// Only Back differs from the plain page: it returns to the pause screen instead of running
// MenuPage::Back.
const ClassTableSlot kQuitPageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MenuPage::Frame, QuitPage_Back, DestroyFrontEndPage)};
const ClassTableSlot kDisableAutosavePageSlots[] = {QR_PAGE_SLOTS(
    MenuPage::Entered, MenuPage::Frame, DisableAutosavePage_Back, DestroyFrontEndPage)};
// Holds the same methods as the plain front-end page, yet stays a separate array because it is
// bound to a different class table below.
const ClassTableSlot kGameOverPageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
const ClassTableSlot kNoticePageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
const ClassTableSlot kScreenPositionPageSlots[] = {QR_PAGE_SLOTS(
    MenuPage::Entered, ScreenPositionPage_Frame, ScreenPositionPage_Back, DestroyFrontEndPage)};
const ClassTableSlot kExtrasPageSlots[] = {
    QR_PAGE_SLOTS(ExtrasPage_Entered, MenuPage::Frame, MenuPage::Back, DestroyExtrasPage)};
// The gallery pages differ only in their Entered method, so that is the one argument; the
// remaining slots are those of a plain page.
#define QR_GALLERY_PAGE_SLOTS(entered) \
  QR_PAGE_SLOTS(entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)
const ClassTableSlot kBossesPageSlots[] = {QR_GALLERY_PAGE_SLOTS(BossesPage_Entered)};
const ClassTableSlot kConceptPageSlots[] = {QR_GALLERY_PAGE_SLOTS(ConceptPage_Entered)};
const ClassTableSlot kEnemiesPageSlots[] = {QR_GALLERY_PAGE_SLOTS(EnemiesPage_Entered)};
const ClassTableSlot kStoryboardsPageSlots[] = {QR_GALLERY_PAGE_SLOTS(StoryboardsPage_Entered)};
const ClassTableSlot kUnseenPageSlots[] = {QR_GALLERY_PAGE_SLOTS(UnseenPage_Entered)};
// Movies share the gallery page type, but their Entered adds the rule for rows from 13 on.
const ClassTableSlot kMoviesPageSlots[] = {
    QR_PAGE_SLOTS(MoviesPage_Entered, MenuPage::Frame, MenuPage::Back, DestroyFrontEndPage)};
// Only the destroy slot is special here.
const ClassTableSlot kLevelsPageSlots[] = {
    QR_PAGE_SLOTS(MenuPage::Entered, MenuPage::Frame, MenuPage::Back, LevelsPage::Destroy)};

// For rows whose varying parts are activation and destruction. The remaining value slots come from
// QR_LINK_VALUE_SLOTS, so changing that macro changes each table built with this one.
#define QR_LINK_ROW_SLOTS(activate, destroy)                                                      \
  QR_ITEM_SLOT(item_slot::kActivate, activate), QR_ITEM_SLOT(item_slot::kDestroy, destroy),        \
      QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered), QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left), \
      QR_ITEM_SLOT(item_slot::kFrame, MenuItem::Frame), QR_LINK_VALUE_SLOTS
const ClassTableSlot kActionItemSlots[] = {
    QR_LINK_ROW_SLOTS(ActionItem::Activate, DestroyActionItem)};
const ClassTableSlot kMovieItemSlots[] = {QR_LINK_ROW_SLOTS(ActivateMovieItem, DestroyMovieItem)};
const ClassTableSlot kGalleryItemSlots[] = {
    QR_LINK_ROW_SLOTS(ActivateGalleryItem, DestroyGalleryItem)};
// Written out in full because this row also shows a value: its frame and linked page come from
// ValueItem and its text from ChoiceItem, which the link-row macro does not supply.
const ClassTableSlot kRestartItemSlots[] = {
    QR_ITEM_SLOT(item_slot::kActivate, RestartItem::Activate),
    QR_ITEM_SLOT(item_slot::kDestroy, DestroyRestartItem),
    QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered),
    QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left),
    QR_ITEM_SLOT(item_slot::kFrame, ValueItem::Frame),
    QR_ITEM_SLOT(item_slot::kLinkedPage, ValueItem::LinkedPage),
    QR_ITEM_SLOT(item_slot::kValueText, ChoiceItem::ValueText),
    QR_ITEM_SLOT(item_slot::kSetInt, menu_item_methods::func_0025BC70),
    QR_ITEM_SLOT(item_slot::kGetInt, menu_item_methods::ValueGetInt),
    QR_ITEM_SLOT(item_slot::kSetInt2, menu_item_methods::ValueSetInt2),
    QR_ITEM_SLOT(item_slot::kGetInt2, menu_item_methods::ValueGetInt2),
    QR_ITEM_SLOT(item_slot::kSetFloat, menu_item_methods::ValueSetFloat),
    QR_ITEM_SLOT(item_slot::kGetFloat, menu_item_methods::func_0025BCE8),
};
}  // namespace
// Each line ties a slot array to its class table's guest address. A method written above takes
// effect through virtual calls only if its array names it and is bound here, so a new page type
// needs both steps.
QR_CLASS_TABLE(FrontEndPage, qr::guest::kFrontEndPageMethods, kFrontEndPageSlots);
QR_CLASS_TABLE(MainMenuPage, qr::guest::kMainMenuPageMethods, kMainMenuPageSlots);
QR_CLASS_TABLE(NewGamePage, qr::guest::kNewGamePageMethods, kNewGamePageSlots);
QR_CLASS_TABLE(LoadGamePage, qr::guest::kLoadGamePageMethods, kLoadGamePageSlots);
QR_CLASS_TABLE(SaveGamePage, qr::guest::kSaveGamePageMethods, kSaveGamePageSlots);
QR_CLASS_TABLE(PausePage, qr::guest::kPausePageMethods, kPausePageSlots);
QR_CLASS_TABLE(QuitPage, qr::guest::kQuitPageMethods, kQuitPageSlots);
QR_CLASS_TABLE(DisableAutosavePage, qr::guest::kDisableAutosavePageMethods,
               kDisableAutosavePageSlots);
QR_CLASS_TABLE(GameOverPage, qr::guest::kGameOverPageMethods, kGameOverPageSlots);
QR_CLASS_TABLE(NoticePage, qr::guest::kNoticePageMethods, kNoticePageSlots);
QR_CLASS_TABLE(ScreenPositionPage, qr::guest::kScreenPositionPageMethods, kScreenPositionPageSlots);
QR_CLASS_TABLE(ExtrasPage, qr::guest::kExtrasPageMethods, kExtrasPageSlots);
QR_CLASS_TABLE(BossesPage, qr::guest::kBossesPageMethods, kBossesPageSlots);
QR_CLASS_TABLE(ConceptPage, qr::guest::kConceptPageMethods, kConceptPageSlots);
QR_CLASS_TABLE(EnemiesPage, qr::guest::kEnemiesPageMethods, kEnemiesPageSlots);
QR_CLASS_TABLE(StoryboardsPage, qr::guest::kStoryboardsPageMethods, kStoryboardsPageSlots);
QR_CLASS_TABLE(UnseenPage, qr::guest::kUnseenPageMethods, kUnseenPageSlots);
QR_CLASS_TABLE(MoviesPage, qr::guest::kMoviesPageMethods, kMoviesPageSlots);
QR_CLASS_TABLE(LevelsPage, qr::guest::kLevelsPageMethods, kLevelsPageSlots);
// The row tables follow the same pairing; the array must fit the row type, since its destroy and
// activate methods cast nothing and expect that layout.
QR_CLASS_TABLE(ActionItem, qr::guest::kActionItemMethods, kActionItemSlots);
QR_CLASS_TABLE(MovieItem, qr::guest::kMovieItemMethods, kMovieItemSlots);
QR_CLASS_TABLE(GalleryItem, qr::guest::kGalleryItemMethods, kGalleryItemSlots);
QR_CLASS_TABLE(RestartItem, qr::guest::kRestartItemMethods, kRestartItemSlots);
