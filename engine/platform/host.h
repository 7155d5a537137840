// orvo::host: the framework's thin layer over the operating system. Everything else names no
// system call. Results are the system's own (-1 with errno set) unless a function says otherwise;
// nothing here prints on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/platform/fiber.h"

namespace orvo::host {

// ---- Bits ----
int Ctz64(uint64_t v);       // 64 for zero
int Clz64(uint64_t v);       // 64 for zero
int Popcount64(uint64_t v);
void Mul64x64(uint64_t a, uint64_t b, uint64_t* high, uint64_t* low);  // full 128-bit product

// ---- Memory ----
// Alignment is raised to at least 8 (and to a power of two); a zero size allocates one byte.
void* AlignedAlloc(size_t alignment, size_t size);
void AlignedFree(void* p);
void* FrameAddress();

// ---- Descriptors ----
// Open flags. Read alone is read-only, write alone write-only, both read-write. Created files get
// permissions 0644 (before the process's mask). Callers use 1, 14 and 22.
enum FdFlags : unsigned {
  kFdRead = 1,
  kFdWrite = 2,
  kFdCreate = 4,
  kFdTruncate = 8,
  kFdAppend = 16,
  kFdNoBlock = 32,  // opening a FIFO or device does not wait; regular files read as usual
  kFdNoFollow = 64,     // a symbolic link as the last component is refused (ELOOP)
  kFdDirectory = 128,   // only a folder opens (ENOTDIR otherwise)
};
inline constexpr unsigned kFdWriteNew = kFdWrite | kFdCreate | kFdTruncate;  // 14
inline constexpr unsigned kFdAppendNew = kFdWrite | kFdCreate | kFdAppend;   // 22

int FdOpen(const char* path, unsigned flags);  // descriptor or -1
inline int FdOpen(const std::string& path, unsigned flags) { return FdOpen(path.c_str(), flags); }
// `name` opened relative to the folder open at `folder_fd` (a path from its own root when it
// begins with "/").
int FdOpenAt(int folder_fd, const char* name, unsigned flags);
int64_t FdRead(int fd, void* buffer, size_t length);         // count or -1
int64_t FdWrite(int fd, const void* buffer, size_t length);  // count or -1
// Positioned read: leaves the file position alone, safe from several threads on one descriptor.
// Bytes read, 0 at the end of the file, -1 on error.
int64_t FdPread(int fd, void* buffer, size_t length, uint64_t offset);
int FdSync(int fd);      // 0 or -1
int64_t FdSize(int fd);  // size in bytes, or -1 (all bits set as unsigned) when it cannot be read
bool FdIsRegular(int fd);  // an ordinary file (not a folder, FIFO, socket or device)
int FdClose(int fd);
int FdOfStream(FILE* stream);

// ---- C streams ----
int FileSeek64(FILE* stream, int64_t offset, int whence);  // 0 or nonzero
int64_t FileTell64(FILE* stream);                          // position or -1

// ---- Directories ----
struct DirectoryEntry {
  std::string name;           // without its folder
  bool is_directory = false;  // the entry, links followed, is a folder
  bool is_link = false;       // the entry itself is a symbolic link
};

// Creates one folder (0755); true also when a folder already exists there. Parents are not made.
bool MakeDirectory(const char* path);
inline bool MakeDirectory(const std::string& path) { return MakeDirectory(path.c_str()); }
// Creates a folder and its missing parents (0755 each): the one folder maker of both programs.
// True when `path` is a folder afterwards; false for an empty path or when a part of it is a file.
bool MakeDirectories(const std::string& path);
bool IsDirectory(const char* path);  // exists (links followed) and is a folder
inline bool IsDirectory(const std::string& path) { return IsDirectory(path.c_str()); }
// Empties `entries` (when given); false for a null or empty path or a folder that cannot be
// opened. Otherwise one entry per name except "." and "..", in the system's order (unsorted).
bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries);
inline bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>* entries) {
  return ListDirectory(path.c_str(), entries);
}
inline bool ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  return ListDirectory(path.c_str(), &entries);
}
int DirectorySync(const char* path);  // -1 when it cannot be opened, else the sync's result
inline int DirectorySync(const std::string& path) { return DirectorySync(path.c_str()); }

// ---- Text ----
int StrCaseCmp(const char* a, const char* b);  // ASCII letters compared without case
int StrNCaseCmp(const char* a, const char* b, size_t length);

// ---- Process ----
int ProcessId();
// Raises the soft limit of open descriptors to the hard one; false when it cannot be read or set.
bool RaiseOpenFileLimit();
// Replaces the process image with `path`; when that fails or the path is empty, with argv[0]
// searched on PATH. Returns (-1) only on failure.
int ExecReplaceProcess(const char* path, char* const argv[]);
uint64_t ProcessFootprintBytes();      // resident set size, 0 when it cannot be read
uint64_t ProcessPeakFootprintBytes();  // peak resident set size, 0 when it cannot be read
// The executable's canonical path; empty with a reason in `error` (when given) on failure.
std::string ExecutableImagePath(std::string* error);
// The running executable's loaded image (dl_iterate_phdr over its PT_LOAD segments): the lowest
// loaded address, the span up to the highest segment end, and the load slide (the difference
// between loaded and linked addresses; a position-independent executable links at 0). False, with
// zeros, when nothing is found.
struct ExecutableImage {
  uint64_t start = 0;
  uint64_t size = 0;
  uint64_t slide = 0;
};
bool ExecutableImageRange(ExecutableImage* out);

// ---- Threads ----
struct NativeThreadRecord;
using NativeThread = NativeThreadRecord*;  // null: no thread
using ThreadEntry = void (*)(void*);

// Starts a thread running entry(argument); stack_size 0 keeps the system default. On failure the
// handle is set to null and the result is false.
bool ThreadCreate(NativeThread* thread, ThreadEntry entry, void* argument, size_t stack_size);
int ThreadJoin(NativeThread thread);    // 0 and nothing done for null; frees the handle
int ThreadDetach(NativeThread thread);  // 0 and nothing done for null; frees the handle
// Names the calling thread (cut to the system's 15 characters); ignored for null or empty.
void SetCurrentThreadName(const char* name);
std::string CurrentThreadName();
// Asks for the interactive scheduling class. This host has no such call: it does nothing.
void PinCurrentThreadInteractive(int role);

// ---- Time ----
uint64_t MonotonicNowNs();
uint64_t ThreadCpuTimeNs();  // the calling thread's CPU time; 0 when it cannot be read
void RaiseTimerResolution();  // no effect on this host
// Sleeps for the span, again for the remainder after a signal; 0 returns at once.
void SleepForNs(uint64_t ns);
bool GmTimeUtc(int64_t seconds_since_1970, std::tm* out);

// ---- Machine ----
// Feature flags of this processor (usable by the OS as well, for AVX2 and FMA) and the
// architecture's name ("x86_64", "arm64", ...). Always true.
bool CpuDetect(bool* sse4_2, bool* avx2, bool* fma3, bool* neon, std::string* arch);
// The x86 SHA extensions with the SSSE3 and SSE4.1 they are used with; false elsewhere.
bool CpuHasShaExtensions();
const char* HostArmName();  // "posix"

// ---- Diagnostics ----
int Backtrace(void** frames, int max_frames);
void BacktraceSymbolsFd(void* const* frames, int count, int fd);
std::string SymbolForAddress(const void* address);  // empty when none

// ---- Coroutines: the fibers of FiberPosix under other names ----
using Coroutine = orvo::platform::Fiber;
bool CoroutineCreate(Coroutine* coroutine, void (*entry)(void*), void* argument, size_t stack_size);
Coroutine CoroutineCurrent();
void CoroutineSwitch(Coroutine coroutine);
void CoroutineDestroy(Coroutine coroutine);

}  // namespace orvo::host
