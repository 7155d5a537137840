// The renderer front's C surface for other host subsystems, the movie player's texture calls (a
// test may put a recording device in their place) and the handheld GPU hooks.
#include "hle/gfx/host_hooks.h"

#include <atomic>
#include <mutex>

#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/movie_graphics.h"

namespace qr::gfx {
// qr_graphics_device hands this pointer out cast to orve_draw*, and the texture calls recognise it
// by its address and cast it back. It is no real draw device, so it must not reach the orve_draw
// functions.
static MovieGraphics* g_graphics = nullptr;  // the device a test gave

namespace {

// The test's device, when `device` is it.
MovieGraphics* Fake(orve_draw* device) {
  // The address is compared, so a real device passed while a test's device is set still goes to
  // the draw library.
  return g_graphics != nullptr && device == reinterpret_cast<orve_draw*>(g_graphics) ? g_graphics
                                                                                     : nullptr;
}

std::atomic<int32_t> g_ct16{-1};  // -1: not set, the switch decides

}  // namespace

// Only the pointer is kept, so the object must outlive its use here. Null brings the real device
// back.
void SetMovieGraphicsForTesting(MovieGraphics* graphics) { g_graphics = graphics; }

uint32_t MovieTextureCreate(orve_draw* device, int32_t width, int32_t height) {
  if (device == nullptr) return 0;
  if (MovieGraphics* fake = Fake(device)) {
    // For the test's device the size is checked here: 4096 by 1 passes, while 4097 by 1 answers 0
    // without a call.
    if (width < 1 || width > 4096 || height < 1 || height > 4096) return 0;
    return fake->TextureCreate(width, height, nullptr);
  }
  return orve_draw_texture_create(device, width, height, nullptr);
}

bool MovieTextureUpload(orve_draw* device, uint32_t texture, int32_t width, int32_t height,
                        const uint8_t* rgba) {
  if (device == nullptr || rgba == nullptr) return false;
  if (MovieGraphics* fake = Fake(device)) {
    return fake->TextureUpload(texture, 0, 0, width, height, rgba, 0);
  }
  // The draw library answers a number, and only a value above 0 counts as success.
  return orve_draw_texture_upload(device, texture, 0, 0, width, height, rgba, 0) > 0;
}

void MovieTextureDestroy(orve_draw* device, uint32_t texture) {
  if (device == nullptr) return;
  if (MovieGraphics* fake = Fake(device)) return fake->TextureDestroy(texture);
  orve_draw_texture_destroy(device, texture);
}

void ApplyPresentCt16(orve_draw* device, bool on) {
  OnRender([device, on] { orve_draw_set_present_ct16(device, on ? 1 : 0, 0); });
  // Only the first choice is logged: turning the copy on and later off leaves one line, which says
  // CT16.
  static std::once_flag logged;
  std::call_once(logged, [on] {
    orvo::notice::Printf("[qr.gfx] present: %s\n",
                         on ? "CT16 (the retail dithered 16-bit copy)" : "the frame's colours");
  });
}

}  // namespace qr::gfx

extern "C" {

orve_draw* qr_graphics_device() {
  if (qr::gfx::g_graphics != nullptr) return reinterpret_cast<orve_draw*>(qr::gfx::g_graphics);
  return qr::gfx::EnsureDevice() ? qr::gfx::State().device : nullptr;
}

void qr_graphics_on_render(void (*function)(void*), void* data) {
  if (function != nullptr) qr::gfx::OnRender([function, data] { function(data); });
}

void qr_graphics_post_render(void (*function)(void*), void* data) {
  // Only the pointer is captured, so `data` must stay valid until the job has run, which may be
  // after this returns.
  if (function != nullptr) qr::gfx::PostRender([function, data] { function(data); });
}

int32_t qr_graphics_set_present_ct16(int32_t on) {
  // Stored before the device is asked for, so the choice is kept even when no device can be made.
  // Any value but 0 is stored as 1.
  qr::gfx::g_ct16.store(on != 0 ? 1 : 0, std::memory_order_release);
  if (qr::gfx::EnsureDevice()) qr::gfx::ApplyPresentCt16(qr::gfx::State().device, on != 0);
  return 1;
}

int32_t qr_graphics_present_ct16() {
  const int32_t stored = qr::gfx::g_ct16.load(std::memory_order_acquire);
  // While -1 is stored the switch answers. After a call with 0 the answer is 0, even with the
  // switch on.
  return stored >= 0 ? stored : (qr::gfx::FrontSwitches().present_ct16 ? 1 : 0);
}

void qr_graphics_record_movie_quad(uint32_t texture, float x0, float y0, float x1, float y1,
                                   float u_a, float v_a, float u_b, float v_b) {
  const float screen[4] = {x0, y0, x1, y1}, uv[4] = {u_a, v_a, u_b, v_b};
  // With a test's device set, neither the live rows nor the front's movie mark is touched.
  if (qr::gfx::g_graphics != nullptr) {
    return qr::gfx::g_graphics->RecordMovieQuad(texture, screen, uv);
  }
  qr::gfx::RecordMovieQuad(qr::gfx::State().rows, texture, screen, uv);
  qr::gfx::Front().movie_picture = true;
}

}  // extern "C"

namespace qr::lusk_gpu {

void OnPresented() {}
void SampleGpuBusy() {}
uint32_t FramesInFlight() { return 0xFFFFFFFFu; }
int32_t SceneFence(uint64_t*, uint64_t*) { return 0; }
std::string WindowLines(double) { return {}; }

void AllocsSoFar(uint64_t* buffers, uint64_t* textures, uint64_t* bytes, uint64_t* frees) {
  for (uint64_t* p : {buffers, textures, bytes, frees}) {
    if (p != nullptr) *p = 0;
  }
}

}  // namespace qr::lusk_gpu
