/*
 * Forwards the module's movie calls to the one movie player, with no state of its own. Sizes
 * arrive as unsigned wasm integers and are cast back to the signed values the player works with,
 * and the path's guest address becomes a host string on the way.
 */
#include "hle/movie/movie_imports.h"

#include "hle/app/settings.h"
#include "hle/module/guest_memory.h"
#include "hle/movie/movie_player.h"

namespace qr {

void orve_movie_construct(uint32_t player) {
  movie::MoviePlayer& p = movie::Service();
  // The setting is copied at each construct and applies to the whole player, so a change reaches
  // it with the next record constructed.
  p.set_skip_movies(GetSettings().skip_movies);
  p.Construct(player);
}

void orve_movie_begin_presenting(uint32_t player, uint32_t callback) {
  movie::Service().BeginPresenting(player, callback);
}

uint32_t orve_movie_open(uint32_t player, uint32_t path, uint32_t track, uint32_t width,
                         uint32_t buffer) {
  movie::MoviePlayer& p = movie::Service();
  return p.Open(player, GuestString(path, movie::MoviePlayer::kMaxName), track, int32_t(width),
                buffer);
}

void orve_movie_start_sound(uint32_t player, float volume) {
  movie::Service().StartSound(player, volume);
}

uint32_t orve_movie_step(uint32_t player) { return movie::Service().Step(player); }

void orve_movie_wait_frame(uint32_t player) { movie::Service().WaitFrame(player); }

void orve_movie_queue_picture(uint32_t player) { movie::Service().QueuePicture(player); }

void orve_movie_draw(uint32_t player, uint32_t area, uint32_t width, uint32_t height,
                     uint32_t offset) {
  movie::Service().Draw(player, area, int32_t(width), int32_t(height), offset);
}

void orve_movie_close(uint32_t player) { movie::Service().Close(player); }

}  // namespace qr
