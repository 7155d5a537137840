/*
 * Checks the sound registry and the voices of Audio through return values and the state that
 * Inspect shows. A sound passes through three gates before it can be heard: ReserveSounds makes
 * room, StoreSound or a ticketed load puts the bytes in, and SoundBankLoaded makes the key
 * playable. PlaySound or the music calls then bind data to one of the voices 0 to 47, and
 * StepVoices or MixTick render it. Many expectations depend on the calls before them, so the order
 * of lines within a test matters.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/fixtures/adpcm_writer.h"

namespace title {
namespace {

using qr::fixtures::PlainAdpcm;

// Gives n blocks of 16 bytes with flags 0 except in the last, so Blocks(2) is 32 bytes. n must be
// at least 1, because back() on an empty vector is undefined.
std::vector<uint8_t> Blocks(uint32_t n, uint8_t last_flags = 0) {
  std::vector<uint8_t> flags(n, 0);
  flags.back() = last_flags;
  return PlainAdpcm(flags);
}

// A registry with room for 8 sounds and key 1 stored and playable (a repeating block).
Audio Loaded() {
  // The checks here are EXPECT because gtest's ASSERT macros return without a value and so don't
  // compile in a function that returns an Audio.
  Audio a;
  a.ReserveSounds(8);
  EXPECT_TRUE(a.StoreSound(1, Blocks(1, 7)));
  EXPECT_TRUE(a.SoundBankLoaded(1u));
  return a;
}

TEST(AudioRegistry, Capacity) {
  Audio a;
  EXPECT_FALSE(a.StoreSound(1, Blocks(1)));  // no capacity before ReserveSounds
  a.ReserveSounds(16);
  // The second reservation changes nothing: the capacity stays at 16, not 64.
  a.ReserveSounds(64);
  EXPECT_EQ(a.Inspect().sound_capacity, 16u);

  Audio b;
  b.ReserveSounds(2);
  ASSERT_TRUE(b.StoreSound(1, Blocks(1)));
  ASSERT_TRUE(b.StoreSound(2, Blocks(1)));
  ASSERT_TRUE(b.SoundBankLoaded(1u));
  // Both places are taken, so a new key is refused, while a key already stored can still be
  // replaced. Replacing clears bank_loaded, so SoundBankLoaded must be called again before key 1
  // can play.
  EXPECT_FALSE(b.StoreSound(3, Blocks(1)));
  EXPECT_TRUE(b.StoreSound(1, Blocks(2)));
  EXPECT_FALSE(b.Inspect().samples.at(1).bank_loaded);
  EXPECT_EQ(b.Inspect().samples.at(1).bytes->size(), 32u);
}

TEST(AudioRegistry, Tickets) {
  Audio a;
  a.ReserveSounds(4);
  const Audio::LoadTicket first = a.BeginSoundLoad(5);
  // A second load of the same key makes the first ticket stale: its bytes and its bank notice are
  // both refused, whichever arrives first.
  const Audio::LoadTicket second = a.BeginSoundLoad(5);
  EXPECT_FALSE(a.CompleteSoundLoad(first, Blocks(1)));
  EXPECT_TRUE(a.CompleteSoundLoad(second, Blocks(1)));
  EXPECT_TRUE(a.SoundBankLoaded(second));
  EXPECT_FALSE(a.SoundBankLoaded(first));

  const Audio::LoadTicket t = a.BeginSoundLoad(6);
  a.InvalidateLoads();
  EXPECT_FALSE(a.Current(t));
  EXPECT_FALSE(a.CompleteSoundLoad(t, Blocks(1)));
  EXPECT_FALSE(a.HasSound(6));

  const Audio::LoadTicket u = a.BeginSoundLoad(7);
  // 17 bytes is not a whole number of 16-byte blocks, and an empty vector is refused too. Neither
  // failure uses up the ticket, so the same ticket then succeeds with 32 bytes.
  EXPECT_FALSE(a.CompleteSoundLoad(u, std::vector<uint8_t>(17, 0)));
  EXPECT_FALSE(a.CompleteSoundLoad(u, {}));
  EXPECT_FALSE(a.HasSound(7));
  EXPECT_TRUE(a.CompleteSoundLoad(u, Blocks(2)));
  EXPECT_TRUE(a.HasSound(7));

  const Audio::LoadTicket v = a.BeginSoundLoad(8);
  // A cancelled ticket is spent, so it can be neither cancelled again nor completed.
  EXPECT_TRUE(a.CancelSoundLoad(v));
  EXPECT_FALSE(a.CancelSoundLoad(v));
  EXPECT_FALSE(a.CompleteSoundLoad(v, Blocks(1)));

  // The key kNoSound can't be loaded. The refusal shows as a ticket whose epoch and serial are
  // both 0.
  const Audio::LoadTicket refused = a.BeginSoundLoad(Audio::kNoSound);
  EXPECT_EQ(refused.epoch, 0u);
  EXPECT_EQ(refused.serial, 0u);
  EXPECT_FALSE(a.StoreSound(9, std::vector<uint8_t>(17, 0)));
  EXPECT_FALSE(a.SoundBankLoaded(9u));  // nothing stored
  EXPECT_TRUE(a.ReleaseSound(7));
  EXPECT_FALSE(a.ReleaseSound(7));
}

TEST(AudioVoices, PlaySoundCodes) {
  Audio a;
  a.ReserveSounds(4);
  ASSERT_TRUE(a.StoreSound(2, Blocks(1)));
  EXPECT_EQ(a.PlaySound(2, 0, 100, 100, 4096, 0, 0, 0), -3);  // not bank-loaded yet
  ASSERT_TRUE(a.SoundBankLoaded(2u));
  // The target holds the group in its upper 16 bits and the voice in its lower 16, so 0x40003 is
  // group 4, voice 3. Each kind of refusal has its own code: -1 target, -2 loop limit, -3 sound,
  // -4 volume or rate. The last row breaks several rules at once and gets -1, so the target is
  // judged before the rest.
  struct Case {
    const char* label;
    uint32_t key, target;
    int16_t left, right;
    uint32_t attack, release, loops;
    int code;
  } cases[] = {
      {"plays", 2, 0, 100, 100, 0, 0, 0, 0},
      {"voice 47, no group", 2, 0x2F, 100, 100, 0, 0, 0, 0},
      {"group 4 voice 3", 2, 0x40003, 100, 100, 0, 0, 0, 0},
      {"group 5", 2, 0x50000, 100, 100, 0, 0, 0, -1},
      {"voice 48", 2, 0x30, 100, 100, 0, 0, 0, -1},
      {"loop limit 0x10000", 2, 0, 100, 100, 0, 0, 0x10000, -2},
      {"unknown sound", 3, 0, 100, 100, 0, 0, 0, -3},
      {"attack 128", 2, 0, 100, 100, 128, 0, 0, -4},
      {"release 32", 2, 0, 100, 100, 0, 32, 0, -4},
      {"negative left", 2, 0, -1, 100, 0, 0, 0, -4},
      {"bad target first", 3, 0x50000, -1, 100, 200, 40, 0x10000, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.PlaySound(c.key, c.target, c.left, c.right, 4096, c.attack, c.release, c.loops),
              c.code)
        << c.label;
  }
  // These voices were started by earlier rows, and the refused calls after them left both as they
  // were.
  EXPECT_EQ(a.Inspect().voices[47].sound_key, 2u);
  EXPECT_EQ(a.Inspect().voices[3].group, 4u);
}

TEST(AudioVoices, GroupScaling) {
  EXPECT_EQ(Audio::GroupScale(0x3000, 2048), 0x1800);
  // Volumes from 0x4000 up shrink towards 0x7FFF instead of 0. 0x7000 lies 0xFFF below 0x7FFF;
  // half of that, rounded down, is 0x7FF, which gives 0x7800. A scale of 0 therefore yields 0x7FFF
  // for 0x4000.
  EXPECT_EQ(Audio::GroupScale(0x7000, 2048), 0x7800);
  EXPECT_EQ(Audio::GroupScale(0x3FFF, 4096), 0x3FFF);
  EXPECT_EQ(Audio::GroupScale(0x4000, 0), 0x7FFF);

  Audio a = Loaded();
  ASSERT_EQ(a.SetGroupVolume(0x20000, 2048, 4096), 0);
  // Group 2 has left at 2048 of 4096 and right at full, so 0x3000 is halved to 0x1800 and the
  // right side stays 0x7000.
  ASSERT_EQ(a.PlaySound(1, 0x20001, 0x3000, 0x7000, 4096, 0, 0, 0), 0);
  const auto& p = a.Inspect().voices[1].sample.Capture().params;
  EXPECT_EQ(p.volume_left, 0x1800);
  EXPECT_EQ(p.volume_right, 0x7000);
  ASSERT_EQ(a.PlaySound(1, 0x20002, 0x7000, 0x3000, 4096, 0, 0, 0), 0);
  EXPECT_EQ(a.Inspect().voices[2].sample.Capture().params.volume_left, 0x7800);

  // SetGroupVolume applies at once to the group's voices; StoreGroupVolume only to later ones.
  ASSERT_EQ(a.StoreGroupVolume(0x20000, 4096, 4096), 0);
  EXPECT_EQ(a.Inspect().voices[1].sample.Capture().params.volume_left, 0x1800);
  // The new scale works on the volume first asked for, not on the scaled one: a quarter of 0x3000
  // is 0x0C00, where a quarter of 0x1800 would be 0x0600. The gain jumps there without a ramp.
  ASSERT_EQ(a.SetGroupVolume(0x20000, 1024, 4096), 0);
  const auto& s = a.Inspect().voices[1].sample.Capture();
  EXPECT_EQ(s.params.volume_left, 0x0C00);
  EXPECT_EQ(s.gain_left, SampleVoice::Volume(0x0C00));
  EXPECT_FALSE(s.ramp_left.Capture().active);

  EXPECT_EQ(a.SetGroupVolume(0x50000, 0, 0), -1);
  // Group 0 can't be scaled, though PlaySound accepts it as a target. 4096 is the highest volume
  // allowed, and left and right have separate codes.
  EXPECT_EQ(a.SetGroupVolume(0x0, 0, 0), -1);
  EXPECT_EQ(a.SetGroupVolume(0x10000, 4097, 0), -2);
  EXPECT_EQ(a.SetGroupVolume(0x10000, 0, 4097), -3);
}

TEST(AudioVoices, PitchOfRate) {
  // 4096 stands for 48000 Hz and fractions are dropped: 22050 * 4096 / 48000 is 1881.6, which
  // gives 1881.
  EXPECT_EQ(Audio::PitchOfRate(48000), 4096u);
  EXPECT_EQ(Audio::PitchOfRate(44100), 3763u);
  EXPECT_EQ(Audio::PitchOfRate(24000), 2048u);
  EXPECT_EQ(Audio::PitchOfRate(22050), 1881u);
  EXPECT_EQ(Audio::PitchOfRate(0), 0u);
}

TEST(AudioVoices, AReleasedSamplePlaysOnInItsVoice) {
  Audio a = Loaded();
  ASSERT_EQ(a.PlaySound(1, 5, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  // Releasing the key stops new plays but not the voice that already sounds. The block repeats, so
  // frame 1999 must still carry sound.
  ASSERT_TRUE(a.ReleaseSound(1));
  std::vector<float> l(2000), r(2000);
  EXPECT_EQ(a.StepVoices(5, 2000, l.data(), r.data()), 1);
  EXPECT_TRUE(a.Inspect().voices[5].sample.Playing());
  EXPECT_NE(l[1999], 0.0f);
  EXPECT_EQ(a.PlaySound(1, 6, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), -3);
}

TEST(AudioVoices, LoopLimitStopsTheVoice) {
  Audio a = Loaded();
  // A block holds 28 samples and pitch 4096 plays one per frame, so the first loop end falls well
  // inside the 100 frames. A limit of 1 stops the voice there, while a limit of 0 lets it repeat
  // without end.
  ASSERT_EQ(a.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 1), 0);
  std::vector<float> l(100), r(100);
  EXPECT_EQ(a.StepVoices(0, 100, l.data(), r.data()), 1);
  EXPECT_FALSE(a.Inspect().voices[0].sample.Playing());
  EXPECT_EQ(a.IsVoiceFree(0), 1);
  EXPECT_TRUE(a.OwnsVoice(0));  // a silent voice keeps its sound until replaced
  EXPECT_EQ(a.StepVoices(0, 100, l.data(), r.data()), 0);
}

TEST(AudioVoices, MusicVoices) {
  Audio a;
  const auto track = std::make_shared<const std::vector<uint8_t>>(Blocks(2, 1));
  // Each of these five calls has one bad argument: first number 48, binding 0, group 5, volume
  // 0x8000, and 128 as the last but one.
  EXPECT_FALSE(a.ReserveMusicVoice(48, 1, 3, 4096, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(a.ReserveMusicVoice(0, 0, 3, 4096, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(a.ReserveMusicVoice(0, 1, 0x50003, 4096, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(a.ReserveMusicVoice(0, 1, 3, 4096, 0x8000, 0, 0, 0, 0, 0));
  EXPECT_FALSE(a.ReserveMusicVoice(0, 1, 3, 4096, 0, 0, 0, 0, 128, 0));
  ASSERT_TRUE(a.ReserveMusicVoice(7, 9, 0x10003, 2048, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF, 0, 0));
  // A reservation alone already owns the voice and keeps it from counting as free, before any
  // track is attached.
  EXPECT_TRUE(a.IsMusicVoice(3));
  EXPECT_TRUE(a.OwnsVoice(3));
  EXPECT_EQ(a.IsVoiceFree(3), 0);
  EXPECT_FALSE(a.StartMusicVoice(7, 8, 3, track));  // another binding
  // Starting needs the same pair of numbers as the reservation and works once. The pitch given
  // when reserving, 2048, is applied here.
  ASSERT_TRUE(a.StartMusicVoice(7, 9, 3, track));
  EXPECT_FALSE(a.StartMusicVoice(7, 9, 3, track));
  EXPECT_EQ(a.Inspect().voices[3].sample.Capture().params.pitch, 2048);
  EXPECT_EQ(a.IsVoiceFree(3), 0);
  a.StopMusicVoice(7, 8, 3);  // stale binding: ignored
  EXPECT_TRUE(a.Inspect().voices[3].sample.Playing());
  a.StopMusicVoice(7, 9, 3);
  EXPECT_EQ(a.IsVoiceFree(3), 1);

  ASSERT_TRUE(a.ReserveMusicVoice(1, 2, 4, 4096, 0, 0, 0, 0, 0, 0));
  // Stopping a reservation that never started frees the voice but leaves it owned until
  // HandOffVoice.
  a.StopMusicVoice(1, 2, 4);
  EXPECT_EQ(a.IsVoiceFree(4), 1);
  a.HandOffVoice(4);
  EXPECT_FALSE(a.OwnsVoice(4));
}

TEST(AudioVoices, Controls) {
  Audio a = Loaded();
  EXPECT_EQ(a.SetVoiceVolume(48, 0, 0), -1);
  EXPECT_EQ(a.SetVoiceVolume(0, -1, 0), -2);
  EXPECT_EQ(a.SetVoiceLevels(0, 0x8000, 0, 0, 0, false), -2);
  EXPECT_EQ(a.SetVoicePitch(48, 0), -1);
  // ReleaseVoice numbers its errors the other way round from SetVoiceVolume: -1 is a bad rate and
  // -2 a bad voice.
  EXPECT_EQ(a.ReleaseVoice(0, 32), -1);
  EXPECT_EQ(a.ReleaseVoice(48, 31), -2);
  EXPECT_EQ(a.SetVoiceRelease(48, 32), -1);
  EXPECT_EQ(a.KeyOff(48), -1);
  EXPECT_EQ(a.IsVoiceFree(48), -1);
  EXPECT_FALSE(a.SetVoiceGroup(0, 5));
  float l, r;
  EXPECT_FALSE(a.StepVoice(48, l, r));
  EXPECT_FALSE(a.StepVoice(0, l, r));  // owns nothing

  ASSERT_EQ(a.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  ASSERT_EQ(a.SetVoiceVolume(0, 0x1000, 0x1000), 0);
  // A volume change on a playing voice goes through a ramp, unlike a group volume change, which
  // takes effect at once.
  EXPECT_TRUE(a.Inspect().voices[0].sample.Capture().ramp_left.Capture().active);
  ASSERT_EQ(a.ReleaseVoice(0, 31), 0);
  EXPECT_EQ(a.Inspect().voices[0].sample.Capture().phase, SampleVoice::kRelease);
}

TEST(AudioVoices, PauseHoldsPositionAndResumeSnapsRamps) {
  Audio a = Loaded();
  ASSERT_EQ(a.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  std::vector<float> l(64), r(64);
  a.StepVoices(0, 10, l.data(), r.data());
  ASSERT_EQ(a.SetVoiceVolume(0, 0x1000, 0x0800), 0);
  // The ramps get a control step and ten frames before the pause, so that resuming has something
  // to snap.
  a.AdvanceControls();
  a.StepVoices(0, 10, l.data(), r.data());
  a.PauseAll();
  EXPECT_TRUE(a.Inspect().paused_all);
  const uint32_t index = a.Inspect().voices[0].sample.Capture().sample_index;
  // The value 5 marks the buffer, to show that a paused step returns 0 and leaves it untouched
  // instead of writing silence.
  l.assign(64, 5.0f);
  EXPECT_EQ(a.StepVoices(0, 64, l.data(), r.data()), 0);
  EXPECT_EQ(l[0], 5.0f);  // nothing written
  EXPECT_EQ(a.Inspect().voices[0].sample.Capture().sample_index, index);
  a.ResumeAll();
  const SampleVoice::State& s = a.Inspect().voices[0].sample.Capture();
  EXPECT_EQ(s.gain_left, SampleVoice::Volume(0x1000));
  EXPECT_EQ(s.gain_right, SampleVoice::Volume(0x0800));
  EXPECT_FALSE(a.Inspect().voices[0].paused);
  EXPECT_FALSE(a.Inspect().paused_all);

  // A voice paused in its release still fades out and stops.
  ASSERT_EQ(a.ReleaseVoice(0, 0), 0);
  a.PauseAll();
  a.StepVoices(0, 64, l.data(), r.data());
  EXPECT_FALSE(a.Inspect().voices[0].sample.Playing());
}

TEST(AudioVoices, MixTickAndResets) {
  Audio a = Loaded();
  ASSERT_EQ(a.PlaySound(1, 0, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  ASSERT_EQ(a.PlaySound(1, 1, 0x3FFF, 0x3FFF, 4096, 0, 0, 0), 0);
  const std::vector<float> tick = a.MixTick();
  ASSERT_EQ(tick.size(), 1600u);
  EXPECT_EQ(a.Inspect().mix_ticks, 1u);
  bool heard = false;
  for (float v : tick) heard = heard || v != 0.0f;
  EXPECT_TRUE(heard);

  a.StopVoices();
  EXPECT_FALSE(a.OwnsVoice(0));
  EXPECT_TRUE(a.HasSound(1));
  a.Reset();
  // Reset also drops the reserved capacity, so ReserveSounds must come again before any sound can
  // be stored. StopVoices above kept the sounds.
  EXPECT_EQ(a.Inspect().generation, 2u);
  EXPECT_FALSE(a.HasSound(1));
  EXPECT_EQ(a.Inspect().sound_capacity, 0u);
  EXPECT_EQ(a.Inspect().mix_ticks, 0u);
}

}  // namespace
}  // namespace title
