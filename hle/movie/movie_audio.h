// What the audio service asks of the movie player: whether a movie's sound is playing (the
// boundary mixes while it is, also in real-time mode) and the player's counters for the audio exit
// report, answered over qr::movie::Service() (movie_player.cpp).
#pragma once

#include <cstdint>

namespace qr::movie {

struct ReportCounters {
  uint64_t constructs = 0, opens = 0, failed = 0, skipped = 0, closes = 0, unknown = 0;
  uint64_t pictures_decoded = 0, pictures_queued = 0, pictures_uploaded = 0, presents = 0,
           draws = 0, fields = 0, bytes = 0;
  uint64_t pcm_frames = 0, silence = 0;
  bool skip_movies = false;
};

// True when the player's current sound player is open, its sound started and it has a decoder.
// Game thread.
bool SoundPlaying();
// The player's counters; all zero while no player exists.
ReportCounters Counters();

}  // namespace qr::movie
