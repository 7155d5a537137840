// Host functions of imports whose subsystem serves them under its own names: each passes the
// import's arguments on unchanged.
#include "hle/iop/io_heap.h"
#include "hle/imports/host_functions.h"
#include "hle/system/system_calls.h"

namespace qr {

void orve_system_initialise() { system::Initialise(); }
void orve_system_start_services() { system::StartServices(); }
void orve_system_exit(u32 status) { system::Exit(int32_t(status)); }
void orve_system_kputs(u32 text) { system::Kputs(text); }
void orve_system_local_time(u32 record) { system::LocalTime(record); }

void orve_io_initialise() { iop::Initialise(); }
void orve_io_restart(u32 value) { iop::Restart(value); }
u32 orve_io_load_driver(u32 name) { return iop::LoadDriver(name); }
void orve_io_initialise_heap() { iop::InitialiseHeap(); }
u32 orve_io_allocate_heap(u32 size) { return iop::AllocateHeap(size); }
u32 orve_io_free_heap(u32 address) { return iop::FreeHeap(address); }

}  // namespace qr
