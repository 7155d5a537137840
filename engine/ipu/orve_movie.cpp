/*
 * Runs demultiplexing, video decoding and sound capture for one movie and queues the results for
 * the caller. Feed sends bytes through the demultiplexer, which calls back into the same object:
 * video goes to the decoder or, while the picture queue is full, into a held-back buffer, and
 * sound is queued as PCM. Taking a picture makes room and so resumes the held-back video. The end
 * of input is only noted when seen; the decoder is flushed once, after the last held-back byte.
 */
#include "engine/ipu/orve_movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ipu/ffmpeg_video_decoder.h"
#include "engine/ipu/fmv_audio_capture.h"
#include "engine/ipu/pss_demux.h"

namespace {

using orvo::ipu::DecodedPicture;

constexpr int32_t kDefaultQueuedPictures = 4;
// Held-back video goes to the decoder in pieces, so a full picture queue stops decoding early.
constexpr size_t kVideoPiece = 65536;
// Read held-back bytes are dropped from the front only past this, not at every piece.
constexpr uint64_t kCompactPending = 4 * 1024 * 1024;

}  // namespace

// The object is the listener of its own demultiplexer and the sink of its own audio capture. Both
// keep a reference to it, so it must stay at one address.
struct orve_movie final : orvo::ipu::PssDemuxListener, orvo::ipu::FmvPcmSink {
  explicit orve_movie(const orve_movie_config& config)
      : max_queued_pictures(config.max_queued_pictures > 0 ? config.max_queued_pictures
                                                           : kDefaultQueuedPictures),
        demux(*this),
        video(config.keep_yuv420 != 0),
        audio(*this, config.audio_track) {}

  void OnVideoEs(const uint8_t* bytes, size_t length, bool sequence_end) override;
  void OnAudioPes(const uint8_t* bytes, size_t length) override;
  // Only noted here: the flush is left to ResumeVideo, because held-back video may still be
  // unread.
  void OnProgramEnd() override { input_ended = true; }
  void Push(const int16_t* frames, uint32_t count) override;
  void GateOpen() override {}
  void Flush() override {}

  void Feed(const uint8_t* bytes, size_t length);
  void ResumeVideo();
  // Tested between decoder calls, not within one, so a single call may leave more pictures waiting
  // than the limit.
  bool QueueFull() const { return int32_t(pictures.size()) >= max_queued_pictures; }
  void DecodeNow(const uint8_t* bytes, size_t length);
  size_t PcmQueued() const { return (pcm.size() - pcm_head) / 2; }

  int32_t max_queued_pictures;
  orvo::ipu::PssDemux demux;
  orvo::ipu::FfmpegVideoDecoder video;
  orvo::ipu::FmvAudioCapture audio;
  orvo::ipu::PictureQueue pictures;
  DecodedPicture current;
  std::vector<uint8_t> pending;
  // Bytes at the front of pending already decoded. Between calls of ResumeVideo a non-empty
  // pending holds unread video, since a fully read one is cleared.
  uint64_t pending_read = 0;
  bool sequence_end_pending = false, input_ended = false, flushed = false;
  std::vector<int16_t> pcm;  // interleaved samples; the unread ones start at pcm_head
  size_t pcm_head = 0;
  orve_movie_counters counts{};
};

void orve_movie::DecodeNow(const uint8_t* bytes, size_t length) {
  counts.video_bytes += length;
  video.Feed(bytes, length, pictures);
  counts.pictures_decoded = video.pictures_decoded();
}

void orve_movie::OnVideoEs(const uint8_t* bytes, size_t length, bool sequence_end) {
  if (bytes == nullptr || length == 0) {
    if (sequence_end) input_ended = true;
    return;
  }
  // New bytes must queue behind the held-back ones, or the decoder would get the stream out of
  // order.
  if (!pending.empty() || QueueFull()) {
    pending.insert(pending.end(), bytes, bytes + length);
    if (sequence_end) sequence_end_pending = true;
    return;
  }
  DecodeNow(bytes, length);
  if (sequence_end) input_ended = true;
}

void orve_movie::OnAudioPes(const uint8_t* bytes, size_t length) {
  ++counts.audio_packets;
  // The capture keeps a running total, so the difference is 1 for a packet of another track and 0
  // otherwise.
  const uint64_t before = audio.other_track_packets();
  audio.OnAudioPes(bytes, length);
  counts.audio_other_track_packets += audio.other_track_packets() - before;
}

void orve_movie::Push(const int16_t* frames, uint32_t count) {
  if (frames == nullptr || count == 0) return;
  pcm.insert(pcm.end(), frames, frames + size_t(count) * 2);
  counts.pcm_frames_pushed += count;
}

void orve_movie::Feed(const uint8_t* bytes, size_t length) {
  if (bytes != nullptr && length != 0) {
    counts.bytes_fed += length;
    demux.Append(bytes, length);
    demux.Process(false);
    counts.packs = demux.packs();
    if (demux.ended()) input_ended = true;
  }
  ResumeVideo();
}

void orve_movie::ResumeVideo() {
  while (pending_read < pending.size() && !QueueFull()) {
    // 150,000 held-back bytes go in as 65,536, 65,536 and 18,928, with the queue tested before
    // each piece.
    const size_t piece = std::min<uint64_t>(pending.size() - pending_read, kVideoPiece);
    const uint8_t* at = pending.data() + pending_read;
    pending_read += piece;
    DecodeNow(at, piece);
  }
  if (pending_read == pending.size()) {
    pending.clear();
    pending_read = 0;
    if (sequence_end_pending) {
      sequence_end_pending = false;
      input_ended = true;
    }
  } else if (pending_read > kCompactPending) {
    // The unread tail moves to the front, so the read offset restarts at 0. Waiting for more than
    // 4 MiB of read bytes keeps such moves rare.
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(pending_read));
    pending_read = 0;
  }
  // Input may end while video is still held back; flushing before that video is decoded would cut
  // the stream short. The flag keeps later calls from flushing again.
  if (input_ended && pending.empty() && !flushed) {
    flushed = true;
    video.Flush(pictures);
    counts.pictures_decoded = video.pictures_decoded();
  }
}

extern "C" {

orve_movie* orve_movie_create(const orve_movie_config* config) {
  const orve_movie_config defaults{-1, kDefaultQueuedPictures, 0};
  return new orve_movie(config != nullptr ? *config : defaults);
}

void orve_movie_destroy(orve_movie* movie) { delete movie; }

uint32_t orve_movie_feed(orve_movie* movie, const uint8_t* bytes, uint64_t length) {
  if (movie == nullptr) return 0;
  movie->Feed(bytes, size_t(length));
  return uint32_t(movie->pictures.size());
}

void orve_movie_end_input(orve_movie* movie) {
  if (movie == nullptr) return;
  // This comes first so that a packet cut short is still delivered, and its video decoded or held
  // back, before ResumeVideo may flush.
  movie->demux.Process(true);
  movie->counts.packs = movie->demux.packs();
  movie->input_ended = true;
  movie->ResumeVideo();
}

uint32_t orve_movie_pictures_ready(const orve_movie* movie) {
  return movie != nullptr ? uint32_t(movie->pictures.size()) : 0;
}

bool orve_movie_take_picture(orve_movie* movie, orve_movie_picture* picture) {
  if (movie == nullptr || picture == nullptr || movie->pictures.empty()) return false;
  // The record filled below points into current, not into the queue, so neither the pop nor the
  // decoding in ResumeVideo disturbs its bytes.
  movie->current = std::move(movie->pictures.front());
  movie->pictures.pop_front();
  ++movie->counts.pictures_taken;
  const DecodedPicture& c = movie->current;
  picture->width = c.width;
  picture->height = c.height;
  picture->is_yuv = c.is_yuv;
  picture->rgba = c.is_yuv ? nullptr : c.rgba.data();
  picture->yuv = c.is_yuv ? c.yuv.data() : nullptr;
  movie->ResumeVideo();
  return true;
}

bool orve_movie_input_ended(const orve_movie* movie) {
  return movie != nullptr && movie->input_ended;
}

bool orve_movie_ended(const orve_movie* movie) {
  // Queued sound is not considered: PCM may still be waiting when this turns true.
  return movie != nullptr && movie->input_ended && movie->pending.empty() && movie->flushed &&
         movie->pictures.empty();
}

double orve_movie_fps(const orve_movie* movie) {
  return movie != nullptr ? movie->video.AuthoredFps() : 0.0;
}

// False can mean that the header is not complete yet or that it was refused;
// orve_movie_audio_disabled tells the two apart.
bool orve_movie_has_audio(const orve_movie* movie) {
  return movie != nullptr && movie->audio.header_parsed();
}

bool orve_movie_audio_disabled(const orve_movie* movie) {
  return movie != nullptr && movie->audio.disabled();
}

uint32_t orve_movie_pcm_queued(const orve_movie* movie) {
  return movie != nullptr ? uint32_t(movie->PcmQueued()) : 0;
}

uint32_t orve_movie_pcm_read(orve_movie* movie, int16_t* destination, uint32_t frames) {
  if (movie == nullptr || destination == nullptr || frames == 0) return 0;
  const size_t n = std::min<size_t>(frames, movie->PcmQueued());
  if (n == 0) return 0;  // nothing queued: the buffer may be empty, with no storage to copy from
  std::memcpy(destination, movie->pcm.data() + movie->pcm_head, n * 2 * sizeof(int16_t));
  movie->pcm_head += n * 2;
  if (movie->pcm_head == movie->pcm.size()) {
    movie->pcm.clear();
    movie->pcm_head = 0;
  } else if (movie->pcm_head * 2 >= movie->pcm.size()) {
    // Dropping the read half or more means that no more samples are moved than were read: with
    // 1,000 queued, reading 250 frames puts the head at 500, and the other 500 move down.
    movie->pcm.erase(movie->pcm.begin(), movie->pcm.begin() + ptrdiff_t(movie->pcm_head));
    movie->pcm_head = 0;
  }
  movie->counts.pcm_frames_read += n;
  return uint32_t(n);
}

void orve_movie_counts(const orve_movie* movie, orve_movie_counters* counters) {
  if (counters == nullptr) return;
  *counters = movie != nullptr ? movie->counts : orve_movie_counters{};
}

const char* orve_movie_decoder_version(void) {
  return orvo::ipu::FfmpegVideoDecoder::LibraryVersion().c_str();
}

}  // extern "C"
