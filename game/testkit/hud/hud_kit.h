// The module test kit's HUD: the product's HUD record built on the game heap with the HUD module's
// statics, over a zeroed progress record, for tests of the HUD and of what shows its screens.
#pragma once

#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/libc/string.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/hud/widget_kit.h"

namespace qt {

struct KitHud {
  RendererRelatedInGameController* hud;
  u32* progress;  // 164 bytes: counters, state, ... (GameProgress)
};

// The clock constants and the HUD module's statics (once), as a HUD's construction needs them.
inline void PrepareHudStatics() {
  UseClockConstants();
  static bool statics = false;
  if (!statics) FUN_00178890(1, 0xFFFF);
  statics = true;
}

// The statics once, then a HUD built over a new progress record.
inline KitHud NewHud() {
  PrepareHudStatics();
  auto* progress = static_cast<u32*>(ZeroedBlock(164));
  auto* hud = static_cast<RendererRelatedInGameController*>(
      ZeroedBlock(sizeof(RendererRelatedInGameController)));
  RendererRelatedInGameController::Construct(hud, 0, GuestAddress(progress));
  return KitHud{hud, progress};
}

// `text` copied to `to` with its NUL.
inline void CopyText(void* to, const char* text) { memcpy(to, text, strlen(text) + 1); }

// A text copied to the game heap; its guest address.
inline u32 HeapText(const char* text) {
  u8* block = NewBlock(static_cast<u32>(strlen(text)) + 1);
  CopyText(block, text);
  return GuestAddress(block);
}

// The texts the HUD's picture paths are made of, as the disc's executable would hold them, and one
// game language (folder "English") current: banks 0 and 1 under "Pics\" and the language folder
// (bank 0's file "\Panel", bank 1's "Area<n>"), bank 2 under "Lang\" ("Pic<n>"), every file with
// ".psm" after it.
inline void UsePictureTexts() {
  CopyText(qr::guest::PictureFolderPrefix(), "Pics\\");
  CopyText(qr::guest::LanguageFolderPrefix(), "Lang\\");
  CopyText(qr::guest::HudPanelFileName(), "\\Panel");
  qr::guest::PictureFileExtension() = HeapText(".psm");
  auto numbered = [](const char* base, u32 n) {
    char name[16] = {};
    CopyText(name, base);
    char* end = name + strlen(name);
    if (n >= 10) *end++ = static_cast<char>('0' + n / 10);
    *end = static_cast<char>('0' + n % 10);
    return HeapText(name);
  };
  for (u32 n = 0; n < qr::guest::kAreaPictureNamesCount; ++n)
    qr::guest::AreaPictureNames()[n] = numbered("Area", n);
  for (u32 n = 0; n < qr::guest::kPictureNamesCount; ++n)
    qr::guest::PictureNames()[n] = numbered("Pic", n);
  auto* folders = reinterpret_cast<u32*>(NewBlock(4));
  folders[0] = HeapText("English");
  qr::guest::LanguageFolders() = GuestAddress(folders);
  qr::guest::GlobalLanguagesAmount() = 1;
  qr::guest::CurrentLanguageIndex() = 0;
}

// The widgets of group `g`'s chain, head first (at most `most`).
inline u32 GroupChain(RendererRelatedInGameController* hud, u32 g, u32* out, u32 most) {
  u32 n = 0;
  for (u32 w = hud->controller.heads[g]; w != 0 && n < most; w = GuestPointer<Widget>(w)->next)
    out[n++] = w;
  return n;
}

}  // namespace qt
