// The front end's fixed globals and class tables, part of the guest map (guest_map.h includes it
// into QR_GUEST_MAP; the post-link check reads it too). Same format as guest_map.h.
#pragma once

#define QR_GUEST_MAP_FRONTEND(VAR, ARRAY, BLOCK) \
  BLOCK(SaveSlotsPageMethods, 0x002F3CB0u, 72)     /* class tables of the front-end pages, to slot 8 */ \
  BLOCK(OptionsPageMethods, 0x002F3D00u, 72) \
  BLOCK(SoundOptionsPageMethods, 0x002F3D50u, 72) \
  BLOCK(GraphicsOptionsPageMethods, 0x002F3DA0u, 72) \
  BLOCK(GameOptionsPageMethods, 0x002F3DF0u, 72) \
  BLOCK(ScreenPositionPageMethods, 0x002F3E40u, 72) \
  BLOCK(PausePageMethods, 0x002F3EE0u, 72) \
  BLOCK(QuitPageMethods, 0x002F3F30u, 72) \
  BLOCK(LevelsPageMethods, 0x002F3FD0u, 72) \
  BLOCK(RestartItemMethods, 0x002F4020u, 112)      /* class tables of the front-end rows, to slot 13 */ \
  BLOCK(DisableAutosavePageMethods, 0x002F4098u, 72) \
  BLOCK(SaveGamePageMethods, 0x002F4138u, 72) \
  BLOCK(ActionItemMethods, 0x002F4188u, 112) \
  BLOCK(MainMenuPageMethods, 0x002F4200u, 72) \
  BLOCK(NewGamePageMethods, 0x002F4250u, 72) \
  BLOCK(LoadGamePageMethods, 0x002F42A0u, 72) \
  BLOCK(GalleryItemMethods, 0x002F42F0u, 112) \
  BLOCK(ExtrasPageMethods, 0x002F4368u, 72) \
  BLOCK(UnseenPageMethods, 0x002F43B8u, 72) \
  BLOCK(StoryboardsPageMethods, 0x002F4408u, 72) \
  BLOCK(MoviesPageMethods, 0x002F4458u, 72) \
  BLOCK(EnemiesPageMethods, 0x002F44A8u, 72) \
  BLOCK(ConceptPageMethods, 0x002F44F8u, 72) \
  BLOCK(BossesPageMethods, 0x002F4548u, 72) \
  BLOCK(MovieItemMethods, 0x002F4598u, 112) \
  BLOCK(FrontEndPageMethods, 0x002F4610u, 72) \
  BLOCK(NoticePageMethods, 0x002F4700u, 72) \
  BLOCK(GameOverPageMethods, 0x002F4750u, 72) \
  BLOCK(SaveCodeItemMethods, 0x003063A0u, 112)     /* class table of SaveCodeItem, to slot 13 */ \
  BLOCK(SaveChoicesPageMethods, 0x003064C8u, 72) \
  BLOCK(SaveCodePageMethods, 0x00306930u, 72) \
  ARRAY(FrontEndUnitPairs, f32, 0x0030BDE0u, 12)   /* (0, 1) pairs at +0, +8, +16, +32, +40; (-1, 1) at +24 */ \
  ARRAY(FrontEndSteps, f32, 0x0030A5D8u, 2)        /* 0.01 twice */ \
  VAR(FrontEndShade, u32, 0x0030A5E0u)             /* black, alpha 64 */ \
  VAR(FrontEndAngle, u16, 0x0030A5E8u)             /* an eighth of a turn */ \
  VAR(FrontEndZero, f32, 0x0030A5F0u) \
  ARRAY(FrontEndColours, u32, 0x0030A5F8u, 2)      /* colours 15 and 8 */ \
  ARRAY(SaveLoadChoiceTexts, u32, 0x002E8000u, 3)  /* message-text indices of message 5's three choices */ \
  ARRAY(SaveKindTexts, u32, 0x002E80A8u, 14)       /* message-text index of each request kind's progress text */ \
  ARRAY(SaveMessageTexts, u32, 0x002E80E0u, 16)    /* message-text index of each message */ \
  BLOCK(SaveCodePageTitle, 0x0030A288u, 8)         /* the memory-card pages' title text */ \
  ARRAY(SaveChoiceTexts, u32, 0x0030A290u, 22)     /* two choice indices a message: 1-2, 3, 4, 6, 7, 8, 9, 10, 13, 14, 15 */
