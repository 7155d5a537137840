#include "hle/stream/stream_imports.h"

#include "hle/module/guest_memory.h"
#include "hle/stream/stream_service.h"

namespace qr::stream {
namespace {

constexpr uint64_t kMaxNameBytes = 256;
uint64_t g_refusals = 0;

}  // namespace

int32_t orve_stream_initialise(int32_t channels, uint32_t work_area) {
  return Service().Initialise(channels, work_area);
}

int32_t orve_stream_update() { return Service().Update(); }

int32_t orve_stream_get_state() { return int32_t(Service().state()); }

void orve_stream_attach_buffer(int32_t channel, uint32_t size, uint32_t value, uint32_t extra) {
  Service().AttachBuffer(channel, size, value, extra);
}

void orve_stream_detach_buffer(int32_t channel) { Service().DetachBuffer(channel); }

int32_t orve_stream_free_buffer_memory() { return int32_t(Service().FreeBufferMemory()); }

int32_t orve_stream_open_file(uint32_t name_address) {
  const char* name = GuestString(name_address, kMaxNameBytes);
  if (name == nullptr) {
    g_refusals += 1;
    name = "";
  }
  return Service().OpenFile(name);
}

int32_t orve_stream_file_size() { return int32_t(Service().last_file_size()); }

void orve_stream_close_file(int32_t id) { Service().CloseFile(id); }

void orve_stream_read(int32_t channel, int32_t file, uint32_t offset, uint32_t size,
                      uint32_t destination) {
  Service().Read(channel, file, offset, size, destination);
}

void orve_stream_read_sound_bank(int32_t channel, uint32_t bank, int32_t file, uint32_t offset,
                                 uint32_t size) {
  Service().ReadSoundBank(channel, bank, file, offset, size);
}

int32_t orve_stream_is_reading(int32_t channel) { return Service().IsReading(channel); }

int32_t orve_stream_wait(int32_t channel) { return Service().Wait(channel); }

uint64_t ImportRefusals() { return g_refusals; }

}  // namespace qr::stream
