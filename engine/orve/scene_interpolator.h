// Pictures between two game pictures, for display rates above 60 frames a second.
//
// The interpolator takes the two newest handed-over pictures (A older, B newer) and a fraction t:
// the camera is blended, rigid instances are moved whole to their blended pose and re-projected,
// vertex runs (skinned parts) are blended vertex by vertex in screen space, and everything that
// cannot be matched or would jump is drawn as B drew it. It never touches the pictures' own
// vertices; moved vertices live in its own buffer. It also checks the displacement it causes.
// Render thread only; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/orve/draw.h"
#include "engine/orve/interp_kernels.h"
#include "engine/orve/interp_tables.h"

namespace orvo::orve {

struct InterpTag {
  uint64_t id = 0;              // identity of the instance or run across pictures; 0 untagged
  uint32_t family_or_part = 0;  // rigid: family (0 none); vertex run: part number
  uint8_t kind = 0;             // 0 none, 1 rigid instance, 2 vertex run
  uint8_t carry = 0;            // rigid: draw the older picture's opaque draws again, moved
};

struct InterpItem {
  const orve_draw_state* state = nullptr;
  const orve_draw_vertex* vertices = nullptr;  // triangle list
  uint32_t count = 0;
  bool frame_copy = false;
  InterpTag tag;
  const float* matrices = nullptr;  // model-to-world then model-to-screen, 2 x 16 f32 row-major
  bool particle = false;
};

struct InterpCamera {
  bool valid = false;
  float view[16] = {};
  float projection[16] = {};
};

struct InterpScene {
  const InterpItem* items = nullptr;
  uint64_t count = 0;
  InterpCamera camera;
  float origin_x = 0.0f, origin_y = 0.0f;  // pixel position + origin = screen-matrix position
  float scale = 0.0f;                       // screen-matrix units per pixel; <= 0 reads as 1
  bool cut = false;                         // on B: the two pictures must not be blended
  uint64_t serial = 0;                      // picture number; 0 none
};

struct InterpOutput {
  const orve_draw_state* state = nullptr;
  const orve_draw_vertex* vertices = nullptr;
  uint32_t count = 0;
  uint8_t frame_copy = 0;
  uint8_t particle = 0;
};

// An allocator whose resize leaves new elements uninitialised: the interpolator writes every
// vertex it adds, so clearing them first is wasted work.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class SceneInterpolator {
 public:
  using VertexBuffer = std::vector<orve_draw_vertex, UninitialisedAllocator<orve_draw_vertex>>;

  struct Options {
    double camera_snap_distance = 2.0;
    double camera_snap_angle = 30.0;
    double match_radius = 4.0;
    double instance_snap_angle = 60.0;
    double displacement_tolerance = 1.0;
    double displacement_spread_limit = 128.0;
    double run_jump_limit = 64.0;
    bool verbose = false;
    bool displacement_checks = true;
    bool vector_kernels = true;  // the CPU's vector forms of the inner loops (same results)
  };

  struct Counters {
    uint64_t calls = 0;
    uint64_t passed_whole = 0;
    uint64_t rigid = 0;
    uint64_t runs = 0;
    uint64_t newest = 0;
    uint64_t snaps = 0;
    uint64_t unmatched = 0;
    uint64_t carried = 0;
    uint64_t family_matches = 0;
    uint64_t unprojectable = 0;
    uint64_t count_mismatches = 0;
    uint64_t run_jumps = 0;
    uint64_t checks = 0;
    uint64_t violations = 0;
  };

  // An older placement, in a list of its id's placements in picture order.
  struct PrevInstance {
    uint64_t instance_key;
    float position[3];  // its translation, as drawn
    uint32_t item;
    uint32_t record;  // the older picture's record of instance_key
    uint32_t next;    // its id's next placement (kNone: none)
    bool used;
  };

  // One object's sums for the displacement checks: the vertices it was drawn with, and its
  // vertices in the newer picture and in the older one. The older ones are its older vertex
  // runs, or the older rigid draws of its placement (added with its first draw: older_added),
  // or a shown picture's centroid. Its key is kept apart (accum_keys_).
  struct Accum {
    double output_sum[2];
    double current_sum[2];
    double current_square_sum;
    double previous_sum[2];
    double turn_arg;  // its placement's turn, as the cosine of its half (1: none)
    uint64_t count;  // its vertices, drawn and newer alike
    uint64_t previous_count;
    uint64_t lookup_key;
    uint32_t previous_record;  // the older picture's record of the previous placement
    bool moved;
    bool run_previous;  // an older vertex run was added to previous_sum
    bool older_added;
    bool older_at_check;  // the previous placement's older rigid draws are added at the check
  };

  // A shown picture's centroid of one object.
  struct Centroid {
    double centre[2] = {};
    uint64_t count = 0;
    double position[3] = {};
    uint64_t id = 0;
  };

  SceneInterpolator() = default;

  bool Interpolate(const InterpScene& a, const InterpScene& b, double fraction,
                   std::vector<InterpOutput>& out);
  void ResetHistory();
  void NoteShownPicture(const InterpScene& picture);

  static uint64_t Key(const InterpTag& tag);
  static uint64_t InstanceKey(const InterpTag& tag, const float* matrices);

  // Maths on 16-double row-major matrices (row vectors, translation in row 3) and (x, y, z, w)
  // quaternions.
  static void Multiply4(const double* a, const double* b, double* out);
  static bool Invert4(const double* m, double* out);
  static bool DecomposeTrs(const double* m, double* t, double* q, double* s);
  static void ComposeTrs(const double* t, const double* q, const double* s, double* out);
  static void Slerp(const double* q0, const double* q1, double t, double* out);
  static double AngleDegrees(const double* q0, const double* q1);
  // TurnArgOfDot of the two quaternions' dot product.
  static double TurnArg(const double* q0, const double* q1);
  static bool InterpolateCamera(const InterpCamera& from, const InterpCamera& to, double t,
                                const Options& options, double* view, double* projection,
                                bool* snapped);

  Options& options() { return options_; }
  const Counters& counters() const { return counters_; }
  uint64_t serial() const { return serial_; }
  const VertexBuffer& vertex_buffer() const { return vertices_; }

 private:
  // Made without clearing (objects_'s allocator): the first pass writes the flags, and a matched
  // placement's fields up to turn_arg; the placements write the rest where they read them.
  struct Object {
    // What the first pass writes, in the first 48 bytes.
    bool valid;
    bool matched;
    bool carried;
    bool carry;  // a newer draw of its key carries the older draws
    uint32_t matched_record;
    uint32_t carried_first, carried_end;  // its carried draws in carried_ (listed if it carries)
    uint64_t matched_key;
    const float* older_matrices;  // the matched older draw's, and the newer draw's
    const float* newer_matrices;
    double turn_arg;  // the turn between its two rotations, as the cosine of its half (TurnOfArg)
    ReprojectConstants k;  // its draws' re-projection constants, written with valid
  };
  // A matched placement's blended model-to-world matrix, which its carried draws are moved by,
  // apart from its object: only the placements' pass reads it.
  struct Pose {
    double f[16];
  };

  // The nearest placement not taken yet of a list: `first`, then `next` of each (kNone ends
  // it), `entry` giving each one's placement.
  template <class Entry, class Next>
  PrevInstance* NearestIn(uint32_t first, Entry entry, Next next, const double* position,
                          double* distance);
  // The output pass's buffers: the vertex buffer sized for it (`most_vertices` at most) and cut
  // to the vertices in use after it, and the chunks' jobs.
  void StartOutput(uint64_t most_vertices);
  void EndOutput();
  void UpdateSerial(const InterpScene& picture);
  static constexpr uint64_t kLookAhead = 8;  // items between a prefetch and its look-up
  // The newer picture's record of `key`, a new one where the key is new (a record's number is its
  // key's in keys_). Inline: the first pass calls it for every tagged draw.
  [[gnu::always_inline]] uint32_t NewerRecordFor(uint64_t key) {
    bool added = false;
    const uint32_t r = keys_.Insert(key, static_cast<uint32_t>(keys_.size()), &added);
    if (added) newer_records_.push_back({kNone, kNone});
    return r;
  }
  void ForgetLastOutput();
  // Indexes the older picture; gives its vertex total.
  uint64_t IndexOlder(const InterpScene& a);
  // First, in picture order: each newer draw's key and table records (lookups_), looked up once
  // here, and the rigid instances' matches (each takes the nearest older placement not taken
  // before it). Gives the newer picture's vertex total.
  uint64_t MatchDraws(const InterpScene& a, const InterpScene& b, bool camera_usable);
  // Finds the older placement of the newer picture's rigid draw `b` (first draw of its key) and
  // writes the first pass's fields of its placement `obj`; `older_hint` is the older draw tried
  // before the id's table. Gives the matched older draw, or kNoItem.
  static constexpr uint64_t kNoItem = ~0ull;
  uint64_t MatchObject(const InterpScene& a, const InterpItem& b, uint64_t key,
                       uint64_t older_hint, Object& obj);
  // Works out the matched placements' blended poses and re-projections, kPlaceLanes at once, and
  // those of the older draws the placed ones carry.
  void PlaceObjects(const InterpScene& a, const PlaceParams& p);
  struct Batch;
  // Works out a batch's placements with the first draw each carries, lists the placed ones'
  // further carried draws in carried_rest_, and empties the batch.
  void PlaceBatch(const PlaceParams& p, Batch& batch);
  // Lists the older draws a placement carries in carried_ (its carried_first to carried_end), to
  // be moved by its pose `f`.
  void ListCarried(const InterpScene& a, Object& obj, const double* f);
  static bool Carries(const InterpItem& older);
  // Queues the re-projection of the placement's carried draws in the output chunk's jobs.
  void QueueCarried(const InterpScene& a, Object& obj);
  // The output pass over the newer picture's draws [first, end): their vertices, then their
  // records (and their checks' sums) in picture order, written from `out` on; gives their end.
  static constexpr uint64_t kOutputChunk = 32;
  void MoveVertices(const InterpScene& a, const InterpScene& b, uint64_t first, uint64_t end,
                    double t);
  InterpOutput* OutputRecords(const InterpScene& a, const InterpScene& b, uint64_t first,
                              uint64_t end, InterpOutput* out);
  struct Lookup;
  // For a tagged draw, with `look` its first pass's entry and `shown` the output draw made of it
  // (with its vertex count): adds it to its record's accumulator, made where the record has none
  // (its key kept in accum_keys_ for the verbose text).
  void Accumulate(const InterpScene& a, const InterpItem& b, const InterpOutput& shown,
                  const Lookup& look);
  // Accumulate for a draw whose record has no accumulator yet: makes it and writes it whole
  // (StartAccum the common starts, StartAccumAny any).
  void StartAccum(const InterpScene& a, const InterpItem& b, const InterpOutput& shown,
                  const Lookup& look, uint32_t& accum);
  void StartAccumAny(const InterpScene& a, const InterpItem& b, const InterpOutput& shown,
                     const Lookup& look);
  // Accumulate for a draw whose record has accumulator `index`.
  void AddToAccum(const InterpScene& a, const InterpItem& b, const InterpOutput& shown,
                  const Lookup& look, uint32_t index);
  // A shown picture's accumulator of the key's record (made where new) and its index; its key is
  // kept in accum_keys_.
  uint32_t AccumAt(uint32_t newer_record, uint64_t key);
  // Adds the older picture's rigid draws of a placement (its record), in picture order.
  void AddOlderDraws(const InterpScene& a, uint32_t older_record, double* sum, uint64_t* n) const;
  void KeepShownOrderSized();
  // Checks the accumulated objects, in `order` (indices into accums_) or else as added, and
  // keeps the picture's centroids for the next one. `a`: the older picture of an interpolated
  // one, null for a shown picture.
  void CheckDisplacements(bool shown, double t, const std::vector<uint32_t>* order,
                          const InterpScene* a);
  // What every object's check of one pass shares, and the pass's counts.
  struct CheckPass;
  // A shown picture's checks (kShown) are the ones given an order.
  template <bool kShown>
  void CheckOne(uint32_t index, CheckPass& pass);
  void KeepShownCentroid(uint32_t index, const double now[2], uint64_t count);
  struct OutputCentroid;
  static bool ClearlyWithinStep(const CheckPass& pass, const OutputCentroid& last, double square,
                                double sx, double sy);
  template <bool kShown>
  void CheckStep(uint32_t index, CheckPass& pass, const double prev[2], const double cur[2],
                 const double now[2], double spread_square);

  Options options_;
  Counters counters_;
  const InterpKernels* kernels_ = &PlainInterpKernels();
  VertexBuffer vertices_;
  size_t vertices_used_ = 0;  // during the output pass, the vertices written so far
  // The output pass's chunk: per draw, where its moved vertices start in the vertex buffer
  // (kUnmoved: drawn as the newer picture drew it, with no job; kJobFailed: likewise, its job
  // failed) and the end of its carried draws in carried_out_; its per-vertex jobs.
  static constexpr uint64_t kUnmoved = ~0ull;
  struct Drawn {
    uint64_t start;
    uint32_t carried_end;
  };
  Drawn drawn_[kOutputChunk];
  struct CarriedOutput {
    uint64_t start;  // or kJobFailed
    uint32_t item;   // in the older picture
  };
  std::vector<CarriedOutput> carried_out_;  // as long as jobs_
  std::vector<VertexJob> jobs_;
  uint32_t jobs_queued_ = 0, carried_queued_ = 0;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The older picture, indexed once per call: per key, the first vertex run and the draws with
  // matrices (a list through older_items_); its distinct placements in picture order, and those
  // per id and per family. Its keys are the first in keys_, so that a newer draw that finds its
  // older one by position has its record without a look-up: older_records_ holds the records
  // below the count IndexOlder leaves, newer_records_ all.
  struct OlderRecord {
    uint32_t run;  // kNone: none
    uint32_t first_item, last_item;
  };
  struct OlderItem {
    uint32_t item, next;
  };
  std::vector<OlderRecord, UninitialisedAllocator<OlderRecord>> older_records_;
  std::vector<OlderItem, UninitialisedAllocator<OlderItem>> older_items_;
  // Per older draw: its record and its id's first placement (kNone: none).
  struct OlderOf {
    uint32_t record, list;
  };
  std::vector<OlderOf, UninitialisedAllocator<OlderOf>> older_of_;
  std::vector<PrevInstance, UninitialisedAllocator<PrevInstance>> previous_;
  KeyIndex first_of_id_;  // per id, its first placement in previous_
  KeyLists families_;
  // Both pictures' keys, per key: the newer picture's placement, worked out once per call, and
  // its displacement accumulator (accumulators in the order first seen). A record of a key only
  // the older picture has has neither, and no centroid when the table is the last checked one.
  struct NewerRecord {
    uint32_t object, accum;  // kNone: none, as a new record has (all bits set)
  };
  // Per newer draw, from the first pass: what the output pass does with it, and for a tagged draw
  // its key and its key's record as the older picture's and as the newer one's (kNone: none, or
  // not looked up). Untagged draws have their plan only.
  enum Plan : uint8_t {
    kAsDrawn,       // no vertex job
    kRunUnmatched,  // a vertex run without an older run, drawn as it is
    kRunBlended,    // a vertex run blended with the older run `target`
    kPlaced,        // a rigid draw of placement `target` in objects_
  };
  struct Lookup {
    uint64_t key;
    uint32_t older_record, newer_record;
    uint32_t target;
    Plan plan;
  };
  std::vector<Lookup> lookups_;
  KeyIndex keys_;
  std::vector<NewerRecord, UninitialisedAllocator<NewerRecord>> newer_records_;
  std::vector<Object, UninitialisedAllocator<Object>> objects_;
  std::vector<Pose, UninitialisedAllocator<Pose>> poses_;  // per object, written when placed
  struct CarriedDraw {
    uint32_t item;  // in the older picture
    bool ok;
    const float* screen;  // its model-to-screen matrix
    const double* f;      // its placement's
    ReprojectConstants k;  // its re-projection constants
  };
  std::vector<CarriedDraw, UninitialisedAllocator<CarriedDraw>> carried_;
  std::vector<uint32_t> carried_rest_;  // those not worked out with their placement
  std::vector<Accum, UninitialisedAllocator<Accum>> accums_;  // set up by AccumAt, Accumulate
  uint32_t accums_used_ = 0;  // during the output pass (accums_ one per draw), those made so far
  std::vector<uint64_t> accum_keys_;  // their keys, kept where read: shown pictures, verbose text
  std::vector<uint32_t> shown_order_list_;
  uint64_t serial_ = 0;
  const InterpItem* last_items_ = nullptr;
  // The last checked picture's keys and records, and the centroids of its objects per
  // accumulator (count 0: none; a record without an accumulator has none either). All were
  // taken at one serial. centroids_ is filled by the checks, then swapped in.
  KeyIndex last_keys_;
  std::vector<NewerRecord, UninitialisedAllocator<NewerRecord>> last_records_;
  // A checked object's centroid, and what the next picture's check carries of its step: the pass's
  // rest times the step's length (current less previous centroid), taken only where a check needs
  // it exactly; nothing where `moving` is false.
  struct OutputCentroid {
    double centre[2];
    uint64_t count;
    double step[2];
    bool moving;
  };
  std::vector<OutputCentroid, UninitialisedAllocator<OutputCentroid>> centroids_, last_centroids_;
  double last_rest_ = 0.0;  // the rest of the pass whose centroids last_centroids_ holds
  uint64_t last_output_serial_ = 0;
  // A shown picture's ids and positions of its accumulators.
  struct ShownObject {
    uint64_t id;
    double position[3];
  };
  std::vector<ShownObject> shown_objects_;
  // Centroids of the shown pictures. Among equally near ones of an id the search takes the
  // first in this map's order, and that order follows the order the accumulators were checked
  // in: shown_order_ hands the shown pictures' accumulators to the checks in the order of a
  // map of their keys, whose bucket table every picture's accumulator count grows.
  std::unordered_map<uint64_t, Centroid> last_shown_;
  std::unordered_map<uint64_t, Centroid> scratch_shown_;
  std::unordered_map<uint64_t, uint32_t> shown_order_;
  size_t shown_order_widest_ = 0;  // most keys shown_order_ has held
};

}  // namespace orvo::orve
