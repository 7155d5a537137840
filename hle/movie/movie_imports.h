#pragma once
// The host functions behind the game module's movie imports (orve_movie_construct ... close). Each
// makes the movie player on first use and calls its member of the same name; ids are the guest
// addresses of the game's player records, paths guest strings of at most 256 bytes.

#include <cstdint>

namespace qr {

void orve_movie_construct(uint32_t player);
void orve_movie_begin_presenting(uint32_t player, uint32_t callback);
uint32_t orve_movie_open(uint32_t player, uint32_t path, uint32_t track, uint32_t width,
                         uint32_t buffer);
void orve_movie_start_sound(uint32_t player, float volume);
uint32_t orve_movie_step(uint32_t player);
void orve_movie_wait_frame(uint32_t player);
void orve_movie_queue_picture(uint32_t player);
void orve_movie_draw(uint32_t player, uint32_t area, uint32_t width, uint32_t height,
                     uint32_t offset);
void orve_movie_close(uint32_t player);

}  // namespace qr
