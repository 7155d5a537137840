// The build id of the running executable: the CRC-32 of the whole executable file, read once and
// kept. It names the build in savestates and in a harness run's run.meta ("quillrun %08x").
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace qr::savestate_runner {

// 1 when the executable cannot be found, read or is empty.
uint32_t BuildId();
// "quillrun " and the build id as 8 lower-case hexadecimal digits.
std::string BuildIdText();

}  // namespace qr::savestate_runner
