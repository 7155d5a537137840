// The host side of the game's system imports (orve_system_*): the console's start-up steps through
// the service locator, the kernel's text output, the exit request, the real-time clock and the
// copies of language labels into guest buffers. Guest arguments are 32-bit; guest addresses are
// offsets into MainMemory. Game thread only.
//
// The language imports (hle/imports/adapters.cpp) copy their labels with LanguageLabel and CopyText.
#pragma once

#include <cstdint>
#include <string>

namespace qr::system {

// orve_system_initialise / orve_system_start_services.
void Initialise();
uint32_t StartServices();
// orve_system_kputs: the guest text unchanged on standard error when it ends within 1,024 bytes
// inside guest memory; what the write returns, 0 when the text is refused.
int32_t Kputs(uint32_t text_address);
// orve_system_exit: the exit line, then the run ends with `status`.
[[noreturn]] void Exit(int32_t status);
// orve_system_local_time: the clock's real-time clock into an 8-byte guest record (16-bit year,
// month, day, hour, minute, second, a zero byte); nothing when the record is not inside memory.
void LocalTime(uint32_t record_address);
// The label of a language: "language <index>" when the index is negative or the label is empty.
std::string LanguageLabel(int32_t index, const std::string& label);
// Copies at most size - 1 bytes of `text` and a NUL to the guest buffer; nothing when the size is 0,
// there is no guest memory or the buffer passes the memory's end.
void CopyText(const std::string& text, uint32_t address, uint32_t size);

}  // namespace qr::system
