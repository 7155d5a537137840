/*
 * Makes and manages an SDL window and an OpenGL context for it. The free functions do the sizing
 * and centring arithmetic without calling SDL; the window code feeds them the display bounds and
 * borders that SDL reports. Creation picks a first size from display 0, makes the window hidden,
 * then refits, centres and shows it on the display it landed on, and a resize repeats the fit and
 * the centring. Both end by reading the size back from SDL. The context comes last, since it is
 * created from an existing window.
 */
#include "engine/gl/window.h"

#include <SDL.h>

#include <algorithm>

#include "engine/base/notice.h"

namespace orvo::platform {
namespace {

constexpr int32_t kHeadlessSide = 64;
constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 448;
constexpr int32_t kMinWidth = 320;
constexpr int32_t kMinHeight = 240;

Borders BordersOf(SDL_Window* window) {
  Borders b;
  // A failed query resets all four sides to 0, so the window is then placed as if it had no
  // borders.
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
  return b;
}

// The usable bounds of the window's display; false when they cannot be had or are empty.
bool UsableBoundsOf(SDL_Window* window, ScreenRect* out) {
  // SDL answers a negative index on failure; clamping it makes the first display the fallback.
  const int index = std::max(SDL_GetWindowDisplayIndex(window), 0);
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(index, &r) != 0 || r.w < 1 || r.h < 1) return false;
  *out = ScreenRect{r.x, r.y, r.w, r.h};
  return true;
}

void CenterIn(SDL_Window* window, const ScreenRect& area) {
  if (area.width < 1 || area.height < 1) return;
  int w = 0, h = 0;
  // The size is read back here, so centring has to follow the last size change.
  SDL_GetWindowSize(window, &w, &h);
  int32_t x = 0, y = 0;
  CentredPosition(area, BordersOf(window), w, h, &x, &y);
  SDL_SetWindowPosition(window, x, y);
}

// The room for a window on the area: 9/10 of it less the borders.
void RoomOf(const ScreenRect& area, const Borders& b, int32_t* room_w, int32_t* room_h) {
  *room_w = area.width * 9 / 10 - b.left - b.right;
  *room_h = area.height * 9 / 10 - b.top - b.bottom;
}

}  // namespace

void FitToRoom(int32_t room_width, int32_t room_height, int32_t* width, int32_t* height) {
  if (*width <= room_width && *height <= room_height) return;
  // The ratios are compared by cross-multiplying, in 64 bits because a product of two sizes can
  // pass 32. For 1000x500 in a room of 600x400, 1000 * 400 is more than 500 * 600, so the width
  // limits: it becomes 600 and the height 500 * 600 / 1000 = 300.
  const int64_t w = *width, h = *height;
  if (w * room_height <= h * room_width) {  // the height limits
    *width = std::max(int32_t(w * room_height / h), 1);
    *height = std::max(room_height, 1);
  } else {
    *width = std::max(room_width, 1);
    *height = std::max(int32_t(h * room_width / w), 1);
  }
}

void CreationSize(bool headless, int32_t width, int32_t height, const ScreenRect* usable,
                  int32_t* out_width, int32_t* out_height) {
  if (headless) {
    *out_width = *out_height = kHeadlessSide;
    return;
  }
  if (width < 1) width = kDefaultWidth;
  if (height < 1) height = kDefaultHeight;
  // 19 and 55 are the smallest sides that leave a room of at least 1: 19 * 9 / 10 - 16 = 1 and 55
  // * 9 / 10 - 48 = 1. On a smaller area the size stays unfitted.
  if (usable != nullptr && usable->width >= 19 && usable->height >= 55) {
    FitToRoom(usable->width * 9 / 10 - 16, usable->height * 9 / 10 - 48, &width, &height);
  }
  *out_width = width;
  *out_height = height;
}

// SDL positions the client area, so the left and top borders are added to the area's origin. For a
// 640-wide window with 8-point side borders on a 1920-wide area at 0, x = 8 + (1920 - 8 - 640 - 8)
// / 2 = 640. A window too large for the area gets a margin of 0, which keeps its top left corner
// in view.
void CentredPosition(const ScreenRect& area, const Borders& b, int32_t width, int32_t height,
                     int32_t* x, int32_t* y) {
  *x = area.x + b.left + std::max(0, (area.width - b.right - width - b.left) / 2);
  *y = area.y + b.top + std::max(0, (area.height - b.bottom - height - b.top) / 2);
}

bool Window::Create(bool headless, int32_t width, int32_t height, const char* title) {
  Destroy();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      notice::Printf("[sdl] SDL_InitSubSystem(VIDEO) failed: %s\n", SDL_GetError());
      return false;
    }
    // Set only when this object started video, so that Destroy leaves alone a subsystem started
    // elsewhere. It stays set if window creation fails below, and the next Destroy then quits
    // video.
    owns_video_ = true;
  }
  // SDL reads these attributes while it makes the window, so they must be set first. Setting them
  // on every call also puts the depth back to 32 after an earlier retry with 24.
  GlContext::RequestAttributes();
  headless_ = headless;

  SDL_Rect bounds;
  ScreenRect usable;
  // No window exists yet to ask for its display, so display 0 stands in; FitToDisplay later uses
  // the real one.
  const bool have_bounds = !headless && SDL_GetDisplayUsableBounds(0, &bounds) == 0;
  if (have_bounds) usable = ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
  int32_t w = 0, h = 0;
  CreationSize(headless, width, height, have_bounds ? &usable : nullptr, &w, &h);

  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (!headless) flags |= SDL_WINDOW_RESIZABLE;
  const char* name = title ? title : "Orvorun";
  depth_bits_ = 32;
  window_ = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window_ == nullptr) {
    notice::Printf("[sdl] SDL_CreateWindow failed: %s -- retrying with a 24-bit depth visual\n",
                   SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    depth_bits_ = 24;
    window_ = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  }
  if (window_ == nullptr) {
    notice::Printf("[sdl] SDL_CreateWindow failed: %s\n", SDL_GetError());
    depth_bits_ = 0;
    return false;
  }
  if (!headless) FitToDisplay();
  ReadSize();
  return true;
}

// Shrinks a window that is larger than its display's room now that its borders are known, then
// centres and shows it.
void Window::FitToDisplay() {
  ScreenRect area;
  const bool valid = UsableBoundsOf(window_, &area);
  if (valid) {
    int32_t room_w = 0, room_h = 0;
    RoomOf(area, BordersOf(window_), &room_w, &room_h);
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (room_w >= 1 && room_h >= 1 && (w > room_w || h > room_h)) {
      int32_t nw = w, nh = h;
      FitToRoom(room_w, room_h, &nw, &nh);
      if (nw != w || nh != h) SDL_SetWindowSize(window_, nw, nh);
    }
  }
  // SDL enlarges a window that is below the new minimum, so this comes before centring. The
  // minimum therefore wins over a smaller room.
  SDL_SetWindowMinimumSize(window_, kMinWidth, kMinHeight);
  if (valid) CenterIn(window_, area);
  SDL_ShowWindow(window_);
}

void Window::Resize(int32_t width, int32_t height) {
  if (window_ == nullptr || width < 1 || height < 1) return;
  ScreenRect area;
  const bool valid = UsableBoundsOf(window_, &area);
  if (valid) {
    int32_t room_w = 0, room_h = 0;
    RoomOf(area, BordersOf(window_), &room_w, &room_h);
    if (room_w >= 1 && room_h >= 1) FitToRoom(room_w, room_h, &width, &height);
  }
  SDL_SetWindowSize(window_, width, height);
  if (valid) CenterIn(window_, area);
  // SDL may hold the window to its minimum size, so the cached size is read back rather than
  // copied from the arguments.
  ReadSize();
}

void Window::ReadSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  width_ = w;
  height_ = h;
}

void Window::Swap() {
  if (window_ != nullptr) SDL_GL_SwapWindow(window_);
}

void Window::Destroy() {
  // The window goes before the video subsystem it belongs to. Clearing the fields makes a second
  // call harmless, which the destructor and Create rely on.
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  owns_video_ = false;
  width_ = height_ = 0;
  depth_bits_ = 0;
}

void GlContext::RequestAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 32);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

bool GlContext::Create(const Window& window) {
  Destroy();
  if (window.sdl() == nullptr) return false;
  context_ = SDL_GL_CreateContext(window.sdl());
  if (context_ == nullptr) {
    notice::Printf("[gl] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    return false;
  }
  if (!MakeCurrent(window)) return false;
  // The swap interval applies to the current context, so this has to follow MakeCurrent.
  SetSwapInterval(0);
  return true;
}

bool GlContext::MakeCurrent(const Window& window) {
  if (context_ == nullptr || window.sdl() == nullptr) return false;
  if (SDL_GL_MakeCurrent(window.sdl(), static_cast<SDL_GLContext>(context_)) != 0) {
    notice::Printf("[gl] SDL_GL_MakeCurrent failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// The result is dropped: a driver may refuse the interval, and creation still succeeds.
void GlContext::SetSwapInterval(int32_t interval) { (void)SDL_GL_SetSwapInterval(interval); }

void GlContext::Destroy() {
  if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
}

}  // namespace orvo::platform
