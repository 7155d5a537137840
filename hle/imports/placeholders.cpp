// Placeholder host functions of the families whose subsystem is not built yet: each prints
// "[quillrun] <import name>: not built yet" once and returns its family's refusal value.
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "hle/imports/host_functions.h"
#include "hle/imports/seam.h"

namespace qr {
namespace {

uint64_t g_calls = 0;

void NotBuilt(const char* name, bool& said) {
  g_calls += 1;
  if (said) return;
  said = true;
  std::fprintf(stderr, "[quillrun] %s: not built yet\n", name);
}

// The refusal of each family: the value its host functions give for a request they cannot serve.
// Saves: -1; every other family 0.
constexpr int32_t kRefuse_graphics = 0, kRefuse_system = 0, kRefuse_audio = 0, kRefuse_vu0 = 0,
                  kRefuse_math = 0, kRefuse_gfx2 = 0, kRefuse_pads = 0,
                  kRefuse_saves = -1, kRefuse_movie = 0,
                  kRefuse_text = 0, kRefuse_sound = 0;

template <typename R>
R Refusal(int32_t family_value) {
  if constexpr (std::is_same_v<R, u32>) return u32(family_value);
  else if constexpr (std::is_same_v<R, f32>) return 0.0f;
  else if constexpr (std::is_same_v<R, u64>) return 0;
  else return;
}

}  // namespace

uint64_t PlaceholderCalls() { return g_calls; }

#define QR_PLACEHOLDER_DEFINE(use, crossing, result, name, ...) \
  QR_IMPORT_CAT(QR_PLACEHOLDER_DEFINE_, QR_HOST_HAS_FUNCTION(name))(result, name, __VA_ARGS__)
#define QR_PLACEHOLDER_DEFINE_1(result, name, ...)
#define QR_PLACEHOLDER_DEFINE_0(result, name, ...)                              \
  result name(QR_IMPORT_PARAMS(__VA_ARGS__)) {                                  \
    static bool said = false;                                                   \
    NotBuilt(#name, said);                                                      \
    /* The resource-change notice makes the next model draw compare again. */   \
    if (std::string_view(#name) == "orve_gfx2_resources_changed") qr_seam_epoch += 1; \
    return Refusal<result>(kRefusal);                                           \
  }

#define kRefusal kRefuse_graphics
QR_IMPORTS_GRAPHICS(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_system
QR_IMPORTS_SYSTEM(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_audio
QR_IMPORTS_AUDIO(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_vu0
QR_IMPORTS_VU0(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_math
QR_IMPORTS_MATH(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_gfx2
QR_IMPORTS_GFX2(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_pads
QR_IMPORTS_PADS(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_saves
QR_IMPORTS_SAVES(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_movie
QR_IMPORTS_MOVIE(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_text
QR_IMPORTS_TEXT(QR_PLACEHOLDER_DEFINE)
#undef kRefusal
#define kRefusal kRefuse_sound
QR_IMPORTS_SOUND(QR_PLACEHOLDER_DEFINE)
#undef kRefusal

}  // namespace qr
