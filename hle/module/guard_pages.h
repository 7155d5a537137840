// The guard pages past the guest memory (built with QR_MODULE_GUARD_PAGES): generated module code
// loads and stores without explicit checks, and a fault that module code takes inside the guard
// pages of the bound memory is turned into the module's out-of-bounds trap (code 1), landing where
// a checked access would have trapped. Any other fault is handed to the handler that was installed
// before (by default the process ends with the signal, as without this handler).
#pragma once

#include <cstdint>

namespace qr::guard {

// True when this build's module accesses rely on the guard pages.
constexpr bool kEnabled = QR_MODULE_GUARD_PAGES != 0;

// Makes [begin, end) the guard range of the bound memory and installs the fault handler (once per
// process, for SIGSEGV and SIGBUS). Binding the guest memory calls it.
void Watch(const uint8_t* begin, const uint8_t* end);

// Whether `pc` lies in the generated module code (the section qr_module_code).
bool InModuleCode(uintptr_t pc);

}  // namespace qr::guard
