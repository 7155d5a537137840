/*
 * Gives a route search its distance estimate and the cost of a single link, both as squared
 * distances, and binds the two into the class table at the end. A step is checked for closed
 * points first, then for plain-distance mode, then against the link's flags, and only after that
 * are the focus and weight terms added. The mode word is read through the finder's request on each
 * call, and both focus terms use the finder's centre and start_to_centre.
 */
#include "game/hud/path_finder_costs.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {
// 0.00005: below it (in magnitude) the focus scale switches the focus terms off.
inline constexpr f32 kFocusScaleFloor = __builtin_bit_cast(f32, 0x3851B717u);
// The float just above -1.
inline constexpr f32 kAboveRefusal = __builtin_bit_cast(f32, 0xBF7FFFFFu);
inline constexpr u32 kClosedPoint = 1u;
inline constexpr u32 kWeightShift = 20;
inline constexpr u32 kWeightMask = 0xFFu;

f32 SquaredDistance(const f32* a, const f32* b) {
  const f32 dx = a[0] - b[0];
  const f32 dy = a[1] - b[1];
  const f32 dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

const f32* At(const RoutePoint* p) { return &p->position.x; }

bool Closed(const RoutePoint* p) { return (p->point_flags & kClosedPoint) != 0; }

// The mode rules that refuse a link by its flags, in the order they are tested.
bool Refused(u32 mode, u32 flags) {
  using namespace path_mode;
  if ((mode & kRefuseFlag6) && (flags & 0x40u)) return true;
  // One of flags 5 to 8 is enough to pass here, but the later rules may still refuse that same
  // flag.
  if ((mode & kNeedFlags5To8) && (flags & 0x1E0u) == 0) return true;
  // With mode bits 17 and 19 both set, a link whose flags are 0x8 passes, because flag 3 is looked
  // at only in the else branch.
  if (mode & kRefuseFlag2) {
    if (flags & 0x4u) return true;
  } else if (((mode & kRefuseFlag3) && (flags & 0x8u)) ||
             ((mode & kRefuseFlag4) && (flags & 0x10u))) {
    return true;
  }
  if ((mode & kRefuseFlag8) && (flags & 0x100u)) return true;
  if ((mode & kRefuseFlag7) && (flags & 0x80u)) return true;
  return (mode & kRefuseFlag5) && (flags & 0x20u);
}

// StepCost divides by this scale, so a value near zero would swamp the rest of the cost. The sign
// does not matter.
bool FocusScaleUsable(f32 scale) { return (scale < 0.0f ? -scale : scale) > kFocusScaleFloor; }
}  // namespace

f32 GamePathFinder::Estimate(RouteGraph*, const f32* a, const f32* b) {
  return SquaredDistance(a, b);
}
QR_RETAIL_PORT(0x0017C3D8, GamePathFinder::Estimate);

f32 GamePathFinder::StepCost(RouteGraph* finder, const RouteLink* link, const RoutePoint* a,
                             const RoutePoint* b) {
  if (Closed(b) || Closed(a)) return kStepRefused;
  // The search always sets the request; without one no mode bit is set.
  const u32 mode = finder->request != 0 ? *GuestPointer<const u32>(finder->request) : 0;
  // Returned before the flag rules, so in this mode only a closed point refuses a link.
  if (mode & path_mode::kPlainDistance) return SquaredDistance(At(a), At(b));
  if (Refused(mode, link->value)) return kStepRefused;
  f32 cost = SquaredDistance(At(a), At(b));
  const f32 scale = finder->start_to_centre;
  if ((mode & path_mode::kAvoidFocus) && FocusScaleUsable(scale)) {
    // Adds 100 at the centre, falling to 0 where the squared distance equals the scale and
    // negative beyond it: with scale 4, a squared distance of 1 adds 75 and one of 8 takes 100
    // away.
    cost = cost + (1.0f - SquaredDistance(At(b), finder->centre) / scale) * 100.0f;
  }
  if (mode & path_mode::kWeights) {
    // Bits 20 to 27 of the flags of `b`, 100 for each unit: a weight of 3 adds 300.
    cost = cost + static_cast<f32>((b->flags >> kWeightShift) & kWeightMask) * 100.0f;
  }
  if ((mode & path_mode::kSeekFocus) && FocusScaleUsable(scale)) {
    // The opposite shape: nothing at the centre, 100 where the squared distance equals the scale,
    // and more beyond.
    cost = cost + SquaredDistance(At(b), finder->centre) * 100.0f / scale;
  }
  return cost == kStepRefused ? kAboveRefusal : cost;
}
QR_RETAIL_PORT(0x00178588, GamePathFinder::StepCost);

namespace {
const ClassTableSlot kGamePathFinderMethods[] = {
    QR_SLOT_METHOD(route_graph_slot::kEdgeCost, 0, &GamePathFinder::StepCost),
    QR_SLOT_METHOD(route_graph_slot::kEstimateCost, 0, &GamePathFinder::Estimate),
};
}  // namespace
QR_CLASS_TABLE(GamePathFinder, qr::guest::kMiniBigBoiMethods, kGamePathFinderMethods);
