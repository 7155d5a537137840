// The game's present: a frame slot (Frame) carries a finished frame's rows to the drawing thread,
// PresentFrame hands it over (or draws it inline when no render thread runs), VBlank pumps the
// window and runs the clock's boundary, RenderFrame draws one frame and writes the frame dumps.
// PresentFrame and VBlank run on the game thread; RenderFrame on the drawing thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/orve/scene_interpolator.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/switches.h"

namespace qr::gfx {

// The scene's counts at a hand-over, for the frame dump's line: the drawing thread reads these,
// never the game thread's record.
struct SceneCounts {
  uint64_t rigid = 0, placed = 0, sky = 0, shadows = 0;
};
SceneCounts SceneCountsNow();

// One frame slot. Its members go in reverse order: retired storages, meshes, items, deferred
// builds, rows.
struct Frame {
  Bucket rows[kRows];
  DeferredBuilds deferred;      // exchanged with the live frame's at hand-over
  bool send = false;            // the game asked to show the frame
  int32_t width = 0, height = 0;
  uint64_t boundary = 0;        // the clock's boundary count at hand-over plus 1
  uint64_t picture = 0;         // 1, 2, 3 ... per hand-over; 0 for the inline frame
  bool has_edge = false;
  int64_t edge_ns = 0;
  uint64_t field = 0;
  orvo::orve::InterpCamera camera;
  uint32_t camera_word = 0;
  std::vector<orvo::orve::InterpItem> items;
  std::vector<uint32_t> meshes;  // native meshes retired while the frame was built
  uint32_t tick_plan = 0;
  SceneCounts scene;             // the scene's counts at hand-over
  int number = -1;               // the slot's number; -1 for the inline frame
  std::vector<std::unique_ptr<RetiredStorage>> retired;  // released while it was built
};

// The game's present: hands the frame over (send: show it).
void PresentFrame(bool send);
// The vertical blank: pumps the window, then the clock's boundary.
void VBlank();
// Draws one frame: show 0 presents it, 1 draws it into the capture, 2 draws it only when the
// harness wants its boundary.
void RenderFrame(Frame& frame, int show);
// Finishes a frame's deferred builds: with any in use, expands the 28 rows, waits for each build
// in list order and marks none in use.
void ExpandDeferred(Bucket* rows, DeferredBuilds& builds);

// Whether picture P is dumped: P is QR_GFX_DUMP_AT, or QR_GFX_DUMP_EVERY divides it within
// QR_GFX_DUMP_FROM..QR_GFX_DUMP_TO (each bound only when above 0).
bool DumpSelected(uint64_t picture, const Switches& switches);
// Whether P lies within the dump range alone.
bool InDumpRange(uint64_t picture, const Switches& switches);

// The drawn pictures so far, and the last submitted slot and fraction of the presenter.
uint64_t DrawnPictures();
// The graphics savestate's restore: the picture numbers go on from `pictures` (the drawn
// pictures and the number the next hand-over gives, less one).
void SetPictureNumber(uint64_t pictures);
int LastSubmittedSlot();
// The time of the last present call (ms).
double LastPresentCallMs();

// A native mesh released while the frame is built: destroyed once the frames that may still show
// it have left the screen. Game thread.
void RetireMesh(uint32_t mesh);
// The meshes retired since the last hand-over.
std::vector<uint32_t>& PendingMeshes();

// The z-order hooks: the draw order stays, nothing folds, no census. The picture facts are the
// z-order work's own record (declared, not defined, until it exists).
struct ZOrderPictureFacts;
void ZOrderDraws(orve_draw* device, const Draw* const* draws, uint64_t count, uint64_t picture);
void ZOrderDrawsFacts(orve_draw* device, const Draw* const* draws, uint64_t count,
                      uint64_t picture, const ZOrderPictureFacts* facts);
bool ZOrderFoldOn();
std::string ZOrderCensusLine(double presents);

namespace testing {
// Forgets the inline frame's state, the drawn pictures and the dump marks.
void ResetFramePresent();
}  // namespace testing

}  // namespace qr::gfx
