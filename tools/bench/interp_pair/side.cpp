// One side of the paired comparison (side.h): the benchmark's picture pair, and varied picture
// sequences whose outputs are digested. Everything here is deterministic from the seed and the
// same source on both sides, so two builds that give the same results give the same digests.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "engine/orve/scene_interpolator.h"
#include "tools/bench/interp_frames.h"
#include "tools/bench/interp_pair/side.h"

namespace orvo::orve::pair {

// Builds random but repeatable scenes, feeds neighbouring pictures to a SceneInterpolator and
// folds what comes back into one 64-bit hash. RunSequence seeds a World and fills it with
// Populate, then Make writes the world out as a Picture, the last two pictures are interpolated
// and Step moves the world on. One generator serves both the world and the loop's choices, so
// adding, dropping or reordering a single draw changes the sequence for a given seed. The first
// fourteen names follow the interpolator's counters, and the last four are counted here. The timed
// benches stand apart and keep their state behind an opaque pointer.
const char* const kCoverageNames[kCoverageCounts] = {
    "calls",          "passed_whole",     "rigid",      "runs",     "newest",
    "snaps",          "unmatched",        "carried",    "family_matches",
    "unprojectable",  "count_mismatches", "run_jumps",  "checks",   "violations",
    "interpolated",   "shown",            "moved_draws", "outputs"};

namespace {

// The frames hold pointers into their own vectors and cannot be copied, so they are built in
// place. The interpolator and the output vector live as long as the bench, which keeps their
// memory from one timed call to the next.
struct Bench {
  bench::Frame a{5000, 0.0f}, b{5000, 0.5f}, b_next{5000, bench::kNextNewerTime};
  bool alternate = false, next = false;  // kNewPictures: b and b_next in turn
  SceneInterpolator si;
  std::vector<InterpOutput> out;
};

// splitmix64.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits times 2^-53 give a value from 0 up to but not including 1, so Chance(0) never
  // holds and Chance(1) always does.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // n must be above zero. Below(1) is 0, yet it still uses up a number of the sequence.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(double p) { return Unit() < p; }
};

// Mixes byte by byte with a xor and then a multiplication, so the order of the values counts as
// well as the values. Numbers go in as eight bytes in the host's byte order, which is enough for
// two sides in one process.
struct Digest {
  uint64_t h = 0xCBF29CE484222325ull;
  void Bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0x100000001B3ull;
  }
  void U64(uint64_t v) { Bytes(&v, sizeof v); }
  // Floats by their bits, every NaN as one: which operand's NaN an operation passes on is not
  // part of a result.
  void Float(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    // Only a NaN differs from itself. Zero and minus zero keep their different bits and so count
    // as different results.
    if (f != f) u = 0x7FC00000u;
    U64(u);
  }
};

// Row-major 4x4 products of row vectors, in double.
void Mul(const double* a, const double* b, double* out) {
  // out must not be a or b, since it is written while both are still being read.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = s;
    }
  }
}

void Identity(double* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

constexpr int kStates = 6;

// The parts share one placement, which ModelToWorld builds from pos, axis, angle, scale and shear.
// Step changes the placement and leaves the parts' model vertices alone, so a part moves as a
// rigid whole.
struct Rigid {
  uint64_t id;
  uint32_t family;
  double pos[3];
  double axis[3];
  double angle;
  double scale[3];
  double shear;
  bool null_matrices;
  bool singular_screen;
  bool split;  // its last part drawn apart, after other draws
  struct Part {
    std::vector<double> model;  // x, y, z per vertex
    int state;
    bool carry, frame_copy, particle;
  };
  std::vector<Part> parts;
};

// Its vertices are already in screen units and Step moves them directly, so neither the camera nor
// a matrix acts on them.
struct Run {
  uint64_t id;
  uint32_t part;
  std::vector<orve_draw_vertex> v;
  int state;
  bool particle;
};

// kind goes into the same tag field that holds 1 for rigid draws and 2 for runs, so a loose draw
// can bear either value, with or without an id, and has no matrices.
struct Loose {
  uint64_t id;
  uint8_t kind;
  std::vector<orve_draw_vertex> v;
  int state;
  bool frame_copy, particle;
};

// The items point into vertices and matrices, and the scene points at items. A copy would still
// point into the original, and growing a vector after Make could leave the pointers dangling.
struct Picture {
  std::vector<orve_draw_vertex> vertices;
  std::vector<float> matrices;
  std::vector<InterpItem> items;
  InterpScene scene;
};

// Slots name objects by their index in the three lists. Objects are therefore never taken out of
// those lists; only slots leave the draw order.
struct World {
  Rng rng;
  orve_draw_state states[kStates] = {};
  std::vector<Rigid> rigid;
  std::vector<Run> runs;
  std::vector<Loose> loose;
  // Draw order: (kind, object, part); kind 0 rigid, 1 run, 2 loose.
  struct Slot {
    int kind, object, part;
  };
  std::vector<Slot> order;
  double cam[3] = {0.0, 0.0, -20.0};
  double cam_turn = 0.0;
  bool perspective = true;
  float origin_x = 0.0f, origin_y = 0.0f, scale = 1.0f;
  uint64_t next_id = 1;
  uint64_t serial = 0;
  int serial_mode = 0;  // 0: none (pictures told apart by their items), 1: numbered

  explicit World(uint64_t seed) : rng{seed} {
    for (int i = 0; i < kStates; ++i) {
      states[i].depth_write = 1;
      states[i].texture = i;
    }
    states[1].blend = 1;
    states[2].depth_write = 0;
    states[4].texture = -16;
  }

  orve_draw_vertex RandomVertex() {
    orve_draw_vertex v;
    v.x = static_cast<float>(rng.Range(-50.0, 700.0));
    v.y = static_cast<float>(rng.Range(-50.0, 500.0));
    v.z = static_cast<float>(rng.Range(0.0, 16777215.0));
    v.s = static_cast<float>(rng.Unit());
    v.t = static_cast<float>(rng.Unit());
    v.colour = static_cast<uint32_t>(rng.Next());
    // Zero, infinity and NaN each come up once in 20 vertices on average, and the other 17 get an
    // ordinary value.
    const int q = rng.Below(20);
    v.q = q == 0 ? 0.0f : q == 1 ? INFINITY : q == 2 ? NAN : static_cast<float>(rng.Range(0.2, 4.0));
    return v;
  }

  uint64_t NewId() {
    // Now and then an id far from the others, so that keys spread over the hash.
    return rng.Chance(0.1) ? (rng.Next() | 1) : next_id++;
  }

  void AddRigid() {
    Rigid r;
    // About one object in seven takes the id of an earlier one, so that several instances compete
    // for the same id.
    r.id = rng.Chance(0.15) && !rigid.empty() ? rigid[rng.Below(static_cast<int>(rigid.size()))].id
                                              : NewId();
    r.family = rng.Chance(0.3) ? static_cast<uint32_t>(1 + rng.Below(4)) : 0;
    for (double& p : r.pos) p = rng.Range(-15.0, 15.0);
    r.pos[2] = rng.Range(-5.0, 40.0);
    const double ax = rng.Range(-1, 1), ay = rng.Range(-1, 1), az = rng.Range(-1, 1);
    // The small addend keeps the divisions below from dividing by zero if all three components
    // come out as zero.
    const double len = std::sqrt(ax * ax + ay * ay + az * az) + 1e-9;
    r.axis[0] = ax / len, r.axis[1] = ay / len, r.axis[2] = az / len;
    r.angle = rng.Chance(0.4) ? 0.0 : rng.Range(-3.14159, 3.14159);
    const int sc = rng.Below(10);
    // One roll sets all three axes: half the objects get 1, a fifth 2, a tenth 0.5 and a fifth
    // 1.25. The two lines below then disturb single axes.
    for (double& s : r.scale) s = sc < 5 ? 1.0 : sc < 7 ? 2.0 : sc < 8 ? 0.5 : 1.25;
    if (rng.Chance(0.05)) r.scale[rng.Below(3)] = 0.0;   // no decomposition
    if (rng.Chance(0.1)) r.scale[rng.Below(3)] *= -1.0;  // a mirror
    r.shear = rng.Chance(0.1) ? rng.Range(-0.3, 0.3) : 0.0;
    r.null_matrices = rng.Chance(0.04);
    r.singular_screen = rng.Chance(0.04);
    // Below(3) may give 0, so only about 20 in 100 objects have two or three parts.
    const int parts = 1 + (rng.Chance(0.3) ? rng.Below(3) : 0);
    r.split = parts > 1 && rng.Chance(0.3);
    for (int p = 0; p < parts; ++p) {
      Rigid::Part part;
      // Mostly whole triangles, 3 to 9 vertices and now and then up to 36. In 5 of 100 parts it is
      // 0, 1 or 2 vertices, too few for a triangle.
      const int n = rng.Chance(0.05) ? rng.Below(3) : 3 * (1 + rng.Below(rng.Chance(0.1) ? 12 : 3));
      for (int i = 0; i < 3 * n; ++i) part.model.push_back(rng.Range(-1.0, 1.0));
      part.state = rng.Below(kStates);
      part.carry = rng.Chance(0.5);
      part.frame_copy = rng.Chance(0.05);
      part.particle = rng.Chance(0.05);
      r.parts.push_back(std::move(part));
    }
    const int object = static_cast<int>(rigid.size());
    rigid.push_back(std::move(r));
    const int at = rng.Below(static_cast<int>(order.size()) + 1);
    const int parts_in_order = rigid[object].split ? parts - 1 : parts;
    // Inserting at one fixed place from the last part to the first leaves them in rising order: 2,
    // then 1, then 0 gives 0, 1, 2.
    for (int p = parts_in_order - 1; p >= 0; --p) order.insert(order.begin() + at, {0, object, p});
    if (rigid[object].split) order.push_back({0, object, parts - 1});
  }

  void AddRun() {
    Run r;
    r.id = NewId();
    r.part = static_cast<uint32_t>(rng.Below(4));
    // An empty run turns up in 5 of 100 cases. The others have 1 to 12 vertices, or up to 40.
    const int n = rng.Chance(0.05) ? 0 : 1 + rng.Below(rng.Chance(0.2) ? 40 : 12);
    for (int i = 0; i < n; ++i) r.v.push_back(RandomVertex());
    r.state = rng.Below(kStates);
    r.particle = rng.Chance(0.05);
    runs.push_back(std::move(r));
    order.insert(order.begin() + rng.Below(static_cast<int>(order.size()) + 1),
                 {1, static_cast<int>(runs.size()) - 1, 0});
  }

  void AddLoose() {
    Loose l;
    l.kind = static_cast<uint8_t>(rng.Below(3));
    l.id = rng.Chance(0.5) ? 0 : NewId();
    const int n = rng.Below(10);
    for (int i = 0; i < n; ++i) l.v.push_back(RandomVertex());
    l.state = rng.Below(kStates);
    l.frame_copy = rng.Chance(0.1);
    l.particle = rng.Chance(0.1);
    loose.push_back(std::move(l));
    order.insert(order.begin() + rng.Below(static_cast<int>(order.size()) + 1),
                 {2, static_cast<int>(loose.size()) - 1, 0});
  }

  void Populate(int draws) {
    // Counts slots and not objects. A rigid object may bring three at once, so the result can pass
    // the wanted number by two.
    while (static_cast<int>(order.size()) < draws) {
      const int k = rng.Below(10);
      if (k < 4) {
        AddRigid();
      } else if (k < 8) {
        AddRun();
      } else {
        AddLoose();
      }
    }
  }

  // The world moves on by one game picture.
  void Step() {
    // Of 100 objects about 50 stay, 35 drift, 7 turn and drift, 3 turn far, 3 are thrown along one
    // axis and 2 change their scale on one axis.
    for (Rigid& r : rigid) {
      const int kind = rng.Below(100);
      if (kind < 50) {
        // still
      } else if (kind < 85) {
        for (double& p : r.pos) p += rng.Range(-0.3, 0.3);
      } else if (kind < 92) {
        r.angle += rng.Range(-0.2, 0.2);
        r.pos[0] += rng.Range(-0.5, 0.5);
      } else if (kind < 95) {
        r.angle += rng.Range(1.2, 2.5);  // beyond the snap angle
      } else if (kind < 98) {
        r.pos[rng.Below(3)] += rng.Range(-8.0, 8.0);  // beyond the match radius
      } else {
        r.scale[rng.Below(3)] *= 1.1;
      }
    }
    for (Run& r : runs) {
      const int kind = rng.Below(100);
      // One shift for the whole run, to which each vertex adds a little of its own. It is drawn
      // even for a run that stays still.
      const double dx = rng.Range(-3.0, 3.0), dy = rng.Range(-3.0, 3.0);
      for (orve_draw_vertex& v : r.v) {
        if (kind < 20) break;
        v.x += static_cast<float>(dx + rng.Range(-0.5, 0.5));
        v.y += static_cast<float>(dy + rng.Range(-0.5, 0.5));
        v.z += static_cast<float>(rng.Range(-10.0, 10.0));
      }
      // A single vertex jumps while the rest follow the common shift, so the run no longer moves
      // as one.
      if (!r.v.empty() && kind >= 90 && kind < 95) {
        r.v[rng.Below(static_cast<int>(r.v.size()))].x += static_cast<float>(rng.Range(5.0, 60.0));
      } else if (kind >= 95 && kind < 97) {
        for (orve_draw_vertex& v : r.v) v.y += 100.0f;  // beyond the jump limit
      } else if (kind == 97 && rng.Chance(0.5)) {
        r.v.push_back(RandomVertex());  // a count that changes
      }
    }
    for (Loose& l : loose) {
      for (orve_draw_vertex& v : l.v) v.x += static_cast<float>(rng.Range(-1.0, 1.0));
    }
    // Draws that come and go, and swaps of neighbours.
    if (rng.Chance(0.3) && !order.empty()) {
      // Removes one slot, so an object of several parts may lose just one of them. The object
      // itself stays in its list and goes on moving undrawn.
      order.erase(order.begin() + rng.Below(static_cast<int>(order.size())));
    }
    // Asks for one to three slots more than there are now, which brings new objects into a
    // sequence already running.
    if (rng.Chance(0.3)) Populate(static_cast<int>(order.size()) + 1 + rng.Below(3));
    for (int s = rng.Below(3); s > 0 && order.size() > 1; --s) {
      const int i = rng.Below(static_cast<int>(order.size()) - 1);
      std::swap(order[i], order[i + 1]);
    }
    // The local cam hides the member of the same name, hence this->cam below. From 78 up the
    // camera stands still.
    const int cam = rng.Below(100);
    if (cam < 70) {
      cam_turn += rng.Range(-0.01, 0.01);
      for (double& c : this->cam) c += rng.Range(-0.1, 0.1);
    } else if (cam < 75) {
      this->cam[0] += 5.0;  // beyond the camera's snap distance
    } else if (cam < 78) {
      cam_turn += 1.0;  // beyond its snap angle
    }
    if (rng.Chance(0.05)) {
      origin_x = static_cast<float>(rng.Range(0.0, 2048.0));
      origin_y = static_cast<float>(rng.Range(0.0, 2048.0));
    }
    if (rng.Chance(0.03)) {
      // A scale of 0 reaches the scene as it is, while Projection and Make reckon with 1 in its
      // place.
      const float scales[4] = {1.0f, 0.0f, 16.0f, 0.75f};
      scale = scales[rng.Below(4)];
    }
  }

  void View(double* m) const {
    const double c = std::cos(cam_turn), s = std::sin(cam_turn);
    Identity(m);
    m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    // The camera's position turned and negated, so that the camera itself lands on the origin. At
    // the start, with cam at (0, 0, -20) and no turn, m[14] is 20 and the world's origin lies 20
    // in front.
    m[12] = -(cam[0] * c + cam[2] * s), m[13] = -cam[1], m[14] = -(-cam[0] * s + cam[2] * c);
  }

  // Projection to the screen matrix's units: pixels times the scale, plus the origin.
  void Projection(double* m) const {
    const double k = scale > 0.0f ? scale : 1.0f;
    Identity(m);
    const double f = 300.0 * k;
    m[0] = f, m[5] = f;
    if (perspective) {
      // Makes w the depth in view space, so the centre offsets sit in the row that depth
      // multiplies and survive the division. With x 1, depth 20, scale 1 and origin 0 the screen x
      // is 300 / 20 + 320 = 335.
      m[11] = 1.0, m[15] = 0.0;
      m[8] = (320.0 + origin_x) * k, m[9] = (240.0 + origin_y) * k;
      m[10] = 1000.0, m[14] = 10.0;
    } else {
      // w stays 1 here, so the offsets are a plain translation and depth has no effect on x and y.
      m[12] = (320.0 + origin_x) * k, m[13] = (240.0 + origin_y) * k;
    }
  }

  void ModelToWorld(const Rigid& r, double* m) const {
    const double c = std::cos(r.angle), s = std::sin(r.angle), u = 1.0 - c;
    const double x = r.axis[0], y = r.axis[1], z = r.axis[2];
    const double rot[9] = {c + x * x * u,     x * y * u + z * s, x * z * u - y * s,
                           y * x * u - z * s, c + y * y * u,     y * z * u + x * s,
                           z * x * u + y * s, z * y * u - x * s, c + z * z * u};
    Identity(m);
    for (int row = 0; row < 3; ++row) {
      // Scaling a whole row stretches along the model's own axis before the rotation, as points
      // are row vectors. A zero scale clears the row and leaves the matrix without an inverse,
      // unless the shear fills it again.
      for (int e = 0; e < 3; ++e) m[4 * row + e] = r.scale[row] * rot[3 * row + e];
    }
    m[1] += r.shear;
    m[12] = r.pos[0], m[13] = r.pos[1], m[14] = r.pos[2];
  }

  // Expects an empty picture, since it appends to its vectors. It draws random numbers too, so
  // making the same world twice gives pictures that can differ in their null pointers, cut and
  // serial, and it shifts the numbers that Step will see.
  void Make(Picture& pic, bool camera_valid) {
    double view[16], proj[16], vp[16];
    View(view);
    Projection(proj);
    Mul(view, proj, vp);
    const double k = scale > 0.0f ? scale : 1.0f;
    // Each draw's vertices and matrices first, then the items that point at them.
    struct Pending {
      InterpItem item;
      size_t first_vertex;
      size_t matrices;  // ~0: none
    };
    // Offsets are kept and not pointers, because the vectors may move in memory while they still
    // grow.
    std::vector<Pending> pending;
    for (const Slot& slot : order) {
      Pending p{};
      p.first_vertex = pic.vertices.size();
      p.matrices = ~size_t{0};
      InterpItem& item = p.item;
      if (slot.kind == 0) {
        const Rigid& r = rigid[slot.object];
        const Rigid::Part& part = r.parts[slot.part];
        double world[16], screen[16];
        ModelToWorld(r, world);
        Mul(world, vp, screen);
        if (r.singular_screen) {
          // Clears the column that yields y. The vertices below go through the same altered
          // matrix, so they agree with it and all land on y = -origin_y.
          for (int row = 0; row < 4; ++row) screen[4 * row + 1] = 0.0;
        }
        for (size_t i = 0; i + 2 < part.model.size(); i += 3) {
          const double* m = &part.model[i];
          double out[4];
          for (int c = 0; c < 4; ++c) {
            out[c] = m[0] * screen[c] + m[1] * screen[4 + c] + m[2] * screen[8 + c] + screen[12 + c];
          }
          // Only an exact zero is replaced. A negative w, from a point behind the camera, goes
          // through and gives a mirrored position.
          const double w = out[3] != 0.0 ? out[3] : 1e-9;
          orve_draw_vertex v;
          // Undoes the scale and origin that Projection put in, which leaves pixels.
          v.x = static_cast<float>(out[0] / w / k - origin_x);
          v.y = static_cast<float>(out[1] / w / k - origin_y);
          v.z = static_cast<float>(std::max(out[2] / w, 0.0));
          v.s = static_cast<float>(m[0] * 0.5 + 0.5);
          v.t = static_cast<float>(m[1] * 0.5 + 0.5);
          v.colour = 0x80808080u;
          // Vertices 3, 10, 17 and so on get a zero q in place of 1 / w.
          v.q = (i / 3) % 7 == 3 ? 0.0f : static_cast<float>(1.0 / w);
          pic.vertices.push_back(v);
        }
        item.count = static_cast<uint32_t>(part.model.size() / 3);
        item.state = &states[part.state];
        item.tag = {r.id, r.family, 1, static_cast<uint8_t>(part.carry ? 1 : 0)};
        item.frame_copy = part.frame_copy;
        item.particle = part.particle;
        if (!r.null_matrices) {
          p.matrices = pic.matrices.size();
          // World first, then screen, makes 32 floats per draw. Every part writes its own copy,
          // even when it shares the object with others.
          for (double e : world) pic.matrices.push_back(static_cast<float>(e));
          for (double e : screen) pic.matrices.push_back(static_cast<float>(e));
        }
      } else if (slot.kind == 1) {
        const Run& r = runs[slot.object];
        pic.vertices.insert(pic.vertices.end(), r.v.begin(), r.v.end());
        item.count = static_cast<uint32_t>(r.v.size());
        item.state = &states[r.state];
        item.tag = {r.id, r.part, 2, 0};
        item.particle = r.particle;
      } else {
        const Loose& l = loose[slot.object];
        pic.vertices.insert(pic.vertices.end(), l.v.begin(), l.v.end());
        item.count = static_cast<uint32_t>(l.v.size());
        item.state = rng.Chance(0.02) ? nullptr : &states[l.state];
        item.tag = {l.id, 0, l.kind, 0};
        item.frame_copy = l.frame_copy;
        item.particle = l.particle;
      }
      pending.push_back(p);
    }
    pic.items.reserve(pending.size());
    for (Pending& p : pending) {
      // An empty draw has a null pointer half the time, and otherwise the place where its vertices
      // would have begun, which may be the end of the array.
      p.item.vertices = p.item.count == 0 && rng.Chance(0.5) ? nullptr
                                                             : pic.vertices.data() + p.first_vertex;
      if (p.matrices != ~size_t{0}) p.item.matrices = pic.matrices.data() + p.matrices;
      pic.items.push_back(p.item);
    }
    InterpScene& s = pic.scene;
    s.items = pic.items.data();
    s.count = pic.items.size();
    // The camera matrices are filled in even when the camera is marked invalid.
    s.camera.valid = camera_valid;
    for (int i = 0; i < 16; ++i) {
      s.camera.view[i] = static_cast<float>(view[i]);
      s.camera.projection[i] = static_cast<float>(proj[i]);
    }
    s.origin_x = origin_x, s.origin_y = origin_y, s.scale = scale;
    s.cut = rng.Chance(0.03);
    if (serial_mode == 1) {
      // A step of 2 looks like a picture missed in between. In the other mode the scene's serial
      // is left as it was constructed.
      serial += rng.Chance(0.1) ? 2 : 1;
      s.serial = serial;
    }
  }
};

void DigestOutputs(Digest& d, const SceneInterpolator& si, bool result,
                   const std::vector<InterpOutput>& out, const Picture& a, const Picture& b,
                   const orve_draw_state* states, uint64_t* coverage) {
  d.U64(result);
  d.U64(out.size());
  const auto& buffer = si.vertex_buffer();
  for (const InterpOutput& o : out) {
    // Hashes the index into the world's states, as the address would differ between the two sides.
    // No state becomes all ones.
    d.U64(o.state == nullptr ? ~0ull : static_cast<uint64_t>(o.state - states));
    // Where the vertices lie: the interpolator's buffer, or a picture's own.
    uint64_t where = ~0ull;
    if (o.vertices != nullptr && !buffer.empty() && o.vertices >= buffer.data() &&
        o.vertices < buffer.data() + buffer.size()) {
      where = static_cast<uint64_t>(o.vertices - buffer.data());
      ++coverage[16];
    } else {
      for (const Picture* p : {&a, &b}) {
        // The high bits tell the pictures apart: vertex 12 of b gives (2 << 40) + 12, and vertex
        // 12 of the interpolator's buffer gives plain 12. A pointer that lies in none of them
        // stays all ones.
        if (o.vertices != nullptr && !p->vertices.empty() && o.vertices >= p->vertices.data() &&
            o.vertices < p->vertices.data() + p->vertices.size()) {
          where = (p == &a ? 1ull << 40 : 2ull << 40) +
                  static_cast<uint64_t>(o.vertices - p->vertices.data());
        }
      }
    }
    d.U64(where);
    d.U64(o.count);
    d.U64(o.frame_copy);
    d.U64(o.particle);
    // The contents count as well as the place, so a wrong value written at the right offset still
    // changes the digest.
    if (o.vertices != nullptr) {
      for (uint32_t i = 0; i < o.count; ++i) {
        const orve_draw_vertex& v = o.vertices[i];
        d.Float(v.x), d.Float(v.y), d.Float(v.z), d.Float(v.s), d.Float(v.t), d.Float(v.q);
        d.U64(v.colour);
      }
    }
  }
  coverage[17] += out.size();
  d.U64(si.serial());
  d.U64(buffer.size());
}

void DigestCounters(Digest& d, const SceneInterpolator& si) {
  const SceneInterpolator::Counters& c = si.counters();
  // The same order as the first fourteen coverage names and the array at the end of RunSequence.
  const uint64_t all[14] = {c.calls,  c.passed_whole, c.rigid,          c.runs,
                            c.newest, c.snaps,        c.unmatched,      c.carried,
                            c.family_matches, c.unprojectable, c.count_mismatches,
                            c.run_jumps, c.checks, c.violations};
  for (uint64_t v : all) d.U64(v);
}

}  // namespace

// The caller owns the result and must give it to DeleteBench. The options are set before the first
// call, so that the warm-up runs as the timed calls will.
void* NewBench(int picture, bool checks) {
  auto* b = new Bench;
  bench::SetUpPicture(picture, b->a, b->b);
  b->alternate = picture == bench::kNewPictures;
  b->si.options().displacement_checks = checks;
  // A first call grows the tables, as every later one finds them.
  b->si.Interpolate(b->a.scene, b->b.scene, 0.5, b->out);
  return b;
}

void DeleteBench(void* bench) { delete static_cast<Bench*>(bench); }

uint64_t TimeBench(void* bench) {
  Bench& b = *static_cast<Bench*>(bench);
  // Chosen, and the flag turned, before the clock starts. With alternate set the calls take b,
  // b_next, b and so on; without it next stays false and b is used each time.
  const InterpScene& newer = b.next ? b.b_next.scene : b.b.scene;
  b.next = b.alternate && !b.next;
  const auto start = std::chrono::steady_clock::now();
  b.si.Interpolate(b.a.scene, newer, 0.5, b.out);
  const auto end = std::chrono::steady_clock::now();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
}

uint64_t RunSequence(uint64_t seed, uint64_t* coverage) {
  World world(seed);
  // A reference, so the choices made here and those made inside the world come from one stream.
  Rng& rng = world.rng;
  SceneInterpolator si;
  SceneInterpolator::Options& o = si.options();
  o.displacement_checks = rng.Chance(0.8);
  o.verbose = rng.Chance(0.5);
  o.vector_kernels = rng.Chance(0.9);
  // The number is drawn only if the chance holds; otherwise the interpolator's default limit stays
  // in force.
  if (rng.Chance(0.1)) o.run_jump_limit = rng.Range(2.0, 6.0);
  if (rng.Chance(0.1)) o.displacement_spread_limit = rng.Range(1.0, 50.0);
  if (rng.Chance(0.1)) o.instance_snap_angle = rng.Range(5.0, 90.0);
  if (rng.Chance(0.1)) o.match_radius = rng.Range(0.5, 10.0);
  world.serial_mode = rng.Below(2);
  world.perspective = rng.Chance(0.7);
  // One sequence in ten is large, 1500 to 3999 slots, and the others have 1 to 300.
  const int size = rng.Chance(0.1) ? 1500 + rng.Below(2500) : 1 + rng.Below(300);
  world.Populate(size);
  // Every picture of the sequence is kept: pictures without serials are told apart by where
  // their items lie, which must not depend on what either side allocated.
  std::deque<Picture> pictures;
  Digest d;
  std::vector<InterpOutput> out;
  const int count = 3 + rng.Below(10);
  for (int n = 0; n < count; ++n) {
    // Adding at the end of a deque leaves the earlier pictures where they are, so their scenes and
    // the references taken below stay valid.
    pictures.emplace_back();
    world.Make(pictures.back(), !rng.Chance(0.05));
    // The first picture has nothing to be paired with. The continue also passes over Step, so the
    // second picture shows the world at the same moment.
    if (pictures.size() < 2) {
      if (rng.Chance(0.5)) si.NoteShownPicture(pictures.back().scene), ++coverage[15];
      continue;
    }
    const Picture& a = pictures[pictures.size() - 2];
    const Picture& b = pictures.back();
    // Both ends and a NaN are among the fractions, beside the ordinary ones between.
    const double fractions[6] = {0.5, 0.25, 0.75, 0.0, 1.0, NAN};
    const int calls = 1 + rng.Below(3);
    // The same pair may be asked for up to three times in a row, as when several frames are shown
    // between two game pictures. out is used again without being cleared here.
    for (int c = 0; c < calls; ++c) {
      const double t = rng.Chance(0.8) ? fractions[rng.Below(6)] : rng.Unit();
      const bool result = si.Interpolate(a.scene, b.scene, t, out);
      ++coverage[14];
      DigestOutputs(d, si, result, out, a, b, world.states, coverage);
      DigestCounters(d, si);
    }
    if (rng.Chance(0.6)) {
      si.NoteShownPicture(b.scene);
      ++coverage[15];
      DigestCounters(d, si);
    }
    if (rng.Chance(0.03)) si.ResetHistory();
    world.Step();
  }
  const SceneInterpolator::Counters& c = si.counters();
  const uint64_t all[14] = {c.calls,  c.passed_whole, c.rigid,          c.runs,
                            c.newest, c.snaps,        c.unmatched,      c.carried,
                            c.family_matches, c.unprojectable, c.count_mismatches,
                            c.run_jumps, c.checks, c.violations};
  // Adds to what is there, so the caller must hand in kCoverageCounts values already set to zero
  // or to a running total.
  for (int i = 0; i < 14; ++i) coverage[i] += all[i];
  return d.h;
}

}  // namespace orvo::orve::pair
