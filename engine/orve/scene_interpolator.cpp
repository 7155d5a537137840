#include "engine/orve/scene_interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/orve/interp_common.h"

namespace orvo::orve {

using namespace interp;

namespace {

// The keys' hashes, inlined in the first pass's loops: a call there spills the loop's state.
[[gnu::always_inline]] inline uint64_t RunKey(const InterpTag& tag) {
  uint64_t x = tag.id ^ ((static_cast<uint64_t>(tag.family_or_part) + 1) * 0xBF58476D1CE4E5B9ull) ^
               0x9E3779B97F4A7C15ull;
  return x ^ (x >> 31);
}

[[gnu::always_inline]] inline uint64_t PlacementKey(const InterpTag& tag, const float* m) {
  uint64_t h = 0x14650FB0739D0383ull;
  for (int i = 12; i <= 14; ++i) h = (h ^ FloatBits(m[i])) * 0x100000001B3ull;
  return tag.id ^ (h | 1u);
}

}  // namespace

uint64_t SceneInterpolator::Key(const InterpTag& tag) { return RunKey(tag); }

uint64_t SceneInterpolator::InstanceKey(const InterpTag& tag, const float* m) {
  return PlacementKey(tag, m);
}

// Among equally near placements the first in the list.
template <class Entry, class Next>
[[gnu::always_inline]] inline SceneInterpolator::PrevInstance* SceneInterpolator::NearestIn(
    uint32_t first, Entry entry, Next next, const double* p, double* distance) {
  PrevInstance* best = nullptr;
  double best_d = 0.0;
  for (uint32_t n = first; n != kNone; n = next(n)) {
    PrevInstance& e = previous_[entry(n)];
    if (e.used) continue;
    const double q[3] = {e.position[0], e.position[1], e.position[2]};
    const double d = Distance3(q, p);
    if (best == nullptr || d < best_d) best = &e, best_d = d;
  }
  *distance = best_d;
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

namespace {

// Draws a few places ahead of the one being looked up, whose matrices' translation row (read for
// the instance key) is asked for in advance: the matrices lie outside the items, one cache line
// per draw, and the key's hash and table look-up wait on it. Asked for by the rigid draws only,
// which read matrices themselves: for every draw the prefetch cost more than it saved. Inlined
// before GCC's interprocedural passes, which take a function that only prefetches for one
// without effects and drop its calls.
constexpr uint64_t kMatricesAhead = 12;
// Draws between the one whose key is worked out (its translation read, its home slots asked for)
// and the one being looked up. The translation is then asked for kMatricesAhead - kKeysAhead
// draws before the key reads it; 20 or 28 in place of 12 measured the same.
constexpr uint64_t kKeysAhead = 8;

// Draws the first pass's loops reserve table room for at once: the inserts then test no room.
constexpr uint64_t kReserveBlock = 32;

// `i + kMatricesAhead` is a draw of the picture (`steady`, as in the loops' steady part), or it is
// tested.
template <bool kSteady>
[[gnu::always_inline]] inline void PrefetchTranslation(const InterpItem* items, uint64_t count,
                                                       uint64_t i) {
  if (kSteady || i + kMatricesAhead < count) {
    __builtin_prefetch(reinterpret_cast<const void*>(
        reinterpret_cast<uintptr_t>(items[i + kMatricesAhead].matrices) + 12 * sizeof(float)));
  }
}

// Runs `step(i, steady)` for each of `count` draws in order, with `ahead(i + kKeysAhead)` before
// it while that is a draw (and `ahead` of the first kKeysAhead before all), and `reserve(n)`
// before each block of n draws. In the steady part every draw's look-ahead and translation
// prefetch lie within the picture, so neither is tested there (`steady` is std::true_type).
template <class Reserve, class Ahead, class Step>
[[gnu::always_inline]] inline void ForDrawsAhead(uint64_t count, Reserve reserve, Ahead ahead,
                                                 Step step) {
  for (uint64_t j = 0; j < std::min(count, kKeysAhead); ++j) ahead(j);
  const uint64_t steady = count > kMatricesAhead ? count - kMatricesAhead : 0;
  uint64_t i = 0;
  while (i < steady) {
    const uint64_t end = std::min(steady, i + kReserveBlock);
    reserve(end - i);
    for (; i < end; ++i) {
      ahead(i + kKeysAhead);
      step(i, std::true_type{});
    }
  }
  reserve(count - i);
  for (; i < count; ++i) {
    if (i + kKeysAhead < count) ahead(i + kKeysAhead);
    step(i, std::false_type{});
  }
}

}  // namespace

uint64_t SceneInterpolator::IndexOlder(const InterpScene& a) {
  const InterpItem* const items = a.items;
  const uint64_t count = a.count;
  first_of_id_.Clear();
  families_.Clear();
  // At most one record, one listed draw and one placement per draw: the arrays are written
  // through local pointers and counts (stores through members' pointers would have the compiler
  // load the members again) and cut to their use at the end.
  older_records_.resize(count);
  older_items_.resize(count);
  previous_.resize(count);
  older_of_.resize(count);
  OlderRecord* const records = older_records_.data();
  OlderItem* const listed = older_items_.data();
  PrevInstance* const placements = previous_.data();
  OlderOf* const of_all = older_of_.data();
  // The older picture's keys are the first in keys_: a record's number is its key's.
  uint32_t records_used = 0, listed_used = 0, placements_used = 0;
  // The last rigid draw's id, key, record and first placement of its id: a draw of the same
  // placement as the one before it (a body drawn in several parts) takes them without a look-up.
  // Tagged ids are not 0, so no draw matches before the first.
  uint64_t last_id = 0, last_key = 0;
  uint32_t last_record = kNone, last_first = kNone;
  uint64_t vertices = 0;
  // Each tagged draw's key is worked out kKeysAhead draws before its insert and its home slots
  // asked for then (as in MatchDraws).
  uint64_t ahead[2 * kKeysAhead];
  auto work_ahead = [&](uint64_t j) {
    const InterpItem& item = items[j];
    if (item.tag.id == 0 || item.tag.kind == 0) return;
    if (item.tag.kind == 2) {
      const uint64_t key = RunKey(item.tag);
      ahead[j % (2 * kKeysAhead)] = key;
      keys_.Prefetch(key);
    } else if (item.matrices != nullptr) {  // any other kind is indexed as a rigid draw
      const uint64_t key = PlacementKey(item.tag, item.matrices);
      ahead[j % (2 * kKeysAhead)] = key;
      keys_.Prefetch(key);
      first_of_id_.Prefetch(item.tag.id);
    }
  };
  // At most one key of each table per draw.
  auto reserve = [this](uint64_t draws) {
    keys_.Reserve(draws);
    first_of_id_.Reserve(draws);
  };
  auto index = [&](uint64_t i, auto steady) __attribute__((always_inline)) {
    const InterpItem& item = items[i];
    vertices += item.count;
    OlderOf& of = of_all[i];
    of = {kNone, kNone};
    if (item.tag.id == 0 || item.tag.kind == 0) return;
    const uint32_t index = static_cast<uint32_t>(i);
    bool added = false;
    if (item.tag.kind == 2) {
      const uint32_t record =
          keys_.InsertReserved(ahead[i % (2 * kKeysAhead)], records_used, &added);
      of.record = record;
      if (added) {
        records[records_used++] = {index, kNone, kNone};
      } else if (records[record].run == kNone) {
        records[record].run = index;
      }
      return;
    }
    if (item.matrices == nullptr) return;
    PrefetchTranslation<decltype(steady)::value>(items, count, i);
    const uint64_t k = ahead[i % (2 * kKeysAhead)];
    const uint32_t node = listed_used++;
    listed[node] = {index, kNone};
    if (item.tag.id == last_id && k == last_key) {
      of = {last_record, last_first};
      OlderRecord& placement = records[last_record];
      listed[placement.last_item].next = node;
      placement.last_item = node;
      return;
    }
    const uint32_t record = keys_.InsertReserved(k, records_used, &added);
    if (added) {
      records[records_used++] = {kNone, node, node};
    } else {
      OlderRecord& placement = records[record];
      if (placement.first_item == kNone) {
        placement.first_item = node;
      } else {
        listed[placement.last_item].next = node;
      }
      placement.last_item = node;
    }
    const uint32_t first = first_of_id_.InsertReserved(item.tag.id, placements_used, &added);
    of = {record, first};
    last_id = item.tag.id, last_key = k, last_record = record, last_first = first;
    if (!added) {
      // The id's placements: this one may be among them (drawn again after other draws), else
      // it joins them at the end. A placement's record stands for its key.
      uint32_t n = first;
      while (placements[n].record != record && placements[n].next != kNone) n = placements[n].next;
      if (placements[n].record == record) return;
      placements[n].next = placements_used;
    }
    const uint32_t entry = placements_used++;
    const float* m = item.matrices;
    placements[entry] = {k, {m[12], m[13], m[14]}, index, record, kNone, false};
    if (item.tag.family_or_part != 0) families_.Append(item.tag.family_or_part, entry);
  };
  ForDrawsAhead(count, reserve, work_ahead, index);
  older_records_.resize(records_used);
  older_items_.resize(listed_used);
  previous_.resize(placements_used);
  // Records without placement or accumulator, their bits all set: a fill rather than a loop.
  newer_records_.resize(records_used);
  // An empty vector's data() may be null, which memset must never get, even for no bytes.
  if (records_used != 0)
    std::memset(newer_records_.data(), 0xFF, records_used * sizeof(NewerRecord));
  return vertices;
}

[[gnu::always_inline]] inline uint64_t SceneInterpolator::MatchObject(
    const InterpScene& a, const InterpItem& b, uint64_t key, uint64_t older_hint, Object& obj) {
  // The first pass's fields; the rest are written by the placements where matched.
  obj.valid = obj.matched = obj.carried = obj.carry = false;

  // The id's placements: those of the older draw at the hint when it has the same id.
  uint32_t first = kNone;
  if (older_hint < a.count && older_of_[older_hint].list != kNone &&
      a.items[older_hint].tag.id == b.tag.id) {
    first = older_of_[older_hint].list;
  } else if (const uint32_t* found = first_of_id_.Find(b.tag.id); found != nullptr) {
    first = *found;
  }
  auto next_of_id = [this](uint32_t n) { return previous_[n].next; };
  double p[3];
  Translation(b.matrices, p);
  double du = 0.0;
  PrevInstance* u = NearestIn(first, [](uint32_t n) { return n; }, next_of_id, p, &du);
  if (b.tag.family_or_part != 0) {
    double df = 0.0;
    PrevInstance* f = NearestIn(
        families_.First(b.tag.family_or_part), [this](uint32_t n) { return families_.Value(n); },
        [this](uint32_t n) { return families_.Next(n); }, p, &df);
    if (f != nullptr && f != u && (u == nullptr || df < du * 0.5)) {
      u = f;
      du = df;
      ++counters_.family_matches;
    }
  }
  if (u == nullptr) {
    ++counters_.unmatched;
    return kNoItem;
  }
  if (du > options_.match_radius) {
    ++counters_.snaps;
    return kNoItem;
  }
  u->used = true;
  obj.matched = true;
  obj.matched_key = u->instance_key;
  obj.matched_record = u->record;
  obj.older_matrices = a.items[u->item].matrices;
  obj.newer_matrices = b.matrices;
  obj.turn_arg = 1.0;  // no turn: a placement whose decomposition fails keeps it
  if (options_.verbose && du > 0.05) {
    size_t of = 0;
    for (uint32_t n = first; n != kNone; n = next_of_id(n)) ++of;
    std::fprintf(stderr,
                 "[orve.interp] instance %llx (id %llx) matched a previous instance %.3f units "
                 "away (of %zu)\n",
                 static_cast<unsigned long long>(key), static_cast<unsigned long long>(b.tag.id),
                 du, of);
  }
  return u->item;
}

bool SceneInterpolator::Interpolate(const InterpScene& a, const InterpScene& b, double fraction,
                                    std::vector<InterpOutput>& out) {
  ++counters_.calls;
  kernels_ = options_.vector_kernels ? &FastInterpKernels() : &PlainInterpKernels();
  const double t = std::isnan(fraction) ? 0.0 : std::min(std::max(fraction, 0.0), 1.0);
  vertices_.clear();
  accums_.clear();
  accum_keys_.clear();
  keys_.Clear();
  newer_records_.clear();

  double view[16], projection[16];
  bool snapped = false;
  const bool camera_usable =
      InterpolateCamera(a.camera, b.camera, t, options_, view, projection, &snapped);

  if (b.cut || snapped) {
    ++counters_.passed_whole;
    out.clear();
    out.reserve(b.count);
    for (uint64_t i = 0; i < b.count; ++i) out.push_back(Unchanged(b.items[i]));
    counters_.newest += b.count;
    ForgetLastOutput();
    last_shown_.clear();
    return false;
  }

  double vp[16] = {};
  if (camera_usable) Multiply4(view, projection, vp);
  UpdateSerial(b);
  // The vertex buffer holds at most both pictures' vertices; it is sized before the output.
  uint64_t total = IndexOlder(a);
  total += MatchDraws(a, b, camera_usable);

  // Then the matched placements' maths, which depend on nothing but their own two draws.
  PlaceObjects(a, {t, options_.instance_snap_angle, vp, b.origin_x, b.origin_y, b.scale});

  // Then the output, in picture order, a chunk of draws at a time: their vertices first, one
  // draw's after another's, then their records and checks.
  // The output records are written in place, at most one per draw and per carried draw: `out`
  // is only grown (a caller that keeps it has it cleared at most once) and then cut to its use.
  StartOutput(total);
  const size_t most_outputs = b.count + carried_.size();
  if (out.size() < most_outputs) out.resize(most_outputs);
  InterpOutput* next = out.data();
  for (uint64_t first = 0; first < b.count; first += kOutputChunk) {
    const uint64_t end = std::min(b.count, first + kOutputChunk);
    MoveVertices(a, b, first, end, t);
    next = OutputRecords(a, b, first, end, next);
  }
  out.resize(static_cast<size_t>(next - out.data()));
  EndOutput();

  if (options_.displacement_checks) {
    KeepShownOrderSized();
    CheckDisplacements(false, t, nullptr, &a);
  }
  return true;
}

uint64_t SceneInterpolator::MatchDraws(const InterpScene& a, const InterpScene& b,
                                       bool camera_usable) {
  const uint32_t older_count = static_cast<uint32_t>(older_records_.size());
  // The older draw at the same place, shifted by the last match's offset, is tried before the
  // tables: pictures mostly draw the same things in the same order.
  const InterpItem* const items = b.items;
  const uint64_t count = b.count;
  const InterpItem* const older = a.items;
  const OlderOf* const older_of = older_of_.data();
  const OlderRecord* const older_records = older_records_.data();
  lookups_.resize(count);
  Lookup* const lookups = lookups_.data();
  // At most one placement and one new record per draw: written through local pointers and cut to
  // their use at the end (objects_ and newer_records_ are made without clearing).
  objects_.resize(count);
  Object* const objects = objects_.data();
  uint32_t objects_used = 0;
  newer_records_.resize(older_count + count);
  NewerRecord* const newer_records = newer_records_.data();
  const bool checks = options_.displacement_checks;
  uint64_t total = 0;
  int64_t shift = 0;
  // The last placement's id, key, record and object (tagged ids are not 0).
  uint64_t last_id = 0, last_key = 0;
  uint32_t last_record = kNone, last_object = kNone;
  // The newer picture's record of `key`, a new one where the key is new (a record's number is its
  // key's in keys_); `*added` tells which.
  auto record_for = [&](uint64_t key, bool* added) {
    const uint32_t r = keys_.InsertReserved(key, static_cast<uint32_t>(keys_.size()), added);
    if (*added) newer_records[r] = {kNone, kNone};
    return r;
  };
  // A rigid draw's key is worked out kKeysAhead draws before its look-up and its home slot asked
  // for then: the slots are a random walk through a table that the passes' streams push out of
  // the second-level cache.
  uint64_t ahead[2 * kKeysAhead];
  auto work_ahead = [&](uint64_t j) {
    const InterpItem& item = items[j];
    if (item.tag.id != 0 && item.tag.kind == 1 && item.matrices != nullptr && camera_usable) {
      const uint64_t key = PlacementKey(item.tag, item.matrices);
      ahead[j % (2 * kKeysAhead)] = key;
      keys_.Prefetch(key);
    }
  };
  auto reserve = [this](uint64_t draws) { keys_.Reserve(draws); };  // at most one key a draw
  auto match = [&](uint64_t i, auto steady) __attribute__((always_inline)) {
    const InterpItem& item = items[i];
    const InterpTag& tag = item.tag;
    total += item.count;
    Lookup& look = lookups[i];
    if (tag.id == 0 || tag.kind == 0) {
      look.plan = kAsDrawn;
      return;
    }
    bool added = false;
    const uint64_t hint = i + static_cast<uint64_t>(shift);
    if (tag.kind == 2) {
      const uint64_t key = RunKey(tag);
      // The record of the same key, the checks' too; records below older_count are the older
      // picture's.
      uint32_t older_record = kNone, newer_record = kNone;
      if (hint < a.count && older[hint].tag.kind == 2 && older[hint].tag.id == tag.id &&
          older[hint].tag.family_or_part == tag.family_or_part) {
        older_record = older_of[hint].record;
        if (checks) newer_record = older_record;
      } else {
        uint32_t record = kNone;
        if (checks) {
          record = newer_record = record_for(key, &added);
        } else if (const uint32_t* found = keys_.Find(key); found != nullptr) {
          record = *found;
        }
        if (record < older_count) older_record = record;
      }
      const uint32_t run = older_record == kNone ? kNone : older_records[older_record].run;
      Plan plan = kRunUnmatched;
      if (run != kNone) {
        shift = static_cast<int64_t>(run) - static_cast<int64_t>(i);
        plan = older[run].count == item.count && item.count != 0 ? kRunBlended : kAsDrawn;
        if (older[run].count != item.count) {
          ++counters_.count_mismatches;
          if (options_.verbose) {
            std::fprintf(stderr,
                         "[orve.interp] vertex run %llx part %u: %u vertices now, %u in the "
                         "previous picture (newest as it is)\n",
                         static_cast<unsigned long long>(tag.id), tag.family_or_part, item.count,
                         older[run].count);
          }
        }
      }
      look = {key, older_record, newer_record, run, plan};
    } else if (tag.kind == 1 && item.matrices != nullptr && camera_usable) {
      PrefetchTranslation<decltype(steady)::value>(items, count, i);
      const uint64_t key = ahead[i % (2 * kKeysAhead)];
      // A further draw of the placement just before it shares its record and its match.
      if (tag.id != last_id || key != last_key) {
        last_id = tag.id, last_key = key, last_record = record_for(key, &added);
        NewerRecord& record = newer_records[last_record];
        if (record.object == kNone) {
          last_object = record.object = objects_used++;
          const uint64_t matched = MatchObject(a, item, key, hint, objects[last_object]);
          if (matched != kNoItem) shift = static_cast<int64_t>(matched) - static_cast<int64_t>(i);
        } else {
          last_object = record.object;
        }
      }
      look = {key, kNone, last_record, last_object, kPlaced};
      // Any of the placement's draws may be the one that carries its older draws.
      if (tag.carry != 0) objects[last_object].carry = true;
    } else {
      // The checks' record of any other tagged draw (runs and placements have theirs).
      look.key = tag.id;
      look.older_record = kNone;
      look.newer_record = checks ? record_for(tag.id, &added) : kNone;
      look.plan = kAsDrawn;
    }
  };
  ForDrawsAhead(count, reserve, work_ahead, match);
  objects_.resize(objects_used);
  newer_records_.resize(keys_.size());
  return total;
}

// The chunk's vertices in picture order; a placement's carried draws come before the first of its
// draws that carries them. The jobs are gathered first and done in one go.
void SceneInterpolator::MoveVertices(const InterpScene& a, const InterpScene& b, uint64_t first,
                                     uint64_t end, double t) {
  jobs_queued_ = carried_queued_ = 0;
  for (uint64_t i = first; i < end; ++i) {
    const InterpItem& item = b.items[i];
    const Lookup& look = lookups_[i];
    Drawn& drawn = drawn_[i - first];
    drawn.start = kUnmoved;
    if (look.plan == kRunBlended) {
      jobs_[jobs_queued_++] = {item.vertices, a.items[look.target].vertices, nullptr, &drawn.start,
                               item.count};
    } else if (look.plan == kPlaced) {
      Object& obj = objects_[look.target];
      if (obj.valid) {
        if (item.tag.carry != 0 && obj.matched && !obj.carried) QueueCarried(a, obj);
        jobs_[jobs_queued_++] = {item.vertices, nullptr, &obj.k, &drawn.start, item.count};
      }
    } else if (look.plan == kRunUnmatched) {
      ++counters_.unmatched;
    }
    drawn.carried_end = carried_queued_;
  }
  const VertexParams params{b.origin_x, b.origin_y, b.scale, t, options_.run_jump_limit};
  orve_draw_vertex* out = vertices_.data() + vertices_used_;
  vertices_used_ +=
      kernels_->move != nullptr
          ? kernels_->move(jobs_.data(), jobs_queued_, params, out, vertices_used_)
          : MoveSteps(*kernels_, jobs_.data(), jobs_queued_, params, out, vertices_used_);
}

InterpOutput* SceneInterpolator::OutputRecords(const InterpScene& a, const InterpScene& b,
                                              uint64_t first, uint64_t end, InterpOutput* out) {
  const bool checks = options_.displacement_checks;
  // The accumulators are at most one per draw: sized once, cut to their use after the last chunk.
  if (checks && first == 0) {
    accums_.resize(b.count);
    accums_used_ = 0;
  }
  uint32_t carried = 0;
  for (uint64_t i = first; i < end; ++i) {
    const InterpItem& item = b.items[i];
    const Drawn& drawn = drawn_[i - first];
    for (; carried < drawn.carried_end; ++carried) {
      const CarriedOutput& c = carried_out_[carried];
      if (c.start == kJobFailed) continue;
      const InterpItem& older = a.items[c.item];
      *out++ = {older.state, vertices_.data() + c.start, older.count, 0,
                static_cast<uint8_t>(older.particle ? 1 : 0)};
      ++counters_.carried;
    }
    const InterpTag& tag = item.tag;
    const bool run = tag.kind == 2;  // of the draws with jobs, the others are rigid ones
    const bool moved = drawn.start != kUnmoved && drawn.start != kJobFailed;
    if (moved) {
      ++(run ? counters_.runs : counters_.rigid);
    } else {
      if (drawn.start == kJobFailed) ++(run ? counters_.run_jumps : counters_.unprojectable);
      ++counters_.newest;
    }
    // Written field by field: a copy from a temporary reads back its small fields' stores as one.
    InterpOutput& own = *out++;
    own.state = item.state;
    own.vertices = moved ? vertices_.data() + drawn.start : item.vertices;
    own.count = item.count;
    own.frame_copy = static_cast<uint8_t>(item.frame_copy ? 1 : 0);
    own.particle = static_cast<uint8_t>(item.particle ? 1 : 0);
    if (checks && tag.id != 0 && tag.kind != 0) Accumulate(a, item, own, lookups_[i]);
  }
  if (checks && end == b.count) accums_.resize(accums_used_);
  return out;
}

}  // namespace orvo::orve
