#include "engine/orve/scene_interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/orve/interp_common.h"

namespace orvo::orve {

using namespace interp;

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
      if (tag.carry != 0) objects_[newer_records_[look.newer_record].object].carry = true;
    }
    // The checks' record too, while its slot is loaded.
    if (options_.displacement_checks && tag.id != 0 && tag.kind != 0 &&
        look.newer_record == kNone) {
      look.newer_record = NewerRecordFor(look.key);
    }
  }

  // Then the matched placements' maths, which depend on nothing but their own two draws.
  PlaceObjects(a, t, vp);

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
      } else if (item.count != 0 && BlendRun(a.items[*run], item, t, &own)) {
        moved = true;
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
    CheckDisplacements(false, t, nullptr, &a);
  }
  return true;
}

}  // namespace orvo::orve
