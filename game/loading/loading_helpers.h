// Small routines that the readers of game data share: a 32-bit read from a Stream, copying one
// Stream into another, decoding a variable-length integer, comparing records through pointers, and
// the guard behind calls of abstract operations. Game fiber only.
#pragma once

#include "game/loading/stream.h"
#include "game/platform/module.h"

// The stream's ReadUInt_ into `destination` (the camera, instance and negative-light readers).
void ReadUIntFromStream(u32* destination, Stream* stream);

// Copies the whole of `source` (from its start, whatever its position) into `destination` in
// pieces of at most 2,048 bytes through the static scratch (StreamCopyScratch: not re-entrant),
// then puts the source's position back where it was. An empty source writes nothing.
void CopyStreamInto(Stream* source, Stream* destination);

// Decodes an unsigned integer stored 7 bits a byte, least significant group first, each byte's top
// bit set while another follows; stores it at `value` and answers the address after it. Reads at
// most five bytes (a 32-bit value's longest form): a fifth byte ends the value whatever its top
// bit.
const u8* DecodeVarUInt(const u8* bytes, u32* value);

// The first word of a's record minus that of b's (each a pointer to a word holding the record's
// address, 0 counting as a first word of 0).
s32 CompareFirstWords(const u32* a, const u32* b);

// Calls the function registered in the abstract-call handler slot (PureVirtualHandler) after one
// line through orve_system_kputs; reaching it is a programming error.
void CallAbstractCallHandler();

// Ends the program with status 0 (ProgramExit); does not return. The natural abstract-call handler.
[[noreturn]] void ExitProgramNow();
