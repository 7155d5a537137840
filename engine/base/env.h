// QR_ environment switches. Each variable is read once, on first use, and kept for the rest of
// the process (later changes to the environment are not seen), except through ReadNow for the few
// switches that are re-read at every call. Every kind of switch the program uses has one reader
// here, so no call site re-implements "first character is 0" on its own.
//
// Lookups take a lock and a map search: a hot path keeps the answer in a local static.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvo::env {

// The variable's value, or nullopt when it is not set. Cached.
std::optional<std::string> Text(const char* name);
// The same, read from the environment now (not cached, cache untouched).
std::optional<std::string> ReadNow(const char* name);

// Set to any value, even empty or "0".
bool IsSet(const char* name);
// Default on: off only when set and its first character is "0" (so empty, "1", "yes" are on).
bool DefaultOn(const char* name);
// Default off: on only when set and its first character is "1" (so "true" is off).
bool BeginsWith1(const char* name);
// On only when the value is exactly "1".
bool Exactly1(const char* name);
// On when set to a value that is neither empty nor exactly "0" (so "00" and "false" are on).
bool NotEmptyNorZero(const char* name);
// For switches that change a setting only when present: nullopt when absent, else on unless the
// first character is "0".
std::optional<bool> PresentOnUnlessZero(const char* name);
// The first character of the value; '\0' when unset or empty.
char FirstChar(const char* name);

// A decimal integer read from the value's start (leading blanks and a sign allowed, digits up to
// the first other character; no digits reads as 0). `absent` when the variable is not set.
int64_t Integer(const char* name, int64_t absent);
// A decimal floating-point number read from the value's start (no number reads as 0). `absent`
// when the variable is not set.
double Number(const char* name, double absent);

// The same two readings for values that change a default only when they hold a number: nullopt
// when the variable is not set or its value does not begin with one.
std::optional<int64_t> IntegerIfAny(const char* name);
std::optional<double> NumberIfAny(const char* name);

// Forgets every cached value so tests can change the environment between cases.
void ResetCacheForTesting();

}  // namespace orvo::env
