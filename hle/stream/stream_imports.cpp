/*
 * Passes the guest's stream calls to the one stream service, which holds the channel, file and
 * buffer state; what is done here is turning words into signed numbers, fetching a file name from
 * guest memory and counting the names that could not be fetched.
 */
#include "hle/stream/stream_imports.h"

#include "hle/module/guest_memory.h"
#include "hle/stream/stream_service.h"

namespace qr {
namespace {

constexpr uint64_t kMaxNameBytes = 256;
uint64_t g_refusals = 0;

// The word 0xFFFFFFFF reaches the service as -1, not as 4294967295, so its channel and file id
// checks see the number the guest meant.
int I(uint32_t word) { return int(int32_t(word)); }

}  // namespace

uint32_t orve_stream_initialise(uint32_t channels, uint32_t work_area) {
  return uint32_t(stream::Service().Initialise(I(channels), work_area));
}

uint32_t orve_stream_update() { return uint32_t(stream::Service().Update()); }

uint32_t orve_stream_get_state() { return stream::Service().state(); }

void orve_stream_attach_buffer(uint32_t channel, uint32_t size, uint32_t value, uint32_t extra) {
  stream::Service().AttachBuffer(I(channel), size, value, extra);
}

void orve_stream_detach_buffer(uint32_t channel) { stream::Service().DetachBuffer(I(channel)); }

uint32_t orve_stream_free_buffer_memory() { return stream::Service().FreeBufferMemory(); }

uint32_t orve_stream_open_file(uint32_t name_address) {
  const char* name = GuestString(name_address, kMaxNameBytes);
  if (name == nullptr) {
    // The open still goes ahead after the count: OpenFile hands out the next id for the empty name
    // and records it as missing, so the guest gets an id it can poll, read and close like another.
    g_refusals += 1;
    name = "";
  }
  return uint32_t(stream::Service().OpenFile(name));
}

uint32_t orve_stream_file_size() { return stream::Service().last_file_size(); }

void orve_stream_close_file(uint32_t id) { stream::Service().CloseFile(I(id)); }

void orve_stream_read(uint32_t channel, uint32_t file, uint32_t offset, uint32_t size,
                      uint32_t destination) {
  stream::Service().Read(I(channel), I(file), offset, size, destination);
}

void orve_stream_read_sound_bank(uint32_t channel, uint32_t bank, uint32_t file, uint32_t offset,
                                 uint32_t size) {
  stream::Service().ReadSoundBank(I(channel), bank, I(file), offset, size);
}

uint32_t orve_stream_is_reading(uint32_t channel) {
  return uint32_t(stream::Service().IsReading(I(channel)));
}

uint32_t orve_stream_wait(uint32_t channel) { return uint32_t(stream::Service().Wait(I(channel))); }

uint64_t StreamImportRefusals() { return g_refusals; }

}  // namespace qr
