// The renderer front's plain C surface for other host subsystems (the movie player and start-up):
// the draw device, work run on the render thread, the CT16 presentation switch and the movie
// picture's quad in row 27; and the handheld build's GPU hooks, which answer fixed values here.
// The census text, the presents and the wait for queued pictures are in present_phases.h.
// Game thread unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

struct orve_draw;

extern "C" {
// Makes sure of the draw device; null when it cannot be made.
orve_draw* qr_graphics_device();
// Runs function(data) on the render thread and returns once it has run; at once without a render
// thread or when called on it. Any thread.
void qr_graphics_on_render(void (*function)(void*), void* data);
// Queues function(data) for the render thread and returns at once (runs it at once as above).
void qr_graphics_post_render(void (*function)(void*), void* data);
// Stores CT16 presentation (the retail dithered 16-bit copy) on or off and, when the device can be
// made, sets it there on the render thread; the first call of the process logs the choice.
// Returns 1.
int32_t qr_graphics_set_present_ct16(int32_t on);
// The stored CT16 flag (the QR_GFX_PRESENT_CT16 switch until a call sets it).
int32_t qr_graphics_present_ct16();
// Records the movie picture as one opaque textured quad over (x0, y0)-(x1, y1) in row 27, with
// texture coordinates (uA, vA) at the first corner and (uB, vB) at the second; a second quad of
// the same texture in the frame merges into the first. The frame is marked as carrying a movie.
void qr_graphics_record_movie_quad(uint32_t texture, float x0, float y0, float x1, float y1,
                                   float u_a, float v_a, float u_b, float v_b);
}

namespace qr::gfx {
// Sets CT16 presentation on `device` on the render thread; the first call of the process logs
// "[qr.gfx] present: %s" with the choice.
void ApplyPresentCt16(orve_draw* device, bool on);
}  // namespace qr::gfx

// The handheld build's GPU hooks; this build has no such GPU, so each answers "no figure".
namespace qr::lusk_gpu {
void OnPresented();
void SampleGpuBusy();
// 0xFFFFFFFF: no figure.
uint32_t FramesInFlight();
// 0, writing nothing.
int32_t SceneFence(uint64_t* submitted, uint64_t* completed);
// Empty.
std::string WindowLines(double seconds);
// Writes 0 to each pointer that is not null.
void AllocsSoFar(uint64_t* buffers, uint64_t* textures, uint64_t* bytes, uint64_t* frees);
}  // namespace qr::lusk_gpu
