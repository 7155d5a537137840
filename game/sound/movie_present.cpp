// The present the host calls for each movie picture: the rendering front's own.
#include "game/render/renderer_controller.h"
#include "game/sound/movie_controller.h"

u32 MoviePresentFunction() {
  return GuestAddress(reinterpret_cast<const void*>(&PresentMovieFrame));
}
