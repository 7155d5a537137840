// The benchmark program's own operator new, counting every heap allocation, for benchmarks whose
// target is none. Include it in exactly one source of a benchmark program (each *_bench.cpp is a
// program of its own): it replaces the global operator new and delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qr::bench {
// Allocations made so far through operator new.
inline std::atomic<uint64_t> g_allocations{0};
}  // namespace qr::bench

// None of the three is inlined: gcc would otherwise see malloc's pointer reach operator delete, or
// operator new's reach free, and warn of a mismatch that this set of replacements makes right.
__attribute__((noinline)) void* operator new(size_t n) {
  qr::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
