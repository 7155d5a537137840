// The game's saves imports (orve_saves_*): each reaches the memory-card service of the locator
// (the two pure ones need none). Arguments are the module's 32-bit words; sizes are signed.
#pragma once

#include <cstdint>

namespace qr {

uint32_t orve_saves_initialise(uint32_t prefix, uint32_t serial);
uint32_t orve_saves_update(uint32_t port, uint32_t slot, uint32_t info);
void orve_saves_get_result(uint32_t result, uint32_t operation);
uint32_t orve_saves_format(uint32_t port, uint32_t slot);
uint32_t orve_saves_create_save(uint32_t port, uint32_t slot, uint32_t name);
uint32_t orve_saves_measure_save(uint32_t port, uint32_t slot, uint32_t name, uint32_t value);
uint32_t orve_saves_find_file(uint32_t port, uint32_t slot, uint32_t name, uint32_t file,
                              uint32_t size, uint32_t entry);
uint32_t orve_saves_write(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t data,
                          uint32_t size);
uint32_t orve_saves_read(uint32_t port, uint32_t slot, uint32_t name, uint32_t file,
                         uint32_t buffer, uint32_t size);
uint32_t orve_saves_file_kilobytes(uint32_t bytes);
uint32_t orve_saves_save_bytes(uint32_t kilobytes, uint32_t entries);

}  // namespace qr
