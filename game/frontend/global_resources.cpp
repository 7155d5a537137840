/*
 * Loads the game-wide resources in one pass: the font is read into the controller and given to the
 * renderer, the queued front-end package is loaded, the HUD's pages are built and the default
 * resource set is loaded last. Two bits of the controller's layout flags decide whether the
 * package is queued and whether the pages are built.
 */
#include "game/frontend/global_resources.h"

#include "game/core/game_string.h"
#include "game/flow/game_controller.h"
#include "game/frontend/front_end_pages.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/libc/string.h"
#include "game/loading/chunk_files.h"
#include "game/loading/reader_storage.h"
#include "game/loading/sound_section.h"
#include "game/platform/ports.h"
#include "game/text2d/font.h"

namespace {
namespace gc = game_controller;
inline constexpr u32 kLoadFrontEndPackage = 1u << 1;
inline constexpr u32 kNoFrontEndPages = 1u << 2;
inline constexpr u32 kRendererFontWord = 40;
inline constexpr u32 kFontSpacing = 12;
u32& Word(u8* g, u32 offset) { return *reinterpret_cast<u32*>(g + offset); }
}  // namespace

u32 LoadGlobalResources(u8* g) {
  // The package's sounds go to the controller's sound table.
  CodeSfxItem sounds;
  InitCodeSfxItem(&sounds, GuestAddress(g + gc::kSoundTable), 0);
  auto* font = reinterpret_cast<GameFont*>(g + gc::kFont);
  ReadFont(font, "StartUp\\Fonts\\Zorbi_Euro");
  if (u8* renderer = GuestPointer<u8>(Word(g, gc::kRendererObject)))
    Word(renderer, kRendererFontWord) = GuestAddress(font);
  memcpy(g + gc::kFont + kFontSpacing, &GetHudStatics()->icon_sizes[0], sizeof(HudStaticPair));
  const u32 flags = Word(g, gc::kLayoutFlags);
  if ((flags & kLoadFrontEndPackage) != 0)
    AddResourcePackageToLoadQueue(&sounds.base, "StartUp\\Frontend.bin", 0);
  // Runs while the local `sounds` item passed to the queue is still in scope, and before the
  // pages' start-up, which reads its sounds from the table this load fills.
  LoadQueuedSectionsIntoMemory_();
  if ((flags & kNoFrontEndPages) == 0) {
    auto* hud = reinterpret_cast<RendererRelatedInGameController*>(g + gc::kHud);
    RendererRelatedInGameController_StartUp(hud, Word(g, gc::kPlayerPad), GuestAddress(font),
                                            GuestAddress(font), GuestAddress(g + gc::kSoundTable));
  }
  GameString name{};
  CopyToString(&name, "StartUp\\Default");
  if (auto* manager = GuestPointer<ChunkManager>(Word(g, gc::kChunkInfoTable)))
    LoadDefault(manager, &name);
  // The name's text belongs to this function, so it is released once the load call returns.
  StringDelete(&name);
  return 1;
}
