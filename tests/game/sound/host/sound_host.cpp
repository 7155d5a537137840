// Host side of the music tests: stream banks on the test disc, read by the product's stream service
// and streamed by its audio service. The body files hold silent ADPCM windows; the header files are
// the ones tests/game/sound/music_kit.h names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

using qr::testkit::DiscFile;

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// The music bank: id 0 mono (64 bytes at 0), 1 stereo (one pair of 2,048-byte blocks at 4,096),
// 2 in the voice bank, 3 a window the host refuses (40 bytes), 4 mono at 12,288 at 24 kHz.
std::string TracksHeader() {
  return Words({5, 2048}) + Words({0, 64, 0, 48000, 0}) + Words({1, 4096, 4096, 48000, 2048}) +
         Words({2, 0, 0, 0, 0}) + Words({0, 40, 8192, 48000, 0}) +
         Words({0, 64, 12288, 24000, 0});
}

// The voice bank: ids 0-2 mono, 32 bytes each.
std::string VoicesHeader() {
  return Words({3, 2048}) + Words({0, 32, 0, 48000, 0}) + Words({0, 32, 32, 48000, 0}) +
         Words({0, 32, 64, 48000, 0});
}

// A voice bank whose id 2 is stereo (ids 0 and 1 mono, 32 bytes each; id 2 a pair at 64).
std::string PairsHeader() {
  return Words({3, 2048}) + Words({0, 32, 0, 48000, 0}) + Words({0, 32, 32, 48000, 0}) +
         Words({1, 64, 64, 48000, 32});
}

std::vector<DiscFile> MusicFiles() {
  return {
      {"MUSIC/TRACKS.MH", TracksHeader()},
      {"MUSIC/TRACKS.MB", std::string(16384, '\0')},
      {"MUSIC/VOICES.MH", VoicesHeader()},
      {"MUSIC/VOICES.MB", std::string(96, '\0')},
      {"MUSIC/EMPTY.MH", Words({0, 2048})},
      {"MUSIC/EMPTY.MB", std::string(64, '\0')},
      {"MUSIC/CLAIMS.MH", Words({5, 2048})},  // five entries claimed, none held
      {"MUSIC/CLAIMS.MB", std::string(64, '\0')},
      {"MUSIC/PAIRS.MH", PairsHeader()},
      {"MUSIC/PAIRS.MB", std::string(128, '\0')},
  };
}

void Use() {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(MusicFiles(), qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}

}  // namespace

QR_MODULE_SETUP("MusicPlayers") { Use(); }
QR_MODULE_SETUP("MusicMachine") { Use(); }
QR_MODULE_SETUP("MusicSlots") { Use(); }
QR_MODULE_SETUP("MusicEmitters") { Use(); }
QR_MODULE_SETUP("MusicBanks") { Use(); }
QR_MODULE_SETUP("SoundUpdate.ThePendingRequestIsPlayedOnce") { Use(); }
