#include "game/flow/warps.h"

#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/run_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/background_work.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/instances/context_lists.h"
#include "game/instances/global_instances.h"
#include "game/loading/chunk_data.h"
#include "game/objects/chunk_table.h"
#include "game/particles/level_effects.h"
#include "game/particles/particles.h"
#include "game/platform/ports.h"
#include "game/sound/chunk_change.h"

namespace {

namespace gc = game_controller;

constexpr u32 kMainMenu = 8;
constexpr u32 kLoadingLevel = 9;
constexpr u32 kEnterFromSave = 2;      // the enter kind of a warp
constexpr u32 kResetInstanceFlags = 0xFFFFFDFFu;

// Index 974 is the first one refused, so a name of exactly 974 characters passes and the scan
// never runs far into overlong text.
bool UsableName(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  u32 n = 0;
  for (const char* p = name; *p != 0; ++p, ++n) {
    if (*p == '\\' || *p == '/' || *p == ':' || n >= kLongestSavedChunkName) return false;
  }
  return true;
}

}  // namespace

// Puts a running game back to its start state or moves it to a named chunk through the save path.
// A warp writes the save controller as if a save for that chunk had been loaded, then requests the
// loading state in the controller's state word. The reset works directly on the progress, chunks,
// sound and effects, and is separate from the warp.
void GameController_ResetGame(u8* controller, u32 kind) {
  ChunkTable* list = ControllerChunks(controller);
  StopChunkClocksAndPause();
  ResetClockSpeeds();
  GameProgress::Reset(ControllerProgress(controller), kind, list);
  RendererRelatedInGameController::Reset(
      reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud));
  const ContextFilter instances = {kResetInstanceFlags, 0, 0};
  ResetAndUnloadChunks(list, kind, &instances);
  if (const u32 player = qr::guest::VideoController()) VideoController::Reset(player);
  StopAllSound();
  ClearDecals(GuestPointer<u8>(qr::guest::kLevelDecalPool));
  KillParticles();
  BackgroundWork(0);
  if (list != nullptr) ResetChunks(list, kind, kind < 2 ? 1 : 0);
  UpdateGlobalInstances();
}

u32 WarpToChunk(u8* controller, const char* name, u32 type) {
  const u32 state = GameFlowState(controller);
  // Both tests come before any write, which is what lets an answer of 0 mean that nothing changed.
  if (!UsableName(name) || state == kLoadingLevel) return 0;
  GameProgress* progress = ControllerProgress(controller);
  ChunkTable* list = ControllerChunks(controller);
  // Only a warp from the title or main menu resets the progress; elsewhere the running game's
  // progress is carried into the record.
  Checkpoint* cp =
      state == gc::kTitle || state == kMainMenu ? GameProgress::Reset(progress, 0, list) : nullptr;
  auto* record = reinterpret_cast<SaveController*>(controller + kSaveControllerOffset);
  SaveController::Take(record, progress, list, cp);
  FUN_00204b60(&record->chunk_name, name);
  // The name and checkpoint must be set after Take, which fills those fields itself.
  record->checkpoint_id = -1;
  // Bits 0-19 (lives, crystals, percentage) stay. Type 3 makes the upper bits 0x63100000: mode 1,
  // type 3 and 6 in the top four.
  record->summary =
      (record->summary & 0x000FFFFFu) | (1u << 20) | ((type & 0xFu) << 24) | (6u << 28);
  FUN_00204b60(&progress->start_chunk, name);
  u64& word = *reinterpret_cast<u64*>(controller + gc::kStateWord);
  // Both fields are cleared before the new values are merged in, since an OR alone would mix them
  // with an older request.
  word &= ~((0xFull << 23) | (0x3FFull << 50));
  word |= (u64{kEnterFromSave} << 23) | (u64{kLoadingLevel} << 50);
  return 1;
}

QR_RETAIL_PORT(0x00172FC8, GameController_ResetGame);
