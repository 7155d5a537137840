// Rigid instances: their matched placements' blended poses and the older picture's carried draws.
#include <cmath>
#include <cstring>

#include "engine/orve/interp_common.h"
#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {

using namespace interp;

// Placements are worked out a batch at a time, step by step across the batch: each step is a
// chain of dependent divisions and square roots, and the chains of different placements can then
// run side by side.
void SceneInterpolator::PlaceObjects(Object* const* batch, int n, double t, const double* vp) {
  struct Work {
    double ma[16], mb[16];
    double ta[3], qa[4], sa[3], tb[3], qb[4], sb[3];
    double wt[16], r[16], r_inv[16];
    bool ok, inverted;
  } work[kPlaceBatch];
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    ToDoubles(batch[i]->older_matrices, w.ma);
    ToDoubles(batch[i]->newer_matrices, w.mb);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    w.ok = kernels_->decompose(w.ma, w.ta, w.qa, w.sa) &&
           kernels_->decompose(w.mb, w.tb, w.qb, w.sb);
    if (!w.ok) ++counters_.unprojectable;
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    const double angle = AngleDegrees(w.qa, w.qb);
    batch[i]->turn = angle * kPi / 180.0;
    if (angle > options_.instance_snap_angle) {
      ++counters_.snaps;
      w.ok = false;
    }
  }
  // Blend in world space, then keep what the decomposition of B's matrix lost (shear).
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    double q[4], tr[3], sc[3];
    Slerp(w.qa, w.qb, t, q);
    for (int k = 0; k < 3; ++k) {
      tr[k] = w.ta[k] + (w.tb[k] - w.ta[k]) * t;
      sc[k] = w.sa[k] + (w.sb[k] - w.sa[k]) * t;
    }
    ComposeTrs(tr, q, sc, w.wt);
    ComposeTrs(w.tb, w.qb, w.sb, w.r);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (w.ok) w.inverted = kernels_->invert4(w.r, w.r_inv);
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    if (w.inverted) {
      double rest[16];
      kernels_->multiply4(w.r_inv, w.mb, rest);
      kernels_->multiply4(w.wt, rest, batch[i]->f);
    } else {
      std::memcpy(batch[i]->f, w.wt, sizeof w.wt);
    }
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    ToDoubles(batch[i]->newer_matrices + 16, w.r);
    w.ok = kernels_->invert4(w.r, w.r_inv);
    if (!w.ok) ++counters_.unprojectable;
  }
  for (int i = 0; i < n; ++i) {
    Work& w = work[i];
    if (!w.ok) continue;
    kernels_->multiply4(w.r_inv, batch[i]->f, w.wt);
    kernels_->multiply4(w.wt, vp, batch[i]->c);
    batch[i]->valid = true;
  }
}

void SceneInterpolator::OutputCarried(const InterpScene& a, const InterpScene& b, Object& obj,
                                      const double* vp, std::vector<InterpOutput>& out) {
  obj.carried = true;
  for (uint32_t n = older_records_[obj.matched_record].first_item; n != kNone;
       n = older_items_[n].next) {
    const InterpItem& item = a.items[older_items_[n].item];
    if (item.matrices == nullptr || item.count < 3 || item.frame_copy || item.state == nullptr ||
        item.state->blend != 0 || item.state->depth_write == 0) {
      continue;
    }
    double s[16], s_inv[16], sf[16], c[16];
    ToDoubles(item.matrices + 16, s);
    if (!kernels_->invert4(s, s_inv)) continue;
    kernels_->multiply4(s_inv, obj.f, sf);
    kernels_->multiply4(sf, vp, c);
    uint64_t start = 0;
    if (!ReprojectRigid(item, c, b.origin_x, b.origin_y, b.scale, &start)) continue;
    out.push_back({item.state, vertices_.data() + start, item.count, 0,
                   static_cast<uint8_t>(item.particle ? 1 : 0)});
    ++counters_.carried;
  }
}

}  // namespace orvo::orve
