#pragma once
// The functions of the retail European executable: start address, symbol name and a descriptive
// note, sorted by address. A function extends to the next entry's address (the last to kCodeEnd).
//
// The rows are measured data about the retail executable. This project does not have them, so the
// built-in table is empty: every lookup then answers "code at 0x...". Real rows go in
// function_table_data.cpp in the same form.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qr::modimport {

struct FunctionNameEntry {
  uint32_t address;
  const char* name;
  const char* note;  // never null; may be empty
};

inline constexpr uint32_t kCodeStart = 0x00100000;
inline constexpr uint32_t kCodeEnd = 0x002D9D88;

extern const std::span<const FunctionNameEntry> kFunctionNames;
extern const size_t kFunctionNameCount;

// The text naming the function that contains `address` ("code at 0x%08X" when none does); `start`,
// when given, receives the function's start (the address itself when none is found).
std::string FunctionAt(uint32_t address, uint32_t* start);
// Whether some entry starts exactly at `address`.
bool IsFunctionStart(uint32_t address);
// The address of the first entry above `address`, or 0xFFFFFFFF when there is none.
uint32_t NextFunctionAfter(uint32_t address);

namespace detail {
// The table the lookups use: the built-in one unless a test put another in place.
std::span<const FunctionNameEntry> ActiveFunctionTable();
// Puts `table` in place of the built-in one for the life of the object (tests only).
class ScopedFunctionTable {
 public:
  explicit ScopedFunctionTable(std::span<const FunctionNameEntry> table);
  ~ScopedFunctionTable();
  ScopedFunctionTable(const ScopedFunctionTable&) = delete;
  ScopedFunctionTable& operator=(const ScopedFunctionTable&) = delete;

 private:
  std::span<const FunctionNameEntry> previous_;
};
}  // namespace detail

}  // namespace qr::modimport
