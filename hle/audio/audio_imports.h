#pragma once
// The host functions behind the game module's audio imports (orve_audio_*) and
// orve_sound_initialise_remote. Each makes the audio service on first use and calls its member of
// the same name with the import's words narrowed to the member's types (16-bit values cut to 16
// bits, a bool any non-zero word); signed results travel as their two's-complement words.

#include <cstdint>

namespace qr {

void orve_audio_reset();
void orve_audio_pause_all();
void orve_audio_resume_all();
uint32_t orve_audio_lend_to_movie();
uint32_t orve_audio_reclaim_from_movie();
void orve_audio_compact_sound_memory();
void orve_audio_set_group_volume(uint32_t group, uint32_t left, uint32_t right);
uint32_t orve_audio_set_voice_volume(uint32_t voice, uint32_t left, uint32_t right);
uint32_t orve_audio_set_voice_pitch(uint32_t voice, uint32_t pitch);
void orve_audio_set_voice_reverb(uint32_t voice, uint32_t on);
void orve_audio_release_voice(uint32_t voice, uint32_t release);
uint32_t orve_audio_is_voice_free(uint32_t voice);
void orve_audio_set_reverb(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                           uint32_t f);
void orve_audio_clear_reverb(uint32_t core);
void orve_audio_set_reverb_volume(uint32_t core, uint32_t left, uint32_t right);
uint32_t orve_audio_reserve_sound_memory(uint32_t bytes);
void orve_audio_sound_bank_loaded(uint32_t bank);
void orve_audio_reserve_sounds(uint32_t count);
void orve_audio_release_sound(uint32_t sound);
uint32_t orve_audio_play_sound(uint32_t sound, uint32_t target, uint32_t left, uint32_t right,
                               uint32_t pitch, uint32_t attack, uint32_t release, uint32_t loops);
uint32_t orve_audio_pitch_of_rate(uint32_t rate);
uint32_t orve_audio_channel_buffer_address(uint32_t channel);
void orve_audio_read_music(uint32_t file, uint32_t offset, uint32_t size);
uint32_t orve_audio_stream_music(uint32_t file, uint32_t stream, uint32_t voice_word,
                                 uint32_t pitch, uint32_t once);
void orve_audio_interleave_music(uint32_t stream, uint32_t bytes);
void orve_audio_add_music_channel(uint32_t channel, uint32_t primary, uint32_t voice_word,
                                  uint32_t value);
void orve_audio_set_music_end(uint32_t stream, uint32_t bytes);
void orve_audio_prepare_music(uint32_t stream);
uint32_t orve_audio_is_music_ready(uint32_t stream);
uint32_t orve_audio_play_music(uint32_t stream);
uint32_t orve_audio_is_music_playing(uint32_t stream);
void orve_audio_stop_music(uint32_t stream);
void orve_sound_initialise_remote();

}  // namespace qr
