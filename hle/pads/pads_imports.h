#pragma once
// The host functions behind the game module's pad imports (orve_pads_*). Each import entry calls
// the function of its own name here with the import's 32-bit words; every one first takes the pads
// service from qr::Services (making it when it does not exist yet) and answers what the service's
// member of the same name answers. A port above 1, a slot above 3 or a guest range past the end of
// guest memory is refused with nothing written: 0, or 1 (failed) for the request state.

#include <cstdint>

namespace qr {

// Makes sure the service exists; 1.
uint32_t orve_pads_initialise();
// Records the buffer (0 is refused), zeroes its 256 bytes when they lie inside guest memory and
// opens the pad: slot + 2 x port + 1.
uint32_t orve_pads_open(uint32_t port, uint32_t slot, uint32_t buffer);
uint32_t orve_pads_close(uint32_t port, uint32_t slot);
// Copies the pad's 32-byte report to the address: 32, or 0 with nothing written.
uint32_t orve_pads_read(uint32_t port, uint32_t slot, uint32_t address);
uint32_t orve_pads_get_state(uint32_t port, uint32_t slot);
uint32_t orve_pads_get_request_state(uint32_t port, uint32_t slot);
uint32_t orve_pads_info_mode(uint32_t port, uint32_t slot, uint32_t term, uint32_t offset);
uint32_t orve_pads_set_main_mode(uint32_t port, uint32_t slot, uint32_t offset, uint32_t lock);
uint32_t orve_pads_info_actuator(uint32_t port, uint32_t slot, uint32_t actuator, uint32_t term);
// Six bytes at the address: the new alignment, or the motor data.
uint32_t orve_pads_set_actuator_align(uint32_t port, uint32_t slot, uint32_t address);
uint32_t orve_pads_set_actuator_direct(uint32_t port, uint32_t slot, uint32_t address);
// 1 for a pad in state 5 or 6, whether or not pressure mode was entered.
uint32_t orve_pads_info_pressure_mode(uint32_t port, uint32_t slot);
uint32_t orve_pads_enter_pressure_mode(uint32_t port, uint32_t slot);

}  // namespace qr
