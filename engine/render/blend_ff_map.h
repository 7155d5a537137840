// The GS alpha-blend equation (A - B) * C + D in fixed-function form, where one exists.
// A, B and D select Cs, Cd or 0; C selects As, Ad or FIX. The result carries GL enum values as
// plain numbers (this header includes no GL; the GL device checks them against its headers).
// GS alpha 0x80 is full and the programs write source alpha so that 0x80 reads as 1.0, so the
// source-alpha factor stands for As / 128 and the constant alpha for FIX / 128.
#pragma once

#include <cstdint>

namespace orvo::render {

// GL blend equations and factors by value.
namespace gl_blend {
inline constexpr uint32_t kFuncAdd = 0x8006;
inline constexpr uint32_t kFuncSubtract = 0x800A;
inline constexpr uint32_t kFuncReverseSubtract = 0x800B;
inline constexpr uint32_t kZero = 0;
inline constexpr uint32_t kOne = 1;
inline constexpr uint32_t kSrcAlpha = 0x0302;
inline constexpr uint32_t kOneMinusSrcAlpha = 0x0303;
inline constexpr uint32_t kConstantAlpha = 0x8003;
inline constexpr uint32_t kOneMinusConstantAlpha = 0x8004;
}  // namespace gl_blend

struct FfBlendMap {
  bool mapped = false;       // the equation has a fixed-function form
  bool uses_constant = false;  // a factor is the constant alpha (FIX / 128)
  uint32_t equation = gl_blend::kFuncAdd;  // applied to colour; alpha uses add, one, zero
  uint32_t src_factor = gl_blend::kSrcAlpha;
  uint32_t dst_factor = gl_blend::kOneMinusSrcAlpha;
};

struct BlendFfMap {
  // The fixed-function form of the selectors; unmapped combinations give mapped false with add,
  // source alpha, one minus source alpha. Three mapped rows ((0,1,0,0), (0,2,0,0), (1,2,0,0))
  // leave out their added Cs term: they have no exact fixed-function form.
  static FfBlendMap Map(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  static bool Equal(const FfBlendMap& x, const FfBlendMap& y);
  // Blending with colour clamp off must run in the program, so colours wrap to 8 bits.
  static bool RouteWrapBlend(bool blend_on, bool colour_clamp) { return blend_on && !colour_clamp; }
  static int32_t WrapChannel(int32_t value) { return value & 255; }
};

}  // namespace orvo::render
