// Stand-ins until the movie player is built: no movie plays and nothing is counted.
#include "hle/movie/movie_audio.h"

namespace qr::movie {

bool SoundPlaying() { return false; }

ReportCounters Counters() { return ReportCounters{}; }

}  // namespace qr::movie
