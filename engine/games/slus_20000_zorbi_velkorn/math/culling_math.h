#pragma once
// Console-exact forms of the game's VU0 visibility routines: a view's matrices carried through a
// link into a model's space, the squared eye distance of a model, and axis-aligned boxes classified
// against a frustum of up to twelve planes (a culled mask, a clip mask and, for drawn boxes, the
// screen and clip matrices of the model).
//
// Every value is normalised as a vector-unit register reads it (`VuNormalize`: denormals become
// zeros, infinities and NaNs the largest float of their sign) and every multiply-accumulate is one
// fused step rounded toward zero. Row-vector convention: p maps to p * M, row 3 is the translation.

#include <cstdint>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title {

class CullingMath {
 public:
  struct View {
    Mat4 clip;
    Mat4 screen;
    std::array<float, 3> eye;
  };
  struct Link {
    Mat4 clip;
    Mat4 screen;
    Vec4 eye;
  };
  struct Box {
    Vec4 min;
    Vec4 max;
  };
  // One plane per lane: rows |a|, |b|, |c|, a, b, c, d. A point is inside plane i when
  // a*x + b*y + c*z + d has its sign bit clear.
  struct PlaneColumns {
    std::array<Vec4, 7> rows;
  };
  // The side set (four side planes), the depth set (near in lane 0, far in lane 1) and the clip
  // set (four side planes that decide clipping).
  struct Frustum {
    PlaneColumns sides;
    PlaneColumns depth;
    PlaneColumns clip;
  };
  struct ModelLoad {
    Mat4 screen;
    uint32_t distance;
  };
  struct BoxVisibility {
    uint32_t culled = 0;
    uint32_t clip = 0;
    uint32_t distance = 0;
    std::optional<Mat4> screen;
    std::optional<Mat4> clip_matrix;
  };

  // Lane i of a mask is bit 0x80 >> i. Classify's two masks travel in one word: all-out in the
  // low half, any-out in the high half.
  static constexpr uint32_t LaneBit(int lane) { return 0x80u >> lane; }
  static uint32_t AllOut(uint64_t masks) { return static_cast<uint32_t>(masks); }
  static uint32_t AnyOut(uint64_t masks) { return static_cast<uint32_t>(masks >> 32); }

  // Scalar steps: each operand and the result normalised; MultiplyAdd is a*b + c rounded once.
  static float Finite(float x);
  static float Product(float a, float b);
  static float Add(float a, float b);
  static float Difference(float a, float b);
  static float MultiplyAdd(float a, float b, float c);

  static Vec4 Transform(const Mat4& m, const Vec4& v);
  static void TransformInto(const Mat4& m, const Vec4& v, Vec4& out);

  // The operations from here to TestBoxAtReference (but TransformPlanes and ClassifyAt) round
  // toward zero: they set that mode when it is not in force and put the caller's back.
  // A premultiplies the view's two matrices; B carries the view's eye into the link's space.
  static Link LoadLink(const View& view, const Mat4& a, const Mat4& b);
  // The squared distance, truncated; 0x7FFFFFFF from 2^31 up.
  static uint32_t Distance(const Vec4& a, const Vec4& b);
  static ModelLoad LoadModel(const Link& link, const Mat4& m);
  static Mat4 ScreenMatrix(const Link& link, const Mat4& m);
  static Mat4 ClipMatrix(const Link& link, const Mat4& m);
  static uint64_t Classify(const PlaneColumns& c, const Vec4& center, const Vec4& extent);
  static PlaneColumns TransformPlanes(const PlaneColumns& c, const Mat4& m);
  static uint64_t ClassifyAt(const PlaneColumns& c, const Mat4& m, const Vec4& center,
                             const Vec4& extent);
  static uint64_t TestBox(const Frustum& f, const Box& box);
  // Culled, clip and distance of a box under a model matrix, without matrices.
  static BoxVisibility TestBoxAtVisibility(const Frustum& f, const Link& link, const Box& box,
                                           const Mat4& m);
  // The same with the screen matrix of a drawn box and the clip matrix of one that needs clipping.
  static BoxVisibility TestBoxAt(const Frustum& f, const Link& link, const Box& box, const Mat4& m);
  static BoxVisibility TestBoxAtReference(const Frustum& f, const Link& link, const Box& box,
                                          const Mat4& m);
};

class CullingPlanes {
 public:
  using Plane = Vec4;
  // Plane 0 near, 1..4 the sides (1 the right), 5 far.
  using PlaneSet = std::array<Plane, 6>;

  // A plane carried by M, clamped step by step (no flushing, no fused steps; caller's rounding).
  static Plane Transform(const Plane& p, const Mat4& m);
  static void Column(CullingMath::PlaneColumns& columns, const Plane& p, int lane);
  // Planes 1..4 of the set, carried by M when one is given.
  static CullingMath::PlaneColumns Sides(const PlaneSet& set, const Mat4* m);
  static CullingMath::Frustum InChunk(const PlaneSet& primary, const PlaneSet& far,
                                      const Mat4& m);
  // The portal's sides as they stand; the near plane of the primary set; no far plane.
  static CullingMath::Frustum ThroughPortal(const PlaneSet& primary, const PlaneSet& far,
                                            const Mat4& m, const PlaneSet& portal);
};

}  // namespace title
