// The display settings: one record from start to exit (picture aspect and fit, scale, texture
// filter, vsync, window mode, picture offset, FPS counter, presentation rate, interpolation,
// shadows on crates, the game's field rate), handed over once by start-up, pushed to the renderer
// front, and changed by the game's display page (eight rows; display_imports.h) and the game's
// picture moves. A choice made on the page takes effect at once (the game rate at the next start)
// and is written back into the settings file key by key; a file that cannot be written is logged
// and the change stays for the run. Labels follow the text language of the language table.
//
// Game thread only; nothing is locked (the renderer front wakes its own thread).
#pragma once

#include <cstdint>
#include <string>

namespace qr::display {

struct Settings {
  int32_t aspect = 0;          // 0 auto, 1 4:3, 2 16:9, 3 16:10, 4 21:9, 5 32:9
  int32_t fit = 1;             // 0..4
  int32_t scale = 1;           // render-resolution multiple 1..4
  int32_t texture_filter = 0;  // 0 the game's own, 1 point, 2 bilinear, 3 trilinear
  bool vsync = false;
  int32_t window_mode = 0;     // 0 windowed, 1 fullscreen, 2 borderless
  int32_t offset_x = 0;        // picture offset, -256..256
  int32_t offset_y = 0;
  bool fps_counter = false;
  int32_t frame_rate = 1;      // presentation rate 0..5: 30, 60, 120, 144, 240, uncapped
  bool interpolation = false;
  bool shadows_on_crates = true;
  int32_t game_rate = 60;      // field rate asked for (50 or 60), from the next start
  int32_t run_rate = 60;       // field rate of this run
};

// Takes start-up's record, clamps every field to its range (a rate other than 50 reads 60) and
// applies it.
void Configure(const Settings& settings);
// Hands the presentation, the interpolation wish and the frame rate to the renderer front.
void Apply();
const Settings& Current();
// vsync on and the frame rate not uncapped.
bool EffectiveVSync();
// 1.6 for 16:10, 7/3 for 21:9, 32/9 for 32:9, else 0.
float WidescreenAspect();
// The game's picture move (fractions of the picture): offsets x * 64 and y * 32, each clamped to
// -1..1 first and rounded half away from zero; applied and written when they change.
void MoveDisplay(float x, float y);
// One line of the settings (at most 319 characters).
std::string Describe();
const char* FrameRateName();
int32_t FrameRate();
bool FpsCounter();
// Sets the FPS counter only: not written, not logged.
void SetFpsCounter(bool on);
// The field rate asked for differs from this run's.
bool GameRatePending();
std::string FrameRateHelp();
std::string GameRateHelp();
// The game has read a display value within the last two boundaries.
bool GraphicsPageOpen();

// The page rows (0..7): choice counts, labels in the menu language, current choices, and a
// choice. Out-of-range rows and choices read "" or 0 and change nothing.
uint32_t Choices(uint32_t row);
std::string RowLabel(uint32_t row);
std::string ChoiceLabel(uint32_t row, uint32_t choice);
// Stamps the page as read at this boundary.
uint32_t Value(uint32_t row);
void Set(uint32_t row, uint32_t choice);

// A menu text (title::MenuStrings) in the language of the language table, lower-cased.
std::string MenuText(uint32_t id);

namespace testing {
// Puts the record and the page stamp back as before Configure.
void ResetDisplay();
}  // namespace testing

}  // namespace qr::display
