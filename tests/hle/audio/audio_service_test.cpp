/*
 * Tests the audio service as a whole: sound banks and voices, group levels, the mix at each clock
 * boundary, the output device and the guest-facing imports. The tests take a service from the
 * fixture, drive it by direct calls or by clock boundaries, and read the result from the voice
 * registry, the counters, the ring and the text on stderr. Who mixes depends on the mode: the
 * boundary in deterministic runs, the device thread in real time. Settings and environment
 * variables are therefore put in place before the service is made.
 */
#include "hle/audio/audio_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "hle/audio/audio_imports.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/audio/audio_fixture.h"

namespace qr::audiotest {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they look at the bytes.
std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AudioTest, OutOfRangeVoicesAreRefusedWithoutTheLock) {
  audio::AudioService& s = Make();
  // This thread keeps the service's lock while another makes the calls, so a call that needs the
  // lock cannot return until it is released below.
  std::unique_lock<std::mutex> held(s.mutex_for_testing());
  auto refused = std::async(std::launch::async, [&s] {
    return std::vector<int32_t>{s.SetVoiceVolume(48, 0, 0), s.SetVoicePitch(-1, 0),
                                s.IsVoiceFree(48)};
  });
  const bool answered = refused.wait_for(5s) == std::future_status::ready;
  // Unlock before the assertion. A future from std::async waits for its task when it is destroyed,
  // so returning on a failure with the lock still held would hang the test.
  held.unlock();
  ASSERT_TRUE(answered) << "an out-of-range voice waited for the lock";
  EXPECT_EQ(refused.get(), (std::vector<int32_t>{-1, -1, -1}));
  s.ReleaseVoice(48, 3);  // nothing
}

TEST_F(AudioTest, PlaySoundClampsRatesAndMapsCodes) {
  audio::AudioService& s = Make();
  Playable(s, 3);
  // The voice word packs two numbers: the low half is voice 2, the high half is group 1. The rates
  // 200 and 40 lie above their limits and are taken as 127 and 31, not refused.
  EXPECT_EQ(s.PlaySound(3, 0x10002, 0x1000, 0x1000, 4096, 200, 40, 0), 0);
  const auto& params = s.registry().Inspect().voices[2].sample.Capture().params;
  EXPECT_EQ(params.attack_rate, 127);
  EXPECT_EQ(params.release_rate, 31);
  testing::internal::CaptureStderr();
  // The one refusal with its own code, -2. The unloaded bank and the group out of range both give
  // -1.
  EXPECT_EQ(s.PlaySound(3, 0, 0, 0, 4096, 0, 0, 0x10000), -2);
  EXPECT_EQ(s.PlaySound(9, 0, 0, 0, 4096, 0, 0, 0), -1);  // not loaded
  EXPECT_EQ(s.PlaySound(9, 1, 0, 0, 4096, 0, 0, 0), -1);
  EXPECT_EQ(s.PlaySound(3, 0x50000, 0, 0, 4096, 0, 0, 0), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line =
      "[quillrun] audio: PlaySound of a sound whose bank is not loaded (refused)\n";
  // First and last position are equal when the line appears once, and also when it is absent. The
  // second case is needed because another test in this process may already have used up the one
  // print.
  EXPECT_EQ(err.find(line), err.rfind(line));  // once per process
  const audio::AudioCounts c = s.Count();
  EXPECT_EQ(c.plays_accepted, 1u);
  // Refusals are counted per call, though the line is printed once: one -2, two plays of bank 9
  // and one of group 5.
  EXPECT_EQ(c.plays_refused, 4u);
}

TEST_F(AudioTest, SoundMemoryAndBanks) {
  audio::AudioService& s = Make();
  // Returns the address where the reserved piece starts and moves on by the size rounded up to 16.
  // One byte at 20,496 therefore puts the next piece at 20,512, and a size of 0 moves nothing.
  EXPECT_EQ(s.ReserveSoundMemory(1), 20496u);
  EXPECT_EQ(s.ReserveSoundMemory(1), 20512u);
  EXPECT_EQ(s.ReserveSoundMemory(0), 20528u);
  EXPECT_EQ(s.ReserveSoundMemory(0), 20528u);

  s.ReserveSounds(4);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(s.StoreSoundBank(1, std::vector<uint8_t>(33, 0)));
  EXPECT_FALSE(s.StoreSoundBank(2, std::vector<uint8_t>(15, 0)));
  // An empty bank is already a whole number of 16-byte blocks, so it is refused without the line
  // about cutting.
  EXPECT_FALSE(s.StoreSoundBank(3, {}));
  s.SoundBankLoaded(5);
  s.SoundBankLoaded(5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[quillrun] audio: bank 1 is 33 bytes, not whole ADPCM blocks (cut to 32)\n"
            "[quillrun] audio: bank 2 is 15 bytes, not whole ADPCM blocks (cut to 0)\n"
            "[quillrun] audio: bank 2 refused by the sample registry\n"
            "[quillrun] audio: bank 3 refused by the sample registry\n"
            "[quillrun] audio: SoundBankLoaded(5) before its bytes arrived\n"
            "[quillrun] audio: SoundBankLoaded(5) before its bytes arrived\n");
  EXPECT_EQ(s.registry().Inspect().samples.at(1).bytes->size(), 32u);
  const audio::AudioCounts c = s.Count();
  EXPECT_EQ(c.banks_stored, 1u);
  // Bank 2, bank 3 and both calls for bank 5. The cut bank 1 counts as stored, with its 32
  // remaining bytes.
  EXPECT_EQ(c.banks_refused, 4u);
  EXPECT_EQ(c.bank_bytes, 32u);
}

TEST_F(AudioTest, OnceLinesAndCounts) {
  audio::AudioService& s = Make();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    s.SetGroupVolume(0x50000, 4096, 4096);
    s.SetReverb(0, 0, 0, 0, 0, 0);
  }
  s.ClearReverb(0);
  s.SetReverbVolume(0, 1, 1);
  s.SetVoiceReverb(0, true);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const char* line : {"[quillrun] audio: SetGroupVolume refused (group not 1..4)\n",
                           "[quillrun] audio: reverb is not implemented (SetReverb recorded only)\n"}) {
    // Holds for one copy or none, since an earlier test in the process may have printed the line.
    EXPECT_EQ(err.find(line), err.rfind(line)) << line;
  }
  // Three SetReverb calls in the loop and the three calls after it. Each is counted though the
  // message appears once.
  EXPECT_EQ(s.Count().reverb_calls, 6u);
  // Levels above 4,096 are taken as 4,096.
  s.SetGroupVolume(0x20000, 9000, 2048);
  // Groups are numbered from 1 in the word and from 0 in the registry, so 0x20000 lands at index
  // 1.
  EXPECT_EQ(s.registry().Inspect().group_left[1], 4096);
  EXPECT_EQ(s.registry().Inspect().group_right[1], 2048);
}

TEST_F(AudioTest, ResetStopsVoicesAndFillsTheGroups) {
  audio::AudioService& s = Make();
  Playable(s, 1);
  s.SetGroupVolume(0x10000, 100, 100);
  ASSERT_EQ(s.PlaySound(1, 4, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  s.Configure(false);
  s.Reset();
  EXPECT_FALSE(s.registry().OwnsVoice(4));
  // The level of 100 set above is back at full scale, while the loaded bank survives the reset.
  EXPECT_EQ(s.registry().Inspect().group_left[0], 4096);
  EXPECT_TRUE(s.registry().HasSound(1));
}

TEST_F(AudioTest, BoundaryRate) {
  struct Case {
    // Frames per boundary are 48,000 divided by the rate: 800 at 60 and 960 at 50. A setting of 55
    // is neither of the two and is taken as 60.
    uint32_t hz, rate, frames;
  } cases[] = {{60, 60, 800}, {50, 50, 960}, {55, 60, 800}};
  for (const Case& c : cases) {
    Services::ResetForTest();
    settings_.hz = c.hz;
    Publish();
    audio::AudioService& s = Make();
    s.Configure(false);
    s.EnsureDevice();
    EXPECT_EQ(s.boundary_hz(), c.rate) << c.hz;
    TheClock().Boundary();
    // Two floats for each frame, left and right.
    EXPECT_EQ(s.boundary_buffer().size(), 2u * c.frames) << c.hz;
    // An unsupported rate given later is ignored, not mapped to 60: in the 50 Hz case the rate
    // stays 50.
    s.SetBoundaryHz(45);
    EXPECT_EQ(s.boundary_hz(), c.rate);
    Services::ResetForTest();
  }
}

TEST_F(AudioTest, AMusicWindowThatDoesNotLandIsTold) {
  audio::AudioService& s = Make();
  s.Configure(false);
  s.EnsureDevice();
  // The limit is shared by the whole process, so it is kept here and put back at the end. Two
  // milliseconds make each Await below give up quickly.
  const auto limit = title::SampleLanding::WaitLimit();
  title::SampleLanding::SetWaitLimit(std::chrono::milliseconds(2));
  const std::vector<uint8_t> track(64, 0);
  // Registers the track with 16 bytes landed. The waits below ask for bytes beyond that, which
  // never arrive.
  const int slot = title::SampleLanding::Begin(&track, 16);
  ASSERT_GE(slot, 0);
  testing::internal::CaptureStderr();
  TheClock().Boundary();  // nothing stalled yet
  EXPECT_FALSE(title::SampleLanding::Await(&track, 32));
  TheClock().Boundary();
  EXPECT_FALSE(title::SampleLanding::Await(&track, 32));
  EXPECT_FALSE(title::SampleLanding::Await(&track, 48));
  // Reports what stalled since the previous boundary: one voice for the first line, two for this
  // one. The boundary after it has nothing new and prints nothing.
  TheClock().Boundary();
  TheClock().Boundary();  // told once
  const std::string said = testing::internal::GetCapturedStderr();
  // The slot refers to the local track, so it is given back before the track goes out of scope.
  title::SampleLanding::End(slot);
  title::SampleLanding::SetWaitLimit(limit);
  EXPECT_EQ(said,
            "[quillrun] audio: a music window did not land within 0.002 s: its voice stopped\n"
            "[quillrun] audio: a music window did not land within 0.002 s: its voice stopped (2 "
            "voices)\n");
  // At the default limit the line reads as the ruling gives it.
  EXPECT_EQ(std::chrono::duration<double>(title::SampleLanding::kDefaultWaitLimit).count(), 5.0);
}

TEST_F(AudioTest, WithoutAudioEveryBoundaryStillMixes) {
  audio::AudioService& s = Make();
  s.Configure(false);
  s.InitialiseRemote();
  Playable(s, 1);
  ASSERT_EQ(s.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  for (int i = 0; i < 5; ++i) TheClock().Boundary();
  const audio::AudioCounts c = s.Count();
  EXPECT_EQ(c.mix_ticks, 5u);
  // Five boundaries of 800 frames at 60 Hz. The mix runs and counts with audio off, while the ring
  // gets nothing.
  EXPECT_EQ(c.frames_mixed, 4000u);
  EXPECT_EQ(c.ring.pushed, 0u);
  EXPECT_FALSE(s.DeviceOpen());
  EXPECT_NE(s.boundary_buffer()[0], 0.0f);
  testing::internal::CaptureStderr();
  s.WriteReport();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("[quillrun] audio: device=0 hz=60 ticks=5 frames=4000 pushed=0 pulled=0"), 0u)
      << err;
  EXPECT_NE(err.find("; device pulled 0 frames in 0.00 s (0 a second)\n"), std::string::npos);
}

TEST_F(AudioTest, NoDeviceIsTriedAgainAtEveryReset) {
  // SDL finds no driver of this name, so opening the device fails at each attempt.
  EnvScope driver("SDL_AUDIODRIVER", "no-such-driver");
  audio::AudioService& s = Make();
  testing::internal::CaptureStderr();
  s.Reset();
  s.Reset();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "[quillrun] audio: no device -- the mix goes nowhere\n";
  // The positions differ only if the line appears at least twice, so this also fails when it is
  // missing.
  EXPECT_NE(err.find(line), err.rfind(line));
  // Each of the two resets primes the ring with 2,400 frames of silence, even though no device
  // opens.
  EXPECT_EQ(s.Health().ring.pushed, 4800u);
  EXPECT_FALSE(s.Health().device);
  TheClock().Boundary();
  EXPECT_EQ(s.Health().ring.pushed, 4800u);  // nothing pushed without a device
}

TEST_F(AudioTest, TheDeviceOpensPerBoundaryInDeterministicRuns) {
  EnvScope rt("QR_AUDIO_RT", "1");
  audio::AudioService& s = Make();
  testing::internal::CaptureStderr();
  s.InitialiseRemote();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s.DeviceOpen()) << err;
  // The variable asks for real time, but a deterministic run overrules it and leaves mixing to the
  // boundary.
  EXPECT_FALSE(s.real_time());
  EXPECT_NE(err.find("[quillrun] audio: device open (48000 Hz, 2 ch, "), std::string::npos) << err;
  EXPECT_NE(err.find("producer: per boundary; the voices: the block loop"), std::string::npos);
  EXPECT_EQ(s.Health().ring.pushed, 2400u);  // the primed silence: the device thread never mixes
  TheClock().Boundary();
  EXPECT_EQ(s.Count().mix_ticks, 1u);
  EXPECT_EQ(s.Producers().device_ticks, 0u);
  // The boundary pushes its 800 frames. The device pulls by wall time meanwhile: once it has taken
  // the primed 2,400 frames (50 ms, which a loaded machine can spend before the boundary), the ring
  // pads, and the push first writes the previous push's last 800 frames again (counted as pushed).
  const uint64_t replays = s.ring().relatches();
  // There has been a single push since the priming, so at most one replay is possible. The total
  // is 3,200 frames without it and 4,000 with it.
  ASSERT_LE(replays, 1u);
  EXPECT_EQ(s.Health().ring.pushed, 3200u + 800u * replays);
}

TEST_F(AudioTest, RealTimeModeMixesOnTheDeviceThread) {
  EnvScope rt("QR_AUDIO_RT", "1");
  // Changed and published before the service is made, since the mode is decided when the device
  // opens.
  settings_.deterministic = false;
  Publish();
  audio::AudioService& s = Make();
  testing::internal::CaptureStderr();
  s.InitialiseRemote();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s.DeviceOpen());
  EXPECT_TRUE(s.real_time());
  EXPECT_NE(err.find("producer: the device thread, by wall time"), std::string::npos) << err;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (s.Producers().device_ticks == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_GT(s.Producers().device_ticks, 0u);
  const uint64_t before = s.Count().mix_ticks;
  s.OnBoundary();  // no movie: the boundary does not mix
  EXPECT_EQ(s.Producers().boundary_ticks, 0u);
  s.CloseDevice();
  // The device thread may mix until CloseDevice returns, so the count can have grown since it was
  // read and an exact value cannot be expected.
  EXPECT_GE(s.Count().mix_ticks, before);
  EXPECT_FALSE(s.real_time());
}

TEST_F(AudioTest, PcmAndTapDumps) {
  fixtures::TempDir dir;
  const std::string pcm = dir / "mix.f32", tap = dir / "tap.f32";
  {
    EnvScope p("QR_AUDIO_PCM", pcm);
    EnvScope t("QR_AUDIO_TAP", tap);
    audio::AudioService& s = Make();
    Playable(s, 1);
    ASSERT_EQ(s.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
    std::vector<std::vector<float>> ticks(3);
    for (auto& t : ticks) s.MixTick(t);
    testing::internal::CaptureStderr();
    s.EnsureDevice();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s.DeviceOpen());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the device to pull something, or the tap file could still be empty when the
    // service closes it.
    while (s.ring().pulled() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    // Ends the lifetime of s as well, so nothing below may use it. The dumps are read after this
    // because closing writes out what is still buffered.
    service_.reset();  // closes the device and both files
    const std::vector<char> mixed = FileBytes(pcm);
    // Three ticks of 800 stereo frames, 19,200 bytes in all. Opening the device adds no mix, as
    // this run is deterministic.
    ASSERT_EQ(mixed.size(), 3u * 1600u * sizeof(float));
    EXPECT_EQ(std::memcmp(mixed.data(), ticks[0].data(), 1600 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(mixed.data() + 2 * 1600 * sizeof(float), ticks[2].data(),
                          1600 * sizeof(float)),
              0);
  }
  const std::vector<char> tapped = FileBytes(tap);
  EXPECT_GT(tapped.size(), 0u);
  // A frame is two 4-byte floats, so a dump made of whole frames divides by 8.
  EXPECT_EQ(tapped.size() % 8, 0u);
}

TEST_F(AudioTest, TheImportsNarrowTheirWords) {
  // The imports work on the process-wide service, so the test prepares and inspects that one.
  audio::Service().ReserveSounds(8);
  ASSERT_TRUE(audio::Service().StoreSoundBank(2, fixtures::PlainAdpcm({7})));
  orve_audio_sound_bank_loaded(0x10002);  // the bank number is 16 bits
  // Volume and pitch words are cut to 16 bits: 0x12000 becomes 0x2000 and 0x11000 becomes 0x1000.
  EXPECT_EQ(orve_audio_play_sound(2, 5, 0x12000, 0x1000, 0x11000, 0, 0, 0), 0u);
  const auto& p = audio::Service().registry().Inspect().voices[5].sample.Capture().params;
  EXPECT_EQ(p.volume_left, 0x2000);
  EXPECT_EQ(p.pitch, 0x1000);
  EXPECT_EQ(int32_t(orve_audio_play_sound(2, 5, 0xFFFF, 0, 0, 0, 0, 0)), -1);  // -1 is negative
  EXPECT_EQ(int32_t(orve_audio_set_voice_volume(0xFFFFFFFF, 0, 0)), -1);
  EXPECT_EQ(int32_t(orve_audio_is_voice_free(48)), -1);
  EXPECT_EQ(orve_audio_is_voice_free(5), 0u);
  // Pitch 4,096 stands for 48,000 Hz: 44,100 * 4,096 / 48,000 is 3,763.2, and the fraction is
  // dropped.
  EXPECT_EQ(orve_audio_pitch_of_rate(44100), 3763u);
  EXPECT_EQ(orve_audio_channel_buffer_address(3), 0u);
}

}  // namespace
}  // namespace qr::audiotest
