#include "game/loading/loading_helpers.h"

#include "game/guest_map.h"
#include "game/libc/stdlib.h"
#include "game/platform/vt_thunks.h"

namespace {
constexpr u32 kCopyPiece = qr::guest::kStreamCopyScratchSize;
constexpr u32 kVarUIntMostBytes = 5;
}  // namespace

void ReadUIntFromStream(u32* destination, Stream* stream) { StreamReadUInt(stream, destination); }

void CopyStreamInto(Stream* source, Stream* destination) {
  u32 size = StreamGetBlockSize(source);
  const u32 saved = StreamGetReadAmount(source);
  StreamReturnToBeg(source);
  u8* scratch = qr::guest::StreamCopyScratch();
  if (StreamGetEOF(source) == 0 && size != 0) {
    for (;;) {
      const u32 n = size < kCopyPiece ? size : kCopyPiece;
      StreamReadBytes(source, scratch, n, 1);
      StreamWriteBlock(destination, scratch, n);
      if (StreamGetEOF(source) != 0 || n == size) break;
      size -= n;
    }
  }
  StreamSetPosition(source, saved);
}

const u8* DecodeVarUInt(const u8* bytes, u32* value) {
  u32 v = 0;
  u32 shift = 0;
  for (u32 i = 0; i < kVarUIntMostBytes; ++i) {
    const u8 b = bytes[i];
    v |= static_cast<u32>(b & 0x7Fu) << (shift % 32);
    shift += 7;
    if ((b & 0x80u) == 0 || i + 1 == kVarUIntMostBytes) {
      *value = v;
      return bytes + i + 1;
    }
  }
  *value = v;
  return bytes + kVarUIntMostBytes;
}

s32 CompareFirstWords(const u32* a, const u32* b) {
  const u32 first_a = *a != 0 ? *GuestPointer<u32>(*a) : 0;
  const u32 first_b = *b != 0 ? *GuestPointer<u32>(*b) : 0;
  return static_cast<s32>(first_a - first_b);
}

void CallAbstractCallHandler() { AbstractMethodCallException(); }

void ExitProgramNow() {
  ProgramExit(0);
  __builtin_unreachable();
}
