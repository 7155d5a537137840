// The game path finder's costs: closed way-points and the mode word's refusals, the plain squared
// length, the avoid and seek terms around the focus point and the way-point weights.
#include "game/hud/path_finder_costs.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {
using namespace path_mode;

struct Setup {
  RouteGraph* finder;
  RouteRequest* request;
  RouteLink* link;
  RoutePoint* a;
  RoutePoint* b;
};

// A at the origin, B at (4, 2, 2): a squared length of 24. The focus at B + (2, 1, 0), a squared
// distance of 5 from B.
Setup NewSetup(u32 mode, u16 link_flags, f32 focus_scale) {
  Setup s;
  s.finder = qt::NewRecord<RouteGraph>();
  s.finder->table = qr::guest::kMiniBigBoiMethods;
  s.request = qt::NewRecord<RouteRequest>();
  s.request->flags = mode;
  s.finder->request = GuestAddress(s.request);
  s.finder->centre[0] = 6.0f;
  s.finder->centre[1] = 3.0f;
  s.finder->centre[2] = 2.0f;
  s.finder->start_to_centre = focus_scale;
  s.link = qt::NewRecord<RouteLink>();
  s.link->value = link_flags;
  s.a = qt::NewRecord<RoutePoint>();
  s.b = qt::NewRecord<RoutePoint>();
  s.b->position = Vector4{4.0f, 2.0f, 2.0f, 0.0f};
  return s;
}

// The cost as the search asks for it, through the finder's class table.
f32 Cost(const Setup& s) {
  return CallClassTableAt(s.finder, offsetof(RouteGraph, table), route_graph_slot::kEdgeCost,
                          s.link, s.a, s.b);
}
}  // namespace

QT_TEST(PathFinderCosts, ModeRulesRefuseLinksByTheirFlags) {
  struct Case {
    const char* label;
    u32 mode;
    u16 flags;
    f32 cost;
  };
  const Case cases[] = {
      {"no rule", 0, 0x1FC, 24.0f},
      {"plain distance with every flag", kPlainDistance | 0x1FE0000u, 0x1FC, 24.0f},
      {"bit 21 and flag 6", kRefuseFlag6, 0x40, -1.0f},
      {"bit 24 and none of flags 5-8", kNeedFlags5To8, 0x1C, -1.0f},
      {"bit 24 and flag 5", kNeedFlags5To8, 0x20, 24.0f},
      {"bit 17 and flag 2", kRefuseFlag2, 0x4, -1.0f},
      {"bit 19 and flag 3", kRefuseFlag3, 0x8, -1.0f},
      {"bit 18 and flag 4", kRefuseFlag4, 0x10, -1.0f},
      {"bit 17 switches bits 18 and 19 off", kRefuseFlag2 | kRefuseFlag3 | kRefuseFlag4, 0x18, 24.0f},
      {"bit 23 and flag 8", kRefuseFlag8, 0x100, -1.0f},
      {"bit 22 and flag 7", kRefuseFlag7, 0x80, -1.0f},
      {"bit 20 and flag 5", kRefuseFlag5, 0x20, -1.0f},
  };
  for (const Case& c : cases) {
    const Setup s = NewSetup(c.mode, c.flags, 0.0f);
    QT_EXPECT_EQ(Cost(s), c.cost);
    if (Cost(s) != c.cost) QT_FAIL(c.label);
  }
}

QT_TEST(PathFinderCosts, ClosedWayPointsAreRefusedEvenForPlainDistance) {
  Setup s = NewSetup(kPlainDistance, 0, 0.0f);
  s.b->point_flags = 1;
  QT_EXPECT_EQ(Cost(s), kStepRefused);
  s.b->point_flags = 0;
  s.a->point_flags = 0x101;
  QT_EXPECT_EQ(Cost(s), kStepRefused);
}

QT_TEST(PathFinderCosts, FocusAndWeightTermsShapeTheCost) {
  struct Case {
    const char* label;
    u32 mode;
    f32 scale;
    u32 weight;
    u32 cost_bits;
  };
  const Case cases[] = {
      {"avoid and seek at the focus scale's distance", kAvoidFocus | kSeekFocus, 5.0f, 0, 0x42F80000u},  // 24 + 0 + 100
      {"avoid inside the radius", kAvoidFocus, 20.0f, 0, 0x42C60000u},                  // 24 + 75
      {"seek", kSeekFocus, 10.0f, 0, 0x42940000u},                                      // 24 + 50
      {"a focus scale of 0 switches both off", kAvoidFocus | kSeekFocus, 0.0f, 0, 0x41C00000u},
      {"a focus scale of -0.00004 too", kAvoidFocus | kSeekFocus, -0.00004f, 0, 0x41C00000u},
      {"weight 255", kWeights, 0.0f, 255, 0x46C76800u},                                 // 24 + 25,500
      {"weights off", 0, 0.0f, 255, 0x41C00000u},
      // 24 + (1 - 5 / 4) x 100 is exactly -1: answered as the float above it, not a refusal.
      {"an avoid cost of -1", kAvoidFocus, 4.0f, 0, 0xBF7FFFFFu},
  };
  for (const Case& c : cases) {
    Setup s = NewSetup(c.mode, 0, c.scale);
    s.b->flags = c.weight << 20;
    const f32 cost = Cost(s);
    QT_EXPECT_BITS(cost, c.cost_bits);
    if (__builtin_bit_cast(u32, cost) != c.cost_bits) QT_FAIL(c.label);
  }
}

QT_TEST(PathFinderCosts, TheEstimateIsTheSquaredDistance) {
  const Setup s = NewSetup(kAvoidFocus | kWeights, 0xFFFF, 1.0f);
  s.b->flags = 255u << 20;
  const f32 e = CallClassTableAt(s.finder, offsetof(RouteGraph, table), route_graph_slot::kEstimateCost,
                                 s.a, s.b);
  QT_EXPECT_BITS(e, 0x41C00000u);
}
