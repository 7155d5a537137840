#include "engine/orve/scene_interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvo::orve {
namespace {

constexpr double kPi = 3.141592653589793;

void ToDoubles(const float* in, double* out) {
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

double Distance3(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Translation(const float* m, double* p) {
  p[0] = m[12];
  p[1] = m[13];
  p[2] = m[14];
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

InterpOutput Unchanged(const InterpItem& item) {
  return {item.state, item.vertices, item.count, static_cast<uint8_t>(item.frame_copy ? 1 : 0),
          static_cast<uint8_t>(item.particle ? 1 : 0)};
}

void AddVertices(const orve_draw_vertex* v, uint32_t count, double* sum, uint64_t* n,
                 double* square_sum = nullptr) {
  for (uint32_t i = 0; i < count; ++i) {
    sum[0] += v[i].x;
    sum[1] += v[i].y;
    if (square_sum != nullptr) {
      *square_sum += static_cast<double>(v[i].x) * v[i].x + static_cast<double>(v[i].y) * v[i].y;
    }
  }
  *n += count;
}

}  // namespace

uint64_t SceneInterpolator::Key(const InterpTag& tag) {
  uint64_t x = tag.id ^ ((static_cast<uint64_t>(tag.family_or_part) + 1) * 0xBF58476D1CE4E5B9ull) ^
               0x9E3779B97F4A7C15ull;
  return x ^ (x >> 31);
}

uint64_t SceneInterpolator::InstanceKey(const InterpTag& tag, const float* m) {
  uint64_t h = 0x14650FB0739D0383ull;
  for (int i = 12; i <= 14; ++i) h = (h ^ FloatBits(m[i])) * 0x100000001B3ull;
  return tag.id ^ (h | 1u);
}

SceneInterpolator::PrevInstance* SceneInterpolator::NearestPrev(uint64_t id, const double* p,
                                                                double* distance) {
  PrevInstance* best = nullptr;
  double best_d = 0.0;
  for (uint32_t n = previous_by_id_.First(id); n != KeyLists::kEnd; n = previous_by_id_.Next(n)) {
    PrevInstance& e = previous_[previous_by_id_.Value(n)];
    if (e.used) continue;
    double d = Distance3(e.position, p);
    if (best == nullptr || d < best_d) best = &e, best_d = d;
  }
  if (distance != nullptr) *distance = best_d;
  return best;
}

SceneInterpolator::PrevInstance* SceneInterpolator::NearestInFamily(uint32_t family,
                                                                    const double* p,
                                                                    double* distance) {
  PrevInstance* best = nullptr;
  double best_d = 0.0;
  for (uint32_t n = families_.First(family); n != KeyLists::kEnd; n = families_.Next(n)) {
    PrevInstance& e = previous_[families_.Value(n)];
    if (e.used) continue;
    double d = Distance3(e.position, p);
    if (best == nullptr || d < best_d) best = &e, best_d = d;
  }
  if (distance != nullptr) *distance = best_d;
  return best;
}

bool SceneInterpolator::ReprojectRigid(const InterpItem& item, const double* c, float ox,
                                       float oy, float scale, uint64_t* start) {
  const size_t first = vertices_.size();
  vertices_.resize(first + item.count);
  const double k = scale > 0.0f ? scale : 1.0f;
  const double dox = ox, doy = oy;
  // Constant parts folded once in double precision; per-vertex work in single precision.
  // The four divisions by k are written as one loop so that they compile to paired divisions.
  const double num[4] = {c[8], c[12] + c[0] * k * dox + c[4] * k * doy, c[9],
                         c[13] + c[1] * k * dox + c[5] * k * doy};
  double by_k[4];
  for (int i = 0; i < 4; ++i) by_k[i] = num[i] / k;
  ReprojectConstants f;
  f.x[0] = static_cast<float>(c[0]), f.y[0] = static_cast<float>(c[4]);
  f.z[0] = static_cast<float>(by_k[0]);
  f.w[0] = static_cast<float>(by_k[1]);
  f.x[1] = static_cast<float>(c[1]), f.y[1] = static_cast<float>(c[5]);
  f.z[1] = static_cast<float>(by_k[2]);
  f.w[1] = static_cast<float>(by_k[3]);
  f.x[3] = static_cast<float>(k * c[3]), f.y[3] = static_cast<float>(k * c[7]);
  f.z[3] = static_cast<float>(c[11]);
  f.w[3] = static_cast<float>(c[15] + k * dox * c[3] + k * doy * c[7]);
  f.x[2] = static_cast<float>(k * c[2]), f.y[2] = static_cast<float>(k * c[6]);
  f.z[2] = static_cast<float>(c[10]);
  f.w[2] = static_cast<float>(c[14] + k * dox * c[2] + k * doy * c[6]);
  if (!kernels_->reproject(item.vertices, item.count, f, ox, oy, vertices_.data() + first)) {
    vertices_.resize(first);
    return false;
  }
  *start = first;
  return true;
}

void SceneInterpolator::UpdateSerial(const InterpScene& picture) {
  if (picture.serial != 0) {
    serial_ = picture.serial;
  } else if (picture.items != last_items_) {
    ++serial_;
    last_items_ = picture.items;
  }
}

// The tables' slots are spread at random over memory larger than the cache: each loop asks for
// the slots an item a few places ahead will look up, so that they are loaded by the time it comes.
void SceneInterpolator::PrefetchOlder(const InterpItem& item) const {
  const InterpTag& tag = item.tag;
  if (tag.id == 0) return;
  if (tag.kind == 2) {
    older_.Prefetch(Key(tag));
  } else if (tag.kind == 1 && item.matrices != nullptr) {
    older_.Prefetch(InstanceKey(tag, item.matrices));
    previous_by_id_.Prefetch(tag.id);
    if (tag.family_or_part != 0) families_.Prefetch(tag.family_or_part);
  }
}

void SceneInterpolator::PrefetchNewer(const InterpItem& item, bool camera_usable) const {
  const InterpTag& tag = item.tag;
  if (tag.id == 0 || tag.kind == 0) return;
  const bool placed = tag.kind == 1 && item.matrices != nullptr && camera_usable;
  if (tag.kind == 2) {
    const uint64_t key = Key(tag);
    older_.Prefetch(key);
    if (options_.displacement_checks) newer_.Prefetch(key);
  } else if (placed) {
    newer_.Prefetch(InstanceKey(tag, item.matrices));
    previous_by_id_.Prefetch(tag.id);
    if (tag.family_or_part != 0) families_.Prefetch(tag.family_or_part);
  } else if (options_.displacement_checks) {
    newer_.Prefetch(tag.id);
  }
}

uint32_t SceneInterpolator::OlderRecordFor(uint64_t key) {
  bool added = false;
  const uint32_t r = older_.Insert(key, static_cast<uint32_t>(older_records_.size()), &added);
  if (added) older_records_.emplace_back();
  return r;
}

void SceneInterpolator::IndexOlder(const InterpScene& a) {
  older_.Clear();
  older_records_.clear();
  older_items_.clear();
  previous_.clear();
  previous_by_id_.Clear();
  families_.Clear();
  for (uint64_t i = 0; i < a.count; ++i) {
    if (i + kLookAhead < a.count) PrefetchOlder(a.items[i + kLookAhead]);
    const InterpItem& item = a.items[i];
    if (item.tag.id == 0 || item.tag.kind == 0) continue;
    const uint32_t index = static_cast<uint32_t>(i);
    if (item.tag.kind == 2) {
      OlderRecord& run = older_records_[OlderRecordFor(Key(item.tag))];
      if (run.run == kNone) run.run = index;
      continue;
    }
    if (item.matrices == nullptr) continue;
    const uint64_t k = InstanceKey(item.tag, item.matrices);
    const uint32_t record = OlderRecordFor(k);
    OlderRecord& placement = older_records_[record];
    const uint32_t node = static_cast<uint32_t>(older_items_.size());
    older_items_.push_back({index, kNone});
    if (placement.first_item == kNone) {
      placement.first_item = node;
    } else {
      older_items_[placement.last_item].next = node;
    }
    placement.last_item = node;
    const uint32_t same_id = previous_by_id_.ListFor(item.tag.id);
    bool known = false;
    for (uint32_t n = previous_by_id_.Head(same_id); n != KeyLists::kEnd && !known;
         n = previous_by_id_.Next(n)) {
      known = previous_[previous_by_id_.Value(n)].instance_key == k;
    }
    if (known) continue;
    PrevInstance e;
    e.item = i;
    e.instance_key = k;
    e.record = record;
    e.position[0] = item.matrices[12];
    e.position[1] = item.matrices[13];
    e.position[2] = item.matrices[14];
    const uint32_t entry = static_cast<uint32_t>(previous_.size());
    previous_.push_back(e);
    previous_by_id_.AppendTo(same_id, entry);
    if (item.tag.family_or_part != 0) families_.Append(item.tag.family_or_part, entry);
  }
}

void SceneInterpolator::MatchObject(const InterpScene& a, const InterpItem& b, uint64_t key,
                                    uint32_t newer_record) {
  NewerRecord& record = newer_records_[newer_record];
  if (record.object != kNone) return;
  record.object = static_cast<uint32_t>(objects_.size());
  Object& obj = objects_.emplace_back();

  double p[3];
  Translation(b.matrices, p);
  double du = 0.0;
  PrevInstance* u = NearestPrev(b.tag.id, p, &du);
  if (b.tag.family_or_part != 0) {
    double df = 0.0;
    PrevInstance* f = NearestInFamily(b.tag.family_or_part, p, &df);
    if (f != nullptr && f != u && (u == nullptr || df < du * 0.5)) {
      u = f;
      du = df;
      ++counters_.family_matches;
    }
  }
  if (u == nullptr) {
    ++counters_.unmatched;
    return;
  }
  if (du > options_.match_radius) {
    ++counters_.snaps;
    return;
  }
  u->used = true;
  obj.matched = true;
  obj.matched_key = u->instance_key;
  obj.matched_record = u->record;
  obj.older_matrices = a.items[u->item].matrices;
  obj.newer_matrices = b.matrices;
  if (options_.verbose && du > 0.05) {
    size_t of = 0;
    for (uint32_t n = previous_by_id_.First(b.tag.id); n != KeyLists::kEnd;
         n = previous_by_id_.Next(n)) {
      ++of;
    }
    std::fprintf(stderr,
                 "[orve.interp] instance %llx (id %llx) matched a previous instance %.3f units "
                 "away (of %zu)\n",
                 static_cast<unsigned long long>(key), static_cast<unsigned long long>(b.tag.id),
                 du, of);
  }
}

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

bool SceneInterpolator::Interpolate(const InterpScene& a, const InterpScene& b, double fraction,
                                    std::vector<InterpOutput>& out) {
  ++counters_.calls;
  kernels_ = options_.vector_kernels ? &FastInterpKernels() : &PlainInterpKernels();
  out.clear();
  out.reserve(b.count);
  const double t = std::isnan(fraction) ? 0.0 : std::min(std::max(fraction, 0.0), 1.0);
  vertices_.clear();
  accums_.clear();
  newer_.Clear();
  newer_records_.clear();

  double view[16], projection[16];
  bool snapped = false;
  const bool camera_usable =
      InterpolateCamera(a.camera, b.camera, t, options_, view, projection, &snapped);

  if (b.cut || snapped) {
    ++counters_.passed_whole;
    for (uint64_t i = 0; i < b.count; ++i) out.push_back(Unchanged(b.items[i]));
    counters_.newest += b.count;
    ForgetLastOutput();
    last_shown_.clear();
    return false;
  }

  double vp[16] = {};
  if (camera_usable) Multiply4(view, projection, vp);
  UpdateSerial(b);
  IndexOlder(a);
  objects_.clear();

  uint64_t total = 0;
  for (uint64_t i = 0; i < a.count; ++i) total += a.items[i].count;
  for (uint64_t i = 0; i < b.count; ++i) total += b.items[i].count;
  vertices_.reserve(total);

  // First, in picture order: each item's key and table records, looked up once here, and the
  // rigid instances' matches (each takes the nearest older placement not taken before it).
  lookups_.resize(b.count);
  for (uint64_t i = 0; i < b.count; ++i) {
    if (i + kLookAhead < b.count) PrefetchNewer(b.items[i + kLookAhead], camera_usable);
    const InterpItem& item = b.items[i];
    const InterpTag& tag = item.tag;
    Lookup& look = lookups_[i];
    look = {tag.id, kNone, kNone};
    if (tag.id != 0 && tag.kind == 2) {
      look.key = Key(tag);
      const uint32_t* record = older_.Find(look.key);
      if (record != nullptr) look.older_record = *record;
      const uint32_t run = record == nullptr ? kNone : older_records_[*record].run;
      if (run != kNone && a.items[run].count != item.count) {
        ++counters_.count_mismatches;
        if (options_.verbose) {
          std::fprintf(stderr,
                       "[orve.interp] vertex run %llx part %u: %u vertices now, %u in the "
                       "previous picture (newest as it is)\n",
                       static_cast<unsigned long long>(tag.id), tag.family_or_part, item.count,
                       a.items[run].count);
        }
      }
    } else if (tag.id != 0 && tag.kind == 1 && item.matrices != nullptr && camera_usable) {
      look.key = InstanceKey(tag, item.matrices);
      look.newer_record = NewerRecordFor(look.key);
      MatchObject(a, item, look.key, look.newer_record);
    }
    // The checks' record too, while its slot is loaded.
    if (options_.displacement_checks && tag.id != 0 && tag.kind != 0 &&
        look.newer_record == kNone) {
      look.newer_record = NewerRecordFor(look.key);
    }
  }

  // Then the matched placements' maths, which depend on nothing but their own two draws.
  Object* batch[kPlaceBatch];
  int batched = 0;
  for (Object& obj : objects_) {
    if (!obj.matched) continue;
    batch[batched++] = &obj;
    if (batched == kPlaceBatch) PlaceObjects(batch, batched, t, vp), batched = 0;
  }
  if (batched != 0) PlaceObjects(batch, batched, t, vp);

  // Then the output, in picture order.
  for (uint64_t i = 0; i < b.count; ++i) {
    const InterpItem& item = b.items[i];
    const InterpTag& tag = item.tag;
    const Lookup& look = lookups_[i];
    InterpOutput own = Unchanged(item);
    bool moved = false;
    const bool placed = tag.id != 0 && tag.kind == 1 && item.matrices != nullptr && camera_usable;

    if (tag.id != 0 && tag.kind == 2) {
      const uint32_t* run = look.older_record == kNone ||
                                    older_records_[look.older_record].run == kNone
                                ? nullptr
                                : &older_records_[look.older_record].run;
      if (run == nullptr) {
        ++counters_.unmatched;
      } else if (a.items[*run].count != item.count) {
        // counted and reported above
      } else if (item.count != 0) {
        const orve_draw_vertex* pa = a.items[*run].vertices;
        const orve_draw_vertex* pb = item.vertices;
        double most = 0.0, mean_x = 0.0, mean_y = 0.0;
        for (uint32_t v = 0; v < item.count; ++v) {
          const double dx = static_cast<double>(pb[v].x) - pa[v].x;
          const double dy = static_cast<double>(pb[v].y) - pa[v].y;
          most = std::max({most, std::fabs(dx), std::fabs(dy)});
          mean_x += dx;
          mean_y += dy;
        }
        const double m = std::hypot(mean_x / item.count, mean_y / item.count);
        if (most > options_.run_jump_limit || most > 2.0 * m + 4.0) {
          ++counters_.run_jumps;
        } else {
          const size_t start = vertices_.size();
          vertices_.resize(start + item.count);
          orve_draw_vertex* blended = vertices_.data() + start;
          for (uint32_t v = 0; v < item.count; ++v) {
            orve_draw_vertex o = pb[v];
            o.x = static_cast<float>(pa[v].x + (static_cast<double>(pb[v].x) - pa[v].x) * t);
            o.y = static_cast<float>(pa[v].y + (static_cast<double>(pb[v].y) - pa[v].y) * t);
            o.z = static_cast<float>(pa[v].z + (static_cast<double>(pb[v].z) - pa[v].z) * t);
            blended[v] = o;
          }
          own.vertices = vertices_.data() + start;
          moved = true;
          ++counters_.runs;
        }
      }
    } else if (placed) {
      Object& obj = objects_[newer_records_[look.newer_record].object];
      if (obj.valid) {
        if (tag.carry != 0 && obj.matched && !obj.carried) OutputCarried(a, b, obj, vp, out);
        uint64_t start = 0;
        if (ReprojectRigid(item, obj.c, b.origin_x, b.origin_y, b.scale, &start)) {
          own.vertices = vertices_.data() + start;
          moved = true;
          ++counters_.rigid;
        } else {
          ++counters_.unprojectable;
        }
      }
    }

    if (!moved) ++counters_.newest;
    out.push_back(own);
    if (options_.displacement_checks) {
      Accumulate(a, item, out.back(), placed, look.key, look.older_record, look.newer_record);
    }
  }

  if (options_.displacement_checks) {
    KeepShownOrderSized();
    AccumulateOlder(a);
    CheckDisplacements(false, t, nullptr);
  }
  return true;
}

// Displacement checks: follow each tagged object's vertex centre from one displayed image to the
// next and compare that step with the step the object made between the two game pictures.

void SceneInterpolator::Accumulate(const InterpScene& a, const InterpItem& b,
                                   const InterpOutput& shown, bool placed, uint64_t key,
                                   uint32_t older_record, uint32_t newer_record) {
  const InterpTag& tag = b.tag;
  if (tag.id == 0 || tag.kind == 0) return;
  if (newer_record == kNone) newer_record = NewerRecordFor(key);
  Accum& acc = AccumAt(newer_record, key);
  acc.id = tag.id;
  AddVertices(shown.vertices, shown.count, acc.output_sum, &acc.output_count);
  AddVertices(b.vertices, b.count, acc.current_sum, &acc.current_count, &acc.current_square_sum);
  acc.moved |= shown.vertices != b.vertices;
  if (b.matrices != nullptr) Translation(b.matrices, acc.current_position);

  if (tag.kind == 2) {
    if (older_record != kNone && older_records_[older_record].run != kNone) {
      const InterpItem& prev = a.items[older_records_[older_record].run];
      AddVertices(prev.vertices, prev.count, acc.previous_sum, &acc.previous_count);
      acc.previous_key = acc.lookup_key = key;
      acc.previous_record = older_record;
      acc.has_previous = true;
    }
  } else if (placed) {
    const uint32_t object = newer_records_[newer_record].object;
    if (object != kNone && objects_[object].matched) {
      acc.previous_key = acc.lookup_key = objects_[object].matched_key;
      acc.previous_record = objects_[object].matched_record;
      acc.turn = objects_[object].turn;
      acc.has_previous = true;
    }
  }
}

uint32_t SceneInterpolator::NewerRecordFor(uint64_t key) {
  bool added = false;
  const uint32_t r = newer_.Insert(key, static_cast<uint32_t>(newer_records_.size()), &added);
  if (added) newer_records_.emplace_back();
  return r;
}

SceneInterpolator::Accum& SceneInterpolator::AccumAt(uint32_t newer_record, uint64_t key) {
  NewerRecord& record = newer_records_[newer_record];
  if (record.accum != kNone) return accums_[record.accum];
  record.accum = static_cast<uint32_t>(accums_.size());
  Accum& acc = accums_.emplace_back();
  acc.key = key;
  return acc;
}

// Adds the older picture's rigid draws of each accumulator's previous placement, in picture
// order. The placement's record lists every older draw with that key that has matrices.
void SceneInterpolator::AccumulateOlder(const InterpScene& a) {
  for (Accum& acc : accums_) {
    if (!acc.has_previous) continue;
    for (uint32_t n = older_records_[acc.previous_record].first_item; n != kNone;
         n = older_items_[n].next) {
      const InterpItem& item = a.items[older_items_[n].item];
      if (item.tag.kind != 1) continue;
      AddVertices(item.vertices, item.count, acc.previous_sum, &acc.previous_count);
    }
  }
}

// shown_order_ holds at most one picture's keys at a time; its bucket table grows as a table
// filled with every picture's accumulators would, so that the order it gives the shown
// pictures' checks depends on the same history.
void SceneInterpolator::KeepShownOrderSized() {
  if (accums_.size() <= shown_order_widest_) return;
  shown_order_.clear();
  for (uint32_t i = 0; i < accums_.size(); ++i) shown_order_.emplace(i, 0);
  shown_order_.clear();
  shown_order_widest_ = accums_.size();
}

void SceneInterpolator::NoteShownPicture(const InterpScene& picture) {
  if (!options_.displacement_checks) return;
  UpdateSerial(picture);
  accums_.clear();
  objects_.clear();
  newer_.Clear();
  newer_records_.clear();
  shown_order_.clear();
  for (uint64_t i = 0; i < picture.count; ++i) {
    const InterpItem& item = picture.items[i];
    const InterpTag& tag = item.tag;
    if (tag.id == 0 || tag.kind == 0 || item.count == 0) continue;
    uint64_t key = tag.id;
    if (tag.kind == 2) {
      key = Key(tag);
    } else if (tag.kind == 1 && item.matrices != nullptr) {
      key = InstanceKey(tag, item.matrices);
    }
    const size_t before = accums_.size();
    Accum& acc = AccumAt(NewerRecordFor(key), key);
    if (accums_.size() != before) shown_order_.emplace(key, static_cast<uint32_t>(before));
    AddVertices(item.vertices, item.count, acc.output_sum, &acc.output_count);
    acc.current_sum[0] = acc.output_sum[0];
    acc.current_sum[1] = acc.output_sum[1];
    acc.current_count = acc.output_count;
    acc.moved = true;
    acc.id = tag.id;
    if (item.matrices != nullptr) Translation(item.matrices, acc.current_position);
  }

  shown_order_widest_ = std::max(shown_order_widest_, shown_order_.size());
  shown_order_list_.clear();
  for (const auto& [key, index] : shown_order_) shown_order_list_.push_back(index);
  for (const auto& [key, index] : shown_order_) {
    Accum& acc = accums_[index];
    const Centroid* found = nullptr;
    uint64_t found_key = 0;
    auto own = last_shown_.find(key);
    if (own != last_shown_.end() && own->second.valid) {
      found = &own->second;
      found_key = key;
    } else {
      double best = 0.0;
      for (const auto& [k, c] : last_shown_) {
        if (!c.valid || c.id != acc.id) continue;
        const double d = Distance3(c.position, acc.current_position);
        if (d > options_.match_radius) continue;
        if (found == nullptr || d < best) found = &c, found_key = k, best = d;
      }
    }
    if (found != nullptr) {
      acc.previous_sum[0] = found->centre[0] * static_cast<double>(found->count);
      acc.previous_sum[1] = found->centre[1] * static_cast<double>(found->count);
      acc.previous_count = found->count;
      acc.previous_key = found_key;
      acc.lookup_key = key;
      acc.has_previous = true;
    }
  }
  CheckDisplacements(true, 1.0, &shown_order_list_);
}

void SceneInterpolator::CheckDisplacements(bool shown, double t,
                                           const std::vector<uint32_t>* order) {
  scratch_output_.assign(accums_.size(), Centroid{});
  if (shown) scratch_shown_.clear();
  if (order != nullptr) {
    for (uint32_t index : *order) CheckOne(index, shown, t);
  } else {
    for (uint32_t index = 0; index < accums_.size(); ++index) {
      if (index + kLookAhead < accums_.size()) {
        last_newer_.Prefetch(accums_[index + kLookAhead].lookup_key);
      }
      CheckOne(index, shown, t);
    }
  }
  // The centroids are found next time through this picture's keys.
  last_output_.swap(scratch_output_);
  std::swap(last_newer_, newer_);
  last_records_.swap(newer_records_);
  if (shown) last_shown_.swap(scratch_shown_);
  accums_.clear();
}

void SceneInterpolator::ForgetLastOutput() {
  last_newer_.Clear();
  last_records_.clear();
  last_output_.clear();
}

void SceneInterpolator::CheckOne(uint32_t index, bool shown, double t) {
  Accum& acc = accums_[index];
  const uint64_t key = acc.key;
  {
    if (acc.output_count == 0) return;
    const double n = static_cast<double>(acc.current_count);
    const double shown_n = static_cast<double>(acc.output_count);
    // Every mean at once, written as one loop so that the divisions compile to paired ones; those
    // by a zero count are not used.
    const double sums[8] = {acc.current_sum[0], acc.current_sum[1], acc.current_square_sum,
                            acc.previous_sum[0], acc.previous_sum[1], acc.output_sum[0],
                            acc.output_sum[1], 0.0};
    const double counts[8] = {n, n, n, n, n, shown_n, shown_n, 1.0};
    double means[8];
    for (int i = 0; i < 8; ++i) means[i] = sums[i] / counts[i];
    double cur[2] = {0.0, 0.0};
    acc.spread = 0.0;
    if (acc.current_count > 0) {
      cur[0] = means[0];
      cur[1] = means[1];
      acc.spread = std::sqrt(std::max(means[2] - cur[0] * cur[0] - cur[1] * cur[1], 0.0));
    }
    const double now[2] = {means[5], means[6]};
    double carried = 0.0;
    if (acc.spread < options_.displacement_spread_limit && acc.moved && acc.has_previous &&
        acc.current_count > 0 && acc.previous_count == acc.current_count) {
      const double prev[2] = {means[3], means[4]};
      const double step = std::hypot(cur[0] - prev[0], cur[1] - prev[1]);
      carried = (1.0 - t) * step;
      const uint32_t* entry = last_newer_.Find(acc.lookup_key);
      const uint32_t last = entry == nullptr ? kNone : last_records_[*entry].accum;
      if (last != kNone) {
        const Centroid& c = last_output_[last];
        const bool same = c.serial == serial_;
        const bool before = serial_ > 0 && c.serial == serial_ - 1;
        if (c.valid && c.count == acc.current_count && (same || before)) {
          const double displayed = std::hypot(now[0] - c.centre[0], now[1] - c.centre[1]);
          const double carried_before = before ? c.carried : 0.0;
          const double arc = acc.turn > 0.0 ? 2.0 * acc.spread * (1.0 - std::cos(acc.turn / 2.0))
                                            : 0.0;
          ++counters_.checks;
          if (displayed > step + carried_before + arc + options_.displacement_tolerance) {
            ++counters_.violations;
            if (options_.verbose) {
              std::fprintf(stderr,
                           "[orve.interp] displacement: instance %llx (%llu vertices) %s step "
                           "%.2f px, the pictures' step %.2f px (carried %.2f, arc %.2f) (prev "
                           "%.1f,%.1f cur %.1f,%.1f shown-before %.1f,%.1f now %.1f,%.1f)\n",
                           static_cast<unsigned long long>(key),
                           static_cast<unsigned long long>(acc.current_count),
                           shown ? "picture" : "interpolated", displayed, step, carried_before,
                           arc, prev[0], prev[1], cur[0], cur[1], c.centre[0], c.centre[1],
                           now[0], now[1]);
            }
          }
        }
      }
    }
    Centroid stored;
    stored.centre[0] = now[0];
    stored.centre[1] = now[1];
    stored.count = acc.output_count;
    std::memcpy(stored.position, acc.current_position, sizeof stored.position);
    stored.id = acc.id;
    stored.serial = serial_;
    stored.carried = carried;
    stored.valid = true;
    scratch_output_[index] = stored;
    if (shown) scratch_shown_[key] = stored;
  }
}

void SceneInterpolator::ResetHistory() {
  ForgetLastOutput();
  last_shown_.clear();
  scratch_shown_.clear();
}

}  // namespace orvo::orve
