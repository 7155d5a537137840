/*
 * Builds and tears down the menu pages of the front end: main menu, pause, extras galleries, level
 * select, quit, game over and small notices. Each page constructor runs a shared front-end
 * constructor, replaces the class table with its own, builds any sub-pages embedded in it, then
 * allocates rows and adds them in display order. Rows carry a label id, a row id and either a
 * target page, an action code, a movie number or a picture range. A row whose allocation fails is
 * left out and the page is still built. The destroyers shown for pages with sub-pages take those
 * down first, because they live inside the outer page's memory.
 */
#include "game/frontend/front_end_pages.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

namespace {

// Title of pages that show no heading, and also the label given to level rows, which store its
// address, so it has to outlive them.
inline constexpr char kEmpty[] = "";
inline constexpr char kMainMenuTitle[] = "zorbi velkorn";

// The movie of each movies-gallery row.
constexpr s32 kGalleryMovies[kGalleryRows] = {14, 15, 16, 17, 1, 2,  3,  4,
                                              5,  6,  7,  8,  9, 10, 11, 12};

// Pictures are numbered from 1, so the count doubles as the last picture number of the row. It is
// a u8 like the row's own first and last fields.
struct Storyboard {
  const char* path;
  u8 pictures;
};
// Indexed by row, not by the number in the path: row 0 is the 02 folder and row 1 the 01 folder.
// Row j takes label 71 + j, so reordering entries here without the labels would pair a name with
// the wrong pictures.
constexpr Storyboard kStoryboards[kGalleryRows] = {
    {"Extras\\Storyboards\\02-Jungle\\Jungle", 8},
    {"Extras\\Storyboards\\01-Kelpmoor\\Kelpmoor", 11},
    {"Extras\\Storyboards\\03-Cavern\\Cavern", 14},
    {"Extras\\Storyboards\\04-Totem\\Totem", 15},
    {"Extras\\Storyboards\\06-IceClimb\\IceClimb", 17},
    {"Extras\\Storyboards\\05-IceHub\\IceHub", 15},
    {"Extras\\Storyboards\\07-Slip\\Slip", 9},
    {"Extras\\Storyboards\\08-HighSeas\\HighSeas", 14},
    {"Extras\\Storyboards\\09-Academy\\Academy", 8},
    {"Extras\\Storyboards\\10-Boiler\\Boiler", 7},
    {"Extras\\Storyboards\\11-Classroom\\Classroom", 9},
    {"Extras\\Storyboards\\12-Rooftop\\Rooftop", 7},
    {"Extras\\Storyboards\\13-Velkorn\\Velkorn", 5},
    {"Extras\\Storyboards\\14-Rockslide\\Rockslide", 6},
    {"Extras\\Storyboards\\15-Pursuit\\Pursuit", 6},
    {"Extras\\Storyboards\\16-AntAgony\\AntAgony", 10},
};

// One level set: the two columns' x, the first row's y and the step, the four level numbers.
struct LevelSet {
  f32 x0, x1, y0, dy;
  s32 levels[4];
};
// Sets 0 and 2 start in the right column (x 0.6), sets 1 and 3 in the left one (x 0.4). The level
// numbers become the row ids of the levels page.
constexpr LevelSet kLevelSetTable[kLevelSets] = {
    {0.6f, 0.4f, 0.15f, 0.15f, {0, 1, 3, 4}},
    {0.4f, 0.6f, 0.15f, 0.15f, {6, 7, 9, 10}},
    {0.6f, 0.4f, 0.15f, 0.15f, {13, 15, 17, 18}},
    {0.4f, 0.6f, 0.15f, 0.15f, {20, 21, 22, 23}},
};

MenuPage* ExitPage() { return MenuExitPage(); }

// Has to run after the page constructor, which ends by writing the front-end class table; a class
// set before it would be overwritten.
void SetClass(MenuPage* page, u32 table) { page->table = table; }

// Accepts the null that the row builders return on a failed allocation, so callers can nest
// allocation, construction and adding in one expression without a check.
void AddRow(MenuPage* page, MenuItem* row) {
  if (row != nullptr) MenuPage::Add(page, row);
}

// Rows built in the memory given (null when the heap refused it: no row).
MenuItem* Link(void* memory, u32 label_id, u32 id, MenuPage* target) {
  if (memory == nullptr) return nullptr;
  return &LinkItem::Construct(static_cast<LinkItem*>(memory), label_id, id, target, 1)->base;
}
MenuItem* Back(void* memory, u32 label_id, u32 id, MenuPage* target) {
  if (memory == nullptr) return nullptr;
  return &BackItem::Construct(static_cast<BackItem*>(memory), label_id, id, target, 1)->base;
}
MenuItem* Action(void* memory, u32 label_id, u32 id, u32 code) {
  if (memory == nullptr) return nullptr;
  return &ActionItem::Construct(static_cast<ActionItem*>(memory), label_id, id, code, 1)->base;
}
MenuItem* Movie(void* memory, u32 label_id, u32 id, s32 movie) {
  if (memory == nullptr) return nullptr;
  return &MovieItem::Construct(static_cast<MovieItem*>(memory), label_id, id, movie, 1)->base;
}

// The page gets a null parent; the outer page is kept in the owner field instead. That field holds
// a plain address, so the outer page must not be moved or copied once its sub-pages are built.
OwnedPage* ConstructOwnedPage(OwnedPage* page, u32 title_id, u32 table, MenuPage* owner) {
  ConstructFrontEndPageTitled(&page->base, title_id, nullptr);
  SetClass(&page->base, table);
  page->owner = GuestAddress(owner);
  return page;
}

// Sets a sub-page's class back to the front-end page's and destroys it without freeing.
void DestroyEmbedded(MenuPage* page) {
  page->table = qr::guest::kFrontEndPageMethods;
  // Flags 0 because the sub-page is a member of a larger page: its memory goes with that page and
  // must not be released separately.
  MenuPage::Destroy(page, 0);
}
// For the outermost page: the caller's flags are passed on, so this may release the memory. It
// therefore has to be the last step of a destroyer.
void DestroyAs(MenuPage* page, u32 flags) {
  page->table = qr::guest::kFrontEndPageMethods;
  MenuPage::Destroy(page, flags);
}

// A gallery row: a link whose path and picture range are the gallery's.
MenuItem* GalleryRow(void* memory, u32 label_id, u32 id, const char* path, u32 first, u32 last) {
  auto* row = static_cast<GalleryItem*>(memory);
  if (row == nullptr) return nullptr;
  // The row is built as a link with no target, then given the gallery class; what it shows comes
  // from the path and picture range instead.
  LinkItem::Construct(reinterpret_cast<LinkItem*>(row), label_id, id, nullptr, 1);
  row->base.table = qr::guest::kGalleryItemMethods;
  // The string is put into its empty state before the copy, since the memory comes raw from the
  // heap and the copy works on an existing string.
  row->path = GameString{};
  CopyToString(&row->path, path);
  row->unused = 0;
  // Both ends are inclusive and narrowed to a byte. The largest value passed here is 48, for row
  // 15 of the unseen gallery.
  row->first = static_cast<u8>(first);
  row->last = static_cast<u8>(last);
  return &row->base;
}

// Gallery page of kind `kind` owned by the extras page: its 16 rows (`row(j)` builds row j, null
// when the heap refused it) and its back row.
template <typename Row>
GalleryPage* ConstructGalleryPage(GalleryPage* page, u32 kind, MenuPage* owner, u32 table,
                                  Row row) {
  // Titles are consecutive by kind: 89 bosses, 90 movies, 91 enemies, 92 concept art, 93
  // storyboards, 94 unseen. The extras page uses the same ids as labels of the rows that lead
  // here, so a kind must keep its number.
  ConstructFrontEndPageTitled(&page->base, 89 + kind, owner);
  SetClass(&page->base, table);
  page->kind = kind;
  // Row ids follow the loop index, not the number of rows added, so a row dropped for lack of
  // memory does not shift the ids of those after it.
  for (u32 j = 0; j < kGalleryRows; ++j) AddRow(&page->base, row(j));
  return page;
}

OwnedPage* NewGamePage_Construct(OwnedPage* page, MenuPage* owner) {
  return ConstructOwnedPage(page, 9, qr::guest::kNewGamePageMethods, owner);
}
OwnedPage* LoadGamePage_Construct(OwnedPage* page, MenuPage* owner) {
  return ConstructOwnedPage(page, 10, qr::guest::kLoadGamePageMethods, owner);
}

// The six galleries of the extras page (`owner`), each with its 16 rows; the extras page adds
// their back rows.
GalleryPage* BossesPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 0, owner, qr::guest::kBossesPageMethods, [](u32 j) {
    // One picture per row: row 0 shows picture 1, row 15 picture 16. Labels 98 to 113 end right
    // where the concept gallery's begin, and the blocks for concept, enemies, movies and unseen
    // follow on in steps of 16, so one block cannot grow without moving the next.
    return GalleryRow(QR_ALLOCATE(sizeof(GalleryItem), "BossesPage::Construct"), 98 + j, j,
                      "Extras\\Bosses\\Boss", j + 1, j + 1);
  });
}
GalleryPage* ConceptPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 3, owner, qr::guest::kConceptPageMethods, [](u32 j) {
    // Two pictures per row, numbered from 1: row 0 covers 1 to 2, row 3 covers 7 to 8, row 15
    // covers 31 to 32.
    return GalleryRow(QR_ALLOCATE(sizeof(GalleryItem), "ConceptPage::Construct"), 114 + j, j,
                      "Extras\\Concept\\Concept", 2 * j + 1, 2 * j + 2);
  });
}
GalleryPage* EnemiesPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 2, owner, qr::guest::kEnemiesPageMethods, [](u32 j) {
    return GalleryRow(QR_ALLOCATE(sizeof(GalleryItem), "EnemiesPage::Construct"), 130 + j, j,
                      "Extras\\Enemies\\Enemy", 2 * j + 1, 2 * j + 2);
  });
}
GalleryPage* MoviesPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 1, owner, qr::guest::kMoviesPageMethods, [](u32 j) {
    // The row id is the position in the list while the movie number comes from the table: row 0
    // plays movie 14 and row 4 plays movie 1.
    return Movie(QR_ALLOCATE(sizeof(MovieItem), "MoviesPage::Construct"), 146 + j, j,
                 kGalleryMovies[j]);
  });
}
GalleryPage* StoryboardsPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 4, owner, qr::guest::kStoryboardsPageMethods, [](u32 j) {
    return GalleryRow(QR_ALLOCATE(sizeof(GalleryItem), "StoryboardsPage::Construct"), 71 + j, j,
                      kStoryboards[j].path, 1, kStoryboards[j].pictures);
  });
}
GalleryPage* UnseenPage_Construct(GalleryPage* page, MenuPage* owner) {
  return ConstructGalleryPage(page, 5, owner, qr::guest::kUnseenPageMethods, [](u32 j) {
    // Three pictures per row: row 0 covers 1 to 3, row 1 covers 4 to 6, row 15 covers 46 to 48.
    return GalleryRow(QR_ALLOCATE(sizeof(GalleryItem), "UnseenPage::Construct"), 162 + j, j,
                      "Extras\\Unseen\\Unseen", 3 * j + 1, 3 * j + 3);
  });
}

}  // namespace

QR_RETAIL_PORT(0x00166150, NewGamePage_Construct);
QR_RETAIL_PORT(0x001660E0, LoadGamePage_Construct);
QR_RETAIL_PORT(0x001654F8, BossesPage_Construct);
QR_RETAIL_PORT(0x001656A8, ConceptPage_Construct);
QR_RETAIL_PORT(0x00165868, EnemiesPage_Construct);
QR_RETAIL_PORT(0x00165A58, MoviesPage_Construct);
QR_RETAIL_PORT(0x00165BF0, StoryboardsPage_Construct);
QR_RETAIL_PORT(0x00165DC0, UnseenPage_Construct);

// Swaps the visible menu layout by fading. The HUD pointer is reinterpreted as its widget
// controller, so the two must share the same address.
void SwitchMenuScreen(RendererRelatedInGameController* hud, u32 layout) {
  WidgetController* c = reinterpret_cast<WidgetController*>(hud);
  const s32 t = MenuFadeTicks();
  // The hide comes first because it addresses the layout for every menu; issued after the show, it
  // could fade out the layout just requested. Both use the same tick count, so the two fades run
  // for equal time.
  WidgetController::Hide(c, c->layouts[front_end_layout::kEveryMenu], t, 0);
  WidgetController::Show(c, c->layouts[layout], t, 0);
}

// Variant for a literal title; ConstructFrontEndPageTitled does the same from a title id. The
// parent may be null, as for the game over page.
MenuPage* ConstructFrontEndPage(MenuPage* page, const char* title, MenuPage* parent) {
  MenuPage::Construct(page, title, 1);
  page->table = qr::guest::kFrontEndPageMethods;
  page->parent = GuestAddress(parent);
  return page;
}
QR_RETAIL_PORT(0x00166998, ConstructFrontEndPage);

MenuPage* ConstructFrontEndPageTitled(MenuPage* page, u32 title_id, MenuPage* parent) {
  MenuPage::ConstructTitled(page, title_id, 1);
  page->table = qr::guest::kFrontEndPageMethods;
  page->parent = GuestAddress(parent);
  return page;
}
QR_RETAIL_PORT(0x001669E0, ConstructFrontEndPageTitled);

void DestroyFrontEndPage(MenuPage* page, u32 flags) { DestroyAs(page, flags); }
QR_RETAIL_PORT(0x00166A28, DestroyFrontEndPage);

MainMenuPage* MainMenuPage::Construct(MainMenuPage* page) {
  ConstructFrontEndPage(&page->base, kMainMenuTitle, ExitPage());
  SetClass(&page->base, qr::guest::kMainMenuPageMethods);
  // The sub-pages are built before the rows, which take their addresses as targets. Both are
  // members of this page, so no allocation can fail here.
  NewGamePage_Construct(&page->new_game, &page->base);
  LoadGamePage_Construct(&page->load_game, &page->base);
  AddRow(&page->base, Link(QR_ALLOCATE(sizeof(LinkItem), "MainMenuPage::Construct"), 9, 0,
                           &page->new_game.base));
  AddRow(&page->base, Link(QR_ALLOCATE(sizeof(LinkItem), "MainMenuPage::Construct"), 10, 2,
                           &page->load_game.base));
  AddRow(&page->base, Action(QR_ALLOCATE(sizeof(ActionItem), "MainMenuPage::Construct"), 11, 30,
                             action_code::kOptions));
  return page;
}
QR_RETAIL_PORT(0x00165FB8, MainMenuPage::Construct);

PausePage* PausePage::Construct(PausePage* page) {
  ConstructFrontEndPageTitled(&page->base, 24, ExitPage());
  SetClass(&page->base, qr::guest::kPausePageMethods);
  ConstructOwnedPage(&page->save_game, 25, qr::guest::kSaveGamePageMethods, &page->base);
  LoadGamePage_Construct(&page->load_game, &page->base);
  QuitPage_Construct(&page->quit, nullptr);
  // Options, autosave and quit are rows that carry an action code, while save and load link
  // straight to the embedded pages. Options and load keep the row ids they have in the main menu,
  // 30 and 2.
  AddRow(&page->base, Action(QR_ALLOCATE(sizeof(ActionItem), "PausePage::Construct"), 11, 30,
                             action_code::kOptions));
  AddRow(&page->base,
         Link(QR_ALLOCATE(sizeof(LinkItem), "PausePage::Construct"), 25, 1, &page->save_game.base));
  AddRow(&page->base,
         Link(QR_ALLOCATE(sizeof(LinkItem), "PausePage::Construct"), 10, 2, &page->load_game.base));
  AddRow(&page->base, Action(QR_ALLOCATE(sizeof(ActionItem), "PausePage::Construct"), 22, 10,
                             action_code::kAutosaveQuestion));
  AddRow(&page->base, Action(QR_ALLOCATE(sizeof(ActionItem), "PausePage::Construct"), 26, 11,
                             action_code::kQuitQuestion));
  AddRow(&page->base,
         Back(QR_ALLOCATE(sizeof(BackItem), "PausePage::Construct"), 27, 12, ExitPage()));
  // The argument is a row id, not an index: 12 is the back row added last, so the pause menu opens
  // with the row that leaves it selected.
  MenuPage::SetFirstItem(&page->base, 12);
  return page;
}
QR_RETAIL_PORT(0x00163EE8, PausePage::Construct);

MenuPage* QuitPage_Construct(MenuPage* page, MenuPage* parent) {
  ConstructFrontEndPageTitled(page, 69, parent);
  SetClass(page, qr::guest::kQuitPageMethods);
  AddRow(page,
         Action(QR_ALLOCATE(sizeof(ActionItem), "QuitPage::Construct"), 3, 11, action_code::kQuit));
  AddRow(page, Back(QR_ALLOCATE(sizeof(BackItem), "QuitPage::Construct"), 2, 28, parent));
  // Selects the back row, id 28, rather than the quit row above it, so confirming at once does not
  // quit.
  MenuPage::SetFirstItem(page, 28);
  return page;
}
QR_RETAIL_PORT(0x00166728, QuitPage_Construct);

MenuPage* DisableAutosavePage_Construct(MenuPage* page, MenuPage* parent) {
  ConstructFrontEndPageTitled(page, 96, parent);
  SetClass(page, qr::guest::kDisableAutosavePageMethods);
  AddRow(page, Action(QR_ALLOCATE(sizeof(ActionItem), "DisableAutosavePage::Construct"), 3, 10,
                      action_code::kStopSaving));
  AddRow(page,
         Back(QR_ALLOCATE(sizeof(BackItem), "DisableAutosavePage::Construct"), 2, 28, parent));
  // As on the quit page, the selection starts on the back row, so saving is not stopped by an
  // accidental confirm.
  MenuPage::SetFirstItem(page, 28);
  return page;
}
QR_RETAIL_PORT(0x00166248, DisableAutosavePage_Construct);

MenuPage* GameOverPage_Construct(MenuPage* page) {
  ConstructFrontEndPageTitled(page, 68, nullptr);
  SetClass(page, qr::guest::kGameOverPageMethods);
  auto* restart =
      static_cast<RestartItem*>(QR_ALLOCATE(sizeof(RestartItem), "GameOverPage::Construct"));
  // Checked here because the row is reached through the constructed item's nested bases, and the
  // constructor must not run on null. Kind 2 gives the item the code 5.
  if (restart != nullptr) {
    AddRow(page, &RestartItem::Construct(restart, 5, 9, 2, 1)->base.value.base);
  }
  AddRow(page, Action(QR_ALLOCATE(sizeof(ActionItem), "GameOverPage::Construct"), 26, 11,
                      action_code::kQuit));
  MenuPage::SetFirstItem(page, 9);
  return page;
}
QR_RETAIL_PORT(0x00166380, GameOverPage_Construct);

MenuPage* NoticePage_Construct(MenuPage* page, u32 action, MenuPage* parent) {
  ConstructFrontEndPage(page, kEmpty, parent);
  SetClass(page, qr::guest::kNoticePageMethods);
  // Either way the page has one row with label 5 and id 12. A non-zero action makes it send the
  // resume code; zero makes it a back row to the exit page, not to the parent passed in.
  AddRow(page, action != 0 ? Action(QR_ALLOCATE(sizeof(ActionItem), "NoticePage::Construct"), 5, 12,
                                    action_code::kResume)
                           : Back(QR_ALLOCATE(sizeof(BackItem), "NoticePage::Construct"), 5, 12,
                                  ExitPage()));
  return page;
}
QR_RETAIL_PORT(0x00166670, NoticePage_Construct);

MenuPage* ScreenPositionPage_Construct(MenuPage* page, MenuPage* parent) {
  ConstructFrontEndPage(page, kEmpty, parent);
  SetClass(page, qr::guest::kScreenPositionPageMethods);
  AddRow(page, Back(QR_ALLOCATE(sizeof(BackItem), "ScreenPositionPage::Construct"), 5, 29, parent));
  return page;
}
QR_RETAIL_PORT(0x00166920, ScreenPositionPage_Construct);

ExtrasPage* ExtrasPage::Construct(ExtrasPage* page) {
  MenuPage* b = &page->base;
  ConstructFrontEndPageTitled(b, 23, ExitPage());
  SetClass(b, qr::guest::kExtrasPageMethods);
  BossesPage_Construct(&page->bosses, b);
  ConceptPage_Construct(&page->concept_art, b);
  EnemiesPage_Construct(&page->enemies, b);
  MoviesPage_Construct(&page->movies, b);
  StoryboardsPage_Construct(&page->storyboards, b);
  UnseenPage_Construct(&page->unseen, b);
  // Each gallery's back row to the extras page.
  GalleryPage* const galleries[] = {&page->bosses, &page->concept_art, &page->enemies,
                                    &page->movies, &page->storyboards, &page->unseen};
  // Added after the gallery constructors have put in their 16 rows, so the back row comes last in
  // each list. Its id 29 lies clear of the gallery row ids 0 to 15.
  for (GalleryPage* g : galleries) {
    AddRow(&g->base, Back(QR_ALLOCATE(sizeof(BackItem), "ExtrasPage::Construct"), 4, 29, b));
  }
  AddRow(b,
         Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 89, 14, &page->bosses.base));
  AddRow(b,
         Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 90, 15, &page->movies.base));
  AddRow(b,
         Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 91, 16, &page->enemies.base));
  AddRow(b, Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 92, 17,
                 &page->concept_art.base));
  AddRow(b, Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 93, 18,
                 &page->storyboards.base));
  AddRow(b,
         Link(QR_ALLOCATE(sizeof(LinkItem), "ExtrasPage::Construct"), 94, 19, &page->unseen.base));
  // Movie 18 is played directly from this page and does not appear in the gallery table.
  AddRow(b, Movie(QR_ALLOCATE(sizeof(MovieItem), "ExtrasPage::Construct"), 97, 20, 18));
  AddRow(b, Back(QR_ALLOCATE(sizeof(BackItem), "ExtrasPage::Construct"), 27, 28, ExitPage()));
  return page;
}
QR_RETAIL_PORT(0x001633C8, ExtrasPage::Construct);

void DestroyExtrasPage(ExtrasPage* page, u32 flags) {
  page->base.table = qr::guest::kExtrasPageMethods;
  // Sub-pages go in the reverse of their construction order, and all before the outer page, whose
  // destruction may free the memory they occupy.
  DestroyEmbedded(&page->unseen.base);
  DestroyEmbedded(&page->storyboards.base);
  DestroyEmbedded(&page->movies.base);
  DestroyEmbedded(&page->enemies.base);
  DestroyEmbedded(&page->concept_art.base);
  DestroyEmbedded(&page->bosses.base);
  DestroyAs(&page->base, flags);
}
void DestroyMainMenuPage(MainMenuPage* page, u32 flags) {
  DestroyEmbedded(&page->load_game.base);
  DestroyEmbedded(&page->new_game.base);
  DestroyAs(&page->base, flags);
}
void DestroyPausePage(PausePage* page, u32 flags) {
  // Reverse of construction: quit, load, save, then the page itself, whose flags decide about the
  // shared memory.
  DestroyEmbedded(&page->quit);
  DestroyEmbedded(&page->load_game.base);
  DestroyEmbedded(&page->save_game.base);
  DestroyAs(&page->base, flags);
}

// Builds up to four level entries for the given set, each a menu row, a ring and a level widget.
// The widgets are spliced into the widget list right behind the menu widget passed in, and their
// addresses are kept in the page so Destroy can find them. A set outside the table gives a page
// with no entries.
LevelsPage* LevelsPage::Construct(LevelsPage* page, u32 set, MenuWidget* widget) {
  ConstructFrontEndPage(&page->base, kEmpty, ExitPage());
  SetClass(&page->base, qr::guest::kLevelsPageMethods);
  Widget* chain = &widget->base.base;
  // The rest of the list is remembered here, since the first splice overwrites this link; it is
  // reattached after the loop.
  const u32 kept = chain->next;
  for (u32 e = 0; e < kLevelPositions; ++e) {
    // Cleared before any early exit from the iteration, because Destroy visits all positions and
    // takes zero to mean nothing was built.
    page->levels[e] = 0;
    page->rings[e] = 0;
    if (set >= kLevelSets || e >= 4) continue;
    const LevelSet& s = kLevelSetTable[set];
    MenuItem* row = Link(QR_ALLOCATE(sizeof(LinkItem), "LevelsPage::Construct"), 0,
                         static_cast<u32>(s.levels[e]), nullptr);
    if (row == nullptr) continue;
    // The row was built with label id 0; its text is replaced by the empty string, leaving the
    // level widget, which is given the row, to present the entry.
    row->label = GuestAddress(kEmpty);
    auto* ring = static_cast<RingWidget*>(QR_ALLOCATE(sizeof(RingWidget), "LevelsPage::Construct"));
    auto* level =
        static_cast<LevelWidget*>(QR_ALLOCATE(sizeof(LevelWidget), "LevelsPage::Construct"));
    // An entry is all or nothing. Ring and level are still raw memory at this point, so they are
    // only deallocated, whereas the row is already constructed and has to go through its
    // destroyer, with flag 1 since it has its own allocation.
    if (ring == nullptr || level == nullptr) {
      if (ring != nullptr) MemoryDeallocate_(ring);
      if (level != nullptr) MemoryDeallocate_(level);
      LinkItem::Destroy(reinterpret_cast<LinkItem*>(row), 1);
      continue;
    }
    // Entries zigzag between the two columns while moving down. In set 0 they land at (0.6, 0.15),
    // (0.4, 0.30), (0.6, 0.45) and (0.4, 0.60).
    const f32 place[2] = {(e & 1u) == 0 ? s.x0 : s.x1, s.y0 + s.dy * static_cast<f32>(e)};
    // The slide offset points to the side the entry stands on: -1 for x 0.4, +1 for x 0.6. Ring
    // and level get the same place and offset, so they move together.
    const f32 offset[2] = {place[0] < 0.5f ? -1.0f : 1.0f, 0.0f};
    RingWidget::Construct(ring, 4, 1, 32, 0, 0.5f);
    LevelWidget::Construct(level, &page->base, row, GuestAddress(GameControllerRecord()), 0.5f);
    page->rings[e] = GuestAddress(ring);
    page->levels[e] = GuestAddress(level);
    u32 colour = 0;
    GetColor(&colour, 15);
    const f32 ring_size[2] = {1.0f, 1.0f};
    const f32 level_size[2] = {0.6f, 0.1f};
    AnimatedWidget::SlideIn(reinterpret_cast<AnimatedWidget*>(ring), colour, place, ring_size,
                            offset);
    AnimatedWidget::SlideIn(&level->base.base, colour, place, level_size, offset);
    const f32 rings_at[2] = {0.3f, 0.05f};
    AddPanelRings(rings_at, ring);
    // Links previous widget, ring, level in that order and makes the level the new tail. The
    // tail's own link is settled by the next entry or by the line after the loop.
    chain->next = GuestAddress(ring);
    reinterpret_cast<Widget*>(ring)->next = GuestAddress(level);
    chain = &level->base.base.base;
    MenuPage::Add(&page->base, row);
  }
  // Closes the list. If no entry was built, the tail is still the menu widget and this puts back
  // its original link; otherwise the last level leads on to the old rest.
  chain->next = kept;
  return page;
}
QR_RETAIL_PORT(0x001638C0, LevelsPage::Construct);

void LevelsPage::Destroy(LevelsPage* page, u32 flags) {
  page->base.table = qr::guest::kLevelsPageMethods;
  for (u32 e = 0; e < kLevelPositions; ++e) {
    // Level before ring, the reverse of their construction. Each is destroyed through its own
    // class table, because the page stores bare addresses and the two have different classes.
    const u32 pair[2] = {page->levels[e], page->rings[e]};
    for (u32 w : pair) {
      if (w != 0)
        CallClassTableAt(GuestPointer<Widget>(w), Widget::kTableWord, widget_slot::kDestroy, 1u);
    }
  }
  DestroyAs(&page->base, flags);
}
QR_RETAIL_PORT(0x00166458, LevelsPage::Destroy);

ActionItem* ActionItem::Construct(ActionItem* item, u32 label_id, u32 id, u32 code, u32 slots) {
  LinkItem::Construct(reinterpret_cast<LinkItem*>(item), label_id, id, nullptr, slots);
  // Replaces the class left by the link constructor, whose target is null here: the item is
  // identified by its code, not by a page.
  item->base.table = qr::guest::kActionItemMethods;
  item->code = code;
  return item;
}
QR_RETAIL_PORT(0x00166310, ActionItem::Construct);

MovieItem* MovieItem::Construct(MovieItem* item, u32 label_id, u32 id, s32 movie, u32 slots) {
  LinkItem::Construct(reinterpret_cast<LinkItem*>(item), label_id, id, nullptr, slots);
  item->base.table = qr::guest::kMovieItemMethods;
  item->movie = movie;
  return item;
}
QR_RETAIL_PORT(0x00165370, MovieItem::Construct);

RestartItem* RestartItem::Construct(RestartItem* item, u32 label_id, u32 id, u32 kind, u32 slots) {
  ChoiceItem::Construct(&item->base, label_id, id, 0, 1, 0, slots);
  item->base.value.base.table = qr::guest::kRestartItemMethods;
  // Keeps the low seven bits of kind, shifts them up by one and sets bit 0, so the code is odd and
  // at most 255. Kind 2 gives 2 * 2 + 1 = 5.
  item->code = (kind & 0x7Fu) * 2u + 1u;
  return item;
}
QR_RETAIL_PORT(0x00166840, RestartItem::Construct);

void DestroyActionItem(ActionItem* item, u32 flags) {
  // The code is a plain number with nothing to release, so the link's destroyer does all the work;
  // movie items are handled the same way.
  LinkItem::Destroy(reinterpret_cast<LinkItem*>(item), flags);
}
QR_RETAIL_PORT(0x00165F90, DestroyActionItem);
void DestroyMovieItem(MovieItem* item, u32 flags) {
  LinkItem::Destroy(reinterpret_cast<LinkItem*>(item), flags);
}
QR_RETAIL_PORT(0x001650B8, DestroyMovieItem);
void DestroyGalleryItem(GalleryItem* item, u32 flags) {
  // The path string owns storage of its own and has to be released first, since the link destroyer
  // may free the item that contains it.
  StringDelete(&item->path);
  LinkItem::Destroy(reinterpret_cast<LinkItem*>(item), flags);
}
QR_RETAIL_PORT(0x001653C8, DestroyGalleryItem);
void DestroyRestartItem(RestartItem* item, u32 flags) { ChoiceItem::Destroy(&item->base, flags); }
QR_RETAIL_PORT(0x00166360, DestroyRestartItem);
