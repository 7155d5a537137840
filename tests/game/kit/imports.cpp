// The module test kit's import entries: one per import the module may declare (every line of the
// import list but the host-only ones), under wasm2c's name, in place of the program's entries
// (hle/imports/entries.cpp). Each counts the crossing as the program's entry does and records the
// call; an import whose host function is built then calls the product's host function (unless the
// test fakes it), every other import is answered by the kit's fakes. So module tests run on the
// program's own host functions wherever one exists, and which imports are still fakes follows from
// hle/imports/host_functions.h alone.
#include <array>
#include <set>
#include <string>

#include "game/platform/import_list.h"
#include "hle/imports/host_functions.h"
#include "hle/imports/import_table.h"
#include "hle/imports/seam.h"
#include "tests/game/kit/fakes.h"

using namespace qr::scalar;

namespace qr::testkit {

bool HasHostFunction(const std::string& name) {
  static const std::set<std::string> built = [] {
    std::set<std::string> names;
    for (const imports::ImportEntry& e : imports::kImportEntries) {
      if (e.host_function) names.insert(std::string(e.name));
    }
    return names;
  }();
  return built.count(name) != 0;
}

namespace {

template <typename... A>
std::array<uint64_t, sizeof...(A) + 1> WideArgs(A... a) {
  return {Widen(a)..., 0};
}

}  // namespace
}  // namespace qr::testkit

struct Z_env_instance_t;

extern "C" {

#define QR_KIT_ARGS(...) \
  const auto args = ::qr::testkit::WideArgs(QR_IMPORT_ARGS(__VA_ARGS__)); \
  const uint32_t count = uint32_t(args.size() - 1);
#define QR_KIT_BODY_1(result, name, ...)                                          \
  ::qr::testkit::Fakes& fakes = ::qr::testkit::Fakes::Get();                      \
  if (!fakes.IsFaked(#name)) {                                                    \
    fakes.Record(#name, args.data(), count);                                      \
    return ::qr::name(QR_IMPORT_ARGS(__VA_ARGS__));                               \
  }                                                                               \
  return ::qr::testkit::Narrow<result>(fakes.Answer(#name, args.data(), count));
#define QR_KIT_BODY_0(result, name, ...) \
  return ::qr::testkit::Narrow<result>(::qr::testkit::Fakes::Get().Answer(#name, args.data(), count));
#define QR_KIT_DEFINE(exists, crossing, result, name, ...)                                      \
  result Z_envZ_##name(struct Z_env_instance_t* __VA_OPT__(, QR_IMPORT_PARAMS(__VA_ARGS__))) {   \
    QR_SEAM_CROSS_##crossing QR_KIT_ARGS(__VA_ARGS__)                                            \
    QR_IMPORT_CAT(QR_KIT_BODY_, exists)(result, name, __VA_ARGS__)                               \
  }
#define QR_KIT_ENTRY_M(exists, crossing, result, name, ...) \
  QR_KIT_DEFINE(exists, crossing, result, name, __VA_ARGS__)
#define QR_KIT_ENTRY_O(exists, crossing, result, name, ...) \
  QR_KIT_DEFINE(exists, crossing, result, name, __VA_ARGS__)
#define QR_KIT_ENTRY_H(exists, crossing, result, name, ...)
#define QR_KIT_ENTRY0(use, crossing, result, name, ...) \
  QR_KIT_ENTRY_##use(QR_HOST_EXISTS0(name), crossing, result, name, __VA_ARGS__)
#define QR_KIT_ENTRY1(use, crossing, result, name, ...) \
  QR_KIT_ENTRY_##use(QR_HOST_EXISTS1(name), crossing, result, name, __VA_ARGS__)
#define QR_KIT_FAMILY(family, list) QR_HOST_FAMILY_ROWS(family, list, QR_KIT_ENTRY)

QR_IMPORT_FAMILIES(QR_KIT_FAMILY)

}  // extern "C"
