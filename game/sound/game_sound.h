// GameSound: the 44-byte sound resource a level's code section carries for every sound id (the
// records of a resource set's sound and voice tables). The game's sound code builds and plays them;
// the loading code reads their bank fields and sets their loaded bit. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"

inline constexpr u32 kSoundSamplesLoaded =
    1;  // flags bit 0: the bank's bytes are in the audio service

struct GameSound {
  u32 header;        // the common resource header
  s32 sound_id;      // -1 none; the low 16 bits are the bank id the host knows the samples by
  u32 flags;         // kSoundSamplesLoaded
  GameString name;
  u16 base_pitch;
  u16 attack_rate;
  u16 parameters[3];  // kept as the item data gives them
  u16 pad;
  u32 bank_size;     // sample bytes, 0 when the sound has none (the item's first word)
  u32 bank_offset;   // of the samples, relative to the code section's base (its second word)
};
static_assert(offsetof(GameSound, sound_id) == 4);
static_assert(offsetof(GameSound, flags) == 8);
static_assert(offsetof(GameSound, name) == 12);
static_assert(offsetof(GameSound, base_pitch) == 24);
static_assert(offsetof(GameSound, attack_rate) == 26);
static_assert(offsetof(GameSound, parameters) == 28);
static_assert(offsetof(GameSound, bank_size) == 36);
static_assert(offsetof(GameSound, bank_offset) == 40);
static_assert(sizeof(GameSound) == 44);

inline u16 SoundBankId(const GameSound* sound) {
  return static_cast<u16>(static_cast<u32>(sound->sound_id));
}

struct ObjectBuilder;
struct Stream;

inline constexpr u32 kGameSoundHeaderKept = ~0x3FFFFu;  // construction clears the low 18 bits
inline constexpr s32 kSoundItemKind = 0x1E00;           // the builder kind of a sound item
inline constexpr u32 kSoundItemBytes = 22;              // the item data read from the stream

// `GameSound::ConstructEmpty`: header's low 18 bits cleared, id -1, flags, name and words zeroed.
GameSound* GameSoundConstructEmpty(GameSound* sound);
// `GameSound::Construct`: as ConstructEmpty but the words are read, with the parameters, from the
// item data (a 4-byte word that is ignored, five 16-bit parameters, two 32-bit words).
GameSound* GameSoundConstruct(GameSound* sound, Stream* stream);
// `GameSound::Read`: the item data read again; nothing cleared.
void GameSoundRead(GameSound* sound, Stream* stream);
// Five consecutive 16-bit fields read with the stream's 16-bit read.
void ReadSoundParameters(u16* fields, Stream* stream);
// `GameSound::Destroy`: the host releases the samples, the name is deleted, and the record is
// freed when bit 0 of `flags` is set.
void GameSoundDestroy(GameSound* sound, u32 flags);
// The sound item builder's Build: a new empty sound for kind 0x1E00, else 0 (also 0 when the game
// heap refuses).
u32 MakeSoundItem(ObjectBuilder* builder, s32 kind);
// The builder back to the builders' base class; freed when bit 0 of `flags` is set.
void DestroySoundItemBuilder(ObjectBuilder* builder, u32 flags);
