// The kit's behaviour of the unbuilt imports that module tests need an answer from, in one place.
// Every other unbuilt import answers the value a test set (0 by default). Each entry here stands
// only while its host function is not built: building it makes this file fail to compile, and the
// entry is deleted, so tests then run on the product's function.
//
// An entry is a fake behaviour registered with `Fakes::Get().SetBehaviour(name, behaviour)` in
// kRegistered below, after a QR_KIT_UNBUILT(family, name) line. None stands today.
#include "hle/imports/host_functions.h"
#include "tests/game/kit/fakes.h"

namespace qr::testkit {
namespace {

#define QR_KIT_UNBUILT(family, name)                                                      \
  static_assert(QR_HOST_PLACEHOLDER_FAMILY_##family == 1 && !QR_HOST_HAS_FUNCTION(name), \
                #name " is built: delete its fake from the kit")

[[maybe_unused]] const bool kRegistered = [] { return true; }();

}  // namespace
}  // namespace qr::testkit
