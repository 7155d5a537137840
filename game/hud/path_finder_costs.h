// The game path finder's cost operations: the chunk manager's route graph (GamePathFinder, the
// MiniBigBoi of game/loading/chunk_manager.h) answers its search's estimate and step cost with
// them through its class table, so links can be refused by the search's mode word and costs
// shaped around a focus point and by way-point weights. Game fiber only.
#pragma once

#include "game/platform/module.h"
#include "game/script/route_graph.h"

// Mode word bits (the u32 the graph's `request` word points at).
namespace path_mode {
inline constexpr u32 kPlainDistance = 1u << 2;  // every open link costs its squared length
inline constexpr u32 kAvoidFocus = 1u << 3;
inline constexpr u32 kSeekFocus = 1u << 4;
inline constexpr u32 kWeights = 1u << 5;
inline constexpr u32 kRefuseFlag2 = 1u << 17;   // and the bit 18 and 19 rules off
inline constexpr u32 kRefuseFlag4 = 1u << 18;
inline constexpr u32 kRefuseFlag3 = 1u << 19;
inline constexpr u32 kRefuseFlag5 = 1u << 20;
inline constexpr u32 kRefuseFlag6 = 1u << 21;
inline constexpr u32 kRefuseFlag7 = 1u << 22;
inline constexpr u32 kRefuseFlag8 = 1u << 23;
inline constexpr u32 kNeedFlags5To8 = 1u << 24;
}  // namespace path_mode

inline constexpr f32 kStepRefused = -1.0f;

struct GamePathFinder {
  // The squared distance between the two points (3 x f32 each).
  static f32 Estimate(RouteGraph* finder, const f32* a, const f32* b);
  // The cost of the link from `a` to `b`, or kStepRefused when a way-point is closed or a mode rule
  // refuses the link's flags. A shaped cost of exactly -1 is answered as the next float above it,
  // so it never reads as a refusal.
  static f32 StepCost(RouteGraph* finder, const RouteLink* link, const RoutePoint* a,
                      const RoutePoint* b);
};
