// The token parsers of the sound, music, cutscene and rumble commands.
#include "game/platform/ports.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Each parser walks its command's tokens once and writes recognised values into the payload at the
// offsets the Execute functions read. Numbers are stored either as raw token bits or, where they
// need a limit, through TokenFloat; values that depend on the node stay tagged until the command
// runs. Unrecognised tokens are ignored, and fields without a token keep what the record already
// held. A repeated key replaces the earlier value, except for DoSound's slots, which are appended.
constexpr u32 kSoundSlots = 8;  // DoSound's slot list at +16

u32& Word(ScriptCommand* c, u32 offset) { return Payload<u32>(c, offset); }
// Tag 146's sound mode by its keyword value, 0xFF for another value.
u32 SoundMode(u32 value) {
  // The numbers are not in keyword order: 105 gives 3 and 106 gives 2. 0xFF lies outside the
  // three-bit field, so it cannot be mistaken for a mode.
  return value == 103 ? 0 : value == 104 ? 1 : value == 106 ? 2 : value == 105 ? 3 : 0xFFu;
}
f32 AtMostOne(f32 v) { return v > 1.0f ? 1.0f : v; }

// Runs for every token, after the key switch. The surface kind is the keyword's position in the
// table, so the order must not change: 247 is entry 3, stored as 3 << 19 = 0x180000, and event
// kind 3 is the one that SurfaceSound treats specially.
void ParseDoSoundKeyword(u32& word, const ScriptToken* t) {
  constexpr u32 kSurfaceKeywords[] = {213, 231, 232, 247, 215, 217};
  for (u32 k = 0; k < 6; ++k) {
    if (IsKeyword(t, kSurfaceKeywords[k])) SetBitField(word, 19, 0xFu, k);
  }
  if (IsKeyword(t, 98)) word |= 1u << 11;
  if (IsKeyword(t, 82)) word |= 1u << 12;
  if (IsKeyword(t, 12)) word |= 1u << 23;
}

}  // namespace

void Cmd11_DoSound_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& word = Word(c, 12);
  // Marks the first slot as empty until a key 22 token arrives. The count in the low four bits is
  // left alone.
  Payload<u16>(c, 16) = 0xFFFF;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    switch (t->key) {
      case 22: {
        const u32 n = word & 0xFu;
        // The count is both the next free index and the list's length. With n = 2 the slot goes to
        // +20 and the count becomes 3. A ninth slot is dropped, since +32 already belongs to the
        // volume.
        if (n < kSoundSlots) {  // the record holds eight slots
          Payload<u16>(c, 16 + 2 * n) = static_cast<u16>(t->value);
          word = (word & ~0xFu) | (n + 1);
        }
        break;
      }
      case 11:
        // Kept tagged rather than reduced to a number, because DoSound resolves it against the
        // node each time it runs.
        ParseTaggedValueAs(t, &Payload<TaggedValue>(c, 32), kTaggedFloat);
        word |= 1u << 17;
        break;
      case 150:
        // The bits are copied unchanged and read back as f32 by PlayVolume. The flag is needed as
        // well, since the play code looks at this field only when bit 15 is set.
        Word(c, 48) = t->value;
        word |= 1u << 15;
        break;
      case 151:
        Word(c, 44) = t->value;
        word |= 1u << 14;
        break;
      case 152:
        Word(c, 40) = t->value;
        word |= 1u << 16;
        break;
      case 226:
        Word(c, 56) = t->value;
        // Any of the three strength keys turns the shake on. The falloff key 228 sets only its
        // value, so alone it causes no shake.
        word |= 1u << 18;
        break;
      case 224:
        Word(c, 60) = t->value;
        word |= 1u << 18;
        break;
      case 225:
        Word(c, 64) = t->value;
        word |= 1u << 18;
        break;
      case 228: Word(c, 68) = t->value; break;
      case 146:
        // An unknown mode keyword leaves the earlier mode in place.
        if (const u32 mode = SoundMode(t->value); mode != 0xFFu) SetBitField(word, 8, 7u, mode);
        break;
      default: break;
    }
    ParseDoSoundKeyword(word, t);
  });
}
QR_RETAIL_PORT(0x21E0F8, Cmd11_DoSound_ParseTokens);

void Cmd215_SetSoundParams_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 152) {
      Payload<f32>(c, 16) = TokenFloat(t);
      Word(c, 12) |= 1u;
    }
    if (t->key == 11) {
      // Limited to 1 already here, unlike DoSound's volume, because this one is a plain number
      // known at parse time.
      Payload<f32>(c, 20) = AtMostOne(TokenFloat(t));
      Word(c, 12) |= 2u;
    }
  });
}
QR_RETAIL_PORT(0x2253A0, Cmd215_SetSoundParams_ParseTokens);

void Cmd86_SetSound_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  // One word holds the kind in its low byte and two flags in bits 8 and 9, so the byte write and
  // the flag updates do not disturb each other.
  u32& block = Word(c, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (u32 k = 254; k <= 262; ++k) {
      // Adding 2 and keeping the low byte maps the nine keywords to 0-8: 254 + 2 = 256 becomes 0,
      // and 262 + 2 = 264 becomes 8.
      if (IsKeyword(t, k)) Payload<u8>(c, 12) = static_cast<u8>(k + 2);
    }
    if (IsKeyword(t, 266)) Word(c, 36) |= 1u;
    const f32 v = TokenFloat(t);
    if (t->key == 47) {
      Payload<f32>(c, 16) = v;
      // The value is stored either way, but its flag is set only above 0. A token of 0.5 sets bit
      // 8, and a later 0 clears it again.
      block = v > 0.0f ? block | 1u << 8 : block & ~(1u << 8);
    }
    if (t->key == 286) {
      Payload<f32>(c, 20) = v;
      block = v > 0.0f ? block | 1u << 9 : block & ~(1u << 9);
    }
    if (t->key == 287) Payload<f32>(c, 24) = v;
  });
}
QR_RETAIL_PORT(0x21F090, Cmd86_SetSound_ParseTokens);

void Cmd88_BeginMusic_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& music = Word(c, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    const f32 v = TokenFloat(t);
    if (t->key == 154) ParseTaggedValueAs(t, &Payload<TaggedValue>(c, 12), kTaggedInt);
    // Clamped to 0-1: -0.5 becomes 0 and 1.5 becomes 1.
    if (t->key == 11) Payload<f32>(c, 20) = v < 0.0f ? 0.0f : AtMostOne(v);
    if (t->key == 20) Payload<f32>(c, 24) = v;
    if (t->key == 101) Payload<f32>(c, 28) = v;
    constexpr u32 kChannelKeywords[] = {114, 113, 294, 284};
    for (u32 k = 0; k < 4; ++k) {
      // The position in the table is the channel number, which the Execute branches on: keyword
      // 294 gives 2, and 284 gives 3, the emitter.
      if (IsKeyword(t, kChannelKeywords[k])) SetBitField(music, 12, 7u, k);
    }
    // The parser only ever clears this bit. Without the keyword, the flag stays as the record had
    // it.
    if (IsKeyword(t, 273)) music &= ~(1u << 15);
  });
}
QR_RETAIL_PORT(0x21EC10, Cmd88_BeginMusic_ParseTokens);

void Cmd89_EndContextMusic_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 20) Word(c, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x2250F0, Cmd89_EndContextMusic_ParseTokens);

void Cmd176_FadeSoundGroup_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 20) Word(c, 12) = t->value;
    // The same keyword selects channel 2 in BeginMusic, so one script word starts and fades the
    // same slot.
    if (IsKeyword(t, 294)) SetBitField(Word(c, 16), 0, 7u, 2);
  });
}
QR_RETAIL_PORT(0x21EFC8, Cmd176_FadeSoundGroup_ParseTokens);

// Values above 1 become -1, and everything is raised to at least 0.01.
void Cmd180_QueueObjectVideo_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 282) Word(c, 12) = t->value;
    if (t->key == 89) {
      f32 v = TokenFloat(t);
      if (v > 1.0f) v = -1.0f;
      Payload<f32>(c, 16) = v < 0.01f ? 0.01f : v;
    }
  });
}
QR_RETAIL_PORT(0x2214D8, Cmd180_QueueObjectVideo_ParseTokens);

void Cmd185_QueueVideo_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 154) ParseTaggedValueAs(t, &Payload<TaggedValue>(c, 12), kTaggedInt);
    // Keyword 273 also clears BeginMusic's stream flag; here it clears bit 0, which is passed to
    // QueueVideo as its last argument.
    if (IsKeyword(t, 273)) Word(c, 16) &= ~1u;
  });
}
QR_RETAIL_PORT(0x21F268, Cmd185_QueueVideo_ParseTokens);

void Cmd214_ControllerRumble_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Stored as raw bits; the Execute reads them as f32 and hands them to VibrateForShake.
    if (t->key == 311) Word(c, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x221950, Cmd214_ControllerRumble_ParseTokens);

// The commands without parameters read nothing.
void Cmd181_VideoControllerUpdate_ParseTokens(ScriptCommand*, TokenListRef*) {}
void Cmd182_VideoControllerOp182_ParseTokens(ScriptCommand*, TokenListRef*) {}
void Cmd186_StartQueuedVideo_ParseTokens(ScriptCommand*, TokenListRef*) {}
void Cmd195_StopVideo_ParseTokens(ScriptCommand*, TokenListRef*) {}
void Cmd196_StopSound_ParseTokens(ScriptCommand*, TokenListRef*) {}
QR_RETAIL_PORT(0x220CA0, Cmd181_VideoControllerUpdate_ParseTokens);
QR_RETAIL_PORT(0x220CD8, Cmd182_VideoControllerOp182_ParseTokens);
QR_RETAIL_PORT(0x224F58, Cmd186_StartQueuedVideo_ParseTokens);
QR_RETAIL_PORT(0x224FB8, Cmd195_StopVideo_ParseTokens);
QR_RETAIL_PORT(0x224FF0, Cmd196_StopSound_ParseTokens);
