/*
 * Chooses what runs a micro program: on unit 1 the HLE hook and then the thread hook may take it
 * by returning true, otherwise the configured tier runs it.
 */
#include "engine/vu/vu_tier_dispatch.h"

#include "engine/vu/vu_unit.h"

namespace orvo::vu {

void VuTierDispatch::set_cycle_cap(uint64_t cap) {
  interpreter_.set_cap(cap);
  cached_.set_cap(cap);
}

void VuTierDispatch::Execute(VuUnit& unit, uint32_t start) {
  if (unit.index() == 1) {
    if (settings_.hle_allowed && hle_ != nullptr && hle_(hle_user_, unit, start, unit.run().micro_epoch)) return;
    if (mtvu_ != nullptr && mtvu_(mtvu_user_, unit, start)) return;
  }
  if (settings_.use_interpreter) interpreter_.Run(unit, start);
  else cached_.Execute(unit, start);
}

void VuTierDispatch::ResumeIfWaiting(VuUnit& unit) {
  if (!unit.run().waiting) return;
  // Cleared before Execute, since the new run may find the spin again and set it.
  unit.run().waiting = false;
  Execute(unit, unit.run().resume_address);
}

}  // namespace orvo::vu
