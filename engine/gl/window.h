// The window and the OpenGL context the draw device draws into: thin wrappers over SDL2.
// The window is made hidden, fitted to the usable area of its display, centred and then shown; a
// headless window stays hidden at 64x64 and only carries the context. The context is OpenGL 4.1
// core, current on the creating thread with vertical sync off.
// SDL failures print one "[sdl] ..." or "[gl] ..." line with SDL's error text and answer false.
// Both objects are used by one thread at a time.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace orvo::platform {

// A rectangle in screen points.
struct ScreenRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Window border sizes in points (all 0 when the window system cannot tell).
struct Borders {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// Shrinks (width, height) to fit the room, keeping its proportions: the side that limits takes the
// room's length, the other is scaled by the same ratio in exact integers and truncated, at least 1.
// Nothing when the size fits. Integer arithmetic keeps the answer the same under every
// floating-point rounding mode (a window made on the game thread, which rounds toward zero, came
// out a row shorter than one made before the game's rounding was set).
void FitToRoom(int32_t room_width, int32_t room_height, int32_t* width, int32_t* height);

// The size a window is created with. Headless: 64x64. Otherwise sizes below 1 become 640x448,
// and with a usable display area (null when its query failed) of at least 19x55 the size is
// fitted to 9/10 of it less room for the window's decorations (16 by 48 points).
void CreationSize(bool headless, int32_t width, int32_t height, const ScreenRect* usable,
                  int32_t* out_width, int32_t* out_height);

// Where a window of the given size goes to be centred in `area` inside its borders.
void CentredPosition(const ScreenRect& area, const Borders& borders, int32_t width,
                     int32_t height, int32_t* x, int32_t* y);

class Window {
 public:
  Window() = default;
  ~Window() { Destroy(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Replaces any window this object holds. A null title gives "Orvorun". On failure no window is
  // held. The creation is retried once with a 24-bit depth visual.
  [[nodiscard]] bool Create(bool headless, int32_t width, int32_t height, const char* title);
  // Sets the size (fitted to the display's room) and centres the window; nothing when a size is
  // below 1 or there is no window.
  void Resize(int32_t width, int32_t height);
  void Swap();
  // Destroys the window and quits SDL video when this object started it.
  void Destroy();

  SDL_Window* sdl() const { return window_; }
  bool headless() const { return headless_; }
  int32_t width() const { return width_; }    // points; 0 without a window
  int32_t height() const { return height_; }
  // Depth bits the created window asked for: 32, or 24 after the retry; 0 without a window.
  int32_t depth_bits() const { return depth_bits_; }

 private:
  void FitToDisplay();
  void ReadSize();

  SDL_Window* window_ = nullptr;
  bool headless_ = false;
  bool owns_video_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_bits_ = 0;
};

class GlContext {
 public:
  GlContext() = default;
  ~GlContext() { Destroy(); }
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // The SDL GL attributes of the next window: 4.1 core, forward compatible, 32 depth bits,
  // double buffered. Results are not checked.
  static void RequestAttributes();

  // Replaces any context this object holds; makes the new one current with vertical sync off.
  // A context that was made but could not be made current is kept until Destroy.
  [[nodiscard]] bool Create(const Window& window);
  [[nodiscard]] bool MakeCurrent(const Window& window);
  void SetSwapInterval(int32_t interval);
  void Destroy();

  void* handle() const { return context_; }

 private:
  void* context_ = nullptr;
};

}  // namespace orvo::platform
