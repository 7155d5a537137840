/*
 * Builds a fresh world for each test that needs a movie player. SetUp clears the shared guest
 * memory, writes three generated movies to a disc image in a temporary folder, points the settings
 * at it and installs a recorder in place of the real graphics. A test then drives the player by
 * guest record address and checks the recorder, the player's counters or the slot itself. The
 * player is made on first use, after that setup, and is destroyed before the recorder is taken out
 * again.
 */
#pragma once
// The movie player tests' world: a disc image with movies made by the movie writer, the process's
// services over it, one bound guest memory, a player of the test's own and a recording draw device.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/gfx/movie_graphics.h"
#include "hle/movie/movie_player.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr::movietest {

// Textures and quads as the draw device and renderer front would get them.
class RecordingGraphics : public gfx::MovieGraphics {
 public:
  struct Texture {
    int32_t width, height;
    uint32_t uploads = 0;
    uint8_t first_pixel[4] = {};
  };
  struct QuadCall {
    uint32_t texture;
    float screen[4], uv[4];
  };
  // Handles count up from 1, so 0 is never handed out. The pixels passed here are ignored:
  // first_pixel stays zero until an upload.
  uint32_t TextureCreate(int32_t w, int32_t h, const uint8_t*) override {
    textures[next] = Texture{w, h};
    ++creates;
    return next++;
  }
  // Accepts only an upload with the exact size the texture was created with. A player that kept
  // its 64 wide texture for a 32 wide picture would get false here, and the handle of a destroyed
  // texture fails the same way.
  bool TextureUpload(uint32_t t, int32_t, int32_t, int32_t w, int32_t h, const uint8_t* px,
                     int32_t) override {
    auto it = textures.find(t);
    if (it == textures.end() || it->second.width != w || it->second.height != h) return false;
    ++it->second.uploads;
    // One RGBA pixel is enough to tell the pictures apart, as each is made from a single colour.
    std::copy(px, px + 4, it->second.first_pixel);
    return true;
  }
  void TextureDestroy(uint32_t t) override {
    textures.erase(t);
    ++destroys;
  }
  void RecordMovieQuad(uint32_t t, const float s[4], const float uv[4]) override {
    // The arrays are copied, so the checks do not depend on how long the caller's floats live.
    QuadCall q{t, {s[0], s[1], s[2], s[3]}, {uv[0], uv[1], uv[2], uv[3]}};
    quads.push_back(q);
  }

  std::map<uint32_t, Texture> textures;
  std::vector<QuadCall> quads;
  uint32_t next = 1, creates = 0, destroys = 0;
};

// Picture n of a generated movie has colour n of this list, so a test can tell from one pixel
// which picture it is looking at.
inline const std::vector<fixtures::Rgb>& Colours() {
  static const std::vector<fixtures::Rgb> c = {
      {200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}, {40, 200, 220},
      {128, 128, 128}, {250, 250, 250}, {20, 20, 20}, {90, 10, 160}, {10, 90, 60}};
  return c;
}

// Ten pictures at 25 fps (64 x 48, or `width` x 48) and `sound_frames` of sound on track 0.
inline std::vector<uint8_t> Movie(uint32_t sound_frames, int width = 64) {
  fixtures::VideoOptions v;
  v.width = width;
  v.sequence_end = false;
  const std::vector<uint8_t> video = fixtures::EncodeMpeg2(Colours(), v);
  std::vector<std::vector<uint8_t>> sound;
  // With 0 sound frames the movie gets no sound stream at all, rather than an empty one.
  if (sound_frames != 0) sound.push_back(fixtures::SoundStream(fixtures::SoundFrames(sound_frames, 1)));
  return fixtures::PssMovie(video, sound, {60, 5000, true});
}

// Three pictures of 64 x 48, then three of 32 x 48 (a second sequence header), at 25 fps.
inline std::vector<uint8_t> ResizingMovie() {
  // Both halves are encoded without a sequence end, because they are joined into one video stream
  // and the change of size must come in the middle of it.
  fixtures::VideoOptions wide, narrow;
  wide.sequence_end = narrow.sequence_end = false;
  narrow.width = 32;
  std::vector<uint8_t> video = fixtures::EncodeMpeg2({Colours()[0], Colours()[1], Colours()[2]}, wide);
  const std::vector<uint8_t> second =
      fixtures::EncodeMpeg2({Colours()[3], Colours()[4], Colours()[5]}, narrow);
  video.insert(video.end(), second.begin(), second.end());
  return fixtures::PssMovie(video, {}, {60, 5000, true});
}

class PlayerTest : public testing::Test {
 protected:
  // These are guest addresses: kId and kOther are player records, which Construct clears, and
  // kArea holds the draw area that SetArea writes.
  static constexpr uint32_t kId = 0x100000, kOther = 0x110000, kArea = 0x200000;
  static constexpr uint32_t kCallback = 7;

  void SetUp() override {
    disctest::BoundMemory().Clear();
    fixtures::IsoWriter iso;
    // A has 20000 frames of sound and is 64 wide; B is silent and 32 wide.
    const std::vector<uint8_t> a = Movie(20000), b = Movie(0, 32);
    iso.AddFile("MOVIES/A.PSS", std::string(a.begin(), a.end()));
    iso.AddFile("MOVIES/B.PSS", std::string(b.begin(), b.end()));
    const std::vector<uint8_t> c = ResizingMovie();
    iso.AddFile("MOVIES/C.PSS", std::string(c.begin(), c.end()));
    ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
    Settings s;
    s.iso_path = dir_ / "disc.iso";
    s.hz = 60;
    s.deterministic = true;
    SetSettings(s);
    Services::ResetForTest();
    gfx::SetMovieGraphicsForTesting(&graphics_);
  }
  void TearDown() override {
    // The player goes first, while the recorder is still installed to take back its textures.
    player_.reset();
    audio::Service().SetMovieSource(nullptr);
    gfx::SetMovieGraphicsForTesting(nullptr);
    Services::ResetForTest();
  }
  void SetHz(uint32_t hz) {
    Settings s = GetSettings();
    s.hz = hz;
    SetSettings(s);
  }
  // Stores position and size, not corners: 10, 20, 600, 400 is later drawn as a quad from (10, 20)
  // to (610, 420).
  void SetArea(int32_t x, int32_t y, int32_t w, int32_t h) {
    uint8_t* a = GuestMemory() + kArea;
    const int32_t v[4] = {x, y, w, h};
    std::memcpy(a, v, sizeof v);
  }
  // Constructs, begins presenting and opens `name` on `id`.
  uint32_t Start(uint32_t id, const char* name, uint32_t track = 0) {
    player().Construct(id);
    player().BeginPresenting(id, kCallback);
    return player().Open(id, name, track, 512, 0x300000);
  }
  movie::MoviePlayer& player() {
    if (!player_) player_ = std::make_unique<movie::MoviePlayer>();
    return *player_;
  }
  // The slot is dereferenced unchecked, so `id` must have been constructed; the player gives a
  // null slot for an id it does not know.
  const movie::MoviePlayer::Player& slot(uint32_t id) { return *player().slot(id); }

  fixtures::TempDir dir_;
  RecordingGraphics graphics_;
  std::unique_ptr<movie::MoviePlayer> player_;
};

}  // namespace qr::movietest
