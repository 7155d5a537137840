/*
 * Finds the function an address lies in by binary search over g_table, which must be in ascending
 * address order. The lookups share that one table, and ScopedFunctionTable swaps it for the life
 * of an object.
 */
#include "modtool/formats/function_table.h"

#include <algorithm>
#include <cstdio>

namespace qr::modimport {
namespace {

std::span<const FunctionNameEntry> g_table = kFunctionNames;

std::string CodeAt(uint32_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "code at 0x%08X", address);
  return text;
}

bool AddressLess(uint32_t address, const FunctionNameEntry& e) { return address < e.address; }
bool EntryLess(const FunctionNameEntry& e, uint32_t address) { return e.address < address; }

}  // namespace

namespace detail {
std::span<const FunctionNameEntry> ActiveFunctionTable() { return g_table; }
ScopedFunctionTable::ScopedFunctionTable(std::span<const FunctionNameEntry> table)
    : previous_(g_table) {
  // Only the span is copied, so the rows must outlive its use here; nested objects must end in
  // reverse order to restore the right table.
  g_table = table;
}
ScopedFunctionTable::~ScopedFunctionTable() { g_table = previous_; }
}  // namespace detail

std::string FunctionAt(uint32_t address, uint32_t* start) {
  if (start != nullptr) *start = address;
  if (g_table.empty() || address < kCodeStart || address >= kCodeEnd) return CodeAt(address);
  // With entries at 0x00100008 and 0x00100100, address 0x00100050 finds the second, and the one
  // before it is the answer. An exact start is passed over too, so it yields its own entry.
  auto above = std::upper_bound(g_table.begin(), g_table.end(), address, AddressLess);
  if (above == g_table.begin()) return CodeAt(address);
  const FunctionNameEntry& e = *(above - 1);
  if (start != nullptr) *start = e.address;
  std::string text = e.name;
  if (e.note[0] != '\0') text.append(" ").append(e.note);
  return text;
}

bool IsFunctionStart(uint32_t address) {
  auto it = std::lower_bound(g_table.begin(), g_table.end(), address, EntryLess);
  return it != g_table.end() && it->address == address;
}

uint32_t NextFunctionAfter(uint32_t address) {
  auto above = std::upper_bound(g_table.begin(), g_table.end(), address, AddressLess);
  return above == g_table.end() ? 0xFFFFFFFFu : above->address;
}

}  // namespace qr::modimport
