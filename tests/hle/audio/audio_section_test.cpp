/*
 * Saves an audio service's state to bytes and loads it back, in one process, in a second process
 * and through the savestate registry. Busy() drives a service into a state with sounds and music
 * in different phases, Save() turns that into a payload, and the tests restore it, whole or
 * altered at known offsets. A playing stream's bytes travel inside the payload, while a landed
 * stream's tracks are read again from the open stream file, so the fixture's disc matters during a
 * restore too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/bytes.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio_state.h"
#include "hle/audio/audio_service.h"
#include "tests/hle/audio/music_fixture.h"

namespace qr::audiotest {
namespace {

using Phase = audio::AudioService::Phase;

// Byte offsets in the payload, each built on the one before. 24 header bytes, 256 windows of 9
// bytes (2,304) and a 4-byte stream count give 2,332; 48 streams of 56 bytes (2,688) then give
// 5,020. The blob's own length is the word at 5,188, just before the blob. A change to the saved
// layout has to move these as well.
constexpr size_t kWindowsAt = 24;
constexpr size_t kStreamsAt = 2332;
constexpr size_t kCountersAt = 5020;
constexpr size_t kBlobAt = 5192;

std::vector<uint8_t> Save(audio::AudioService& s) {
  std::vector<uint8_t> payload;
  s.Serialize(payload);
  return payload;
}

void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) { orvo::bytes::Store32(p.data() + at, v); }

class SectionTest : public MusicTest {
 protected:
  // A service with sounds, a playing mono window on stream 0 (voice 3) and a prepared, landed
  // stereo window on streams 4 and 5.
  audio::AudioService& Busy() {
    audio::AudioService& s = Make();
    s.Configure(false);
    s.ReserveSounds(8);
    s.StoreSoundBank(1, fixtures::PlainAdpcm({0, 7}));
    s.SoundBankLoaded(1);
    EXPECT_EQ(s.PlaySound(1, 10, 0x2000, 0x2000, 4096, 0, 0, 0), 0);
    // Voices 10 and 11 play the same bank at different pitches, so a restore can be checked both
    // for shared sample bytes and for separate positions.
    EXPECT_EQ(s.PlaySound(1, 11, 0x2000, 0x2000, 2048, 0, 0, 0), 0);
    s.ReserveSoundMemory(100);
    s.ReadMusic(file_, Windows::kVag, Windows::kVagBytes);
    // Nothing plays this window. It gives the window table a second entry that the restore test
    // can look up.
    s.ReadMusic(file_ + 1, Windows::kStereo, Windows::kStereoBytes);
    EXPECT_EQ(s.StreamMusic(file_, 0, 3, 4096, false), 0);
    EXPECT_EQ(s.PlayMusic(0), 0);
    // Replaces the window recorded for this file. Stream 0 must already have started from the VAG
    // window, or it would get the stereo one.
    s.ReadMusic(file_, Windows::kStereo, Windows::kStereoBytes);
    EXPECT_EQ(s.StreamMusic(file_, 4, 0x10006, 4096, false), 4);
    s.InterleaveMusic(4, 2048);
    s.SetMusicEnd(4, 1024);
    // The second channel is attached before the prepare because the read splits the window by the
    // channels and interleave known at that moment.
    s.AddMusicChannel(5, 4, 0x10007, 0);
    s.PrepareMusic(4);
    EXPECT_EQ(s.stream(4).phase, Phase::kLanded);
    std::vector<float> buffer;
    // One tick moves the voices and the counters, so the payload carries positions and counts that
    // a fresh service does not have.
    s.MixTick(buffer);
    return s;
  }
};

TEST_F(SectionTest, SaveAndLoadInOneProcess) {
  audio::AudioService& a = Busy();
  const std::vector<uint8_t> payload = Save(a);
  ASSERT_GT(payload.size(), kBlobAt);
  // Copies of the bytes, not of the pointers, so the later comparison is by content.
  const std::vector<uint8_t> tracks0 = *a.stream(0).tracks[0];
  const std::vector<uint8_t> tracks4 = *a.stream(4).tracks[1];

  audio::AudioService b;
  std::string error;
  ASSERT_TRUE(b.Check(payload, &error)) << error;
  ASSERT_TRUE(b.Restore(payload, &error)) << error;
  EXPECT_EQ(b.sound_memory(), a.sound_memory());
  EXPECT_EQ(b.stream_generation(), a.stream_generation());
  EXPECT_EQ(b.window(file_ + 1).size, Windows::kStereoBytes);
  EXPECT_TRUE(b.window(file_ + 1).known);
  EXPECT_EQ(b.Count().mix_ticks, a.Count().mix_ticks);
  EXPECT_EQ(b.stream(5).primary, 4);
  EXPECT_EQ(b.stream(0).phase, Phase::kPlaying);
  // The playing stream takes its voice's bytes back; the landed one is read again.
  const auto& voices = b.registry().Inspect().voices;
  // This compares pointers: the stream and its voice must share one buffer after the load, not
  // hold two equal ones.
  EXPECT_EQ(b.stream(0).tracks[0], voices[3].sample.Capture().data);
  EXPECT_EQ(*b.stream(0).tracks[0], tracks0);
  ASSERT_NE(b.stream(4).tracks[1], nullptr);
  EXPECT_EQ(*b.stream(4).tracks[1], tracks4);
  // Again pointers: both voices and the bank in the registry refer to a single buffer after the
  // load, as they did before the save.
  EXPECT_EQ(voices[10].sample.Capture().data, voices[11].sample.Capture().data);
  EXPECT_EQ(voices[10].sample.Capture().data, b.registry().Inspect().samples.at(1).bytes);
  EXPECT_EQ(voices[11].sample.Capture().pitch_counter,
            a.registry().Inspect().voices[11].sample.Capture().pitch_counter);
}

TEST_F(SectionTest, WithTheFileClosedOnlyThePlayingStreamKeepsItsTracks) {
  audio::AudioService& a = Busy();
  const std::vector<uint8_t> payload = Save(a);
  // Closed after the save and before the restore. The payload still names the file for stream 4,
  // but there is nothing left to read its window from.
  stream::Service().CloseFile(file_);
  Settings verbose = settings_;
  verbose.verbose = true;
  SetSettings(verbose);
  audio::AudioService b;
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(b.Restore(payload, &error)) << error;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(b.stream(0).tracks[0], nullptr);
  EXPECT_EQ(b.stream(4).tracks[0], nullptr);
  // The phase comes from the payload and stays as saved even though the tracks are missing.
  EXPECT_EQ(b.stream(4).phase, Phase::kLanded);
  EXPECT_EQ(err, "[quillrun] audio: music window of stream 4 not re-read after load (the file is closed)\n");
}

TEST_F(SectionTest, RefusedPayloadsChangeNothing) {
  audio::AudioService& a = Busy();
  const std::vector<uint8_t> good = Save(a);
  // The length word in front of the blob. The cases below change it by one, in step with the
  // payload or not.
  const uint32_t blob_length = orvo::bytes::Load32(good.data() + kBlobAt - 4);
  ASSERT_GT(blob_length, 16u);
  struct Case {
    const char* label;
    std::vector<uint8_t> payload;
    const char* error;
  };
  auto with = [&](size_t at, uint32_t word) {
    std::vector<uint8_t> p = good;
    Put32(p, at, word);
    return p;
  };
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> phase6 = good;
  // Stream 3's record starts 168 bytes into the table, and the last of its 56 bytes is the phase.
  // 6 is out of range, and it is reported with the same text as a table that is cut short.
  phase6[kStreamsAt + 56 * 3 + 55] = 6;
  std::vector<uint8_t> trailing_blob = good;
  trailing_blob.push_back(0);
  // The length grows together with the payload, so the outer length check passes and it is the
  // blob's own parser that refuses the extra byte.
  Put32(trailing_blob, kBlobAt - 4, blob_length + 1);
  const Case cases[] = {
      {"version 2", with(0, 2), "qr::audio: payload"},
      {"255 windows", with(20, 255), "qr::audio: payload"},
      {"header cut", cut(23), "qr::audio: payload"},
      {"windows cut", cut(kWindowsAt + 100), "qr::audio: payload truncated (windows)"},
      {"47 streams", with(kStreamsAt - 4, 47), "qr::audio: payload (streams)"},
      {"phase 6", phase6, "qr::audio: payload truncated (streams)"},
      {"streams cut", cut(kStreamsAt + 100), "qr::audio: payload truncated (streams)"},
      {"counters cut", cut(kCountersAt + 100), "qr::audio: payload truncated (audio)"},
      {"blob longer than the payload", with(kBlobAt - 4, blob_length + 1),
       "qr::audio: payload truncated (audio)"},
      {"asset length 24", with(kBlobAt + 8, 24),
       "qr::audio: title::Audio snapshot: invalid Audio header"},
      {"a trailing byte in the blob", trailing_blob,
       "qr::audio: title::Audio snapshot: invalid Audio state or trailing bytes"},
  };
  audio::AudioService b;
  // Gives the target a state of its own: 0x5010 plus 64 reserved bytes. A refused restore that had
  // already written something would change this sum or activate stream 0.
  b.ReserveSoundMemory(64);
  for (const Case& c : cases) {
    std::string error;
    // Check and Restore must refuse with the same text, so a caller that checks first learns the
    // same reason as one that restores directly.
    EXPECT_FALSE(b.Check(c.payload, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    error.clear();
    EXPECT_FALSE(b.Restore(c.payload, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(b.sound_memory(), 0x5010u + 64) << c.label;
    EXPECT_FALSE(b.stream(0).active) << c.label;
  }
  // Bytes after the blob are not the section's business.
  std::vector<uint8_t> longer = good;
  // Unlike the trailing blob case, the length word does not count this byte, so it lies outside
  // the section and is ignored.
  longer.push_back(9);
  std::string error;
  EXPECT_TRUE(b.Restore(longer, &error)) << error;
}

TEST_F(SectionTest, AnEmptyBlobKeepsTheVoicesInMemory) {
  audio::AudioService& a = Busy();
  std::vector<uint8_t> payload = Save(a);
  // Drops the blob and sets its length to zero. The tables and counters in front of it stay
  // intact, so the payload is still valid.
  payload.resize(kBlobAt);
  Put32(payload, kBlobAt - 4, 0);
  audio::AudioService b;
  b.ReserveSounds(4);
  ASSERT_TRUE(b.StoreSoundBank(2, fixtures::PlainAdpcm({7})));
  b.SoundBankLoaded(2);
  ASSERT_EQ(b.PlaySound(2, 20, 0x1000, 0x1000, 4096, 0, 0, 0), 0);
  std::string error;
  ASSERT_TRUE(b.Restore(payload, &error)) << error;
  // With no blob the registry is left alone: voice 20 and bank 2 belong to the target, not to the
  // payload. The stream table and the sound memory are still taken from the payload, as the next
  // checks show.
  EXPECT_EQ(b.registry().Inspect().voices[20].sound_key, 2u);
  EXPECT_TRUE(b.registry().HasSound(2));
  EXPECT_EQ(b.stream(0).phase, Phase::kPlaying);
  EXPECT_EQ(b.sound_memory(), a.sound_memory());
}

TEST_F(SectionTest, TheServiceRegistersItsSection) {
  // Fetched before the lookup, so the result does not depend on an earlier test having used the
  // process-wide service.
  audio::Service();
  const orvo::savestate::SectionSpec* section =
      savestate::Registry().Find(orvo::savestate::MakeTag("QRAU"));
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(section->name, "qr::audio::AudioService");
  EXPECT_FALSE(section->required);
  savestate::Blob blob;
  blob.tag = section->tag;
  // Goes through the registered functions rather than the service's methods, in the order
  // serialize, validate, restore.
  section->serialize(blob.payload);
  std::string error;
  EXPECT_TRUE(section->validate(blob, error)) << error;
  EXPECT_TRUE(section->restore(blob, error)) << error;
}

// The payload of one process restored in another: run this test binary again with the payload's
// path in QR_TEST_AUDIO_PAYLOAD; it restores into a fresh service and saves again.
TEST(AudioSectionChild, RestoresThePayloadItIsGiven) {
  const char* in = std::getenv("QR_TEST_AUDIO_PAYLOAD");
  const char* out = std::getenv("QR_TEST_AUDIO_AGAIN");
  // In an ordinary run of the whole binary neither variable is set, and the test skips instead of
  // failing.
  if (in == nullptr || out == nullptr) GTEST_SKIP() << "run by SectionTest.AnotherProcessLoadsIt";
  std::ifstream file(in, std::ios::binary);
  const std::vector<uint8_t> payload{std::istreambuf_iterator<char>(file), {}};
  // No disc or stream file is set up here, so the landed stream cannot read its window again. The
  // bytes saved below must come out the same regardless.
  audio::AudioService fresh;
  std::string error;
  ASSERT_TRUE(fresh.Restore(payload, &error)) << error;
  std::vector<uint8_t> again;
  fresh.Serialize(again);
  ASSERT_TRUE(fixtures::WriteBytes(out, std::string(again.begin(), again.end())));
}

TEST_F(SectionTest, AnotherProcessLoadsIt) {
  audio::AudioService& a = Busy();
  const std::vector<uint8_t> payload = Save(a);
  const std::string in = dir_ / "audio.payload", out = dir_ / "again.payload";
  ASSERT_TRUE(fixtures::WriteBytes(in, std::string(payload.begin(), payload.end())));
  // The path uses this process's id because /proc/self would name the shell that std::system
  // starts. The dummy SDL driver lets the child run without sound hardware.
  const std::string command = "QR_TEST_AUDIO_PAYLOAD='" + in + "' QR_TEST_AUDIO_AGAIN='" + out +
                              "' SDL_AUDIODRIVER=dummy /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=AudioSectionChild.* >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(out, std::ios::binary);
  const std::vector<uint8_t> theirs{std::istreambuf_iterator<char>(file), {}};
  // The same payload restored into a fresh service here saves the same bytes.
  audio::AudioService fresh;
  std::string error;
  ASSERT_TRUE(fresh.Restore(payload, &error)) << error;
  EXPECT_EQ(theirs, Save(fresh));
  // A child whose test was skipped also exits with 0, but it writes no file, and then this vector
  // is empty.
  EXPECT_FALSE(theirs.empty());
}

}  // namespace
}  // namespace qr::audiotest
