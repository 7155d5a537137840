// The GL device's presentation, capture, options and GPU-timer forwarding.
#include <algorithm>
#include <chrono>
#include <climits>

#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "engine/gl/gl_draw_executor.h"
#include "engine/gl/gpu_lifetime.h"
#include "engine/render/gl_census.h"

namespace orvo::render {
namespace {

constexpr int kPresentPhase = 8;

// Steady-clock nanoseconds never run backwards, so the unsigned differences taken around the swap
// cannot wrap.
uint64_t NowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

using orvo::Fail;

}  // namespace

// Checks the request and gives the source and its texture coordinates (u0, u1, vFirst, vLast).
bool GlDevice::CheckPresent(const ScanoutDesc& d, const GlSurface** source, float uv[4],
                            std::string* error) const {
  *source = nullptr;
  if (d.filter >= 3) return Fail(error, "Graphics presentation filter is unsupported");
  // Source 0 is a valid request: *source stays null and Present only clears the output to black.
  if (d.source == 0) return true;
  const GlSurface* s = Surface(d.source);
  // A depth-stencil surface has a renderbuffer and no texture, so it is refused here.
  if (s == nullptr || s->texture == 0 || s->desc.width < 1 || s->desc.width > uint32_t(INT_MAX) ||
      s->desc.height < 1)
    return Fail(error, "Graphics presentation source is unavailable");
  if (!ScanoutCropUv(d, s->desc.width, s->desc.height, uv))
    return Fail(error, "Graphics presentation crop exceeds its source");
  *source = s;
  return true;
}

// Keeps one offscreen target and reuses it while the size stays the same. On a new size the
// texture and framebuffer names are kept and only the storage is replaced. An incomplete target is
// recorded as 0 x 0; Present asks only for positive sizes, so its next call tries again instead of
// taking the early return.
bool GlDevice::CaptureTarget(int32_t width, int32_t height) {
  if (capture_fb_ != 0 && capture_w_ == width && capture_h_ == height) return true;
  if (capture_tex_ == 0) glGenTextures(1, &capture_tex_);
  cache_.BindTex2DUnit(GL_TEXTURE0, capture_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MAX_LEVEL, 0);
  cache_.BindTex2D(0);
  if (capture_fb_ == 0) glGenFramebuffers(1, &capture_fb_);
  cache_.BindFb(GL_FRAMEBUFFER, capture_fb_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, capture_tex_, 0);
  const GLenum buffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &buffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  cache_.BindFb(GL_FRAMEBUFFER, 0);
  capture_w_ = complete ? width : 0;
  capture_h_ = complete ? height : 0;
  return complete;
}

// Draws into whichever framebuffer Present has bound, since it binds none itself. Blending is left
// off and the depth test on when it returns.
void GlDevice::DrawScanout(const ScanoutDesc& d, const GlSurface& source, const float uv[4]) {
  // A viewport side below 1 means the whole window side: with a 1280-wide window, a viewport_width
  // of 0 gives 1280.
  const int32_t vw = d.viewport_width < 1 ? window_w_ : d.viewport_width;
  const int32_t vh = d.viewport_height < 1 ? window_h_ : d.viewport_height;
  cache_.Viewport(d.viewport_x, d.viewport_y, vw, vh);
  const bool dither = d.dither != 0;
  cache_.UseProgram(dither ? lib_.dither_program : lib_.scanout_program);
  cache_.BindTex2DUnit(GL_TEXTURE0, source.texture);
  // A bound sampler object overrides the texture's own filtering; filter 0 binds none, so the
  // texture's parameters apply.
  glBindSampler(0, d.filter == 1 ? nearest_sampler_ : d.filter == 2 ? bilinear_sampler_ : 0);
  if (dither) {
    glUniform1i(lib_.dither_loc_texture, 0);
    glUniform2f(lib_.dither_loc_source_size, float(source.desc.width), float(source.desc.height));
    GLint entries[16];
    for (int i = 0; i < 16; ++i) {
      // Each matrix entry takes four bits, of which the low three are a two's complement number
      // from -4 to 3. A nibble of 5 gives 5 - 8 = -3, and a nibble of 3 stays 3.
      const int v = int((d.dither_matrix >> (4 * i)) & 7);
      entries[i] = v >= 4 ? v - 8 : v;
    }
    glUniform1iv(lib_.dither_loc_dimx, 16, entries);
  } else {
    glUniform1i(lib_.scanout_loc_texture, 0);
  }
  cache_.Disable(GL_BLEND);
  cache_.Disable(GL_DEPTH_TEST);
  // The output's lower edge takes the source's first row unless flipped.
  const float v_low = d.flip ? uv[3] : uv[2];
  const float v_high = d.flip ? uv[2] : uv[3];
  const float quad[6][4] = {{-1, -1, uv[0], v_low}, {1, -1, uv[1], v_low},
                            {-1, 1, uv[0], v_high}, {1, -1, uv[1], v_low},
                            {1, 1, uv[1], v_high},  {-1, 1, uv[0], v_high}};
  WriteQuad(quad);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  CountWork();
  // A sampler left on unit 0 would override the filtering of later textures drawn through that
  // unit.
  glBindSampler(0, 0);
  cache_.BindVertexArray(0);
  cache_.UseProgram(0);
  cache_.Enable(GL_DEPTH_TEST);
}

// Checks the request before it changes any drawing state, then clears and draws either into the
// capture target or straight into the window. The capture path reads the image back and copies it
// to the window in FinishCaptureAndSwap.
bool GlDevice::Present(const ScanoutDesc& d, std::string* error) {
  const uint64_t start = NowNs();
  timers_.Mark(kPresentPhase, TimerWork());
  const GlSurface* source = nullptr;
  float uv[4] = {};
  if (!CheckPresent(d, &source, uv, error)) return false;
  EndDrawRun();
  // The capture takes the window's size, or the viewport's when no window size has been set.
  const int32_t cw = window_w_ > 0 ? window_w_ : d.viewport_width;
  const int32_t ch = window_h_ > 0 ? window_h_ : d.viewport_height;
  bool capture = false;
  if (capture_armed_ && cw > 0 && ch > 0) capture = CaptureTarget(cw, ch);
  // With neither a capture nor a window to show it in, nothing is drawn or swapped, but the timer
  // frame is still closed. A capture target that could not be made ends here too when to_window is
  // off.
  if (!capture && !d.to_window) {
    timers_.EndFrame(TimerWork());
    return true;
  }
  cache_.BindFb(GL_FRAMEBUFFER, capture ? capture_fb_ : 0);
  // glClear obeys the scissor box and the colour mask, so either one left over from a draw would
  // keep old pixels on screen.
  cache_.Disable(GL_SCISSOR_TEST);
  cache_.ColorMask(true, true, true, true);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  CountWork();
  if (source != nullptr) DrawScanout(d, *source, uv);
  // The timer frame closes before the capture's readback and the swap, so work counted by the blit
  // falls after it.
  timers_.EndFrame(TimerWork());
  FinishCaptureAndSwap(capture, d, start);
  return true;
}

void GlDevice::FinishCaptureAndSwap(bool captured, const ScanoutDesc& d, uint64_t start_ns) {
  // Zero sizes make ReadPresented refuse, so an uncaptured present that gets this far does not
  // hand out an older image.
  presented_w_ = presented_h_ = 0;
  if (captured) {
    captured_.assign(size_t(capture_w_) * size_t(capture_h_) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    cache_.BindFb(GL_READ_FRAMEBUFFER, capture_fb_);
    glReadPixels(0, 0, capture_w_, capture_h_, GL_RGBA, GL_UNSIGNED_BYTE, captured_.data());
    presented_w_ = capture_w_;
    presented_h_ = capture_h_;
    if (!d.to_window) {
      cache_.BindFb(GL_FRAMEBUFFER, 0);
      return;
    }
    cache_.BindFb(GL_DRAW_FRAMEBUFFER, 0);
    // The image was drawn offscreen, so the window gets it by a copy of equal size. The blit
    // relies on Present having turned the scissor test off.
    glBlitFramebuffer(0, 0, capture_w_, capture_h_, 0, 0, capture_w_, capture_h_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    CountWork();
    cache_.BindFb(GL_FRAMEBUFFER, 0);
  }
  if (swap_) {
    const uint64_t before = NowNs();
    swap_();
    const uint64_t after = NowNs();
    gpu_lifetime::OnSwap();
    const uint64_t swap_us = (after - before) / 1000;
    // Nanoseconds become whole microseconds, rounded down: 1,999 ns counts as 1. This figure runs
    // from Present's entry to the swap and so includes the capture's readback.
    CensusAdd(g_gl_census.present_to_swap_us, (before - start_ns) / 1000);
    CensusAdd(g_gl_census.swap_us_total, swap_us);
    CensusMax(g_gl_census.swap_us_max, swap_us);
    CensusAdd(g_gl_census.swaps, 1);
    if (GpuTimersOn()) timers_.AddSwapMs(double(after - before) / 1e6);
  }
  if (ab_period_ >= 1) {
    ++present_count_;
    // The switch happens after the swap and first affects the following present. With a period of
    // 60, presents 1 to 60 use one setting, the message then names present 61, and 61 to 120 use
    // the other.
    if (present_count_ % uint64_t(ab_period_) == 0) {
      lib_.fast_switch = !lib_.fast_switch;
      notice::Printf("[gl] PS2 fast program A/B: present %llu: %s\n",
                     (unsigned long long)(present_count_ + 1), lib_.fast_switch ? "on" : "off");
    }
  }
}

void GlDevice::ArmPresentCapture(bool on) {
  capture_armed_ = on;
  if (!on) {
    captured_.clear();
    presented_w_ = presented_h_ = 0;
  }
}

bool GlDevice::ReadPresented(std::vector<uint8_t>* bytes, int32_t* width, int32_t* height) {
  if (!capture_armed_ || presented_w_ < 1 || presented_h_ < 1 || !bytes || !width || !height)
    return false;
  // Copies the image, so it can be read again until another present or disarming replaces it.
  if (bytes != &captured_) *bytes = captured_;
  *width = presented_w_;
  *height = presented_h_;
  return true;
}

void GlDevice::SetWindowSize(int32_t width, int32_t height) {
  window_w_ = width;
  window_h_ = height;
}

void GlDevice::TimerFramebufferChanged(void* device) {
  GlDevice* self = static_cast<GlDevice*>(device);
  self->timers_.Break(self->TimerWork());
}

void GlDevice::SetOption(std::string_view name, int32_t value) {
  if (name == "draw_legacy") {
    // The executor pointer may still be empty when the option arrives, while the uniform cache is
    // a plain member and is set either way.
    if (executor_) executor_->SetLegacy(value != 0);
    uniforms_.SetDeferred(value == 0);
  } else if (name == "gpu_timers") {
    const bool tile_based = device_name_.rfind("Apple", 0) == 0;
    timers_.SetMode(value, tile_based);
    if (GpuTimersOn()) {
      // Every framebuffer change reported by the state cache then splits the running timer span
      // through TimerFramebufferChanged. Turning the timers off removes the callback again.
      cache_.SetFramebufferCallback(&GlDevice::TimerFramebufferChanged, this);
      notice::Printf("[gl] GPU phase timer on: %s (%s GPU)\n",
                     GlGpuTimers::ModeName(timers_.mode()),
                     tile_based ? "a tile-based" : "an immediate-mode");
    } else {
      cache_.SetFramebufferCallback(nullptr, nullptr);
    }
  } else if (name == "video_texture_filter" || name == "video_anisotropy") {
    // The player's settings one value at a time, through the draw interface's option call.
    Config::Video video;
    // SetVideoSettings takes both values together, so the current ones are filled in first;
    // otherwise changing the filter would reset the anisotropy, and the reverse.
    video.texture_filter = static_cast<TextureFilter>(texture_filter_);
    video.anisotropy = anisotropy_;
    if (name == "video_texture_filter") {
      video.texture_filter = static_cast<TextureFilter>(std::clamp(value, 0, 3));
    } else {
      video.anisotropy = value;
    }
    SetVideoSettings(&video);
  }
}

}  // namespace orvo::render
