// Host side of the clock, colour, ObjectPlace and joint-chain tests: the local time import (the VU0
// and maths imports come from the maths tests' host file, linked into this executable too).
#include <cstring>
#include <vector>

#include "hle/module/guest_memory.h"
#include "tests/game/kit/fakes.h"

extern "C" void Z_envZ_orve_system_local_time(struct Z_env_instance_t*, uint32_t record) {
  const uint64_t args[] = {record};
  qr::testkit::Fakes::Get().Record("orve_system_local_time", args, 1);
  if (uint64_t(record) + 8 > qr::GuestMemorySize()) return;
  // 14 March 2026, 09:05:07: year (u16), month, day, hour, minute, second, 0.
  const uint8_t bytes[8] = {0xEA, 0x07, 3, 14, 9, 5, 7, 0};
  std::memcpy(qr::GuestMemory() + record, bytes, 8);
}
