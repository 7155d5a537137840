#pragma once
// The host functions behind the game module's disc and file imports. Each import entry calls the
// function of its own name here; every argument and result crosses as a 32-bit word (the file
// calls' negative results as their two's-complement words). They reach the disc and file services that are bound (Disc::Bound,
// Files::Bound); every guest string and range, and every handle, is checked before guest memory is
// touched, and each refusal is counted.

#include <cstdint>

namespace qr {

// 1 when the image is open (opening it on the first call), else 0.
uint32_t orve_disc_initialise();
// 1 when the media type is 1 or 2 (stored), else 0.
uint32_t orve_disc_set_media(uint32_t media);
// 2 when the image is open, else 6.
uint32_t orve_disc_wait_ready();

// The game's file calls; negative results are the console library's error numbers. Without a
// file service every call answers -19 (no device).
uint32_t orve_files_open(uint32_t path_address, uint32_t mode);
uint32_t orve_files_close(uint32_t handle);
uint32_t orve_files_read(uint32_t handle, uint32_t address, uint32_t count);
uint32_t orve_files_write(uint32_t handle, uint32_t address, uint32_t count);
uint32_t orve_files_seek(uint32_t handle, uint32_t offset, uint32_t whence);
void orve_files_reset();

// Requests the functions above refused: no service, a bad guest string or range, a bad handle.
uint64_t DiscImportRefusals();

}  // namespace qr
