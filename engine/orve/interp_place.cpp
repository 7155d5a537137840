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
void PlaceSteps(const InterpKernels& k, const PlaceLane* lanes, int n, double t, double snap_angle,
                const double* vp, double* turn, PlaceOutcome* outcome) {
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
    const double angle = SceneInterpolator::AngleDegrees(w.qa, w.qb);
    turn[i] = angle * kPi / 180.0;
    if (angle > snap_angle) {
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
    k.multiply4(w.r_inv, lanes[i].f, w.wt);
    k.multiply4(w.wt, vp, lanes[i].c);
    outcome[i] = PlaceOutcome::kPlaced;
  }
}

void CarrySteps(const InterpKernels& k, const CarryLane* lanes, int n, const double* vp,
                bool* ok) {
  double s[kPlaceLanes][16], s_inv[kPlaceLanes][16], sf[16];
  for (int i = 0; i < n; ++i) {
    ToDoubles(lanes[i].screen, s[i]);
    ok[i] = k.invert4(s[i], s_inv[i]);
  }
  for (int i = 0; i < n; ++i) {
    if (!ok[i]) continue;
    k.multiply4(s_inv[i], lanes[i].f, sf);
    k.multiply4(sf, vp, lanes[i].c);
  }
}

namespace {

// The lines of a draw's two matrices (model to world, model to screen).
void PrefetchMatrices(const float* m) {
  __builtin_prefetch(m);
  __builtin_prefetch(m + 16);
  __builtin_prefetch(m + 31);
}

}  // namespace

bool SceneInterpolator::Carries(const InterpItem& item) {
  return item.matrices != nullptr && item.count >= 3 && !item.frame_copy && item.state != nullptr &&
         item.state->blend == 0 && item.state->depth_write != 0;
}

void SceneInterpolator::PlaceObjects(const InterpScene& a, double t, const double* vp) {
  placing_.clear();
  carried_.clear();
  for (Object& obj : objects_) {
    if (obj.matched) placing_.push_back(&obj);
  }
  // What the batch after next reads is asked for while this one is worked out: the screen
  // matrices have not been read before, and the rest has mostly left the cache by now.
  constexpr size_t kAhead = 2 * kPlaceLanes;
  auto ask = [&](const Object& obj) {
    PrefetchMatrices(obj.older_matrices);
    PrefetchMatrices(obj.newer_matrices);
    if (!obj.carry) return;
    const uint32_t first = older_records_[obj.matched_record].first_item;
    if (first != kNone) __builtin_prefetch(&a.items[older_items_[first].item]);
  };
  for (size_t i = 0; i < std::min(kAhead, placing_.size()); ++i) ask(*placing_[i]);
  PlaceLane lanes[kPlaceLanes];
  double turn[kPlaceLanes];
  PlaceOutcome outcome[kPlaceLanes];
  for (size_t first = 0; first < placing_.size(); first += kPlaceLanes) {
    const int n = static_cast<int>(std::min<size_t>(kPlaceLanes, placing_.size() - first));
    Object* const* batch = placing_.data() + first;
    for (size_t i = first + kAhead; i < std::min(first + kAhead + n, placing_.size()); ++i) {
      ask(*placing_[i]);
    }
    for (int i = 0; i < n; ++i) {
      lanes[i] = {batch[i]->older_matrices, batch[i]->newer_matrices, batch[i]->f, batch[i]->c};
    }
    if (kernels_->place != nullptr) {
      kernels_->place(lanes, n, t, options_.instance_snap_angle, vp, turn, outcome);
    } else {
      PlaceSteps(*kernels_, lanes, n, t, options_.instance_snap_angle, vp, turn, outcome);
    }
    for (int i = 0; i < n; ++i) {
      Object& obj = *batch[i];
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
      obj.turn = turn[i];
      if (!obj.valid || !obj.carry) continue;
      // The older draws it carries, worked out below.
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
        d.f = obj.f;
      }
      obj.carried_end = static_cast<uint32_t>(carried_.size());
    }
  }

  CarryLane carry[kPlaceLanes];
  bool ok[kPlaceLanes];
  for (size_t first = 0; first < carried_.size(); first += kPlaceLanes) {
    const int n = static_cast<int>(std::min<size_t>(kPlaceLanes, carried_.size() - first));
    for (int i = 0; i < n; ++i) {
      CarriedDraw& d = carried_[first + i];
      carry[i] = {d.screen, d.f, d.c};
    }
    if (kernels_->carry != nullptr) {
      kernels_->carry(carry, n, vp, ok);
    } else {
      CarrySteps(*kernels_, carry, n, vp, ok);
    }
    for (int i = 0; i < n; ++i) carried_[first + i].ok = ok[i];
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
    jobs_[jobs_queued_++] = {item.vertices, nullptr, d.c, &drawn.start, item.count};
  }
}

}  // namespace orvo::orve
