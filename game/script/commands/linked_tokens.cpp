// The token parsers of the linked-object, spawning, attachment, spring and force-volume commands:
// each walks its token list from the first token and applies the tokens it knows to the payload,
// passing the others over.
#include "game/core/math/angles.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

// The bit is set and not cleared: without the keyword the payload keeps its value and the event's
// argument stays the agent itself if the bit was 0.
void Cmd33_TriggerLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 133)) Payload<u32>(command, 12) |= 1u;
  });
}

void Cmd132_SetLinkedObjectIndex_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Stored as the script wrote it, counted from 1; Execute takes off the 1.
    if (t->key == 207) Payload<u32>(command, 12) = t->value;
  });
}

// The length is not reset before the walk; a full list (16) takes no more.
void Cmd199_NextLinkedObjectInList_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u8& length = Payload<u8>(command, 28);
    // The limit protects the length itself: a seventeenth number would go to 12 + 16 = 28, the
    // length byte.
    if (t->key != kTokenDesignatorKey || length >= 16) return;
    Payload<u8>(command, 12 + length) = static_cast<u8>(t->value);
    ++length;
  });
}

namespace {

// The selection word of ids 157 and 163; keyword 96 (force) only for 163.
void ParseSelection(ScriptCommand* command, TokenListRef* tokens, bool force) {
  // The low byte has two meanings, a designator or an entry index, and bit 9 tells Execute which.
  // Bits 8 and 10 choose all entries or the cursor's.
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Runs for each token, with the present byte handed in, so a token that is no designator
    // leaves the earlier choice standing.
    SetBitField(w, 0, 0xFFu, TokenDesignator(t, w & 0xFFu));
    if (t->key == 114) {
      // The script counts from 1: 3 is stored as 2, and 0 becomes 255, which lies past the end of
      // a list and selects no entry.
      SetBitField(w, 0, 0xFFu, t->value - 1u);
      w |= 1u << 9;
    }
    if (IsKeyword(t, 62)) w |= 1u << 8;
    if (IsKeyword(t, 165)) w |= 1u << 10;
    if (force && IsKeyword(t, 96)) w |= 1u << 11;
  });
}

}  // namespace

void Cmd157_UnlinkTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSelection(command, tokens, false);
}

void Cmd163_UnlinkFromTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSelection(command, tokens, true);
}

void Cmd164_AddToLinkedObjectsByte_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The word is at 16 here, after the id filter at 12 and the counter number at 14; the tagged
  // amount follows at 20.
  u32& w = Payload<u32>(command, 16);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 16) Payload<u16>(command, 12) = static_cast<u16>(t->value);
    if (t->key == 246) Payload<u16>(command, 14) = static_cast<u16>(t->value);
    // No marker bit goes with the index, because the low byte has no designator meaning in this
    // command. A 0 gives 255, which Execute treats as no entry.
    if (t->key == 114) SetBitField(w, 0, 0xFFu, t->value - 1u);
    if (t->key == 195) {
      ParseTaggedValueAs(t, GuestPointer<TaggedValue>(GuestAddress(command) + 20), 0);
    }
    // These bits differ from ParseSelection's: keyword 165, the cursor's entry, is bit 9 here and
    // bit 10 there. Keyword 61 selects the first entry, 62 all of them and 196 the last.
    if (IsKeyword(t, 61)) w |= 1u << 10;
    if (IsKeyword(t, 62)) w |= 1u << 8;
    if (IsKeyword(t, 165)) w |= 1u << 9;
    if (IsKeyword(t, 196)) w |= 1u << 11;
  });
}

void Cmd200_ArrangeLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 20);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The token's 32 bits are copied unconverted and Execute reads them as a float angle; bit 20
    // records that one was given, so an angle of 0 still counts. Key 283 does the same for the
    // shift distance with bit 21.
    if (t->key == 4) {
      Payload<u32>(command, 12) = t->value;
      w |= 1u << 20;
    }
    if (t->key == 283) {
      Payload<u32>(command, 16) = t->value;
      w |= 1u << 21;
    }
    if (t->key == 302) SetBitField(w, 12, 0xFFu, t->value);
    if (t->key == 303) SetBitField(w, 4, 0xFFu, t->value);
    // Keyword 75 passes over instances already marked as picked and 77 marks the winner; with
    // both, repeated runs go through the linked objects.
    if (IsKeyword(t, 75)) w |= 1u << 22;
    if (IsKeyword(t, 77)) w |= 1u << 23;
  });
}

namespace {

constexpr f32 kOffsetEps = 5e-5f;

f32 Abs(f32 v) { return v < 0.0f ? -v : v; }
// Whether any of the three floats at `offset` has magnitude above 5e-5.
bool OffsetGiven(ScriptCommand* command, u32 offset) {
  // Three components are tested and the fourth is left out, since it may hold 1 with no offset
  // given. An offset of 0.00003 on each axis counts as none, one of 0.0001 on a single axis
  // counts.
  for (u32 i = 0; i < 3; ++i) {
    if (Abs(Payload<f32>(command, offset + 4 * i)) > kOffsetEps) return true;
  }
  return false;
}
// Offsets count from the start of the command, not from its payload, and the parser writes through
// the pointer in place.
Vector4* VectorAt(ScriptCommand* command, u32 offset) {
  return GuestPointer<Vector4>(GuestAddress(command) + offset);
}
TaggedValue* TaggedAt(ScriptCommand* command, u32 offset) {
  return GuestPointer<TaggedValue>(GuestAddress(command) + offset);
}

// The spawn word's keyword bits.
constexpr u16 kSpawnKeywords[][2] = {{110, 29}, {60, 31},  {108, 32}, {29, 33},  {28, 34},
                                     {107, 35}, {32, 36},  {115, 37}, {119, 38}, {135, 41},
                                     {121, 42}, {159, 43}, {156, 44}, {157, 45}, {171, 46},
                                     {122, 48}, {77, 49},  {78, 50},  {204, 51}, {208, 52}};

}  // namespace

void Cmd8_SpawnResidentAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The flags reach bit 52, so shifts into this word must start from a u64; a 32-bit 1 could not
  // reach the upper half.
  u64& w = Payload<u64>(command, 40);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The space field is five bits wide here, against four in the throw, spring and launch
    // commands. The old value goes in and the result is written back, so it lasts until a space
    // token changes it.
    u32 space = static_cast<u32>(w >> 24) & 0x1Fu;
    ParseSpaceToken(t, &space);
    w = (w & ~(u64{0x1F} << 24)) | (static_cast<u64>(space & 0x1Fu) << 24);
    TokenVectorComponent(t, VectorAt(command, 16));
    // Byte 38 is shared: key 7 stores its number less 1, while keywords 36 and 37 store 254 and
    // 253, and the last of them in the list holds.
    if (t->key == 7) Payload<u8>(command, 38) = static_cast<u8>(t->value - 1u);
    if (t->key == 18) w = (w & ~(u64{0xFF} << 16)) | (static_cast<u64>(t->value & 0xFFu) << 16);
    if (t->key == 109) w = (w & ~u64{0xFFFF}) | (t->value & 0xFFFFu);
    if (t->key == 111) {
      ParseTaggedValueAs(t, TaggedAt(command, 32), 0);
      w |= u64{1} << 47;
    }
    if (t->key == 137) Payload<u16>(command, 36) = static_cast<u16>(t->value);
    if (t->key == 155) Payload<u8>(command, 39) = static_cast<u8>(t->value);
    // The bit is the inverse of the value: 0 sets it, anything else clears it, and without the
    // token it stays as it was.
    if (t->key == 157) w = t->value == 0 ? (w | (u64{1} << 39)) : (w & ~(u64{1} << 39));
    if (IsKeyword(t, 36)) Payload<u8>(command, 38) = 254;
    if (IsKeyword(t, 37)) Payload<u8>(command, 38) = 253;
    for (const auto& k : kSpawnKeywords) {
      if (IsKeyword(t, k[0])) w |= u64{1} << k[1];
    }
  });
  // Tested after the walk, because the components arrive in separate tokens.
  if (OffsetGiven(command, 16)) w |= u64{1} << 30;
}
QR_RETAIL_PORT(0x21F438, Cmd8_SpawnResidentAgent_ParseTokens);

void Cmd75_DestroySpawnedAttachment_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 18) SetBitField(w, 0, 0xFFu, t->value);
    if (IsKeyword(t, 62)) w |= 1u << 8;
  });
}
QR_RETAIL_PORT(0x220410, Cmd75_DestroySpawnedAttachment_ParseTokens);

void Cmd47_AttachFocusObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Bit 15 is set by the presence of a component, so an explicit offset of zero counts, unlike
    // with OffsetGiven. Keyword 79 sets the same bit without touching the vector.
    if (t->key <= 2) {
      Payload<u32>(command, 16 + 4 * t->key) = t->value;
      w |= 1u << 15;
    }
    // Keys 3-5 are angles, converted here to the integer units of AngleFrom and stored at 32, 36
    // and 40, so nothing later should convert them again.
    if (t->key >= 3 && t->key <= 5) {
      s32 units = 0;
      AngleFrom(&units, 1, TokenFloat(t));
      Payload<s32>(command, 32 + 4 * (t->key - 3)) = units;
      w |= 1u << 16;
    }
    if (t->key == 18) SetBitField(w, 3, 0xFFu, t->value);
    // Stored less 1 in four bits: 1 gives 0, the same as keyword 61, and 0 gives 15.
    if (t->key == 114) SetBitField(w, 17, 0xFu, t->value - 1u);
    if (IsKeyword(t, 80)) SetBitField(w, 11, 0xFu, 1);
    if (IsKeyword(t, 81)) SetBitField(w, 11, 0xFu, 2);
    if (IsKeyword(t, 79)) w |= 1u << 15;
    if (IsKeyword(t, 61)) SetBitField(w, 17, 0xFu, 0);
    if (IsKeyword(t, 123)) w |= 1u << 21;
    if (IsKeyword(t, 77)) w |= 1u << 22;
    if (IsKeyword(t, 160)) w |= 1u << 23;
  });
}

void Cmd48_DropAttachedObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 109) SetBitField(w, 0, 0xFFFFu, t->value);
    if (t->key == 18) SetBitField(w, 16, 0xFFu, t->value);
    // The three keywords are values of one field, not separate bits, so a later one replaces an
    // earlier one.
    if (IsKeyword(t, 54)) SetBitField(w, 24, 7u, 1);
    if (IsKeyword(t, 53)) SetBitField(w, 24, 7u, 2);
    if (IsKeyword(t, 55)) SetBitField(w, 24, 7u, 3);
    if (IsKeyword(t, 78)) w |= 1u << 29;
  });
}

// The tagged speed is read by the tagged-value list parser before the walk.
void Cmd49_ThrowAttachedObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Space, receiver and designator sit in bits 8-11, 12-19 and 20-27, where ArcTarget reads them;
  // the layout must stay the same in both places.
  u32& w = Payload<u32>(command, 12);
  ParseTaggedValueTokens(tokens, TaggedAt(command, 36));
  ForEachToken(tokens, [&](const ScriptToken* t) {
    SetBitField(w, 20, 0xFFu, TokenDesignator(t, (w >> 20) & 0xFFu));
    u32 space = (w >> 8) & 0xFu;
    ParseSpaceToken(t, &space);
    SetBitField(w, 8, 0xFu, space);
    TokenVectorComponent(t, VectorAt(command, 16));
    if (t->key == 18) SetBitField(w, 0, 0xFFu, t->value);
    if (t->key == 6) SetBitField(w, 12, 0xFFu, t->value);
    // Raises the designator read so far by one, so the order of the tokens matters: 3 becomes 4,
    // but a designator token after this one replaces the result. 255 is left alone, as adding 1
    // would wrap it to 0.
    if (t->key == 88) {
      w |= 1u << 28;
      if (((w >> 20) & 0xFFu) != 255) SetBitField(w, 20, 0xFFu, ((w >> 20) & 0xFFu) + 1);
    }
    if (t->key == 106) ParseTaggedValueRecord(t, TaggedAt(command, 32));
    if (t->key == 60) {
      Payload<u32>(command, 40) = t->value;
      w |= 1u << 30;
    }
    if (IsKeyword(t, 78)) w |= 1u << 31;
  });
  if (OffsetGiven(command, 16)) w |= 1u << 29;
}

void Cmd149_RotateWithLinked_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 16);
  // Each row is a keyword, the shift of its three-bit field and the value put there. The field is
  // replaced, so 153 followed by 154 leaves 2, not 3.
  static const u16 kAxes[][3] = {{153, 0, 1}, {154, 0, 2}, {155, 0, 4},
                                 {191, 3, 1}, {192, 3, 2}, {193, 3, 4}};
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 214) Payload<u32>(command, 12) = t->value;
    for (const auto& a : kAxes) {
      if (IsKeyword(t, a[0])) SetBitField(w, a[1], 7u, a[2]);
    }
  });
}

void Cmd80_AttachSpring_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 48);
  // Both vectors get their starting values before the walk, x, y and z from the shared default and
  // w as 1, so components the script leaves out are still defined.
  const Vector4 zero = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  for (u32 i = 0; i < 3; ++i) {
    Payload<f32>(command, 16 + 4 * i) = (&zero.x)[i];
    Payload<f32>(command, 32 + 4 * i) = (&zero.x)[i];
  }
  Payload<f32>(command, 28) = 1.0f;
  Payload<f32>(command, 44) = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32 space = w & 0xFu;
    ParseSpaceToken(t, &space);
    SetBitField(w, 0, 0xFu, space);
    // Keys 130-132 fill the first vector, at 16, and set bit 20; the usual component tokens fill
    // the second, at 32, and set no bit.
    if (t->key >= 130 && t->key <= 132) {
      Payload<u32>(command, 16 + 4 * (t->key - 130)) = t->value;
      w |= 1u << 20;
    }
    TokenVectorComponent(t, VectorAt(command, 32));
    if (t->key == 238) {
      Payload<u8>(command, 52) = static_cast<u8>(t->value);
      w |= 1u << 21;
    }
    if (t->key == 18) Payload<u8>(command, 53) = static_cast<u8>(t->value);
    if (t->key == 62) Payload<u32>(command, 56) = t->value;
    if (t->key == 63) Payload<u32>(command, 60) = t->value;
    if (t->key == 237) {
      Payload<u32>(command, 64) = t->value;
      w |= 1u << 22;
    }
    if (t->key == 137) SetBitField(w, 4, 0xFFFFu, t->value);
    // Value 200 sets the same bit as key 238 but leaves byte 52 unchanged.
    if (t->key == kTokenDesignatorKey && t->value == 200) w |= 1u << 21;
    if (t->key == kTokenDesignatorKey && t->value == 201) w |= 1u << 23;
  });
}

// Only tag 109 writes the event id (keyword tokens do not).
void Cmd95_ReleaseAgentRef2_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Bit 16 lies just above the 16-bit event id, so the two tokens may come in either order.
    if (IsKeyword(t, 78)) w |= 1u << 16;
    if (t->key == 109) SetBitField(w, 0, 0xFFFFu, t->value);
  });
}

// Every keyword token rewrites both switch bits: keyword 0 on, 1 off, any other neither.
void Cmd165_ForceVolumeController_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Set before the walk, so a value the script does not give reads as 0.
  for (u32 i = 0; i < 3; ++i) InitTaggedFloat(TaggedAt(command, 12 + 4 * i), 0.0f);
  u32& w = Payload<u32>(command, 48);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key <= 2) ParseTaggedValueRecord(t, TaggedAt(command, 12 + 4 * t->key));
    // Both bits are cleared first: 0 followed by 1 leaves 2, not 3.
    if (IsDesignatorToken(t)) w = (w & ~3u) | (t->value == 0 ? 1u : 0u) | (t->value == 1 ? 2u : 0u);
  });
}

void Cmd51_UnsupportAbove_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& w = Payload<u32>(command, 12);
  const Vector4 zero = *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  for (u32 i = 0; i < 3; ++i) Payload<f32>(command, 16 + 4 * i) = (&zero.x)[i];
  Payload<f32>(command, 28) = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key <= 2) Payload<u32>(command, 16 + 4 * t->key) = t->value;
    if (t->key == 6) SetBitField(w, 0, 0xFFu, t->value);
    if (t->key == 7) SetBitField(w, 8, 0xFFu, t->value - 1u);
    if (IsKeyword(t, 36)) SetBitField(w, 8, 0xFFu, 254);
    if (IsKeyword(t, 37)) SetBitField(w, 8, 0xFFu, 253);
    u32 space = (w >> 16) & 0xFu;
    ParseSpaceToken(t, &space);
    SetBitField(w, 16, 0xFu, space);
    // As in Cmd49, this works on what has been read so far: key 7 with 4 stores 3, and this token
    // then makes it 4.
    if (t->key == 88) {
      w |= 1u << 20;
      if (((w >> 8) & 0xFFu) != 255) SetBitField(w, 8, 0xFFu, ((w >> 8) & 0xFFu) + 1);
    }
  });
  if (OffsetGiven(command, 16)) w |= 1u << 21;
}

// The motion record through the launch-parameter parser first, marked as a springy contact's
// after the walk.
void Cmd96_LaunchAgentRef2_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // The motion record starts at 32 and its flags word is 108 bytes in, at 140 of the command.
  constexpr u32 kRecordFlags = 32 + 108;
  ParseLaunchParameters(&Payload<u32>(command, 32), tokens);
  ParseTaggedValueTokens(tokens, TaggedAt(command, 176));
  u32& w = Payload<u32>(command, 168);
  // Bits 0-3 here stand for what Cmd49 keeps in bits 28-31 of its single word; the lower fields of
  // the other word are laid out as there.
  u32& options = Payload<u32>(command, 172);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    SetBitField(w, 20, 0xFFu, TokenDesignator(t, (w >> 20) & 0xFFu));
    u32 space = (w >> 8) & 0xFu;
    ParseSpaceToken(t, &space);
    SetBitField(w, 8, 0xFu, space);
    TokenVectorComponent(t, VectorAt(command, 16));
    if (t->key == 18) SetBitField(w, 0, 0xFFu, t->value);
    if (t->key == 6) SetBitField(w, 12, 0xFFu, t->value);
    if (t->key == 88) {
      options |= 1u;
      if (((w >> 20) & 0xFFu) != 255) SetBitField(w, 20, 0xFFu, ((w >> 20) & 0xFFu) + 1);
    }
    if (t->key == 60) {
      Payload<u32>(command, 180) = t->value;
      options |= 1u << 2;
    }
    if (t->key == 160) Payload<u32>(command, 184) = t->value;
    if (t->key == 159) Payload<u32>(command, 188) = t->value;
    if (IsKeyword(t, 78)) options |= 1u << 3;
    if (IsKeyword(t, 118)) options |= 1u << 6;
    if (IsKeyword(t, 121)) options |= 1u << 7;
  });
  if (OffsetGiven(command, 16)) options |= 1u << 1;
  // The bit is added with an or, so the flags already in the record are kept.
  Payload<u32>(command, kRecordFlags) |= 1u << 14;
}
