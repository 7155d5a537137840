#pragma once
// The transform diagnostics: switchable checks of the point transform and vector rotation imports
// against the console-exact library and against the game's own macro routines (their instruction
// words, handed over by start-up) run as VU upper instructions on the VU core's interpreter; with
// QR_MATH_TRANSFORM_MICRO the retail routines answer the game. Off unless QR_MATH_TRANSFORM_COMPARE
// or QR_MATH_TRANSFORM_MICRO is set: then no unit exists and the imports are unchanged.
//
// The routine words come from the disc: any word decodes or gives its error text, and a routine
// that does not decode never runs. QR_MATH_TRANSFORM_WATCH lists guest matrix addresses (decimal,
// 0x hexadecimal or 0 octal, comma-separated; the list ends at the first entry that is not a
// 32-bit number). QR_MATH_TRANSFORM_BIAS_Y adds a bias to the y of transforms of watched matrices.
//
// Threading: game thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvo::vu {
class VuUnit;
class VuInterpreterTier;
}  // namespace orvo::vu

namespace qr::math {

// Where start-up reads the routines' words in the executable: "MultiplyMatrixByVector" (the
// transform) and "TransformVector_" (the rotation).
inline constexpr uint32_t kTransformWordsAt = 0x18EC80, kTransformWords = 16;
inline constexpr uint32_t kRotateWordsAt = 0x18EC48, kRotateWords = 14;

// True when QR_MATH_TRANSFORM_COMPARE or QR_MATH_TRANSFORM_MICRO is set (any value).
bool MacroDiagRequested();
// A VU0 unit as the diagnostics use it: no GIF path, not deferred, non-lazy flags, its register
// image cleared but vf0.w and Q (1.0).
std::unique_ptr<orvo::vu::VuUnit> MakeDiagnosticUnit();
// Clears a unit's register image but vf0.w and Q (1.0).
void ClearDiagnosticRegisters(orvo::vu::VuUnit& unit);
// The words of "MultiplyMatrixByVector" (the transform) and "TransformVector_" (the rotation).
void SetRetailMacroWords(const uint32_t* transform, size_t transform_count, const uint32_t* rotate,
                         size_t rotate_count);

using Lanes = std::array<float, 4>;

struct RetailMacro {
  enum Kind { kLoad = 0, kRun = 1, kStore = 2 };
  struct Operation {
    int kind = kLoad;
    int reg = 0;      // vector register
    int base = 0;     // 4 a0 (matrix), 5 a1 (vector), 6 a2 (result)
    int offset = 0;   // bytes
    uint32_t start = 0;  // micro address of a run
  };
  static constexpr uint32_t kMicroBytes = 4096;

  // Empties the operations and counts, then takes the words in order; micro programs are written
  // at `cursor` (advanced by 16 bytes per FMAC word). False with `error` set when a word is not
  // taken or the routine has no single store and no FMAC word before its return.
  bool Decode(const uint32_t* words, size_t count, orvo::vu::VuUnit& unit, uint32_t& cursor);

  std::string name;
  std::vector<Operation> ops;
  unsigned loads = 0, fmacs = 0, stores = 0;
  bool decoded = false;
  bool read = false;  // Decode was called
  std::string error;
};

struct MacroTally {
  uint64_t calls = 0;
  uint64_t port_vs_hle = 0, hle_vs_retail = 0, port_vs_retail = 0;
  uint64_t lanes[4] = {};
  uint64_t by_one_ulp = 0, by_more = 0;
  uint32_t max_ulp = 0;
  double max_abs = 0, max_term_ulp = 0;
  uint64_t watched = 0, watched_differ = 0;
  double watched_max_dy = 0;
  uint32_t watched_max_dy_ulp = 0;
  int printed = 0;
};

class MacroDiag {
 public:
  static MacroDiag& Instance() {
    static MacroDiag diag;
    return diag;
  }

  // Reads the switches (first use only); registers the exit report when enabled.
  void Read();
  // Whether a transform is looked at (compared, answered by the retail macro or biased): the
  // switches read on first use, then one load and a branch.
  bool Active() {
    if (!read_) Read();
    return enabled_ || bias_y_ != 0;
  }
  bool enabled() const { return enabled_; }
  bool retail_answers() const { return retail_answers_; }
  const std::vector<uint32_t>& watched() const { return watched_; }
  float bias_y() const { return bias_y_; }
  uint64_t biased() const { return biased_; }
  bool has_unit() const { return unit_ != nullptr; }
  const RetailMacro& transform() const { return transform_; }
  const RetailMacro& rotate() const { return rotate_; }
  const MacroTally& transform_tally() const { return transform_tally_; }
  const MacroTally& rotate_tally() const { return rotate_tally_; }

  void SetWords(const uint32_t* transform, size_t transform_count, const uint32_t* rotate, size_t rotate_count);
  // The per-call procedure of the imports: `answer` holds the port's answer and may be replaced
  // (retail answers, the y bias). m is the matrix as four rows, v the vector.
  void OnTransform(uint32_t matrix_address, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& answer);
  void OnRotate(uint32_t matrix_address, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& answer);

  void Count(MacroTally& tally, const char* name, uint32_t matrix, const Lanes& port, const Lanes& hle,
             const Lanes& retail, const Lanes& terms);
  void Print(const char* name, const RetailMacro& routine, const MacroTally& tally) const;
  void PrintExitReport() const;
  // Back to the unread state (tests).
  void ResetForTest();

  static std::vector<uint32_t> ParseWatchList(const std::string& text);

 private:
  MacroDiag();
  ~MacroDiag();
  bool RunRetail(const RetailMacro& routine, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& out);
  bool Watched(uint32_t matrix) const;

  bool read_ = false;
  bool enabled_ = false;
  bool retail_answers_ = false;
  bool exit_registered_ = false;
  std::unique_ptr<orvo::vu::VuUnit> unit_;
  std::unique_ptr<orvo::vu::VuInterpreterTier> interpreter_;
  RetailMacro transform_;
  RetailMacro rotate_;
  MacroTally transform_tally_;
  MacroTally rotate_tally_;
  std::vector<uint32_t> watched_;
  float bias_y_ = 0;
  uint64_t biased_ = 0;
};

}  // namespace qr::math
