// GameString: the game's owned text, a NUL-terminated buffer on the game heap with its length and
// capacity. A buffer for a text of n bytes has (n rounded down to 32) + 32 bytes. Also the
// nine-line text log and the streaming of a string through a visitor.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct GameString {
  u32 text;      // guest address of the buffer, or 0
  s32 length;    // terminator not counted
  s32 capacity;  // bytes of the buffer
};
static_assert(sizeof(GameString) == 12);
static_assert(offsetof(GameString, capacity) == 8);

// The capacity rule.
inline s32 GameStringCapacity(s32 length) { return (length & ~31) + 32; }
inline char* TextOf(const GameString* s) { return GuestPointer<char>(s->text); }

struct TextLineBuffer {
  GameString lines[9];
  u8 count;
  u8 pad[3];
  u32 methods;  // class table 0x2FC948
};
static_assert(sizeof(TextLineBuffer) == 116);
static_assert(offsetof(TextLineBuffer, count) == 108);
static_assert(offsetof(TextLineBuffer, methods) == 112);
// Entry 6 of the line buffer's class table: told (with 0) when the ninth line is written.
namespace text_line_slot {
inline constexpr ClassSlot<48, void(u32)> kLinesFull{};
}  // namespace text_line_slot

void CopyToString(GameString* s, const char* text);
void NumberToString(GameString* s, u32 value);
void FUN_00202280(GameString* s, s32 value);
void FloatToString_n32(GameString* s, f32 value);
void StringDelete(GameString* s);
u32 NewString(GameString* s, s32 length);

GameString* CreateStringFromChar(GameString* s, const char* text);
void FUN_00204b60(GameString* s, const char* text);
void FUN_00204918(GameString* s, const char* text, s32 count);
GameString* ConcatenateString(GameString* s, const char* text);
void ReverseStringConcatenation(GameString* s, const char* text);
void FUN_002048e0(GameString* s, s32 length);
s32 FUN_00202360(GameString* s, s32 start, const char* pattern);
u32 FUN_002045c0(GameString* s, const char* pattern);
u32 StringReplace(GameString* s, const char* pattern, const char* replacement);
void ForwardToBackSlash(GameString* s);

u32 StringsNotEqual(const GameString* s, const char* text);
u32 StringLess(const GameString* a, const GameString* b);
u32 StringEqualToRB(const void* ignored, const char* a, const char* b);
s32 ToLowerCase(s32 c);
// A lower-case letter (character-class flag 2) loses 32; any other character stays.
s32 ToUpperCase(s32 c);

void StringWrite(GameString* s, void* visitor);
void FUN_00204020(TextLineBuffer* log);
s32 FUN_00203fb0(TextLineBuffer* log, const char* text);
void FUN_00204090(TextLineBuffer* log, u32 flag);
void FUN_002040b0(TextLineBuffer* log, u32 flag);
void FUN_00203f28(TextLineBuffer* log, u32 flags);

// The GameString global at 0x3C6F40 and its static construction entry.
void FUN_002b7850();
void FUN_002b5938(s32 initialise, s32 priority);
