/*
 * Forwards the game's pad imports as raw 32-bit words to the one pads service. No state, range
 * check or conversion lives here, so a port, slot or guest address reaches the service exactly as
 * the game gave it and the service's answer goes back unchanged. A rule about valid input
 * therefore belongs in the service.
 */
#include "hle/pads/pads_imports.h"

#include "hle/app/services.h"
#include "hle/pads/pads.h"

namespace qr {
namespace {

// Looked up on each call and not cached, so no reference to the service outlives the import that
// asked for it.
Pads& Service() { return Services::Get().pads(); }

}  // namespace

// The call's result is dropped: fetching the service is the whole effect, and its own Initialise
// is not run from here.
uint32_t orve_pads_initialise() {
  Service();
  return 1;
}

uint32_t orve_pads_open(uint32_t port, uint32_t slot, uint32_t buffer) {
  return Service().Open(port, slot, buffer);
}

uint32_t orve_pads_close(uint32_t port, uint32_t slot) { return Service().Close(port, slot); }

uint32_t orve_pads_read(uint32_t port, uint32_t slot, uint32_t address) {
  return Service().Read(port, slot, address);
}

uint32_t orve_pads_get_state(uint32_t port, uint32_t slot) {
  return Service().GetState(port, slot);
}

uint32_t orve_pads_get_request_state(uint32_t port, uint32_t slot) {
  return Service().GetRequestState(port, slot);
}

uint32_t orve_pads_info_mode(uint32_t port, uint32_t slot, uint32_t term, uint32_t offset) {
  return Service().InfoMode(port, slot, term, offset);
}

uint32_t orve_pads_set_main_mode(uint32_t port, uint32_t slot, uint32_t offset, uint32_t lock) {
  return Service().SetMainMode(port, slot, offset, lock);
}

uint32_t orve_pads_info_actuator(uint32_t port, uint32_t slot, uint32_t actuator, uint32_t term) {
  return Service().InfoActuator(port, slot, actuator, term);
}

uint32_t orve_pads_set_actuator_align(uint32_t port, uint32_t slot, uint32_t address) {
  return Service().SetActuatorAlign(port, slot, address);
}

uint32_t orve_pads_set_actuator_direct(uint32_t port, uint32_t slot, uint32_t address) {
  return Service().SetActuatorDirect(port, slot, address);
}

uint32_t orve_pads_info_pressure_mode(uint32_t port, uint32_t slot) {
  return Service().InfoPressureMode(port, slot);
}

uint32_t orve_pads_enter_pressure_mode(uint32_t port, uint32_t slot) {
  return Service().EnterPressureMode(port, slot);
}

}  // namespace qr
