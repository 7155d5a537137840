// The cutscene piece loader: a piece's file is requested on the game's first reader storage and,
// once its bytes are in memory, read into the piece, which then goes to the cutscene player
// (OnCutscenePieceLoaded); a piece whose file is missing, damaged or cannot be named goes to it as
// refused (OnCutscenePieceRefused). A piece its owner let go of while it was loading (`dropped`)
// is destroyed here instead. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/cutscenes/cutscene_data.h"
#include "game/loading/section_reader.h"
#include "game/platform/module.h"

// The load request of one piece file (a source of the item loader; it belongs to the loader once
// queued).
struct CutsceneReader {
  SectionReaderInterface base;
  u32 controller;
  u32 id;
  u32 number;
  CutscenePiece* piece;  // 0 once handed over
};
static_assert(offsetof(CutsceneReader, piece) == 16);
static_assert(sizeof(CutsceneReader) == 20);

// The file name of piece `number` of cutscene `id`: folder, separator, id, separator, number,
// suffix. False when the executable's texts do not make one.
bool CutscenePieceName(GameString* name, u32 id, u32 number);
// Requests piece `number` of cutscene `id` into `piece` (the piece is refused at once when the
// request cannot be made).
void RequestCutscenePiece(u32 controller, CutscenePiece* piece, u32 id, u32 number);
// The read operation: the piece read from the file's `size` bytes at guest `bytes`, then handed
// over (or refused when the file does not hold a whole piece).
void LoadCutscene(CutsceneReader* request, u32 bytes, u32 size);
// A request destroyed before its piece arrived refuses the piece; bit 0 of `flags` frees it.
void DestroyCutsceneReader(CutsceneReader* request, u32 flags);
