#include "hle/math/macro_diag.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/vu/vu_interpreter_tier.h"
#include "engine/vu/vu_unit.h"

namespace qr::math {
namespace {

constexpr uint32_t kReturnJump = 0x03E00008;  // jr ra
constexpr uint32_t kLowerNop = 0x8000033C;    // MOVE VF00, VF00
constexpr uint32_t kUpperNop = 0x000002FF;    // NOP
constexpr uint32_t kMacroNop = 0x2FF;         // the macro no-operation's low 25 bits
constexpr uint64_t kCap = 1000000;

std::string WordError(size_t index, uint32_t word, const char* what) {
  char line[96];
  std::snprintf(line, sizeof line, "+%zu: 0x%08X (%s)", 4 * index, word, what);
  return line;
}

uint32_t Bits(float f) { return title::FloatBits(f); }

}  // namespace

void ClearDiagnosticRegisters(orvo::vu::VuUnit& unit) {
  std::memset(&unit.regs(), 0, sizeof(orvo::vu::VUregs));
  unit.regs().VF[0].u[3] = 0x3F800000;
  unit.regs().Q = 1.0f;
}

std::unique_ptr<orvo::vu::VuUnit> MakeDiagnosticUnit() {
  auto unit = std::make_unique<orvo::vu::VuUnit>(0, nullptr, false, false);
  ClearDiagnosticRegisters(*unit);
  return unit;
}

bool MacroDiagRequested() {
  return orvo::env::IsSet("QR_MATH_TRANSFORM_COMPARE") || orvo::env::IsSet("QR_MATH_TRANSFORM_MICRO");
}

void SetRetailMacroWords(const uint32_t* transform, size_t transform_count, const uint32_t* rotate,
                         size_t rotate_count) {
  MacroDiag::Instance().SetWords(transform, transform_count, rotate, rotate_count);
}

bool RetailMacro::Decode(const uint32_t* words, size_t count, orvo::vu::VuUnit& unit, uint32_t& cursor) {
  ops.clear();
  loads = fmacs = stores = 0;
  decoded = false;
  read = true;
  error.clear();
  bool ending = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    const uint32_t major = w >> 26;
    const int base = int((w >> 21) & 31), reg = int((w >> 16) & 31), offset = int(int16_t(w & 0xFFFF));
    if (w == 0) {
    } else if (w == kReturnJump) {
      ending = true;
      continue;
    } else if (major == 18 && (w & (1u << 25))) {
      const uint32_t upper = w & 0x1FFFFFF;
      if (upper != kMacroNop) {
        if (cursor + 16 > kMicroBytes) {
          error = WordError(i, w, "past the end of the unit's micro memory");
          return false;
        }
        uint8_t program[16];
        orvo::bytes::Store32(program, kLowerNop);
        orvo::bytes::Store32(program + 4, upper | 1u << 30);
        orvo::bytes::Store32(program + 8, kLowerNop);
        orvo::bytes::Store32(program + 12, kUpperNop);
        unit.WriteMicroMem(cursor, program, sizeof program);
        ops.push_back(Operation{kRun, 0, 0, 0, cursor});
        cursor += 16;
        ++fmacs;
      }
    } else if (major == 54 || major == 62) {
      const bool load = major == 54 && ((base == 4 && offset >= 0 && offset <= 48 && offset % 16 == 0) ||
                                        (base == 5 && offset == 0));
      const bool store = major == 62 && base == 6 && offset == 0;
      if (!load && !store) {
        error = WordError(i, w, "a quadword access the decoder does not take");
        return false;
      }
      ops.push_back(Operation{load ? kLoad : kStore, reg, base, offset, 0});
      ++(load ? loads : stores);
    } else {
      error = WordError(i, w, "not a load, an FMAC word or a store");
      return false;
    }
    if (ending) break;
  }
  if (stores != 1 || fmacs == 0) {
    error = "no store or no FMAC word before the return";
    return false;
  }
  decoded = true;
  return true;
}

MacroDiag::MacroDiag() {
  transform_.name = "MultiplyMatrixByVector";
  rotate_.name = "TransformVector_";
}

MacroDiag::~MacroDiag() = default;

std::vector<uint32_t> MacroDiag::ParseWatchList(const std::string& text) {
  std::vector<uint32_t> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string token = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(token.c_str(), &end, 0);
    if (token.empty() || end == token.c_str() || *end != '\0' || errno == ERANGE || value > 0xFFFFFFFFull ||
        token[0] == '-') {
      break;
    }
    out.push_back(uint32_t(value));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

void MacroDiag::Read() {
  if (read_) return;
  read_ = true;
  retail_answers_ = orvo::env::IsSet("QR_MATH_TRANSFORM_MICRO");
  enabled_ = retail_answers_ || orvo::env::IsSet("QR_MATH_TRANSFORM_COMPARE");
  bias_y_ = float(orvo::env::Number("QR_MATH_TRANSFORM_BIAS_Y", 0.0));
  watched_ = ParseWatchList(orvo::env::Text("QR_MATH_TRANSFORM_WATCH").value_or(""));
  if ((enabled_ || bias_y_ != 0) && !exit_registered_) {
    exit_registered_ = true;
    std::atexit([] { MacroDiag::Instance().PrintExitReport(); });
  }
  if (bias_y_ != 0) {
    orvo::notice::Printf(
        "[qr.math] QR_MATH_TRANSFORM_BIAS_Y=%g: added to the y of every VuTransformPoint on %zu watched matri%s "
        "(a perturbation of the seam, for a judge's sensitivity check)\n",
        double(bias_y_), watched_.size(), watched_.size() == 1 ? "x" : "ces");
  }
}

void MacroDiag::ResetForTest() {
  read_ = enabled_ = retail_answers_ = false;
  unit_.reset();
  interpreter_.reset();
  transform_ = RetailMacro{};
  rotate_ = RetailMacro{};
  transform_.name = "MultiplyMatrixByVector";
  rotate_.name = "TransformVector_";
  transform_tally_ = MacroTally{};
  rotate_tally_ = MacroTally{};
  watched_.clear();
  bias_y_ = 0;
  biased_ = 0;
}

void MacroDiag::SetWords(const uint32_t* transform, size_t transform_count, const uint32_t* rotate,
                         size_t rotate_count) {
  Read();
  if (!unit_) {
    unit_ = MakeDiagnosticUnit();
    interpreter_ = std::make_unique<orvo::vu::VuInterpreterTier>(kCap);
  }
  uint32_t cursor = 0;
  transform_.Decode(transform, transform_count, *unit_, cursor);
  rotate_.Decode(rotate, rotate_count, *unit_, cursor);
  auto state = [](const RetailMacro& r) { return r.decoded ? std::string("decoded") : "NOT decoded: " + r.error; };
  orvo::notice::Printf(
      "[qr.math] VuTransformPoint / VuRotateVector: the retail MultiplyMatrixByVector %s, TransformVector_ %s, "
      "run as VU upper instructions on the engine's interpreter (%s)\n",
      state(transform_).c_str(), state(rotate_).c_str(),
      retail_answers_ ? "its answers are the game's: QR_MATH_TRANSFORM_MICRO"
                      : "compared with the port's and the HLE's: QR_MATH_TRANSFORM_COMPARE");
}

bool MacroDiag::RunRetail(const RetailMacro& routine, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& out) {
  orvo::vu::VUregs& regs = unit_->regs();
  bool stored = false;
  for (const RetailMacro::Operation& op : routine.ops) {
    if (op.kind == RetailMacro::kLoad) {
      const float* source = op.base == 4 ? m[size_t((op.offset & ~3) / 16)].data() : v.data();
      std::memcpy(regs.VF[op.reg].u, source, 16);
    } else if (op.kind == RetailMacro::kRun) {
      interpreter_->Run(*unit_, op.start);
    } else {
      std::memcpy(out.data(), regs.VF[op.reg].u, 16);
      stored = true;
    }
  }
  return stored;
}

bool MacroDiag::Watched(uint32_t matrix) const {
  for (uint32_t address : watched_) {
    if (address == matrix) return true;
  }
  return false;
}

void MacroDiag::OnTransform(uint32_t matrix_address, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& answer) {
  Read();
  if (enabled_ && unit_ && transform_.decoded) {
    const Lanes hle = title::MathLibrary::EvaluateTransformPoint(m, v, 1.0f).out;
    Lanes retail{};
    if (RunRetail(transform_, m, v, retail)) {
      Lanes terms;
      for (int i = 0; i < 4; ++i) {
        terms[i] = std::fmax(std::fmax(std::fabs(v[0] * m[0][i]), std::fabs(v[1] * m[1][i])),
                             std::fmax(std::fabs(v[2] * m[2][i]), std::fabs(m[3][i])));
      }
      Count(transform_tally_, "transform", matrix_address, answer, hle, retail, terms);
      if (retail_answers_) answer = retail;
    }
  }
  if (bias_y_ != 0 && Watched(matrix_address)) {
    answer[1] += bias_y_;
    ++biased_;
  }
}

void MacroDiag::OnRotate(uint32_t matrix_address, const std::array<Lanes, 4>& m, const Lanes& v, Lanes& answer) {
  Read();
  if (!enabled_ || !unit_ || !rotate_.decoded) return;
  const Lanes hle = title::MathLibrary::EvaluateRotation(m, v).out;
  Lanes retail{};
  if (!RunRetail(rotate_, m, v, retail)) return;
  Lanes terms;
  for (int i = 0; i < 3; ++i) {
    terms[i] = std::fmax(std::fmax(std::fabs(v[0] * m[0][i]), std::fabs(v[1] * m[1][i])), std::fabs(v[2] * m[2][i]));
  }
  terms[3] = std::fabs(v[3]);
  Count(rotate_tally_, "rotate", matrix_address, answer, hle, retail, terms);
  if (retail_answers_) answer = retail;
}

void MacroDiag::Count(MacroTally& t, const char* name, uint32_t matrix, const Lanes& port, const Lanes& hle,
                      const Lanes& retail, const Lanes& terms) {
  ++t.calls;
  bool hle_retail = false, port_hle = false, port_retail = false;
  const bool watched = Watched(matrix);
  for (int i = 0; i < 4; ++i) {
    port_hle |= Bits(port[i]) != Bits(hle[i]);
    port_retail |= Bits(port[i]) != Bits(retail[i]);
    if (Bits(hle[i]) == Bits(retail[i])) continue;
    hle_retail = true;
    ++t.lanes[i];
    const int64_t keys = title::VuOrderKey(hle[i]) - title::VuOrderKey(retail[i]);
    const uint64_t ulp = uint64_t(keys < 0 ? -keys : keys);
    ++(ulp == 1 ? t.by_one_ulp : t.by_more);
    const uint32_t ulp32 = ulp > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(ulp);
    if (ulp32 > t.max_ulp) t.max_ulp = ulp32;
    const double d = std::fabs(double(hle[i]) - double(retail[i]));
    if (d > t.max_abs) t.max_abs = d;
    if (std::isnormal(terms[i])) {
      const double in_term = d / std::ldexp(1.0, std::ilogb(terms[i]) - 23);
      if (in_term > t.max_term_ulp) t.max_term_ulp = in_term;
    }
    if (watched && i == 1) {
      if (d > t.watched_max_dy) t.watched_max_dy = d;
      if (ulp32 > t.watched_max_dy_ulp) t.watched_max_dy_ulp = ulp32;
    }
  }
  t.port_vs_hle += port_hle;
  t.hle_vs_retail += hle_retail;
  t.port_vs_retail += port_retail;
  if (watched) {
    ++t.watched;
    t.watched_differ += hle_retail;
  }
  if (hle_retail && t.printed < 6) {
    ++t.printed;
    orvo::notice::Printf(
        "[qr.math] %s differs (call %llu, matrix 0x%08X%s): hle %08X %08X %08X %08X  micro %08X %08X %08X %08X\n", name,
        static_cast<unsigned long long>(t.calls), matrix, watched ? ", watched" : "", Bits(hle[0]), Bits(hle[1]),
        Bits(hle[2]), Bits(hle[3]), Bits(retail[0]), Bits(retail[1]), Bits(retail[2]), Bits(retail[3]));
  }
}

void MacroDiag::Print(const char* name, const RetailMacro& r, const MacroTally& t) const {
  if (!r.decoded) {
    orvo::notice::Printf("[qr.math] %s compared: none (the retail words were not taken: %s)\n", name,
                         r.read ? r.error.c_str() : "not read");
    return;
  }
  orvo::notice::Printf(
      "[qr.math] %s compared: %llu calls; port vs HLE differ %llu; HLE vs retail-on-interpreter agree %llu, differ "
      "%llu (lanes x %llu y %llu z %llu w %llu; by 1 ulp %llu, by more %llu; max %u ulp of the result, %.2f ulp of "
      "the largest term; max |d| %.3g); port vs interpreter differ %llu; watched %llu (differ %llu, max |dy| %.3g = "
      "%u ulp)\n",
      name, (unsigned long long)t.calls, (unsigned long long)t.port_vs_hle,
      (unsigned long long)(t.calls - t.hle_vs_retail), (unsigned long long)t.hle_vs_retail,
      (unsigned long long)t.lanes[0], (unsigned long long)t.lanes[1], (unsigned long long)t.lanes[2],
      (unsigned long long)t.lanes[3], (unsigned long long)t.by_one_ulp, (unsigned long long)t.by_more, t.max_ulp,
      t.max_term_ulp, t.max_abs, (unsigned long long)t.port_vs_retail, (unsigned long long)t.watched,
      (unsigned long long)t.watched_differ, t.watched_max_dy, t.watched_max_dy_ulp);
}

void MacroDiag::PrintExitReport() const {
  if (bias_y_ != 0) {
    orvo::notice::Printf("[qr.math] QR_MATH_TRANSFORM_BIAS_Y: %llu answers biased by %g\n",
                         (unsigned long long)biased_, double(bias_y_));
  }
  if (!enabled_) return;
  orvo::notice::Printf(
      "[qr.math] the retail VU0 functions on the engine's VU interpreter (%s): MultiplyMatrixByVector %s (%u loads, "
      "%u FMAC, %u store), TransformVector_ %s (%u loads, %u FMAC, %u store)\n",
      retail_answers_ ? "they answer the game: QR_MATH_TRANSFORM_MICRO" : "compared only: QR_MATH_TRANSFORM_COMPARE",
      transform_.decoded ? "decoded" : "NOT decoded", transform_.loads, transform_.fmacs, transform_.stores,
      rotate_.decoded ? "decoded" : "NOT decoded", rotate_.loads, rotate_.fmacs, rotate_.stores);
  Print("transform (VuTransformPoint)", transform_, transform_tally_);
  Print("rotate (VuRotateVector)", rotate_, rotate_tally_);
}

}  // namespace qr::math
