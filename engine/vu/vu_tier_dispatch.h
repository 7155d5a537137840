#pragma once
// VuTierDispatch: how a unit runs a micro program: an HLE hook that replaces a known VU1 program
// with host code, a hook for a separate VU1 thread, the interpreter, or the cached tier (the
// default). No hook is installed by the program; both are the host's to set.
//
// Threading: one dispatcher per unit, used by the thread that runs it; hooks run on that thread.

#include <cstdint>

#include "engine/vu/vu_cached_tier.h"
#include "engine/vu/vu_interpreter_tier.h"

namespace orvo::vu {

class VuUnit;

struct VuSettings {
  bool use_interpreter = false;
  bool hle_allowed = false;
};

class VuTierDispatch {
 public:
  using HleHook = bool (*)(void* user, VuUnit& unit, uint32_t start, uint64_t micro_epoch);
  using MtvuHook = bool (*)(void* user, VuUnit& unit, uint32_t start);

  VuTierDispatch(VuSettings settings, uint64_t cap)
      : settings_(settings), interpreter_(cap), cached_(interpreter_, cap) {}
  VuTierDispatch(const VuTierDispatch&) = delete;
  VuTierDispatch& operator=(const VuTierDispatch&) = delete;

  void SetHleHook(HleHook hook, void* user) {
    hle_ = hook;
    hle_user_ = user;
  }
  void SetMtvuHook(MtvuHook hook, void* user) {
    mtvu_ = hook;
    mtvu_user_ = user;
  }
  void set_cycle_cap(uint64_t cap);

  void Execute(VuUnit& unit, uint32_t start);
  void ResumeIfWaiting(VuUnit& unit);

  VuInterpreterTier& interpreter() { return interpreter_; }
  VuCachedTier& cached() { return cached_; }

 private:
  VuSettings settings_;
  VuInterpreterTier interpreter_;
  VuCachedTier cached_;
  HleHook hle_ = nullptr;
  void* hle_user_ = nullptr;
  MtvuHook mtvu_ = nullptr;
  void* mtvu_user_ = nullptr;
};

}  // namespace orvo::vu
