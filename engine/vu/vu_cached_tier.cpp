/*
 * Runs a vector unit from programs decoded ahead of time and kept by content hash, so a listed
 * image is not decoded again. Execute lets the interpreter tier begin the run, looks up the
 * program, then hands its slots to the shared loop. current_ points at a program in the list and
 * is the shortcut while the epoch has not moved.
 */
#include "engine/vu/vu_cached_tier.h"

#include "engine/base/bytes.h"
#include "engine/vu/span_classifier.h"
#include "engine/vu/vu_interpreter_tier.h"
#include "engine/vu/vu_unit.h"

namespace orvo::vu {

uint64_t VuImageHash::Fast(const uint8_t* bytes, size_t length) {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t lane[4] = {0x14650FB0739D0383ull, 0x8A5276090CD77F96ull, 0x65E1D1679ABF0E18ull, 0xEB34A0679EC88F4Eull};
  size_t at = 0;
  for (; at + 32 <= length; at += 32) {
    for (int k = 0; k < 4; ++k) lane[k] = (lane[k] ^ orvo::bytes::Load64(bytes + at + 8 * k)) * kPrime;
  }
  for (; at + 8 <= length; at += 8) lane[0] = (lane[0] ^ orvo::bytes::Load64(bytes + at)) * kPrime;
  // Multiplying between lanes makes the result depend on which lane holds a value.
  return (((lane[0] ^ lane[1]) * kPrime ^ lane[2]) * kPrime ^ lane[3]) * kPrime;
}

void VuCachedTier::DecodeProgram(const VuUnit& unit, VuCachedProgram& program) const {
  // mem_mask is the byte size less one: 0xFFF means 4096 bytes, hence 512 bundles of 8 bytes,
  // lower word first.
  const size_t count = (unit.run().mem_mask + 1) / 8;
  program.slots.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* bundle = unit.micro() + 8 * i;
    program.slots[i] = VuDecoder::DecodeVuSlot(orvo::bytes::Load32(bundle), orvo::bytes::Load32(bundle + 4));
  }
  SpanClassifier::ComputeRunLenTouchHw(program.slots.data(), count);
  SpanClassifier::ComputeStallClasses(program.slots.data(), count);
  SpanClassifier::ComputeFoldClasses(program.slots.data(), count);
  SpanClassifier::ComputeSpanRem(program.slots.data(), count, &program.span_rem);
}

VuCachedProgram& VuCachedTier::Lookup(VuUnit& unit) {
  const uint64_t epoch = unit.run().micro_epoch;
  if (current_ != nullptr && current_->epoch == epoch) {
    ++current_->uses;
    return *current_;
  }
  const uint64_t hash = VuImageHash::Fast(unit.micro(), unit.run().mem_mask + 1);
  // The epoch moved, but the bytes may be the same; a hash match restamps the program and keeps
  // its slots.
  VuCachedProgram* found = current_ != nullptr && current_->hash == hash ? current_ : nullptr;
  for (size_t i = 0; found == nullptr && i < programs_.size(); ++i) {
    if (programs_[i]->hash == hash) found = programs_[i].get();
  }
  if (found != nullptr) {
    found->epoch = epoch;
    ++found->uses;
    current_ = found;
    return *found;
  }
  if (programs_.size() >= kMaxPrograms) {
    size_t least = 0;
    for (size_t i = 1; i < programs_.size(); ++i) {
      if (programs_[i]->uses < programs_[least]->uses) least = i;
    }
    // The erase frees the program, so a current_ that names it must be dropped first.
    if (programs_[least].get() == current_) current_ = nullptr;
    programs_.erase(programs_.begin() + ptrdiff_t(least));
  }
  auto program = std::make_unique<VuCachedProgram>();
  program->hash = hash;
  program->epoch = epoch;
  program->uses = 1;
  DecodeProgram(unit, *program);
  current_ = program.get();
  // The list holds pointers, so its growth leaves current_ and references handed out earlier valid
  // until their program is evicted.
  programs_.push_back(std::move(program));
  return *current_;
}

void VuCachedTier::Execute(VuUnit& unit, uint32_t start, uint64_t cap) {
  VuChopRoundGuard guard;
  if (VuInterpreterTier::BeginRun(unit, start)) return;
  VuCachedProgram& program = Lookup(unit);
  const uint64_t before = bundles_;
  VuInterpreterTier::RunLoop(unit, start, cap, program.slots.data(), &bundles_);
  // bundles_ runs on across programs; the difference is this run's share.
  program.bundles += bundles_ - before;
}

void VuCachedTier::ResumeIfWaiting(VuUnit& unit) {
  if (!unit.run().waiting) return;
  // Cleared before the run, so that a wait raised during it is not wiped out.
  unit.run().waiting = false;
  Execute(unit, unit.run().resume_address);
}

}  // namespace orvo::vu
