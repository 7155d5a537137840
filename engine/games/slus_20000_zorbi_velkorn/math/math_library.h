#pragma once
// Console-exact forms of the game's VU0 macro-mode matrix routines. Each evaluate operation is a
// pure function that returns the routine's result together with what the vector unit is left
// holding (accumulator and intermediates), computed under the console's float rules in the
// console's operation order: every step is one single-precision operation in the caller's
// rounding mode (toward zero on the game thread), never a fused multiply-add, with the clamps
// written out step by step.
//
// Row-vector convention: a point p maps to p * M, out[i] = x*m[0][i] + y*m[1][i] + z*m[2][i] +
// w*m[3][i]; the translation is row 3. `k` stands for the constant register (0, 0, 0, 1).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ee/emotion_engine_state.h"
#include "engine/ipu/guest_memory.h"

namespace title {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<Vec4, 4>;

class MathLibrary {
 public:
  struct PointResult {
    Vec4 out;
    Vec4 acc;
  };
  struct RotationResult {
    Vec4 out;
    std::array<float, 3> acc;
  };
  struct MatrixProductResult {
    Mat4 out;
    Vec4 acc;
  };
  struct RotationProductResult {
    Vec4 out;
    Vec4 products;
    Vec4 acc;
  };
  struct RotationMatrixResult {
    std::array<Vec4, 3> rows;
    std::array<float, 11> intermediates;
  };
  struct RigidInverseResult {
    Mat4 out;
    std::array<float, 3> acc;
  };
  struct TrianglePlaneResult {
    Vec4 plane;
    Vec4 acc;
    float length;
    std::array<float, 2> squares;
    std::array<float, 3> cross_terms;
    float reciprocal;
    bool valid;
  };

  static PointResult EvaluateTransformPoint(const Mat4& m, const Vec4& v, float w);
  static PointResult EvaluateTransformVector(const Mat4& m, const Vec4& v);
  static RotationResult EvaluateRotation(const Mat4& m, const Vec4& v);
  static MatrixProductResult EvaluateMatrixProduct(const Mat4& a, const Mat4& b);
  static Mat4 EvaluateIdentity();
  static RotationProductResult EvaluateRotationProduct(const Vec4& q, const Vec4& r, float x);
  static RotationMatrixResult EvaluateRotationMatrix(const Vec4& q, const Vec4& k);
  static Mat4 EvaluateTranspose(const Mat4& m);
  static RigidInverseResult EvaluateRigidInverse(const Mat4& m, const Vec4& k);
  static TrianglePlaneResult EvaluateTrianglePlane(const Vec4& p0, const Vec4& p1, const Vec4& p2,
                                                   const Vec4& k);

  // The routines' call counters, in census order.
  enum Routine : int {
    kTransformPoint, kRotateVector, kTransformVector, kMultiplyMatrices, kIdentityMatrix,
    kMultiplyRotations, kRotationMatrix, kTranspose, kTransposeInPlace, kTransposeRotation,
    kInvertRigid, kInvertRigidInPlace, kTrianglePlane, kRoutineCount
  };
  static const char* RoutineName(int routine);

  // Processor-state entry points: each counts its call, takes guest addresses from the low words
  // of a0..a3 (rounded down to a multiple of 16), reads its operands word by word in ascending
  // address order, evaluates with VF0 as the constant register, writes the result words and leaves
  // in the state what the retail routine leaves in registers. Nothing in the running program
  // calls them (they serve retail code run against a modelled processor state).
  using State = orvo::ee::EmotionEngineState;
  explicit MathLibrary(orvo::ipu::GuestMemory& memory);
  void TransformPoint(State& s);
  void RotateVector(State& s);
  void TransformVector(State& s);
  void MultiplyMatrices(State& s);
  void IdentityMatrix(State& s);
  void MultiplyRotations(State& s);
  void RotationMatrix(State& s);
  void Transpose(State& s);
  void TransposeInPlace(State& s);
  void TransposeRotation(State& s);
  void InvertRigid(State& s);
  void InvertRigidInPlace(State& s);
  void TrianglePlane(State& s);
  void TransposeRows(State& s, uint32_t source, uint32_t destination, bool rotation);
  void InvertRows(State& s, uint32_t source, uint32_t destination);

  MathLibrary(const MathLibrary&) = delete;
  MathLibrary& operator=(const MathLibrary&) = delete;

  void Count(Routine routine) { calls_[routine].fetch_add(1, std::memory_order_relaxed); }
  orvo::ipu::GuestMemory* memory() const { return memory_; }
  uint64_t CallCount() const { return calls_[kTransformPoint].load(std::memory_order_relaxed); }
  // The 13 call counters, the generated-continuations counter, the 13 generated-body counters.
  std::array<uint64_t, 27> Counts() const;
  std::string Census() const;

 private:
  template <typename Evaluate>
  void MatrixVectorEntry(State& s, Routine routine, Evaluate evaluate);
  Vec4 ReadVec(uint32_t address);
  Mat4 ReadMat(uint32_t address);
  void WriteVec(uint32_t address, const Vec4& v);
  void WriteMat(uint32_t address, const Mat4& m);

  orvo::ipu::GuestMemory* memory_ = nullptr;
  std::array<std::atomic<uint64_t>, kRoutineCount> calls_{};
  std::shared_ptr<std::atomic<uint64_t>> generated_continuations_;
  std::shared_ptr<std::atomic<bool>> generated_flag_;
  std::shared_ptr<std::array<std::atomic<uint64_t>, kRoutineCount>> generated_bodies_;
};

}  // namespace title
