// The texts of the game's display settings page: a fixed table of 45 menu texts in six language
// columns ("American", "English", "French", "German", "Spanish", "Italian"; American equals
// English). Texts are plain ASCII in lower case. Rows that no page asks for carry their English
// text in every column.
#pragma once

#include <cstdint>

namespace title {

class MenuStrings {
 public:
  enum Id : uint32_t {
    kDisplay = 0,
    kControls = 1,
    kFpsOverlay = 2,
    kFullscreen = 3,
    kKeyboardAndMouse = 4,
    kResolution = 5,
    kScale1x = 6,
    kScale2x = 7,
    kScale3x = 8,
    kScale4x = 9,
    kWindowSize = 10,
    kVsync = 11,
    kDisplayMode = 12,
    kWindowed = 13,
    kBorderless = 14,
    kAspectRatio = 15,
    kAspectAuto = 16,
    kAspectNormal = 17,
    kAspectWide = 18,
    kAspectWideTen = 19,
    kAspectUltraWide = 20,
    kAspectSuperWide = 21,
    kRenderRate = 22,
    kSixty = 23,
    kDisplayHeading = 24,
    kTextureFilter = 25,
    kFilterOriginal = 26,
    kFilterPoint = 27,
    kFilterBilinear = 28,
    kFilterTrilinear = 29,
    kFilterAnisotropic = 30,
    kOff = 31,
    kAnisotropy2x = 32,
    kAnisotropy4x = 33,
    kAnisotropy8x = 34,
    kAnisotropy16x = 35,
    kFrameRate = 36,
    kUncapped = 37,
    kOffUncapped = 38,
    kFrameRateHelp = 39,
    kGameRate = 40,
    kGameRate50 = 41,
    kGameRate60 = 42,
    kGameRateHelp = 43,
    kHandheldScale = 44,
    kCount = 45,
  };

  // The text of `id` in the column named exactly `language` (any other name reads the English
  // column); "" for an id above 44.
  static const char* Text(uint32_t id, const char* language);
  // The six column names; `count` (may be null) gets 6.
  static const char* const* Languages(uint32_t* count);
};

}  // namespace title
