// Displacement checks: follow each tagged object's vertex centre from one displayed image to the
// next and compare that step with the step the object made between the two game pictures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "engine/orve/interp_common.h"
#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {

using namespace interp;

namespace {

using Pair = double __attribute__((vector_size(16)));

// std::hypot(x, y), without the call where one side is 0: hypot(x, ±0) is |x| (C's Annex F),
// which is |x| + 0. A still object, or one moving along an axis, has such a step. A NaN goes to
// the call, which passes it on as it does.
inline double Length(double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double sum = ax + ay;
  // The smaller side, not below 0, is not above 0 where one side is 0 (or where it is NaN, and
  // then the sum is NaN too, which goes to the call): one test of the flags.
  if (!(std::min(ax, ay) > 0.0) && sum == sum) return sum;
  return std::hypot(x, y);
}

// A number not above Length(x, y): Length itself where one side is 0, else the root of the sum of
// squares, less a part in 10^12, where that sum lies in [2^-1000, 2^1000] (there the root is
// within a few units in the last place of the hypot, whatever underflows); else -infinity (a NaN
// too).
inline double LengthBelow(double x, double y) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double sum = ax + ay;
  if (!(std::min(ax, ay) > 0.0) && sum == sum) return sum;
  const double square = x * x + y * y;
  if (square >= 0x1p-1000 && square <= 0x1p1000) return std::sqrt(square) * (1.0 - 1e-12);
  return -INFINITY;
}

}  // namespace

[[gnu::always_inline]] inline void SceneInterpolator::AddOlderDraws(const InterpScene& a,
                                                                  uint32_t older_record,
                                                                  double* sum, uint64_t* n) const {
  for (uint32_t i = older_records_[older_record].first_item; i != kNone; i = older_items_[i].next) {
    const InterpItem& item = a.items[older_items_[i].item];
    if (item.tag.kind != 1) continue;
    AddVertices(item.vertices, item.count, sum, n);
  }
}

// A vertex's x and y, widened: one conversion that reads them from memory (GCC loads the pair
// into a register first, an instruction more each time).
[[gnu::always_inline]] inline Pair XY(const orve_draw_vertex& v) {
#if defined(__GNUC__) && defined(__SSE2__)
  Pair r;
#ifdef __AVX__
  asm("vcvtps2pd %1, %0" : "=x"(r) : "m"(v));
#else
  asm("cvtps2pd %1, %0" : "=x"(r) : "m"(v));
#endif
  return r;
#else
  return Pair{static_cast<double>(v.x), static_cast<double>(v.y)};
#endif
}

// The vertex `at` bytes into a draw's vertices.
[[gnu::always_inline]] inline const orve_draw_vertex& At(const orve_draw_vertex* v, uint64_t at) {
  return *reinterpret_cast<const orve_draw_vertex*>(reinterpret_cast<const char*>(v) + at);
}

// A pair's second lane, in one instruction (GCC copies the pair and unpacks the copy).
[[gnu::always_inline]] inline double High(Pair x) {
#if defined(__GNUC__) && defined(__SSE2__)
  Pair r;
#ifdef __AVX__
  asm("vpermilpd $1, %1, %0" : "=x"(r) : "x"(x));
#else
  asm("pshufd $0xee, %1, %0" : "=x"(r) : "x"(x));
#endif
  return r[0];
#else
  return x[1];
#endif
}

// A draw that starts its object's accumulator: its sums from 0 in registers, written once. The
// drawn, the newer and the previous vertices go through one loop where the previous draw (an
// older run, or a placement's first older rigid draw) has the newer draw's count, as a blended
// run and a kept placement have: one chain of sums each, in vertex order, as separate loops make.
// The general form, out of line: StartAccum takes the common starts.
[[gnu::noinline]] void SceneInterpolator::StartAccumAny(const InterpScene& a, const InterpItem& b,
                                                       const InterpOutput& shown,
                                                       const Lookup& look) {
  const uint64_t key = look.key;
  const uint32_t older_record = look.older_record;
  NewerRecord& record = newer_records_[look.newer_record];
  record.accum = accums_used_++;
  if (options_.verbose) accum_keys_.push_back(key);
  Accum& acc = accums_[record.accum];
  const InterpTag& tag = b.tag;
  // The previous draw summed with the newer one, and where its record lists further older
  // rigid draws to add after it, the first of those.
  const orve_draw_vertex* p = nullptr;
  uint32_t p_count = 0;
  uint32_t further = kNone;
  uint64_t lookup_key = 0;
  uint32_t previous_record = 0;
  double turn_arg = 1.0;
  bool run_previous = false, older_added = false, older_at_check = false;
  if (tag.kind == 2) {
    if (older_record != kNone && older_records_[older_record].run != kNone) {
      const OlderRecord& older = older_records_[older_record];
      const InterpItem& prev = a.items[older.run];
      p = prev.vertices;
      p_count = prev.count;
      lookup_key = key;
      previous_record = older_record;
      run_previous = true;
      // The record's older rigid draws, if any (keys that collide), are added at the check.
      older_at_check = older.first_item != kNone;
    }
  } else if (look.plan == kPlaced) {
    if (objects_[look.target].matched) {
      const Object& obj = objects_[look.target];
      lookup_key = obj.matched_key;
      previous_record = obj.matched_record;
      turn_arg = obj.turn_arg;
      // The placement's older draws now, while they are likely in the cache (its carried draws
      // have just been drawn).
      older_added = true;
      for (uint32_t i = older_records_[previous_record].first_item; i != kNone;
           i = older_items_[i].next) {
        const InterpItem& item = a.items[older_items_[i].item];
        if (item.tag.kind != 1) continue;
        p = item.vertices;
        p_count = item.count;
        further = older_items_[i].next;
        break;
      }
    }
  }
  const uint32_t both = b.count;
  const orve_draw_vertex* o = shown.vertices;
  const orve_draw_vertex* v = b.vertices;
  Pair output = {0.0, 0.0}, current = {0.0, 0.0}, previous = {0.0, 0.0};
  double square = 0.0;
  uint64_t previous_count = 0;
  // The sums' loop, with the previous draw's vertices or without them.
  auto sum = [&](auto with_previous) {
    for (uint32_t i = 0; i < both; ++i) {
      output += XY(o[i]);
      const Pair c = XY(v[i]);
      current += c;
      const Pair squares = c * c;
      square += squares[0] + squares[1];
      if constexpr (decltype(with_previous)::value) previous += XY(p[i]);
    }
  };
  if (p != nullptr && p_count == both) {
    sum(std::true_type{});
    previous_count = both;
  } else {
    sum(std::false_type{});
    if (p != nullptr) {
      double sum[2] = {0.0, 0.0};
      AddVertices(p, p_count, sum, &previous_count);
      previous = Pair{sum[0], sum[1]};
    }
  }
  if (further != kNone) {
    double sum[2] = {previous[0], previous[1]};
    for (uint32_t i = further; i != kNone; i = older_items_[i].next) {
      const InterpItem& item = a.items[older_items_[i].item];
      if (item.tag.kind != 1) continue;
      AddVertices(item.vertices, item.count, sum, &previous_count);
    }
    previous = Pair{sum[0], sum[1]};
  }
  std::memcpy(acc.output_sum, &output, sizeof output);
  std::memcpy(acc.current_sum, &current, sizeof current);
  acc.current_square_sum = square;
  std::memcpy(acc.previous_sum, &previous, sizeof previous);
  acc.turn_arg = turn_arg;
  acc.count = both;
  acc.previous_count = previous_count;
  acc.lookup_key = lookup_key;
  acc.previous_record = previous_record;
  acc.moved = o != v;
  acc.run_previous = run_previous;
  acc.older_added = older_added;
  acc.older_at_check = older_at_check;
}

// StartAccumAny for the common starts, without the verbose text: a draw whose previous draw has
// its count (or which has none) and whose record lists no further older rigid draws. It calls
// nothing, so that it needs no saved registers. Each field is written as soon as it is known; any
// other start goes to StartAccumAny, which takes the same accumulator and writes it whole.
[[gnu::always_inline]] inline void SceneInterpolator::StartAccum(const InterpScene& a,
                                                                  const InterpItem& b,
                                                                  const InterpOutput& shown,
                                                                  const Lookup& look,
                                                                  uint32_t& accum) {
  if (options_.verbose) return StartAccumAny(a, b, shown, look);
  const uint32_t index = accums_used_++;
  accum = index;
  // StartAccumAny takes the accumulator again.
  auto any = [&] {
    --accums_used_;
    StartAccumAny(a, b, shown, look);
  };
  Accum& acc = accums_[index];
  const uint32_t both = b.count;
  const orve_draw_vertex* p = nullptr;
  auto without_previous = [&] {
    acc.lookup_key = 0;
    acc.previous_record = 0;
    acc.turn_arg = 1.0;
    acc.run_previous = acc.older_added = acc.older_at_check = false;
  };
  if (b.tag.kind == 2) {
    const uint32_t older_record = look.older_record;
    if (older_record != kNone && older_records_[older_record].run != kNone) {
      const OlderRecord& older = older_records_[older_record];
      const InterpItem& prev = a.items[older.run];
      if (prev.count != both) return any();
      p = prev.vertices;
      acc.lookup_key = look.key;
      acc.previous_record = older_record;
      acc.turn_arg = 1.0;
      acc.run_previous = true;
      acc.older_added = false;
      // The record's older rigid draws, if any (keys that collide), are added at the check.
      acc.older_at_check = older.first_item != kNone;
    } else {
      without_previous();
    }
  } else if (look.plan == kPlaced && objects_[look.target].matched) {
    const Object& obj = objects_[look.target];
    acc.lookup_key = obj.matched_key;
    acc.previous_record = obj.matched_record;
    acc.turn_arg = obj.turn_arg;
    acc.run_previous = false;
    // The placement's older draws now, while they are likely in the cache (its carried draws
    // have just been drawn).
    acc.older_added = true;
    acc.older_at_check = false;
    for (uint32_t i = older_records_[obj.matched_record].first_item; i != kNone;
         i = older_items_[i].next) {
      const InterpItem& item = a.items[older_items_[i].item];
      if (item.tag.kind != 1) continue;
      if (item.count != both || older_items_[i].next != kNone) return any();
      p = item.vertices;
      break;
    }
  } else {
    without_previous();
  }
  const orve_draw_vertex* o = shown.vertices;
  const orve_draw_vertex* v = b.vertices;
  acc.count = both;
  acc.moved = o != v;
  Pair output = {0.0, 0.0}, current = {0.0, 0.0}, previous = {0.0, 0.0};
  double square = 0.0;
  // The sums' loop, with the previous draw's vertices or without them.
  // One byte offset steps through the three draws (an index times 28 is no address).
  auto sum = [&](auto with_previous) {
    const uint64_t end = uint64_t{both} * sizeof(orve_draw_vertex);
    for (uint64_t at = 0; at != end; at += sizeof(orve_draw_vertex)) {
      output += XY(At(o, at));
      const Pair c = XY(At(v, at));
      current += c;
      const Pair squares = c * c;
      square += squares[0] + High(squares);
      if constexpr (decltype(with_previous)::value) previous += XY(At(p, at));
    }
  };
  if (p != nullptr) {
    sum(std::true_type{});
    acc.previous_count = both;
  } else {
    sum(std::false_type{});
    acc.previous_count = 0;
  }
  std::memcpy(acc.output_sum, &output, sizeof output);
  std::memcpy(acc.current_sum, &current, sizeof current);
  acc.current_square_sum = square;
  std::memcpy(acc.previous_sum, &previous, sizeof previous);
}

// A further draw of an object (its record has an accumulator): its accumulator worked on in
// registers and written once. Out of line, apart from the starting draws' code.
[[gnu::noinline]] void SceneInterpolator::AddToAccum(const InterpScene& a, const InterpItem& b,
                                                    const InterpOutput& shown, const Lookup& look,
                                                    uint32_t index) {
  const InterpTag& tag = b.tag;
  const uint64_t key = look.key;
  const uint32_t older_record = look.older_record;
  Accum acc = accums_[index];
  // The drawn and the newer vertices in one loop (two independent chains of sums, each in
  // vertex order); the output draw has the newer draw's count.
  const uint32_t both = b.count;
  double ox = acc.output_sum[0], oy = acc.output_sum[1];
  double cx = acc.current_sum[0], cy = acc.current_sum[1], square = acc.current_square_sum;
  const orve_draw_vertex* o = shown.vertices;
  const orve_draw_vertex* v = b.vertices;
  for (uint32_t i = 0; i < both; ++i) {
    ox += o[i].x;
    oy += o[i].y;
    cx += v[i].x;
    cy += v[i].y;
    square += static_cast<double>(v[i].x) * v[i].x + static_cast<double>(v[i].y) * v[i].y;
  }
  acc.output_sum[0] = ox;
  acc.output_sum[1] = oy;
  acc.current_sum[0] = cx;
  acc.current_sum[1] = cy;
  acc.current_square_sum = square;
  acc.count += both;
  acc.moved |= shown.vertices != b.vertices;

  if (tag.kind == 2) {
    if (older_record != kNone && older_records_[older_record].run != kNone) {
      if (acc.older_added) {
        // A run after a placement's draws (keys that collide): the previous vertices are the
        // runs' first, so the placement's older draws are added at the check instead.
        acc.previous_sum[0] = acc.previous_sum[1] = 0.0;
        acc.previous_count = 0;
        acc.older_added = false;
      }
      const OlderRecord& older = older_records_[older_record];
      const InterpItem& prev = a.items[older.run];
      AddVertices(prev.vertices, prev.count, acc.previous_sum, &acc.previous_count);
      acc.lookup_key = key;
      acc.previous_record = older_record;
      acc.run_previous = true;
      // The record's older rigid draws, if any (keys that collide), are added at the check.
      acc.older_at_check = older.first_item != kNone;
    }
  } else if (look.plan == kPlaced) {
    if (objects_[look.target].matched) {
      const Object& obj = objects_[look.target];
      acc.lookup_key = obj.matched_key;
      acc.previous_record = obj.matched_record;
      acc.turn_arg = obj.turn_arg;
      if (!acc.older_added && !acc.run_previous) {
        // The placement's older draws now, while they are likely in the cache (its carried
        // draws have just been drawn).
        acc.older_added = true;
        AddOlderDraws(a, obj.matched_record, acc.previous_sum, &acc.previous_count);
      }
      acc.older_at_check = !acc.older_added;
    }
  }
  accums_[index] = acc;
}

void SceneInterpolator::Accumulate(const InterpScene& a, const InterpItem& b,
                                   const InterpOutput& shown, const Lookup& look) {
  NewerRecord& record = newer_records_[look.newer_record];
  if (record.accum == kNone) {
    StartAccum(a, b, shown, look, record.accum);
  } else {
    AddToAccum(a, b, shown, look, record.accum);
  }
}

uint32_t SceneInterpolator::AccumAt(uint32_t newer_record, uint64_t key) {
  NewerRecord& record = newer_records_[newer_record];
  if (record.accum != kNone) return record.accum;
  record.accum = static_cast<uint32_t>(accums_.size());
  Accum& acc = accums_.emplace_back();
  // Pairs stored as pairs: the sums are loaded so right after (a block clear cannot pass its
  // values on to those loads before it is written out).
  const Pair zero = {0.0, 0.0};
  std::memcpy(acc.output_sum, &zero, sizeof zero);
  std::memcpy(acc.current_sum, &zero, sizeof zero);
  std::memcpy(acc.previous_sum, &zero, sizeof zero);
  acc.current_square_sum = 0.0;
  acc.turn_arg = 1.0;
  acc.count = acc.previous_count = 0;
  accum_keys_.push_back(key);
  acc.lookup_key = 0;
  acc.previous_record = 0;
  acc.moved = acc.run_previous = acc.older_added = acc.older_at_check = false;
  return record.accum;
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
  accum_keys_.clear();
  objects_.clear();
  keys_.Clear();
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
    const uint32_t index = AccumAt(NewerRecordFor(key), key);
    if (accums_.size() != before) {
      shown_order_.emplace(key, index);
      if (shown_objects_.size() < accums_.size()) shown_objects_.resize(accums_.size());
      shown_objects_[index] = {};
    }
    Accum& acc = accums_[index];
    AddVertices(item.vertices, item.count, acc.output_sum, &acc.count);
    acc.current_sum[0] = acc.output_sum[0];
    acc.current_sum[1] = acc.output_sum[1];
    acc.moved = true;
    ShownObject& object = shown_objects_[index];
    object.id = tag.id;
    if (item.matrices != nullptr) Translation(item.matrices, object.position);
  }

  shown_order_widest_ = std::max(shown_order_widest_, shown_order_.size());
  shown_order_list_.clear();
  for (const auto& [key, index] : shown_order_) shown_order_list_.push_back(index);
  for (const auto& [key, index] : shown_order_) {
    Accum& acc = accums_[index];
    const ShownObject& object = shown_objects_[index];
    const Centroid* found = nullptr;
    auto own = last_shown_.find(key);
    if (own != last_shown_.end()) {
      found = &own->second;
    } else {
      double best = 0.0;
      for (const auto& [k, c] : last_shown_) {
        if (c.id != object.id) continue;
        const double d = Distance3(c.position, object.position);
        if (d > options_.match_radius) continue;
        if (found == nullptr || d < best) found = &c, best = d;
      }
    }
    if (found != nullptr) {
      acc.previous_sum[0] = found->centre[0] * static_cast<double>(found->count);
      acc.previous_sum[1] = found->centre[1] * static_cast<double>(found->count);
      acc.previous_count = found->count;
      acc.lookup_key = key;
    }
  }
  CheckDisplacements(true, 1.0, &shown_order_list_, nullptr);
}

// What every object's check of one pass shares, and the pass's counts: a local of the pass, whose
// fields stay in registers (members would be loaded again after each store the checks make).
struct SceneInterpolator::CheckPass {
  double rest;               // 1 - t, the part of a step not yet made
  const InterpScene* older;  // null for a shown picture
  bool same, before;         // the last checked picture's serial is this one's, or the one before
  double below, above;       // spreads' squares surely under the limit, and surely not
  double limit, tolerance;
  bool verbose;
  const Accum* accums;
  OutputCentroid* centroids;
  const NewerRecord* last_records;
  const OutputCentroid* last_centroids;
  double last_rest;  // the rest of the pass that made them
  bool raise_only;   // the tolerance and the carried rest not below 0 (and not NaN)
  uint64_t checks, violations;  // added to the counters after the pass
};

namespace {

// A violation's line of the verbose text.
struct Displacement {
  uint64_t key, count;
  bool shown;
  double displayed, step, carried, arc;
  double prev[2], cur[2], before[2], now[2];
};

// Out of line: the checks' loop keeps its values in registers rather than ready for the call.
[[gnu::noinline, gnu::cold]] void Report(const Displacement& d) {
  std::fprintf(stderr,
               "[orve.interp] displacement: instance %llx (%llu vertices) %s step %.2f px, the "
               "pictures' step %.2f px (carried %.2f, arc %.2f) (prev %.1f,%.1f cur %.1f,%.1f "
               "shown-before %.1f,%.1f now %.1f,%.1f)\n",
               static_cast<unsigned long long>(d.key), static_cast<unsigned long long>(d.count),
               d.shown ? "picture" : "interpolated", d.displayed, d.step, d.carried, d.arc,
               d.prev[0], d.prev[1], d.cur[0], d.cur[1], d.before[0], d.before[1], d.now[0],
               d.now[1]);
}

}  // namespace

// A shown picture's centroid, kept with its object's id and position for the next picture.
[[gnu::always_inline]] inline void SceneInterpolator::KeepShownCentroid(uint32_t index,
                                                                        const double now[2],
                                                                        uint64_t count) {
  Centroid& full = scratch_shown_[accum_keys_[index]];
  full.centre[0] = now[0];
  full.centre[1] = now[1];
  full.count = count;
  std::memcpy(full.position, shown_objects_[index].position, sizeof full.position);
  full.id = shown_objects_[index].id;
}

// Inline in the pass's loops: the call cost about a fifth of the pass. A shown picture's
// checks (kShown) also keep its centroids with their ids and positions.
template <bool kShown>
[[gnu::always_inline]] inline void SceneInterpolator::CheckOne(uint32_t index, CheckPass& pass) {
  const Accum& acc = pass.accums[index];
  OutputCentroid& stored = pass.centroids[index];
  if (acc.count == 0) {
    stored.count = 0;
    return;
  }
  // An interpolated picture's previous placement: the older vertex runs, then the older rigid
  // draws of the placement (added with its first draw unless a run came first).
  double previous_sum[2] = {acc.previous_sum[0], acc.previous_sum[1]};
  uint64_t previous_count = acc.previous_count;
  if (pass.older != nullptr && acc.older_at_check) {
    AddOlderDraws(*pass.older, acc.previous_record, previous_sum, &previous_count);
  }
  const double n = static_cast<double>(acc.count);
  // The means two at a time, in registers: lanes divide one by one, so each gives the scalar
  // division's bits. (Sums stored one by one and loaded in pairs would wait for the stores.)
  const Pair cur_mean = Pair{acc.current_sum[0], acc.current_sum[1]} / Pair{n, n};
  const Pair square_prev = Pair{acc.current_square_sum, previous_sum[0]} / Pair{n, n};
  const double prev_y = previous_sum[1] / n;
  const Pair now_mean = Pair{acc.output_sum[0], acc.output_sum[1]} / Pair{n, n};
  const double cur[2] = {cur_mean[0], cur_mean[1]};
  const double now[2] = {now_mean[0], now_mean[1]};
  stored.centre[0] = now[0];
  stored.centre[1] = now[1];
  stored.count = acc.count;
  if (kShown) KeepShownCentroid(index, now, acc.count);
  // The spread is the root of spread_square, taken for the limit only near the limit.
  const double spread_square =
      std::max(square_prev[0] - cur[0] * cur[0] - cur[1] * cur[1], 0.0);
  const bool narrow = spread_square < pass.below ||
                      (!(spread_square > pass.above) && std::sqrt(spread_square) < pass.limit);
  // Only an object with previous vertices has a previous count (and its count is not 0).
  if (!narrow || !acc.moved || previous_count != acc.count) {
    stored.moving = false;
    return;
  }
  const double prev[2] = {square_prev[1], prev_y};
  stored.step[0] = cur[0] - prev[0], stored.step[1] = cur[1] - prev[1];
  stored.moving = true;
  CheckStep<kShown>(index, pass, prev, cur, now, spread_square);
}

// The displayed step's root of the sum of squares is within a few units in the last place of
// its hypot: where it stands clear below the bound by a part in 10^12 the hypot would too. The
// bound is first tried with numbers not above the pictures' step and the carried part (sums and
// products by a rest not below 0 keep the order), so that their hypots are taken only near it.
[[gnu::always_inline]] inline bool SceneInterpolator::ClearlyWithinStep(
    const CheckPass& pass, const OutputCentroid& last, double square, double sx, double sy) {
  // Without a root: a displayed step whose square stands clear below the pictures' step's square
  // (both squares' rounding, and an underflow's absolute part, lie far within the margins) is
  // below the step's hypot, which the carried part and the tolerance, neither below 0, only raise.
  const double step_square = sx * sx + sy * sy;
  if (pass.raise_only && step_square >= 0x1p-1000 && step_square <= 0x1p1000 &&
      square * (1.0 + 4e-12) < step_square * (1.0 - 4e-12)) {
    return true;
  }
  if (!(square < 1e300)) return false;
  const double rest = pass.last_rest;
  const double carried_below =
      !pass.before || !last.moving ? 0.0
      : rest >= 0.0                ? rest * LengthBelow(last.step[0], last.step[1])
                                   : -INFINITY;
  return std::sqrt(square) * (1.0 + 1e-12) < LengthBelow(sx, sy) + carried_below + pass.tolerance;
}

// A moving object's displayed step, from the last picture's centroid, against the pictures' step
// (current less previous centroid), the part of the last step still carried and the arc.
template <bool kShown>
[[gnu::always_inline]] inline void SceneInterpolator::CheckStep(uint32_t index, CheckPass& pass,
                                                                const double prev[2],
                                                                const double cur[2],
                                                                const double now[2],
                                                                double spread_square) {
  const Accum& acc = pass.accums[index];
  const double sx = cur[0] - prev[0], sy = cur[1] - prev[1];
  const uint32_t* entry = last_keys_.Find(acc.lookup_key);
  // The last picture's centroid, through its record's accumulator; a count of 0 marks an
  // object without one, and the object's own count is not 0 here.
  const uint32_t last = entry == nullptr ? kNone : pass.last_records[*entry].accum;
  if (last == kNone) return;
  const OutputCentroid& c = pass.last_centroids[last];
  if (c.count != acc.count || !(pass.same || pass.before)) return;
  const double dx = now[0] - c.centre[0], dy = now[1] - c.centre[1];
  ++pass.checks;
  const double square = dx * dx + dy * dy;
  if (ClearlyWithinStep(pass, c, square, sx, sy)) return;
  const double step = Length(sx, sy);
  const double carried_before =
      pass.before && c.moving ? pass.last_rest * Length(c.step[0], c.step[1]) : 0.0;
  const double allowed = step + carried_before;
  if (square < 1e300 && std::sqrt(square) * (1.0 + 1e-12) < allowed + pass.tolerance) return;
  const double displayed = Length(dx, dy);
  // The arc is not below 0, so the sum with it is not below the sum without it: the arc, a root
  // and a cosine, is worked out only where the step alone would not do.
  if (!(displayed > allowed + pass.tolerance)) return;
  const double turn = TurnOfArg(acc.turn_arg);
  const double arc =
      turn > 0.0 ? 2.0 * std::sqrt(spread_square) * (1.0 - std::cos(turn / 2.0)) : 0.0;
  if (!(displayed > allowed + arc + pass.tolerance)) return;
  ++pass.violations;
  if (pass.verbose) {
    Report({accum_keys_[index], acc.count, kShown, displayed, step, carried_before, arc,
            {prev[0], prev[1]}, {cur[0], cur[1]}, {c.centre[0], c.centre[1]},
            {now[0], now[1]}});
  }
}

void SceneInterpolator::CheckDisplacements(bool shown, double t,
                                           const std::vector<uint32_t>* order,
                                           const InterpScene* a) {
  if (shown) scratch_shown_.clear();
  centroids_.resize(accums_.size());
  CheckPass pass;
  pass.rest = 1.0 - t;
  pass.older = a;
  pass.same = last_output_serial_ == serial_;
  pass.before = serial_ > 0 && last_output_serial_ == serial_ - 1;
  // Squares of the spread below `below` have a root under the limit and those above `above` not:
  // the margin of 2^-50 covers the rounding of the root and of these bounds. A limit outside
  // [2^-400, 2^400] or NaN leaves every square to its root.
  const double limit = options_.displacement_spread_limit;
  pass.below = -1.0;
  pass.above = INFINITY;
  if (limit >= 0x1p-400 && limit <= 0x1p400) {
    pass.below = limit * limit * (1.0 - 0x1p-50);
    pass.above = limit * limit * (1.0 + 0x1p-50);
  }
  pass.limit = limit;
  pass.tolerance = options_.displacement_tolerance;
  pass.verbose = options_.verbose;
  pass.accums = accums_.data();
  pass.centroids = centroids_.data();
  pass.last_records = last_records_.data();
  pass.last_centroids = last_centroids_.data();
  pass.last_rest = last_rest_;
  pass.raise_only = pass.tolerance >= 0.0 && (!pass.before || last_rest_ >= 0.0);
  pass.checks = pass.violations = 0;
  if (order != nullptr) {
    for (uint32_t index : *order) CheckOne<true>(index, pass);
  } else {
    const uint32_t count = static_cast<uint32_t>(accums_.size());
    // The slots asked for kLookAhead ahead, up to the last kLookAhead (no test per object).
    const uint32_t ahead = count > kLookAhead ? count - static_cast<uint32_t>(kLookAhead) : 0;
    uint32_t index = 0;
    for (; index < ahead; ++index) {
      last_keys_.Prefetch(pass.accums[index + kLookAhead].lookup_key);
      CheckOne<false>(index, pass);
    }
    for (; index < count; ++index) CheckOne<false>(index, pass);
  }
  counters_.checks += pass.checks;
  counters_.violations += pass.violations;
  // The centroids are found next time through this picture's keys and records.
  last_centroids_.swap(centroids_);
  last_rest_ = pass.rest;
  last_records_.swap(newer_records_);
  last_output_serial_ = serial_;
  std::swap(last_keys_, keys_);
  if (shown) last_shown_.swap(scratch_shown_);
  accums_.clear();
  accum_keys_.clear();
}

void SceneInterpolator::ForgetLastOutput() {
  last_keys_.Clear();
  last_records_.clear();
  last_centroids_.clear();
}

void SceneInterpolator::ResetHistory() {
  ForgetLastOutput();
  last_shown_.clear();
  scratch_shown_.clear();
}

}  // namespace orvo::orve
