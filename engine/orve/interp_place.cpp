// Rigid instances: their matched placements' blended poses and the older picture's carried draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/orve/interp_common.h"
#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {

using namespace interp;

// Step by step across the batch: each step is a chain of dependent divisions and square roots,
// and the chains of different placements can then run side by side.
void PlaceSteps(const InterpKernels& k, const PlaceLane* lanes, int n, const PlaceParams& p,
                double* turn, PlaceOutcome* outcome) {
  const double t = p.t;
  struct Work {
    double ma[16], mb[16];
    double ta[3], qa[4], sa[3], tb[3], qb[4], sb[3];
    double wt[16], r[16], r_inv[16];
    bool ok, inverted;
  } work[kPlaceLanes];
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    ToDoubles(lanes[i].older, w.ma);
    ToDoubles(lanes[i].newer, w.mb);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    w.ok = k.decompose(w.ma, w.ta, w.qa, w.sa) && k.decompose(w.mb, w.tb, w.qb, w.sb);
    if (!w.ok) outcome[i] = PlaceOutcome::kUndecomposable;
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    turn[i] = SceneInterpolator::TurnArg(w.qa, w.qb);
    if (AngleDegreesOfArg(turn[i]) > p.snap_angle) {
      outcome[i] = PlaceOutcome::kSnapped;
      w.ok = false;
    }
  }
  // Blend in world space, then keep what the decomposition of B's matrix lost (shear).
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    double q[4], tr[3], sc[3];
    SceneInterpolator::Slerp(w.qa, w.qb, t, q);
    for (int e = 0; e < 3; ++e) {
      tr[e] = w.ta[e] + (w.tb[e] - w.ta[e]) * t;
      sc[e] = w.sa[e] + (w.sb[e] - w.sa[e]) * t;
    }
    SceneInterpolator::ComposeTrs(tr, q, sc, w.wt);
    SceneInterpolator::ComposeTrs(w.tb, w.qb, w.sb, w.r);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (w.ok) w.inverted = k.invert4(w.r, w.r_inv);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    if (w.inverted) {
      double rest[16];
      k.multiply4(w.r_inv, w.mb, rest);
      k.multiply4(w.wt, rest, lanes[i].f);
    } else {
      std::memcpy(lanes[i].f, w.wt, sizeof w.wt);
    }
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    ToDoubles(lanes[i].newer + 16, w.r);
    w.ok = k.invert4(w.r, w.r_inv);
    if (!w.ok) outcome[i] = PlaceOutcome::kUnprojectable;
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    double c[16];
    k.multiply4(w.r_inv, lanes[i].f, w.wt);
    k.multiply4(w.wt, p.vp, c);
    k.fold(c, p.origin_x, p.origin_y, p.scale, lanes[i].k);
    outcome[i] = PlaceOutcome::kPlaced;
  }
  for (int i = 0; i < n; ++i) {
    if (!work[i].ok || lanes[i].carried_screen == nullptr) continue;
    const CarryLane carried = {lanes[i].carried_screen, lanes[i].f, lanes[i].carried_k};
    CarrySteps(k, &carried, 1, p, lanes[i].carried_ok);
  }
}

void CarrySteps(const InterpKernels& k, const CarryLane* lanes, int n, const PlaceParams& p,
                bool* ok) {
  double s[kPlaceLanes][16], s_inv[kPlaceLanes][16], sf[16], c[16];
  for (int i = 0; i < n; ++i) {
    ToDoubles(lanes[i].screen, s[i]);
    ok[i] = k.invert4(s[i], s_inv[i]);
  }
  for (int i = 0; i < n; ++i) {
    if (!ok[i]) continue;
    k.multiply4(s_inv[i], lanes[i].f, sf);
    k.multiply4(sf, p.vp, c);
    k.fold(c, p.origin_x, p.origin_y, p.scale, lanes[i].k);
  }
}

namespace {

// Whether a draw's two model-to-world matrices have the same rotation and scale rows, bit for
// bit: their decompositions then differ in the translation only.
bool SameRotationRows(const float* older, const float* newer) {
  return std::memcmp(older, newer, 3 * sizeof(float)) == 0 &&
         std::memcmp(older + 4, newer + 4, 3 * sizeof(float)) == 0 &&
         std::memcmp(older + 8, newer + 8, 3 * sizeof(float)) == 0;
}

}  // namespace

// Inlined in ListCarried, which calls it for every older draw of a placement.
[[gnu::always_inline]] inline bool SceneInterpolator::Carries(const InterpItem& item) {
  return item.matrices != nullptr && item.count >= 3 && !item.frame_copy && item.state != nullptr &&
         item.state->blend == 0 && item.state->depth_write != 0;
}

struct SceneInterpolator::Batch {
  PlaceLane lanes[kPlaceLanes];
  Object* objects[kPlaceLanes];
  int n = 0;
};

void SceneInterpolator::ListCarried(const InterpScene& a, Object& obj, const double* f) {
  obj.carried_first = static_cast<uint32_t>(carried_.size());
  for (uint32_t node = older_records_[obj.matched_record].first_item; node != kNone;
       node = older_items_[node].next) {
    const uint32_t index = older_items_[node].item;
    const InterpItem& item = a.items[index];
    if (!Carries(item)) continue;
    __builtin_prefetch(item.matrices + 16);
    __builtin_prefetch(item.matrices + 31);
    CarriedDraw& d = carried_.emplace_back();
    d.item = index;
    d.screen = item.matrices + 16;
    d.f = f;
  }
  obj.carried_end = static_cast<uint32_t>(carried_.size());
}

void SceneInterpolator::PlaceBatch(const PlaceParams& p, Batch& batch) {
  double turn[kPlaceLanes];
  PlaceOutcome outcome[kPlaceLanes];
  const int n = batch.n;
  batch.n = 0;
  // The first draw each placement carries is worked out with it (carried_ holds still now).
  for (int i = 0; i < n; ++i) {
    const Object& obj = *batch.objects[i];
    PlaceLane& lane = batch.lanes[i];
    lane.carried_screen = nullptr;
    if (!obj.carry || obj.carried_first == obj.carried_end) continue;
    CarriedDraw& d = carried_[obj.carried_first];
    lane.carried_screen = d.screen, lane.carried_k = &d.k, lane.carried_ok = &d.ok;
  }
  if (kernels_->place != nullptr) {
    kernels_->place(batch.lanes, n, p, turn, outcome);
  } else {
    PlaceSteps(*kernels_, batch.lanes, n, p, turn, outcome);
  }
  for (int i = 0; i < n; ++i) {
    Object& obj = *batch.objects[i];
    switch (outcome[i]) {
      case PlaceOutcome::kUndecomposable:
        ++counters_.unprojectable;
        continue;
      case PlaceOutcome::kSnapped:
        ++counters_.snaps;
        break;
      case PlaceOutcome::kUnprojectable:
        ++counters_.unprojectable;
        break;
      case PlaceOutcome::kPlaced:
        obj.valid = true;
        break;
    }
    obj.turn_arg = turn[i];
    if (!obj.valid || !obj.carry) continue;
    for (uint32_t d = obj.carried_first + 1; d < obj.carried_end; ++d) carried_rest_.push_back(d);
  }
}

void SceneInterpolator::PlaceObjects(const InterpScene& a, const PlaceParams& p) {
  carried_.clear();
  carried_rest_.clear();
  // Placements whose two draws keep their rotation and scale are batched apart from the rest: the
  // lanes form decomposes such a batch's rotations once. Each placement's results are its own, so
  // the order they are worked out in changes none of them.
  Batch batches[2];
  poses_.resize(objects_.size());
  for (size_t n = 0; n < objects_.size(); ++n) {
    Object& obj = objects_[n];
    if (!obj.matched) continue;
    double* const f = poses_[n].f;
    if (obj.carry) ListCarried(a, obj, f);
    Batch& batch = batches[SameRotationRows(obj.older_matrices, obj.newer_matrices) ? 1 : 0];
    batch.lanes[batch.n] = {obj.older_matrices, obj.newer_matrices, f, &obj.k};
    batch.objects[batch.n] = &obj;
    if (++batch.n == kPlaceLanes) PlaceBatch(p, batch);
  }
  for (Batch& batch : batches) {
    if (batch.n != 0) PlaceBatch(p, batch);
  }

  // The placed ones' further carried draws.
  CarryLane carry[kPlaceLanes];
  bool ok[kPlaceLanes];
  for (size_t first = 0; first < carried_rest_.size(); first += kPlaceLanes) {
    const int n = static_cast<int>(std::min<size_t>(kPlaceLanes, carried_rest_.size() - first));
    for (int i = 0; i < n; ++i) {
      CarriedDraw& d = carried_[carried_rest_[first + i]];
      carry[i] = {d.screen, d.f, &d.k};
    }
    if (kernels_->carry != nullptr) {
      kernels_->carry(carry, n, p, ok);
    } else {
      CarrySteps(*kernels_, carry, n, p, ok);
    }
    for (int i = 0; i < n; ++i) carried_[carried_rest_[first + i]].ok = ok[i];
  }
}

void SceneInterpolator::QueueCarried(const InterpScene& a, Object& obj) {
  obj.carried = true;
  // Worked out with the placements (the first pass flags every object a carrying draw is of).
  for (uint32_t i = obj.carried_first; i < obj.carried_end; ++i) {
    const CarriedDraw& d = carried_[i];
    if (!d.ok) continue;
    const InterpItem& item = a.items[d.item];
    CarriedOutput& drawn = carried_out_[carried_queued_++];
    drawn.item = d.item;
    jobs_[jobs_queued_++] = {item.vertices, nullptr, &d.k, &drawn.start, item.count};
  }
}

}  // namespace orvo::orve
