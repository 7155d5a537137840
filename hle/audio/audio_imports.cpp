/*
 * Forwards flat 32-bit words to the object that audio::Service() returns, and hands its results
 * back as words. The four small casts at the top fix how a word is read: signed, unsigned, or cut
 * to its low half. The functions keep no state and take no lock of their own, so ordering between
 * calls rests with the caller and the service. An argument passed without a cast reaches the
 * service with its full 32 bits.
 */
#include "hle/audio/audio_imports.h"

#include "hle/audio/audio_service.h"

namespace qr {
namespace {

// Keeps the bit pattern and changes the reading: 0xFFFFFFFF becomes -1.
int32_t I(uint32_t word) { return static_cast<int32_t>(word); }
// The mask drops the upper half before the sign is taken from bit 15: 0x0001C000 becomes 0xC000,
// which is -16384.
int16_t S16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// Same cut without a sign: 0x00011000 becomes 0x1000, so an oversized value wraps and is not
// clamped.
uint16_t U16(uint32_t word) { return static_cast<uint16_t>(word & 0xFFFF); }
uint32_t W(int32_t value) { return static_cast<uint32_t>(value); }

}  // namespace

void orve_audio_reset() { audio::Service().Reset(); }
void orve_audio_pause_all() { audio::Service().PauseAll(); }
void orve_audio_resume_all() { audio::Service().ResumeAll(); }
// The result word is a constant 0 and says nothing about how the call went.
uint32_t orve_audio_lend_to_movie() {
  audio::Service().LendToMovie();
  return 0;
}
uint32_t orve_audio_reclaim_from_movie() {
  audio::Service().ReclaimFromMovie();
  return 0;
}
void orve_audio_compact_sound_memory() { audio::Service().CompactSoundMemory(); }
// Left and right go on as whole words here, unlike the voice volumes below, which are cut to
// signed 16 bits.
void orve_audio_set_group_volume(uint32_t group, uint32_t left, uint32_t right) {
  audio::Service().SetGroupVolume(I(group), left, right);
}
uint32_t orve_audio_set_voice_volume(uint32_t voice, uint32_t left, uint32_t right) {
  return W(audio::Service().SetVoiceVolume(I(voice), S16(left), S16(right)));
}
uint32_t orve_audio_set_voice_pitch(uint32_t voice, uint32_t pitch) {
  return W(audio::Service().SetVoicePitch(I(voice), U16(pitch)));
}
void orve_audio_set_voice_reverb(uint32_t voice, uint32_t on) {
  audio::Service().SetVoiceReverb(I(voice), on != 0);
}
void orve_audio_release_voice(uint32_t voice, uint32_t release) {
  audio::Service().ReleaseVoice(I(voice), release);
}
uint32_t orve_audio_is_voice_free(uint32_t voice) {
  return W(audio::Service().IsVoiceFree(I(voice)));
}
void orve_audio_set_reverb(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                           uint32_t f) {
  audio::Service().SetReverb(I(a), I(b), U16(c), U16(d), U16(e), U16(f));
}
void orve_audio_clear_reverb(uint32_t core) { audio::Service().ClearReverb(I(core)); }
void orve_audio_set_reverb_volume(uint32_t core, uint32_t left, uint32_t right) {
  audio::Service().SetReverbVolume(I(core), S16(left), S16(right));
}
uint32_t orve_audio_reserve_sound_memory(uint32_t bytes) {
  return audio::Service().ReserveSoundMemory(bytes);
}
void orve_audio_sound_bank_loaded(uint32_t bank) { audio::Service().SoundBankLoaded(U16(bank)); }
void orve_audio_reserve_sounds(uint32_t count) { audio::Service().ReserveSounds(U16(count)); }
void orve_audio_release_sound(uint32_t sound) { audio::Service().ReleaseSound(sound); }
// The volumes are signed halves and the pitch an unsigned half; loops stays a whole word and is
// not reduced to a bool.
uint32_t orve_audio_play_sound(uint32_t sound, uint32_t target, uint32_t left, uint32_t right,
                               uint32_t pitch, uint32_t attack, uint32_t release, uint32_t loops) {
  return W(audio::Service().PlaySound(sound, target, S16(left), S16(right), U16(pitch), attack,
                                      release, loops));
}
// The conversion is a static member and needs no object; the discarded Service() call is there for
// its effect of making the service on first use.
uint32_t orve_audio_pitch_of_rate(uint32_t rate) {
  audio::Service();
  return audio::AudioService::PitchOfRate(I(rate));
}
uint32_t orve_audio_channel_buffer_address(uint32_t channel) {
  return audio::Service().ChannelBufferAddress(I(channel));
}
void orve_audio_read_music(uint32_t file, uint32_t offset, uint32_t size) {
  audio::Service().ReadMusic(I(file), offset, size);
}
// voice_word must stay whole: the stream record stores all 32 bits, and a restore takes the voice
// number from the low 16.
uint32_t orve_audio_stream_music(uint32_t file, uint32_t stream, uint32_t voice_word,
                                 uint32_t pitch, uint32_t once) {
  return W(audio::Service().StreamMusic(I(file), I(stream), voice_word, U16(pitch), once != 0));
}
void orve_audio_interleave_music(uint32_t stream, uint32_t bytes) {
  audio::Service().InterleaveMusic(I(stream), bytes);
}
// primary is signed because a stream record uses -1 for a stream that has no primary.
void orve_audio_add_music_channel(uint32_t channel, uint32_t primary, uint32_t voice_word,
                                  uint32_t value) {
  audio::Service().AddMusicChannel(I(channel), I(primary), voice_word, value);
}
void orve_audio_set_music_end(uint32_t stream, uint32_t bytes) {
  audio::Service().SetMusicEnd(I(stream), bytes);
}
void orve_audio_prepare_music(uint32_t stream) { audio::Service().PrepareMusic(I(stream)); }
uint32_t orve_audio_is_music_ready(uint32_t stream) {
  return W(audio::Service().IsMusicReady(I(stream)));
}
uint32_t orve_audio_play_music(uint32_t stream) { return W(audio::Service().PlayMusic(I(stream))); }
uint32_t orve_audio_is_music_playing(uint32_t stream) {
  return W(audio::Service().IsMusicPlaying(I(stream)));
}
void orve_audio_stop_music(uint32_t stream) { audio::Service().StopMusic(I(stream)); }
void orve_sound_initialise_remote() { audio::Service().InitialiseRemote(); }

}  // namespace qr
