/*
 * Carries out the game's system calls through the service locator, standard error and guest
 * memory, where each guest address must first resolve through GuestString or GuestRange and a null
 * result ends the call with nothing written.
 */
#include "hle/system/system_calls.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/module/guest_memory.h"

namespace qr::system {

void Initialise() { Services::Get().Initialise(); }

uint32_t StartServices() {
  Services::Get().StartServices();
  return 0;
}

int32_t Kputs(uint32_t text_address) {
  const char* text = GuestString(text_address, 1024);
  if (!text) return 0;
  // Text still buffered by stdio goes out first, because the raw write below bypasses that buffer
  // and could overtake it.
  std::fflush(stderr);
  return int32_t(::write(STDERR_FILENO, text, std::strlen(text)));
}

void Exit(int32_t status) {
  std::fprintf(stderr, "[quillrun] Platform::System::Exit(%d)\n", status);
  RequestExit(status);
}

void LocalTime(uint32_t record_address) {
  const orvo::CivilTime t = Services::Get().clock().LocalTime();
  uint8_t* p = GuestRange(record_address, 8);
  if (!p) return;
  // The year is stored low byte first: 2024 is 0x07E8, so p[0] = 0xE8 and p[1] = 0x07.
  p[0] = uint8_t(t.year);
  p[1] = uint8_t(t.year >> 8);
  p[2] = uint8_t(t.month);
  p[3] = uint8_t(t.day);
  p[4] = uint8_t(t.hour);
  p[5] = uint8_t(t.minute);
  p[6] = uint8_t(t.second);
  p[7] = 0;
}

std::string LanguageLabel(int32_t index, const std::string& label) {
  if (index >= 0 && !label.empty()) return label;
  return "language " + std::to_string(index);
}

void CopyText(const std::string& text, uint32_t address, uint32_t size) {
  if (size < 1) return;
  uint8_t* p = GuestRange(address, size);
  if (!p) return;
  // Size 4 with "English" gives n = 3, hence "Eng" and the NUL. Size 0 has already returned, as
  // size - 1 would wrap.
  const size_t n = std::min<size_t>(size - 1, text.size());
  std::memcpy(p, text.data(), n);
  p[n] = 0;
}

}  // namespace qr::system
