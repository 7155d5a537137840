// The test stream-bank writer read back as the game and the audio service read a bank: the header's
// count, interleave and entries, and each entry's window split into its tracks by the product's
// music windows.
#include "tests/fixtures/music_bank_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/audio/music_asset.h"
#include "tests/fixtures/adpcm_writer.h"

namespace {

using qr::fixtures::MusicBankTrack;

uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Every byte but each block's flag byte, which the window split rewrites.
std::vector<uint8_t> Samples(const std::vector<uint8_t>& track) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < track.size(); ++i) {
    if (i % 16 != 1) out.push_back(track[i]);
  }
  return out;
}

TEST(MusicBankWriter, EveryTrackReadsBackThroughTheMusicWindows) {
  constexpr uint32_t kInterleave = 64;
  // A mono track, a stereo track of whole pairs and one whose last pair is short (2.5 blocks).
  const std::vector<MusicBankTrack> tracks = {
      {qr::fixtures::kMusicBankMono, 22050, qr::fixtures::RandomAdpcm(3, 1), {}},
      {qr::fixtures::kMusicBankStereo, 48000, qr::fixtures::RandomAdpcm(8, 2),
       qr::fixtures::RandomAdpcm(8, 3)},
      {qr::fixtures::kMusicBankStereo, 32000, qr::fixtures::RandomAdpcm(10, 4),
       qr::fixtures::RandomAdpcm(10, 5)},
  };
  const qr::fixtures::MusicBankFiles bank = qr::fixtures::WriteMusicBank(kInterleave, tracks);
  ASSERT_EQ(bank.header.size(), 8 + 20 * tracks.size());
  EXPECT_EQ(WordAt(bank.header, 0), tracks.size());
  EXPECT_EQ(WordAt(bank.header, 4), kInterleave);
  for (size_t k = 0; k < tracks.size(); ++k) {
    SCOPED_TRACE(k);
    const size_t entry = 8 + 20 * k;
    const uint32_t kind = WordAt(bank.header, entry), size = WordAt(bank.header, entry + 4);
    const uint32_t offset = WordAt(bank.header, entry + 8), end = WordAt(bank.header, entry + 16);
    EXPECT_EQ(kind, tracks[k].kind);
    EXPECT_EQ(WordAt(bank.header, entry + 12), tracks[k].rate);
    EXPECT_EQ(offset % 16, 0u);
    ASSERT_LE(uint64_t(offset) + size, bank.body.size());
    const auto first = bank.body.begin() + offset;
    const std::vector<uint8_t> window(first, first + size);
    title::MusicAsset::Layout layout;
    layout.tracks = kind == qr::fixtures::kMusicBankStereo ? 2 : 1;
    layout.interleave = kInterleave;
    layout.final_block = end;
    title::MusicAsset::Data data;
    std::string error;
    ASSERT_TRUE(title::MusicAsset::Read(window, layout, &data, &error)) << error;
    ASSERT_EQ(data.track_count, layout.tracks);
    EXPECT_EQ(Samples(*data.track[0]), Samples(tracks[k].left));
    if (layout.tracks == 2) {
      EXPECT_EQ(Samples(*data.track[1]), Samples(tracks[k].right));
    }
  }
}

}  // namespace
