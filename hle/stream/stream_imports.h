#pragma once
// The host functions behind the game module's stream imports (orve_stream_*). Each import entry
// calls the function of its own name here; each reaches the one stream service. Channel and file
// ids are checked by the service itself (an invalid one is counted there); guest strings and
// destination ranges are checked here before anything is read, and each refusal is counted.

#include <cstdint>

namespace qr::stream {

int32_t orve_stream_initialise(int32_t channels, uint32_t work_area);
int32_t orve_stream_update();
int32_t orve_stream_get_state();
void orve_stream_attach_buffer(int32_t channel, uint32_t size, uint32_t value, uint32_t extra);
void orve_stream_detach_buffer(int32_t channel);
int32_t orve_stream_free_buffer_memory();
// The name is read at the guest address with at most 256 bytes; none there opens the empty name
// (a missing file, whose id is returned all the same).
int32_t orve_stream_open_file(uint32_t name_address);
int32_t orve_stream_file_size();
void orve_stream_close_file(int32_t id);
void orve_stream_read(int32_t channel, int32_t file, uint32_t offset, uint32_t size,
                      uint32_t destination);
void orve_stream_read_sound_bank(int32_t channel, uint32_t bank, int32_t file, uint32_t offset,
                                 uint32_t size);
int32_t orve_stream_is_reading(int32_t channel);
int32_t orve_stream_wait(int32_t channel);

// Requests refused here: an unreadable name. (A destination outside guest memory is not refused
// when the read is issued: its bytes are dropped when it lands, with a line.)
uint64_t ImportRefusals();

}  // namespace qr::stream
