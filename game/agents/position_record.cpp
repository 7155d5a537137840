/*
 * Reads a position straight into the vector's memory, with no conversion, and frees a record only
 * when the caller's flag asks for it.
 */
#include "game/agents/position_record.h"

#include "game/core/heap.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

void ReadPositionRecord(Vector4* record, Stream* stream) {
  StreamReadBytes(stream, record, sizeof(Vector4), 1);
}

void DestroyPositionRecord(Vector4* record, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate2_(record);
}

QR_RETAIL_PORT(0x0023C738, DestroyPositionRecord);
QR_RETAIL_PORT(0x0023C760, ReadPositionRecord);
