// Placement new for module code (there is no C++ library): constructs an object in guest memory
// that the caller owns.
#pragma once

#include <stddef.h>

inline void* operator new(size_t, void* where) noexcept { return where; }
inline void* operator new[](size_t, void* where) noexcept { return where; }
