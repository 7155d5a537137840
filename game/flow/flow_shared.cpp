// What the flow's states and requests share: durations in clock units, the HUD's layouts, the
// chunks' clocks and the pause page's layout.
#include "game/core/clock.h"
#include "game/core/math/random.h"
#include "game/core/run_state.h"
#include "game/flow/flow_states.h"
#include "game/guest_map.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/loading/chunk_data.h"
#include "game/loading/load_failures.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/say.h"

namespace {

// The layout of each pause page 1..13; page 8 has none.
constexpr s32 kPausePageLayouts[13] = {12, 15, 16, 17, 18, 19, 20, -1, 21, 22, 23, 24, 25};
constexpr u32 kFullScreenPictureBank = 2;  // picture slot 2: the start-up and loading pictures


}  // namespace

TimeClock* GlobalGameClock() { return reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()); }

// Turns seconds into the units of TimeClock::time, so the result can be compared with differences
// of clock times, as UpdateSaving does for its wait.
s32 FlowTicks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }

// A stay of zero is passed on as 0 without conversion; other values are converted like the
// duration.
void ShowGroups(u8* controller, u64 groups, f32 seconds, f32 stay) {
  WidgetController::Show(&ControllerHud(controller)->controller, groups, FlowTicks(seconds),
                         stay != 0.0f ? FlowTicks(stay) : 0);
}
void HideGroups(u8* controller, u64 groups, f32 seconds) {
  WidgetController::Hide(&ControllerHud(controller)->controller, groups, FlowTicks(seconds), 0);
}

// The chunk list may be missing and a chunk may have no clocks. Both are passed over, and the game
// is paused in every case.
void StopChunkClocksAndPause() {
  ChunkList* list = GetChunkListData_();
  for (ChunkData* c = list != nullptr ? list->head : nullptr; c != nullptr; c = c->next) {
    if (c->clocks != nullptr) TimeClocksStop(c->clocks);
  }
  PauseGame();
}
void StartChunkClocksAndResume() { StartChunks(); }

// The page is unsigned, so page 0 wraps to a huge index and fails the range test along with pages
// above 13. Page 1 gives 12, page 8 gives -1 and page 9 gives 21.
s32 PausePageLayout(u32 page) { return page - 1 < 13 ? kPausePageLayouts[page - 1] : -1; }

void ShowPausePageLayout(u8* controller) {
  const s32 layout = PausePageLayout(StateField(controller, state_word::kPausePageShift, 0xFu));
  // Pages without a layout show nothing; the test also keeps -1 from being cast to a layout
  // number.
  if (layout >= 0) ShowLayout(controller, static_cast<u32>(layout), 0.25f);
}

void EndRunWithoutTitleFile(const char* what, const char* name) {
  SayLine line;
  line.Text("[quillrun] game: ").Text(what);
  // The name is optional: null or empty leaves out the quoted part of the line.
  if (name != nullptr && name[0] != 0) line.Text(" \"").Escaped(name, 160).Text("\"");
  line.Text(" cannot be loaded; the run ends").Say();
  Platform::System::Exit(kTitleFileStatus);
}

bool PictureFileFailed(u8* controller) {
  return TakeLoadFailure(HudGroupStateWord(ControllerHud(controller), kFullScreenPictureBank)) !=
         LoadFailure::kNone;
}
void ForgetPictureFailure(u8* controller) {
  ForgetLoadFailure(HudGroupStateWord(ControllerHud(controller), kFullScreenPictureBank));
}

void WantLoadingPicture(u8* controller) {
  const f32 r = GetRandFloat();
  // Picks picture 1, 2 or 3. At r = 0 the result is 1; at r = 1.0 the formula would give 4, so
  // that case is fixed at 3.
  const u32 id = r < 1.0f ? 1 + static_cast<u32>(FloatToInt(3.0f * r)) : 3;
  u32& slot = ControllerField<u32>(controller, game_controller::kPictureSlot2);
  // The picture number occupies bits 9-16 of the slot word and the rest is kept. Picture 2 is
  // stored as 0x400.
  slot = (slot & ~(0xFFu << 9)) | (id << 9);
}
