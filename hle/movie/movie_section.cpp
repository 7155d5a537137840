// The movie player's savestate section "QRMV": per slot what the game can observe. A restore
// re-opens every open movie and decodes it again to the picture that was on screen.
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "hle/gfx/movie_graphics.h"
#include "hle/movie/movie_player.h"
#include "hle/savestate/savestate.h"

namespace qr::movie {

using orvo::savestate::PayloadReader;

namespace {

constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderBytes = 9;
// The most stereo frames that one scratch read in DiscardSound takes.
constexpr uint32_t kDiscardFrames = 4096;

// The value travels as its raw 32 bits, so a restored float is bit-identical to the saved one;
// 1.0f is written as 0x3F800000.
void PutFloat(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  orvo::savestate::PutU32(out, bits);
}

bool GetFloat(PayloadReader& in, float& v) {
  uint32_t bits;
  if (!in.GetU32(bits)) return false;
  std::memcpy(&v, &bits, 4);
  return true;
}

// A byte other than zero counts as true, so a flag byte of 7 is accepted rather than refused;
// false means the byte could not be read.
bool GetBool(PayloadReader& in, bool& v) {
  uint8_t b;
  if (!in.GetBytes(&b, 1)) return false;
  v = b != 0;
  return true;
}

}  // namespace

// One slot as parsed from the payload, kept apart from Player so that Check can parse without
// touching a slot. Pictures, read position and waiting PCM are not part of it, since Reopen
// regains them by decoding. A version 1 record leaves the quad members at these defaults.
struct MoviePlayer::Record {
  uint32_t id = 0;
  bool constructed = false, presenting = false, open = false, sound_started = false;
  uint32_t present_callback = 0, sound_track = 0, buffer = 0;
  int32_t width = 0;
  std::string name;
  uint64_t fields = 0, presents = 0;
  uint32_t frames = 0, uploads = 0, pcm_popped = 0;
  float volume = 0;
  bool has_quad = false;  // version 2
  bool quad_recorded = false;
  Quad quad;
};

namespace {

// Reads one record; the error names the shortfall.
bool GetRecord(PayloadReader& in, uint32_t version, MoviePlayer::Record& r, const char** error);

}  // namespace

// The order of the writes is the format: GetRecord reads the same fields in the same order, so the
// two must change together, with a new version number. Slots go out in ascending id, the order of
// the map.
void MoviePlayer::Serialize(std::vector<uint8_t>& payload) const {
  using namespace orvo::savestate;
  PutU32(payload, kVersion);
  payload.push_back(skip_movies_ ? 1 : 0);
  PutU32(payload, uint32_t(players_.size()));
  for (const auto& [id, p] : players_) {
    PutU32(payload, id);
    for (bool b : {p.constructed, p.presenting, p.open, p.sound_started}) payload.push_back(b);
    PutU32(payload, p.present_callback);
    PutU32(payload, p.sound_track);
    PutU32(payload, p.buffer);
    PutU32(payload, uint32_t(p.width));
    savestate::PutString(payload, p.name);
    PutU64(payload, p.fields);
    PutU64(payload, p.presents);
    PutU32(payload, p.frames);
    PutU32(payload, p.uploads);
    PutU32(payload, p.pcm_popped);
    PutFloat(payload, p.volume);
    payload.push_back(p.quad_recorded ? 1 : 0);
    for (float v : {p.quad.left, p.quad.top, p.quad.right, p.quad.bottom, p.quad.v_top,
                    p.quad.v_bottom}) {
      PutFloat(payload, v);
    }
  }
}

namespace {

// The error text is set ahead of the reads, so whichever read of the chain fails first leaves a
// fitting reason behind. On success the text stays set, and callers look at it only after a false
// result.
bool GetRecord(PayloadReader& in, uint32_t version, MoviePlayer::Record& r, const char** error) {
  *error = "payload truncated";
  uint32_t width = 0;
  if (!in.GetU32(r.id) || !GetBool(in, r.constructed) || !GetBool(in, r.presenting) ||
      !GetBool(in, r.open) || !GetBool(in, r.sound_started) || !in.GetU32(r.present_callback) ||
      !in.GetU32(r.sound_track) || !in.GetU32(r.buffer) || !in.GetU32(width) ||
      !savestate::GetString(in, r.name, MoviePlayer::kMaxName) || !in.GetU64(r.fields) ||
      !in.GetU64(r.presents) || !in.GetU32(r.frames) || !in.GetU32(r.uploads) ||
      !in.GetU32(r.pcm_popped) || !GetFloat(in, r.volume)) {
    return false;
  }
  r.width = int32_t(width);
  // A version 1 record ends after the volume; reading on would eat the next slot's bytes.
  if (version < 2) return true;
  r.has_quad = true;
  *error = "payload truncated (quad)";
  MoviePlayer::Quad& q = r.quad;
  return GetBool(in, r.quad_recorded) && GetFloat(in, q.left) && GetFloat(in, q.top) &&
         GetFloat(in, q.right) && GetFloat(in, q.bottom) && GetFloat(in, q.v_top) &&
         GetFloat(in, q.v_bottom);
}

// The version and count, or the reason the header is refused.
bool GetHeader(PayloadReader& in, uint32_t* version, bool* skip, uint32_t* count,
               const char** error) {
  if (!in.GetU32(*version) || (*version != 1 && *version != 2)) {
    *error = "payload version";
    return false;
  }
  uint8_t b = 0;
  // Refusing a count above kMaxSlots here bounds the record loops of Check and Restore, whatever
  // number the payload holds.
  if (!in.GetBytes(&b, 1) || !in.GetU32(*count) || *count > MoviePlayer::kMaxSlots) {
    *error = "payload header";
    return false;
  }
  *skip = b != 0;
  return true;
}

bool Refuse(const char* reason, std::string* error) {
  if (error != nullptr) *error = std::string("qr::movie::MoviePlayer: ") + reason;
  return false;
}

}  // namespace

// Runs the same readers as Restore, but into a throwaway Record. A payload that passes here
// therefore parses in Restore too, which is why the reader results are ignored there.
bool MoviePlayer::Check(const std::vector<uint8_t>& payload, std::string* error) const {
  PayloadReader in(payload.data(), payload.size());
  uint32_t version = 0, count = 0;
  bool skip = false;
  const char* reason = nullptr;
  if (!GetHeader(in, &version, &skip, &count, &reason)) return Refuse(reason, error);
  for (uint32_t i = 0; i < count; ++i) {
    Record r;
    if (!GetRecord(in, version, r, &reason)) return Refuse(reason, error);
  }
  return true;
}

bool MoviePlayer::Restore(const std::vector<uint8_t>& payload, std::string* error) {
  // Checked whole first, so a refused payload leaves every slot as it was.
  if (!Check(payload, error)) return false;
  PayloadReader in(payload.data(), payload.size());
  uint32_t version = 0, count = 0;
  bool skip = false;
  const char* reason = nullptr;
  (void)GetHeader(in, &version, &skip, &count, &reason);
  // The old slots must go before the movies are re-opened: the decoding thread holds one movie at
  // a time, and MovieThread::Begin refuses another while a ThreadDecoder still keeps it busy.
  Reset();
  skip_movies_ = skip;
  for (uint32_t i = 0; i < count; ++i) {
    Record r;
    (void)GetRecord(in, version, r, &reason);
    Player& p = players_[r.id];
    p = Player{};
    p.constructed = r.constructed;
    p.presenting = r.presenting;
    p.present_callback = r.present_callback;
    p.sound_track = r.sound_track;
    p.buffer = r.buffer;
    p.width = r.width;
    p.name = r.name;
    // A closed slot keeps just the members set above; the record's counters, volume and quad are
    // put to use for an open one.
    if (r.open) Reopen(r);
  }
  return true;
}

// Opens the movie from its saved arguments, decodes from the start up to the saved position, then
// writes the saved counters over whatever that work left in the slot.
void MoviePlayer::Reopen(const Record& r) {
  const uint32_t opened = Open(r.id, r.name.c_str(), r.sound_track, r.width, r.buffer);
  Player& p = players_[r.id];
  if (opened == 0) {
    orvo::notice::Printf("[quillrun] movie: %s could not be re-opened on restore\n", r.name.c_str());
    // A movie that cannot be opened stays open to the game, with its input done and no decoder,
    // instead of vanishing from the slot.
    p.open = true;
    p.input_done = true;
    p.decoder.reset();
  } else if (p.decoder) {
    // RebuildPictures takes its targets from these two counters, so they are set before it runs.
    p.frames = r.frames;
    p.uploads = r.uploads;
    RebuildPictures(p);
    DiscardSound(p, r.pcm_popped);
    // Set again so that the saved totals stand, whatever the rebuild and the discarded sound did
    // to the counters.
    p.uploads = r.uploads;
    p.pcm_popped = r.pcm_popped;
    // The quad draws from the texture, so it is recorded again only when the rebuild has filled
    // one.
    if (r.has_quad && r.quad_recorded && p.texture != 0 && p.texture_filled) {
      const Quad& q = r.quad;
      qr_graphics_record_movie_quad(p.texture, q.left, q.top, q.right, q.bottom, 0.0f, q.v_top,
                                    1.0f, q.v_bottom);
      p.quad_recorded = true;
      p.quad = q;
    }
    orvo::notice::Printf(
        "[quillrun] movie: %s re-opened on restore: %u pictures decoded (%u queued, %s waiting), "
        "%u uploaded, %u PCM frames discarded (%u queued now), %u of %u bytes read%s\n",
        p.name.c_str(), r.frames + 2, unsigned(p.queue.size()), p.pending ? "one" : "none",
        r.uploads, r.pcm_popped, p.decoder->PcmQueued(), p.read_cursor, p.file_size,
        p.input_done ? ", input done" : "");
  }
  // These apply to a failed open as well, and come last so that nothing done by Open or the
  // decoding survives in them.
  p.fields = r.fields;
  p.presents = r.presents;
  p.frames = r.frames;
  p.sound_started = r.sound_started;
  p.volume = r.volume;
  p.presenting = r.presenting;
  p.present_callback = r.present_callback;
}

// Decodes up to frames + 2 pictures, shows the one last uploaded and keeps the later ones waiting.
// With frames 10 and uploads 9, 12 pictures are gathered, 8 dropped and the ninth shown; of the
// remaining three, two are queued and the last is pending.
void MoviePlayer::RebuildPictures(Player& p) {
  std::deque<std::unique_ptr<Picture>> list = std::move(p.queue);
  p.queue.clear();
  // The pending picture is newer than the queued ones, so it joins at the back and the list stays
  // in display order.
  if (p.pending) list.push_back(std::move(p.pending));
  while (list.size() < size_t(p.frames) + 2 && DecodeNext(p)) list.push_back(std::move(p.pending));
  p.pending.reset();
  if (p.uploads != 0 && !list.empty()) {
    // A movie that now yields fewer pictures than were uploaded shows its last one: with uploads
    // 12 and a list of 5, four are dropped and the fifth is shown.
    const size_t drop = std::min<size_t>(p.uploads, list.size());
    for (size_t i = 0; i + 1 < drop; ++i) list.pop_front();
    ShowPicture(p, *list.front());
    list.pop_front();
  }
  if (!list.empty()) {
    p.pending = std::move(list.back());
    list.pop_back();
  }
  p.queue = std::move(list);
}

// Reads and throws away the PCM the mixer had already played, so that sound resumes at the saved
// place. FeedSound runs before every read, since the decoder holds just a part of the track at a
// time.
void MoviePlayer::DiscardSound(Player& p, uint32_t frames) {
  // Two samples, left and right, for each stereo frame.
  std::vector<int16_t> scratch(2 * kDiscardFrames);
  uint32_t remaining = frames;
  while (remaining > 0 && p.decoder) {
    FeedSound(p);
    const uint32_t n = p.decoder->PcmRead(scratch.data(), std::min(remaining, kDiscardFrames));
    // With no PCM left the target cannot be reached; without this exit the loop would not end.
    if (n == 0) break;
    remaining -= n;
  }
}

MoviePlayer& Service() {
  static MoviePlayer* player = [] {
    static MoviePlayer instance;
    // Runs while the outer static is still being initialized, so registering must not call Service
    // again; the section's callbacks do so only when they are run later.
    RegisterSection();
    return &instance;
  }();
  return *player;
}

void RegisterSection() {
  savestate::Register(
      orvo::savestate::MakeTag("QRMV"), "qr::movie::MoviePlayer", false,
      [](std::vector<uint8_t>& payload) { Service().Serialize(payload); },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Restore(blob.payload, &error);
      },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Check(blob.payload, &error);
      });
}

namespace {
// The player is made on first use: its maker runs before every savestate load, so that a state
// saved while the player existed finds the owner of its "QRMV" in a new process (the section was
// skipped there, and the movies' state lost).
const bool g_preparer = [] {
  // Runs during static initialization through the initializer of g_preparer, and stores a callable
  // without making the player yet.
  savestate::AddOwnerPreparer([] { Service(); });
  return true;
}();
}  // namespace

}  // namespace qr::movie
