// MoviePlayer: the host side of the game's movie imports. One slot per guest player record (its
// address is the id): the slot opens a PSS file on the disc volume, decodes it through a Decoder,
// keeps one picture pending and up to two queued, paces them against the emulated fields by running
// frame boundaries itself, uploads the shown picture into one texture of the draw device, records
// the movie quad when the game draws, and gives the mixer the movie's PCM (the player is the
// audio service's movie source). Its state is the savestate section "QRMV".
//
// Guest memory, paths and savestate payloads are outside input: the path is read as a bounded
// guest string and only looked up on the volume; every payload count and length is checked before
// anything changes. Game thread only (the mixer's Pop too, inside the boundary mix); no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/sources.h"
#include "hle/movie/decoder.h"
#include "hle/movie/movie_audio.h"

namespace qr::movie {

class MoviePlayer final : public orvo::sound::PcmSource {
 public:
  static constexpr uint32_t kRecordBytes = 16848;  // the game's player record, zeroed at construct
  static constexpr uint32_t kSoundAhead = 6144;     // stereo frames kept decoded
  static constexpr int kSoundPumps = 16;            // decoder pumps per call, at most
  static constexpr uint32_t kMaxSlots = 64;         // in a savestate
  static constexpr size_t kMaxName = 256;

  struct Quad {
    float left = 0, top = 0, right = 0, bottom = 0, v_top = 0, v_bottom = 0;
  };

  struct Player {
    bool constructed = false, presenting = false, open = false, sound_started = false;
    uint32_t present_callback = 0;
    uint32_t sound_track = 0;
    uint32_t buffer = 0;
    int32_t width = 0;
    std::string name;
    uint64_t file_offset = 0;
    uint32_t file_size = 0;
    uint32_t read_cursor = 0;
    bool input_done = false;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<Picture> pending;
    std::deque<std::unique_ptr<Picture>> queue;
    uint32_t frames = 0;
    uint32_t texture = 0;
    int32_t texture_width = 0, texture_height = 0;
    bool texture_filled = false;
    bool quad_recorded = false;
    Quad quad;
    double fps = 0.0;
    uint64_t fields = 0, presents = 0;
    float volume = 0.0f;
    uint32_t draws = 0, uploads = 0, pcm_popped = 0;
    uint32_t decodes_timed = 0, uploads_timed = 0;
    double decode_ms = 0, decode_max_ms = 0, upload_ms = 0, upload_max_ms = 0;
  };

  MoviePlayer() = default;
  ~MoviePlayer() override;
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // The imports' members.
  void Construct(uint32_t id);
  void BeginPresenting(uint32_t id, uint32_t callback);
  uint32_t Open(uint32_t id, const char* name, uint32_t track, int32_t width, uint32_t buffer);
  void StartSound(uint32_t id, float volume);
  uint32_t Step(uint32_t id);
  void WaitFrame(uint32_t id);
  void QueuePicture(uint32_t id);
  void Draw(uint32_t id, uint32_t area, int32_t width, int32_t height, uint32_t offset);
  void Close(uint32_t id);

  // The mixer's movie source.
  StereoGain Gains() const override;
  int Pop(int16_t* out, int frames) override;

  // The "QRMV" payload (version 2; version 1 read). Restore checks the whole payload first and
  // changes nothing when it refuses it.
  void Serialize(std::vector<uint8_t>& payload) const;
  bool Check(const std::vector<uint8_t>& payload, std::string* error) const;
  bool Restore(const std::vector<uint8_t>& payload, std::string* error);
  // Every slot's decoder and texture deleted, no slots, no sound player, counters zero.
  void Reset();

  void set_skip_movies(bool skip) { skip_movies_ = skip; }
  bool skip_movies() const { return skip_movies_; }
  bool SoundPlaying() const;
  const ReportCounters& counters() const { return counters_; }
  // The slot of an id, or null (without counting).
  const Player* slot(uint32_t id) const;

 // One slot's saved record.
  struct Record;

 private:
  Player* Find(uint32_t id);
  Player* FindQuiet(uint32_t id);
  bool DecodeNext(Player& p);
  void PumpOnce(Player& p, bool* more);
  void FeedSound(Player& p);
  void ShowPicture(Player& p, const Picture& picture);
  void DeleteTexture(Player& p);
  void DropMovie(Player& p);
  void RunBoundary(uint32_t id);
  void EnsureMixerSource();
  void PrintClosing(const Player& p) const;
  void Reopen(const Record& r);
  void RebuildPictures(Player& p);
  void DiscardSound(Player& p, uint32_t frames);

  bool skip_movies_ = false;
  bool mixer_source_registered_ = false;
  Player* sound_player_ = nullptr;
  std::map<uint32_t, Player> players_;
  ReportCounters counters_;
};

// The process-wide player, made on first use (which registers the "QRMV" section).
MoviePlayer& Service();
// Registers the "QRMV" section of the one player (nothing when the tag is registered already).
void RegisterSection();

}  // namespace qr::movie
