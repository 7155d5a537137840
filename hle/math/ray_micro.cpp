/*
 * Replays a ray cast on an interpreted VU0 and weighs its answer against the port's. Read comes
 * first: it takes the switches once and, if one is set, builds the program image from guest
 * memory, loads it into a unit and arms the object. OnFinish then passes one cast through the
 * unit's registers, updates the counters and picks which answer goes back. All state sits in one
 * shared instance, so the counts run on across casts until they are printed, every 1000 compared
 * casts and at exit.
 */
#include "hle/math/ray_micro.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/vu/vu_interpreter_tier.h"
#include "engine/vu/vu_unit.h"
#include "hle/math/macro_diag.h"
#include "hle/module/guest_memory.h"

namespace qr::math {
namespace {

constexpr uint64_t kCap = 1000000;
constexpr int kMostTags = 16;
constexpr uint32_t kMpg = 0x4A;
constexpr uint16_t kHit = 0x0900;  // vi02 after a hit
constexpr uint64_t kMostDisagreementLines = 40;

void SetVector(orvo::vu::VuUnit& unit, int reg, const title::Vec4& v) { std::memcpy(unit.regs().VF[reg].u, v.data(), 16); }

}  // namespace

RayMicro& RayMicro::Instance() {
  static RayMicro micro;
  return micro;
}

// Defined here because the header only declares the unit and the interpreter, and their unique_ptr
// members need the full types to delete them.
RayMicro::RayMicro() = default;
RayMicro::~RayMicro() = default;

void RayMicro::AssembleImage(uint32_t chain, Image& image) {
  // Kept in 64 bits so that stepping past the top of the 32-bit address space is noticed instead
  // of wrapping to low memory.
  uint64_t tag = chain;
  for (int n = 0; n < kMostTags; ++n) {
    if (tag > 0xFFFFFFFFull) return;
    const uint8_t* head = GuestRange(uint32_t(tag), 16);
    if (head == nullptr) return;
    const uint32_t word0 = orvo::bytes::Load32(head);
    const uint64_t qwc = word0 & 0xFFFF;
    const uint64_t length = 16 + qwc * 16;
    // The first check covered just the tag; this one covers its data too. A count of 3 quadwords
    // makes 16 + 48 = 64 bytes.
    const uint8_t* packet = GuestRange(uint32_t(tag), length);
    if (packet == nullptr) return;
    // The tag's upper 8 bytes and its data, word by word.
    for (uint64_t at = 8; at + 4 <= length;) {
      const uint32_t word = orvo::bytes::Load32(packet + at);
      at += 4;
      // The mask leaves out the command's top bit. Words that are not uploads are passed over
      // singly, without working out how much data they own.
      if (((word >> 24) & 0x7F) != kMpg) continue;
      const uint64_t address = uint64_t(word & 0xFFFF) * 8;
      const uint32_t count = (word >> 16) & 0xFF;
      // Address and count are in 8-byte instructions, and a count of 0 stands for 256. The word
      // 0x4A020010 uploads 2 instructions, 16 bytes, to byte 0x80.
      const uint64_t size = uint64_t(count == 0 ? 256 : count) * 8;
      if (at + size > length) break;  // an upload running past the tag's data ends its scan
      if (address + size <= kImageBytes) std::memcpy(image.data() + address, packet + at, size);
      // An upload that does not fit the image is still stepped over, so its data is not read as
      // commands.
      at += size;
    }
    const uint32_t id = (word0 >> 28) & 7;
    if ((id & 6) == 6) return;  // a return or end tag
    tag += length;
  }
}

void RayMicro::Read() {
  if (read_) return;
  // Set before the work, so later calls return at once whether or not a switch was found.
  read_ = true;
  retail_answers_ = orvo::env::IsSet("QR_MATH_RAY_MICRO");
  compare_ = orvo::env::IsSet("QR_MATH_RAY_COMPARE");
  if (!retail_answers_ && !compare_) return;
  image_.fill(0);
  AssembleImage(kRayChainAt, image_);
  unit_ = MakeDiagnosticUnit();
  interpreter_ = std::make_unique<orvo::vu::VuInterpreterTier>(kCap);
  unit_->WriteMicroMem(0, image_.data(), image_.size());
  armed_ = true;
  const bool legacy = orvo::env::Text("QR_MATH_RAY").value_or("") == "legacy";
  orvo::notice::Printf("[qr.math] ray casts: retail 0xAB8 micro on the interpreter (%s%s); the body is %s\n",
                       retail_answers_ ? "answers" : "", compare_ ? " compared" : "",
                       legacy ? "the provisional slow-path form (QR_MATH_RAY=legacy)"
                              : "title::RayMath (QR_MATH_RAY=retail)");
  if (!exit_registered_) {
    exit_registered_ = true;
    // The instance was constructed before this registration, so at exit the handler runs before
    // the instance is destroyed.
    std::atexit([] {
      const RayMicro& micro = RayMicro::Instance();
      if (micro.armed() && micro.compare()) micro.PrintSummary();
    });
  }
}

void RayMicro::PrintSummary() const {
  orvo::notice::Printf(
      "[qr.math] ray casts compared: %llu (agree %llu, port-only hits %llu, micro-only hits %llu, hits differing "
      "%llu)\n",
      (unsigned long long)counters_.compared, (unsigned long long)counters_.agree,
      (unsigned long long)counters_.port_only, (unsigned long long)counters_.micro_only,
      (unsigned long long)counters_.differing);
}

bool RayMicro::OnFinish(const title::RayMath::Ray& ray, const title::RayMath::Triangle& triangle,
                        const title::Vec4& extra, bool port_hit, title::Vec4& point) {
  if (!armed_) return port_hit;
  // Must come before the inputs are set: it removes what the last cast left behind, and would
  // remove them too.
  ClearDiagnosticRegisters(*unit_);
  // The program takes the triangle in VF1 to VF3, the ray in VF4 and VF5 and the nearest hit in
  // VF6; it answers in VI2 and VF31.
  for (int i = 0; i < 3; ++i) SetVector(*unit_, 1 + i, triangle[size_t(i)]);
  SetVector(*unit_, 4, ray.start);
  SetVector(*unit_, 5, ray.end);
  SetVector(*unit_, 6, extra);
  interpreter_->Run(*unit_, kRayEntry);
  const bool micro_hit = unit_->regs().VI[2] == kHit;
  title::Vec4 micro_point;
  std::memcpy(micro_point.data(), unit_->regs().VF[31].u, 16);
  if (compare_) {
    ++counters_.compared;
    if (port_hit != micro_hit) {
      ++(port_hit ? counters_.port_only : counters_.micro_only);
      // Disagreements are all counted, but only the first 40 are printed.
      if (counters_.port_only + counters_.micro_only <= kMostDisagreementLines) {
        const title::Vec4 &s = ray.start, &e = ray.end;
        const title::RayMath::Triangle& t = triangle;
        orvo::notice::Printf(
            "[qr.math] ray cast disagrees: port %d micro %d; ray (%.3f %.3f %.3f)->(%.3f %.3f %.3f) tri (%.2f %.2f "
            "%.2f)(%.2f %.2f %.2f)(%.2f %.2f %.2f) nearest %g micro w %g\n",
            int(port_hit), int(micro_hit), s[0], s[1], s[2], e[0], e[1], e[2], t[0][0], t[0][1], t[0][2], t[1][0],
            t[1][1], t[1][2], t[2][0], t[2][1], t[2][2], double(point[3]), double(micro_point[3]));
      }
    } else {
      ++counters_.agree;
      // Both sides hit here. Just the parameter in w is compared, bit for bit, and such a cast
      // counts under agree as well.
      if (port_hit && title::FloatBits(point[3]) != title::FloatBits(micro_point[3])) ++counters_.differing;
    }
    if (counters_.compared % 1000 == 0) PrintSummary();
  }
  if (!retail_answers_) return port_hit;
  // On a miss the point keeps the port's value, which the caller ignores when the answer is false.
  if (micro_hit) point = micro_point;
  return micro_hit;
}

void RayMicro::ResetForTest() {
  // exit_registered_ is left as it is: the exit handler stays registered, and a new Read must not
  // add a second.
  read_ = retail_answers_ = compare_ = armed_ = false;
  unit_.reset();
  interpreter_.reset();
  image_.fill(0);
  counters_ = Counters{};
}

}  // namespace qr::math
