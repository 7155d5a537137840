#include "engine/render/blend_ff_map.h"

namespace orvo::render {
namespace {

using namespace gl_blend;

struct Row {
  uint8_t a, b, c, d;
  uint32_t equation, src, dst;
};

// Selectors: A, B, D: 0 Cs, 1 Cd, 2 zero; C: 0 As, 1 Ad, 2 FIX.
constexpr Row kRows[] = {
    {0, 1, 0, 0, kFuncSubtract, kSrcAlpha, kSrcAlpha},                 // (Cs - Cd) As + Cs
    {0, 1, 0, 1, kFuncAdd, kSrcAlpha, kOneMinusSrcAlpha},              // (Cs - Cd) As + Cd
    {0, 1, 2, 1, kFuncAdd, kConstantAlpha, kOneMinusConstantAlpha},    // (Cs - Cd) FIX + Cd
    {0, 1, 2, 2, kFuncSubtract, kConstantAlpha, kConstantAlpha},       // (Cs - Cd) FIX
    {0, 2, 0, 0, kFuncAdd, kSrcAlpha, kZero},                          // Cs As + Cs
    {0, 2, 0, 1, kFuncAdd, kSrcAlpha, kOne},                           // Cs As + Cd
    {0, 2, 0, 2, kFuncAdd, kSrcAlpha, kZero},                          // Cs As
    {0, 2, 2, 1, kFuncAdd, kConstantAlpha, kOne},                      // Cs FIX + Cd
    {0, 2, 2, 2, kFuncAdd, kConstantAlpha, kZero},                     // Cs FIX
    {1, 0, 0, 0, kFuncAdd, kOneMinusSrcAlpha, kSrcAlpha},              // (Cd - Cs) As + Cs
    {1, 2, 0, 0, kFuncAdd, kZero, kSrcAlpha},                          // Cd As + Cs
    {2, 0, 0, 1, kFuncReverseSubtract, kSrcAlpha, kOne},               // Cd - Cs As
    {2, 0, 2, 1, kFuncReverseSubtract, kConstantAlpha, kOne},          // Cd - Cs FIX
    {2, 1, 0, 1, kFuncAdd, kZero, kOneMinusSrcAlpha},                  // Cd - Cd As
};

bool IsConstant(uint32_t factor) {
  return factor == kConstantAlpha || factor == kOneMinusConstantAlpha;
}

}  // namespace

FfBlendMap BlendFfMap::Map(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  for (const Row& row : kRows) {
    if (row.a != a || row.b != b || row.c != c || row.d != d) continue;
    FfBlendMap m;
    m.mapped = true;
    m.uses_constant = IsConstant(row.src) || IsConstant(row.dst);
    m.equation = row.equation;
    m.src_factor = row.src;
    m.dst_factor = row.dst;
    return m;
  }
  return FfBlendMap{};
}

bool BlendFfMap::Equal(const FfBlendMap& x, const FfBlendMap& y) {
  return x.mapped == y.mapped && x.uses_constant == y.uses_constant && x.equation == y.equation &&
         x.src_factor == y.src_factor && x.dst_factor == y.dst_factor;
}

}  // namespace orvo::render
