/*
 * Saves a busy audio registry to bytes and back, and checks what a restore accepts. Busy builds
 * the shared starting state, Encoded turns its capture into a blob, and the tests decode that
 * blob, damage it, or cut it down to the older layout. Other tests restore captures into a second
 * registry and check that old load tickets no longer work. The byte offsets used here follow the
 * blob layout, so a change of format has to be carried over to them.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/state_bytes.h"
#include "tests/fixtures/adpcm_writer.h"

namespace title {
namespace {

using qr::fixtures::PlainAdpcm;

constexpr size_t kVoiceRecord = 280;
constexpr size_t kPausedField = 36;  // the paused word inside a version 2 voice record

// A registry with two samples, a pending load, two voices playing sample 1 and one paused.
Audio Busy() {
  Audio a;
  a.ReserveSounds(8);
  EXPECT_TRUE(a.StoreSound(1, PlainAdpcm({0, 7})));
  EXPECT_TRUE(a.StoreSound(2, PlainAdpcm({7})));
  EXPECT_TRUE(a.SoundBankLoaded(1u));
  EXPECT_TRUE(a.SoundBankLoaded(2u));
  // This load is left unfinished on purpose. It gives the snapshot a pending entry and makes a
  // plain Capture refuse.
  EXPECT_TRUE(a.BeginSoundLoad(3).serial != 0);
  // The voice number is in the low part of the word: 0x10004 plays on voice 4, and 0x20007 below
  // reserves voice 7.
  EXPECT_EQ(a.PlaySound(1, 0x10004, 0x2000, 0x1000, 3000, 10, 5, 0), 0);
  EXPECT_EQ(a.PlaySound(1, 9, 0x3000, 0x3000, 4096, 0, 0, 40), 0);
  EXPECT_EQ(a.PlaySound(2, 10, 0x3000, 0x3000, 4096, 0, 0, 0), 0);
  a.SetVoiceVolume(4, 0x0100, 0x7000);
  a.AdvanceControls();
  std::vector<float> l(300), r(300);
  // Stepping the voices moves them on, so the saved records hold more than starting values. The
  // buffers have room for exactly the 300 frames asked for.
  for (uint32_t v : {4u, 9u, 10u}) a.StepVoices(v, 300, l.data(), r.data());
  EXPECT_TRUE(a.ReserveMusicVoice(5, 77, 0x20007, 2048, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 1, 2));
  return a;
}

std::vector<uint8_t> Encoded(const Audio& a) {
  std::vector<uint8_t> blob;
  std::string error;
  // CaptureLoads takes the pending loads along, whereas Capture fails while there are any.
  EXPECT_TRUE(AudioState::Encode(a.CaptureLoads(), &blob, &error)) << error;
  return blob;
}

TEST(AudioState, RoundTripSharesEachByteArrayOnce) {
  const Audio a = Busy();
  const std::vector<uint8_t> blob = Encoded(a);
  Audio::Snapshot snap;
  std::string error;
  ASSERT_TRUE(AudioState::Decode(blob, &snap, &error)) << error;
  const Audio::State& st = snap.state;
  ASSERT_EQ(st.samples.size(), 2u);
  EXPECT_EQ(snap.pending_loads.size(), 1u);
  // This compares pointers, not contents: the decoded voices must share the sample's own array.
  // Contents are compared three lines further down, through the dereferenced pointers.
  EXPECT_EQ(st.voices[4].sample.Capture().data, st.samples.at(1).bytes);
  EXPECT_EQ(st.voices[9].sample.Capture().data, st.samples.at(1).bytes);
  EXPECT_EQ(st.voices[10].sample.Capture().data, st.samples.at(2).bytes);
  EXPECT_EQ(*st.samples.at(1).bytes, *a.Inspect().samples.at(1).bytes);
  EXPECT_EQ(st.voices[7].music_stream, 5u);
  EXPECT_EQ(st.voices[7].music_generation, 77u);
  // Encoding the decoded snapshot gives the same bytes.
  std::vector<uint8_t> again;
  ASSERT_TRUE(AudioState::Encode(snap, &again, &error));
  EXPECT_EQ(again, blob);
  // Sample 1's 32 bytes are stored once although two voices play them.
  StateBytes in(blob);
  uint32_t version = 0, assets = 0;
  ASSERT_TRUE(in.Get(version) && in.Get(assets));
  EXPECT_EQ(assets, 2u);
}

TEST(AudioState, DecodeRefusals) {
  const std::vector<uint8_t> blob = Encoded(Busy());
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // Overwrites one 32-bit word, low byte first. The header has the version at 0, the asset count
  // at 4 and the first asset's length at 8.
  auto with = [&](size_t at, uint32_t word) {
    std::vector<uint8_t> b = blob;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(word >> (8 * i));
    return b;
  };
  std::vector<uint8_t> trailing = blob;
  trailing.push_back(0);
  // The 48 voice records end the blob, so their start is found from the back, 48 * 280 = 13440
  // bytes before the end, whatever the samples take up.
  const size_t voices = blob.size() - 48 * kVoiceRecord;
  const size_t phase = voices + 4 * kVoiceRecord + 44 + 7 * 4;  // voice 4's phase word
  const Case cases[] = {
      {"version 3", with(0, 3), "invalid Audio header"},
      {"asset length 24", with(8, 24), "invalid Audio header"},
      {"asset length 0", with(8, 0), "invalid Audio header"},
      {"too many assets", with(4, 65584), "invalid Audio header"},
      {"cut short", std::vector<uint8_t>(blob.begin(), blob.begin() + 20), "invalid Audio header"},
      {"a trailing byte", trailing, "invalid Audio state or trailing bytes"},
      {"phase 5", with(phase, 5), "invalid Audio voice"},
      {"voice cut", std::vector<uint8_t>(blob.begin(), blob.end() - 1), "invalid Audio voice"},
  };
  for (const Case& c : cases) {
    Audio::Snapshot snap;
    // The 99 is a marker: a refused decode must leave the caller's snapshot as it was.
    snap.state.mix_ticks = 99;
    std::string error;
    EXPECT_FALSE(AudioState::Decode(c.bytes, &snap, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(snap.state.mix_ticks, 99u) << c.label;
  }
  std::string error;
  Audio::Snapshot snap;
  // The bound is 72 MB, here exceeded by one byte. The size error comes back instead of a header
  // error, although the zeros are no valid header either, so the size is checked first.
  EXPECT_FALSE(AudioState::Decode(std::vector<uint8_t>((72u << 20) + 1, 0), &snap, &error));
  EXPECT_EQ(error, "Audio state exceeds snapshot bound");
}

TEST(AudioState, VersionOneBlobsPauseTheSoundingVoicesWhenAllWerePaused) {
  Audio a = Busy();
  a.PauseAll();
  std::vector<uint8_t> blob = Encoded(a);
  // Version 1: the same without the paused word of each voice.
  blob[0] = 1;
  const size_t voices = blob.size() - 48 * kVoiceRecord;
  // Goes from the last voice to the first, because each erase shifts everything behind it. The
  // offsets of the records still to be cut stay right that way. In all 48 * 4 = 192 bytes go.
  for (int v = 47; v >= 0; --v) {
    const size_t at = voices + size_t(v) * kVoiceRecord + kPausedField;
    blob.erase(blob.begin() + at, blob.begin() + at + 4);
  }
  Audio::Snapshot snap;
  std::string error;
  ASSERT_TRUE(AudioState::Decode(blob, &snap, &error)) << error;
  // Version 1 has no paused word per voice, so the decoder has to derive it from the saved
  // all-paused state, and only for voices that are sounding.
  EXPECT_TRUE(snap.state.voices[9].paused);
  EXPECT_TRUE(snap.state.voices[10].paused);
  EXPECT_FALSE(snap.state.voices[0].paused);  // silent
}

TEST(AudioState, RestoringMakesEarlierTicketsStale) {
  Audio saved = Busy();
  const Audio::Snapshot snap = saved.CaptureLoads();
  Audio live;
  live.ReserveSounds(8);
  const Audio::LoadTicket before = live.BeginSoundLoad(6);
  // Each call moves the epoch on by one, which puts this registry well ahead of the snapshot. The
  // new epoch must exceed the larger of the two, 6 + 1 = 7, or a ticket from one side could match
  // again.
  for (int i = 0; i < 5; ++i) live.InvalidateLoads();
  uint64_t epoch = 0;
  ASSERT_TRUE(live.RestoreLoads(snap, &epoch));
  EXPECT_EQ(epoch, 7u);  // past both the registry's (6) and the snapshot's (1)
  EXPECT_FALSE(live.CompleteSoundLoad(before, PlainAdpcm({0})));
  // The snapshot's pending load is restored too, but its ticket's epoch is gone.
  const Audio::LoadTicket saved_ticket{3, 1, snap.pending_loads.at(3)};
  EXPECT_FALSE(live.CompleteSoundLoad(saved_ticket, PlainAdpcm({0})));
  const Audio::LoadTicket next = live.BeginSoundLoad(4);
  EXPECT_GT(next.serial, snap.last_serial);
  EXPECT_EQ(live.Inspect().voices[9].sample.Capture().data, saved.Inspect().samples.at(1).bytes);

  Audio::Snapshot bad = snap;
  // A sound is either loaded or pending, never both. Sample 1 is loaded, so the snapshot becomes
  // invalid and the restore is refused.
  bad.pending_loads[1] = 1;  // a pending key that has a sample
  EXPECT_FALSE(Audio::Validate(bad));
  EXPECT_FALSE(live.RestoreLoads(bad, nullptr));
}

TEST(AudioState, StateCaptureWaitsForPendingLoads) {
  Audio a = Busy();
  Audio::State st;
  EXPECT_FALSE(a.Capture(st));
  // Dropping the pending load for sound 3 is what lets the capture succeed.
  a.InvalidateLoads();
  ASSERT_TRUE(a.Capture(st));
  Audio b;
  ASSERT_TRUE(b.Restore(st));
  EXPECT_GE(b.BeginSoundLoad(1).serial, 3u);  // serials never repeat a restored one
  // One value out of range is enough for Restore to refuse the whole state.
  st.group_left[0] = 4097;
  EXPECT_FALSE(b.Restore(st));
}

TEST(AudioState, Leases) {
  const Audio a = Busy();
  const std::vector<Audio::Voice> voices = {a.Inspect().voices[4], a.Inspect().voices[9],
                                            a.Inspect().voices[7]};
  std::vector<uint8_t> blob;
  std::string error;
  ASSERT_TRUE(AudioState::EncodeLeases(voices, &blob, &error)) << error;
  std::vector<Audio::Voice> back;
  ASSERT_TRUE(AudioState::DecodeLeases(blob, &back, &error)) << error;
  ASSERT_EQ(back.size(), 3u);
  // Voices 4 and 9 both play sample 1, and they still share one array after decoding, although
  // leases are saved without the sample table.
  EXPECT_EQ(back[0].sample.Capture().data, back[1].sample.Capture().data);
  EXPECT_EQ(back[2].music_stream, 5u);
  blob.push_back(1);
  EXPECT_FALSE(AudioState::DecodeLeases(blob, &back, &error));
  // The extra byte makes the decode fail, and the three voices from the earlier call stay in
  // place.
  EXPECT_EQ(back.size(), 3u);
}

}  // namespace
}  // namespace title
