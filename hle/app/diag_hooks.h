// The memory diagnostics start-up adds as frame-boundary hooks when their environment variables are
// set: QR_DIAG_MEMHASH (chunk hashes of a guest span over a range of boundaries) and QR_DIAG_MEMDUMP
// (one span's words at one boundary).
#pragma once

#include <cstdint>
#include <string>

namespace qr::diag {

// FROM-TO@KIB:START+LENGTH: decimal FROM, TO and KIB, hexadecimal START and LENGTH; missing fields
// stay 0, KIB defaults to 1,024 and a 0 becomes 1.
struct MemHashSpec {
  uint64_t from = 0, to = 0;
  uint64_t kib = 1024;
  uint64_t start = 0, length = 0;
};
MemHashSpec ParseMemHash(const char* text);
// The line for `boundary` over `memory` (size bytes), or "" outside FROM..TO or without memory.
std::string MemHashLine(const MemHashSpec& spec, uint64_t boundary, const uint8_t* memory, uint64_t size);

// BOUNDARY:START+LENGTH: decimal, then hexadecimal.
struct MemDumpSpec {
  uint64_t boundary = 0;
  uint64_t start = 0, length = 0;
};
MemDumpSpec ParseMemDump(const char* text);
std::string MemDumpLines(const MemDumpSpec& spec, uint64_t boundary, const uint8_t* memory, uint64_t size);

}  // namespace qr::diag
