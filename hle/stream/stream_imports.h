#pragma once
// The host functions behind the game module's stream imports (orve_stream_*). Each import entry
// calls the function of its own name here, with the import's 32-bit words; signed values (channel,
// file id, results) travel as their two's-complement words. Each reaches the one stream service,
// which checks channel and file ids itself (counting bad_channel and bad_file); the file name's
// guest string is checked here before it is read, and an unreadable one is counted.

#include <cstdint>

namespace qr {

uint32_t orve_stream_initialise(uint32_t channels, uint32_t work_area);
uint32_t orve_stream_update();
uint32_t orve_stream_get_state();
void orve_stream_attach_buffer(uint32_t channel, uint32_t size, uint32_t value, uint32_t extra);
void orve_stream_detach_buffer(uint32_t channel);
uint32_t orve_stream_free_buffer_memory();
// The name is read at the guest address with at most 256 bytes; none there opens the empty name
// (a missing file, whose id is returned all the same).
uint32_t orve_stream_open_file(uint32_t name_address);
uint32_t orve_stream_file_size();
void orve_stream_close_file(uint32_t id);
// A destination outside guest memory is not refused here: its bytes are dropped when the read
// lands, with a line.
void orve_stream_read(uint32_t channel, uint32_t file, uint32_t offset, uint32_t size,
                      uint32_t destination);
void orve_stream_read_sound_bank(uint32_t channel, uint32_t bank, uint32_t file, uint32_t offset,
                                 uint32_t size);
uint32_t orve_stream_is_reading(uint32_t channel);
uint32_t orve_stream_wait(uint32_t channel);

// Names the functions above could not read.
uint64_t StreamImportRefusals();

}  // namespace qr
