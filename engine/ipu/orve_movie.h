// orve_movie: the movie decoder behind a flat C interface. It takes the bytes of a PSS movie file
// in pieces (MPEG program stream: MPEG-2 video, the console's uncompressed movie sound) and gives
// decoded pictures and 16-bit stereo PCM back. Decoding is synchronous inside the calls that feed
// bytes or take pictures. Every function accepts a null object (and a null record) and then does
// nothing and answers 0, false or 0.0. Bad streams end as fewer pictures or no sound, never as a
// failure returned here; FFmpeg's failures are warnings in the framework log (category IPU).
// One thread at a time per object; no locks.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orve_movie orve_movie;

typedef struct orve_movie_config {
  int32_t audio_track;          // the sound track kept; any negative value keeps every track
  int32_t max_queued_pictures;  // decode only while fewer pictures wait; 0 or less means 4
  uint32_t keep_yuv420;         // non-zero: limited-range YUV 4:2:0 pictures stay planar YUV
} orve_movie_config;

// Filled by orve_movie_take_picture; the bytes belong to the decoder and stay valid until the next
// successful take on the same object or its destruction.
typedef struct orve_movie_picture {
  int32_t width;
  int32_t height;
  const uint8_t* rgba;  // 4 bytes a pixel, rows of width x 4, top first; null when is_yuv
  uint32_t is_yuv;
  const uint8_t* yuv;  // Y plane, then U and V of ((w + 1) / 2) x ((h + 1) / 2); null unless is_yuv
} orve_movie_picture;

typedef struct orve_movie_counters {
  uint64_t bytes_fed, packs, video_bytes, audio_packets, audio_other_track_packets;
  uint64_t pictures_decoded, pictures_taken, pcm_frames_pushed, pcm_frames_read;
} orve_movie_counters;

// A new decoder (never null); a null configuration keeps every track and converts to RGBA.
orve_movie* orve_movie_create(const orve_movie_config* config);
void orve_movie_destroy(orve_movie* movie);
// Demultiplexes and decodes as far as the picture limit allows; the number of pictures waiting.
// Null bytes or length 0 only resume held-back video.
uint32_t orve_movie_feed(orve_movie* movie, const uint8_t* bytes, uint64_t length);
// No more file bytes will come: what is buffered is parsed to its end.
void orve_movie_end_input(orve_movie* movie);
uint32_t orve_movie_pictures_ready(const orve_movie* movie);
// Hands over the oldest picture; false for a null record or when none waits.
bool orve_movie_take_picture(orve_movie* movie, orve_movie_picture* picture);
bool orve_movie_input_ended(const orve_movie* movie);
// The input has ended, nothing is held back, the video is flushed and no picture waits.
bool orve_movie_ended(const orve_movie* movie);
// The stream's frame rate; 0.0 until the first picture is decoded.
double orve_movie_fps(const orve_movie* movie);
bool orve_movie_has_audio(const orve_movie* movie);
bool orve_movie_audio_disabled(const orve_movie* movie);
uint32_t orve_movie_pcm_queued(const orve_movie* movie);
// Copies up to `frames` stereo frames (interleaved left/right) out of the queue; their number.
uint32_t orve_movie_pcm_read(orve_movie* movie, int16_t* destination, uint32_t frames);
// Nine zeros for a null movie; nothing for a null record.
void orve_movie_counts(const orve_movie* movie, orve_movie_counters* counters);
// libavcodec's version, "major.minor.micro".
const char* orve_movie_decoder_version(void);

#ifdef __cplusplus
}
#endif
