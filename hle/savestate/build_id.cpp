/*
 * Hashes the running executable's file in pieces of up to 1 MiB and keeps the result for the life
 * of the process, with 1 standing in when that fails.
 */
#include "hle/savestate/build_id.h"

#include <cstdio>
#include <vector>

#include "engine/app/host/crc32.h"
#include "engine/base/whole_file.h"
#include "engine/platform/platform.h"

namespace qr::savestate_runner {
namespace {

uint32_t Compute() {
  const std::string path = orvo::platform::host::ExecutablePath(nullptr);
  if (path.empty()) return 1;
  const int fd = orvo::file::OpenRegular(path, nullptr, nullptr);
  if (fd < 0) return 1;
  orvo::app::Crc32 crc;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t offset = 0;
  for (;;) {
    const int64_t n = orvo::host::FdPread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) {
      // A failed read discards the CRC of the part already read, since an offset of 0 selects the
      // fallback value below.
      offset = 0;
      break;
    }
    if (n == 0) break;
    crc.Update(buffer.data(), size_t(n));
    offset += uint64_t(n);
  }
  orvo::host::FdClose(fd);
  return offset == 0 ? 1 : ~crc.value;
}

}  // namespace

uint32_t BuildId() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const uint32_t id = Compute();
  return id;
}

std::string BuildIdText() {
  char text[24];
  std::snprintf(text, sizeof text, "quillrun %08x", BuildId());
  return text;
}

}  // namespace qr::savestate_runner
