#pragma once
// Console-exact forms of the game's VU0 collision routines: the two halves of the segment-against-
// triangle edge test, points packed into groups of four by axis, a group's projections onto a
// direction, and the support groups of a triangle against an eight-point hull with their range.
//
// Every operand and every result is clamped (`ClampInfNan`: an infinity or NaN becomes the largest
// float of its sign) but never flushed: a denormal takes part as it is. Every product is rounded
// on its own before it enters a sum (no fused steps), in the caller's rounding mode (toward zero on
// the game thread; these routines do not set it). The w lane of every vector of `EdgeSetup` and
// `EdgeSums` is +0.
//
// `CollisionMath` objects run the same routines against a saved main-processor state (arguments in
// a0..a3, results in t0..t5, the vector registers and the accumulator), reading and writing guest
// memory word by word, with call counters and a census line. Nothing in the running program makes
// one: it is there for the mode in which retail code runs on a modelled processor and a call of one
// of these routines at its console address is served natively.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ee/emotion_engine_state.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"
#include "engine/ipu/guest_memory.h"

namespace title {

class CollisionMath {
 public:
  // Segment P -> Q against triangle T0, T1, T2.
  struct EdgeSetup {
    Vec4 d;           // Q - P
    Vec4 e01, e12, e20, e02;
    Vec4 n;           // e01 x e02, unnormalised
    Vec4 c01, c12, c20;  // d x each edge
    Vec4 t0_c01;      // (T0 - P) o c01
    Vec4 t2_c01;      // (T2 - P) o c01
    Vec4 t1_p, t0_p, t2_p, t1_p_again;
    Vec4 p_n;         // (P - T0) o n
    Vec4 q_n;         // (Q - T0) o n
    float s_p;        // sum of p_n: P's side of the plane (unnormalised)
    float s_q;        // sum of q_n
    std::array<float, 4> c20_first;  // the first products of c20 as the registers hold them
  };
  struct EdgeSums {
    std::array<Vec4, 6> products;
    // Per edge two triple products with the segment: T0-T1 (T0, T2), T1-T2 (T1, T0), T2-T0 (T2, T1).
    std::array<float, 6> sums;
  };
  // Four points by axis: rows x, y, z (the w lanes are not kept).
  struct PointGroup {
    std::array<Vec4, 3> rows;
  };
  struct GroupProjection {
    Vec4 projection;
    Vec4 partial;  // x and y terms only
  };
  using HullSupportGroups = std::array<PointGroup, 6>;
  struct HullSupportRange {
    float min, max;
    Vec4 min6, max6, min3, max4, max5;
    Vec4 group4;
    Vec4 partial5;
  };

  // One clamped, rounded step each.
  static float Sub(float a, float b);
  static float Mul(float a, float b);
  static float Add(float a, float b);

  static EdgeSetup EvaluateStartEdges(const Vec4& p, const Vec4& q, const std::array<Vec4, 3>& t);
  static EdgeSums EvaluateFinishEdges(const EdgeSetup& s);
  static PointGroup PackPoints(const std::array<Vec4, 4>& points);
  static GroupProjection ProjectGroup(const PointGroup& g, const Vec4& v);
  static HullSupportGroups BuildHullSupport(const std::array<Vec4, 3>& t, const std::array<Vec4, 8>& hull);
  static HullSupportRange ProjectHullSupport(const HullSupportGroups& g, const Vec4& v);

  // ----- the processor-state form -----
  static constexpr int kEntryCount = 8;
  enum Entry : int {
    kStartEdges, kFinishEdges, kVertexDifferences, kGroupPoints, kGroupsRange, kSixteenGroupsRange,
    kLoadSupport, kSupportRange
  };
  static const char* EntryKey(int entry);

  using State = orvo::ee::EmotionEngineState;
  explicit CollisionMath(orvo::ipu::GuestMemory& memory);
  ~CollisionMath();
  CollisionMath(const CollisionMath&) = delete;
  CollisionMath& operator=(const CollisionMath&) = delete;

  // Whether the native form may stand in for the retail routine at `address`: only when its loop
  // runs at least once (and the zero register reads zero).
  bool CanReplace(uint32_t address, const State& state) const;

  void StartTriangleEdgeTests(State& state);
  void FinishTriangleEdgeTests(State& state);
  void MakeVertexDifferences(State& state);
  void GroupPoints(State& state);
  void GroupsRange(State& state);
  void SixteenGroupsRange(State& state);
  void LoadTriangleHullSupport(State& state);
  void TriangleHullSupportRange(State& state);

  // The eight call counters, generated continuations, unsupported inputs, the eight generated
  // bodies.
  std::array<uint64_t, 18> Counts() const;
  std::string Census() const;

 private:
  Vec4 ReadVec(uint32_t address);
  void WriteVec(uint32_t address, const Vec4& v);
  // The counts in [1, limit] the native loops take; anything else is counted unsupported.
  bool Supported(int32_t count, int32_t limit);
  void Range(State& state, uint32_t groups, int32_t count, uint32_t axis, uint32_t out);

  orvo::ipu::GuestMemory& memory_;
  std::array<std::atomic<uint64_t>, kEntryCount> calls_{};
  std::shared_ptr<std::atomic<uint64_t>> generated_continuations_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::atomic<uint64_t> unsupported_inputs_{0};
  std::shared_ptr<std::array<std::atomic<uint64_t>, kEntryCount>> generated_bodies_;
};

}  // namespace title
