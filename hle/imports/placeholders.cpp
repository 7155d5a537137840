// Placeholder host functions of the families whose subsystem is not built yet: each prints
// "[quillrun] <import name>: not built yet" once and returns its family's refusal value. Which
// functions are placeholders follows from host_built.h.
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "hle/imports/host_functions.h"
#include "hle/imports/seam.h"

namespace qr {
namespace {

uint64_t g_calls = 0;

[[maybe_unused]] void NotBuilt(const char* name, bool& said) {
  g_calls += 1;
  if (said) return;
  said = true;
  std::fprintf(stderr, "[quillrun] %s: not built yet\n", name);
}

// The refusal of each family: the value its host functions give for a request they cannot serve.
// Saves: -1; every other family 0 (0.0 for a float result).
constexpr int32_t FamilyRefusal(std::string_view name) {
  return name.substr(0, 11) == "orve_saves_" ? -1 : 0;
}

template <typename R>
R Refusal(int32_t family_value) {
  if constexpr (std::is_same_v<R, u32>) return u32(family_value);
  else if constexpr (std::is_same_v<R, f32>) return 0.0f;
  else if constexpr (std::is_same_v<R, u64>) return 0;
  else return;
}

}  // namespace

uint64_t PlaceholderCalls() { return g_calls; }

// A placeholder for every line of a family on placeholders that has no host function.
#define QR_PLACEHOLDER_DEFINE0(use, crossing, result, name, ...)
#define QR_PLACEHOLDER_DEFINE1(use, crossing, result, name, ...) \
  QR_IMPORT_CAT(QR_PLACEHOLDER_DEFINE_, QR_HOST_HAS_FUNCTION(name))(result, name, __VA_ARGS__)
#define QR_PLACEHOLDER_DEFINE_1(result, name, ...)
#define QR_PLACEHOLDER_DEFINE_0(result, name, ...)                              \
  result name(QR_IMPORT_PARAMS(__VA_ARGS__)) {                                  \
    static bool said = false;                                                   \
    NotBuilt(#name, said);                                                      \
    return Refusal<result>(FamilyRefusal(#name));                               \
  }
#define QR_PLACEHOLDER_FAMILY(family, list) QR_HOST_FAMILY_ROWS(family, list, QR_PLACEHOLDER_DEFINE)
QR_IMPORT_FAMILIES(QR_PLACEHOLDER_FAMILY)

}  // namespace qr
