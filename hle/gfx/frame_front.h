// The renderer front's frame: the renderer's size, the game's latched frame start, the draw
// device and the frame geometry every 2D and 3D path reads, the completion of the game's
// render-target records, the clear quad of a frame start, the frame-rate index and the counters
// other subsystems read. Guest records are read whole or not at all: a record that does not lie
// in guest memory is ignored. Game thread, except the atomics (the render thread reads the rate
// index and raises the presents).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/switches.h"

namespace qr::gfx {

// The game's frame start record (32 guest bytes).
struct FrameStart {
  int32_t left = 0, top = 0;           // GS coordinates of the area to clear
  int32_t width = 0, height = 0;       // the area
  int32_t frame_width = 0, frame_height = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t clear_colour = 0, clear_depth = 0;
};
inline constexpr uint32_t kFrameStartBytes = 32;
inline constexpr uint32_t kRenderTargetBytes = 112;

struct FrameFront {
  int32_t renderer_width = 512, renderer_height = 448;
  bool pal = false;
  FrameStart latched;
  bool has_latched = false;
  orve_draw_presentation presentation{};
  bool has_presentation = false;
  bool summary_registered = false;
  bool interpolation = false;           // the game's wish (QR_GFX_INTERP overrides it)
  std::atomic<uint64_t> presents{0};    // raised by the presenting thread, read by any
  double phases_ms[3] = {};  // hand-over wait, hand-over, window pump of the last present
  uint64_t frame_start_ns = 0;  // the host's monotonic clock at the last frame start
  bool movie_picture = false;  // a movie quad was recorded since the last present
};

// The process's frame front. The device, the live rows, the switches and the summary counters
// are the state object's (gfx.h).
FrameFront& Front();
// The state object's switches, read on first use.
const Switches& FrontSwitches();

// The renderer size `orve_graphics_start_renderer` settles: width 512; the height when 1..1024,
// else 512 for PAL and 448 otherwise.
void StartRendererSize(uint32_t height, bool pal, int32_t* width_out, int32_t* height_out);
// The largest frame size, clear area and GS corner a frame start may give (render targets too).
inline constexpr int32_t kFrameSizeMax = 4096;
// Decodes a frame start record; false, `out` untouched, when its corner or area is outside
// 0..kFrameSizeMax or a frame size outside 1..kFrameSizeMax (the sizes a render target gives).
[[nodiscard]] bool ReadFrameStart(const uint8_t* record, FrameStart* out);
// Encodes one as the 32-byte record ReadFrameStart reads (bytes 29..31 zero).
void WriteFrameStart(const FrameStart& start, uint8_t* record);
// Whether a 112-byte render-target record's X and Y (offsets 4, 8) and viewport size (12, 16)
// lie in 0..kFrameSizeMax and its frame size (24, 28) in 1..kFrameSizeMax.
bool RenderTargetInRange(const uint8_t* record);
// Writes the viewport matrix and the GS corner into a 112-byte render-target record; false,
// nothing written, when the record is not RenderTargetInRange.
[[nodiscard]] bool CompleteRenderTarget(uint8_t* record);
// The GS origin of a frame size: 2048 - size / 2 (halving first).
inline float GsOrigin(int32_t size) { return float(2048 - (size >> 1)); }
// Records the clear quad of a frame start in row 0 when it asks for a clear; false otherwise.
// The origin is that of the record's frame size when above 0, else the renderer's.
bool RecordClearQuad(Buckets& rows, const FrameStart& start, int32_t renderer_width,
                     int32_t renderer_height);
// Records a quad over the whole frame (ScreenW x ScreenH, depth 0, no texture) in `row` under
// `state`, every vertex of `colour`.
void RecordFrameQuad(uint32_t row, const orve_draw_state& state, uint32_t colour);
// Records the movie picture as one opaque textured quad in row 27: screen and uv are left, top,
// right, bottom; a second quad of the same texture in the frame merges into the first.
void RecordMovieQuad(Buckets& rows, uint32_t texture, const float screen[4], const float uv[4]);
// The frame's size: the latched frame start's when one was latched and it is above 0, else the
// renderer's.
int32_t FrameWidth(const FrameFront& front);
int32_t FrameHeight(const FrameFront& front);

// The device, made on first need (window 4:3 at twice the frame height, "Quillrun", the render
// thread when wanted); false when it cannot be made (said once; graphics calls are dropped).
bool EnsureDevice();
// Stops the render thread (idempotent): the end of the run calls it before its reports, and the
// exit summary before it prints, so no frame is drawn while the process tears down.
void StopRendering();
float GsOriginX();
float GsOriginY();
uint32_t ScreenW();
uint32_t ScreenH();
// The game's current render-target record (guest word 0x309BDC), or null when the word is 0,
// the record does not lie in guest memory, it is not RenderTargetInRange or its GS corner
// (offsets 96, 100) is outside 0..2 * kFrameSizeMax (counted as refused).
uint8_t* CurrentTarget();
void SetPresentation(const orve_draw_presentation& presentation);
bool Headless();
// Stores the index clamped to 0..5.
void SetFrameRate(int32_t index);
// Stores the wish unless QR_GFX_INTERP decides.
void SetInterpolation(bool on);
bool InterpolationWanted();
// Whether the presenter interpolates pictures now (any thread, without the frame mutex).
bool Interpolating();

namespace testing {
// Puts the front and the state object's frame parts back as at start (the device is forgotten,
// not destroyed; the switches are read again now).
void ResetFrameFront();
// The same with `switches` in place of a new read of the environment: for a caller that resets
// the front many times over one environment (a fuzz target's inputs), where the read of some
// hundred variables was a twentieth of each input's time.
void ResetFrameFront(const Switches& switches);
// Makes the front use `device` as if it had made it.
void SetDevice(orve_draw* device);
// Makes the front behave as after a failed device creation.
void FailDevice();
// Destroys the device the front made, if any.
void DestroyDevice();
}  // namespace testing

}  // namespace qr::gfx
