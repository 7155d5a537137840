// orvo::log: the framework's leveled logger. One process-wide Logger writes "[CATEGORY] text"
// lines to a log file and, when asked, to standard error. Nothing is written until Start is called
// with a level above quiet. (The host runtime's user and diagnostic lines do not go through here:
// see engine/base/notice.h.)
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace orvo::log {

enum class Category : uint8_t {
  VIF, GIF, GS, VU, DMAC, MEM, SIF, SND, PAD, MPEG, KERNEL, LOADER, HEAP, PERF, IOP, CDVD,
  TIME, SAVE, HARNESS, INTC, TIMER, IPU, MC, SCANOUT, TEX, DRAW, STREAM, HLE, BOOT, CONFIG,
  TRIAGE, HOST,
};
inline constexpr int kCategoryCount = 32;

enum class Level : uint8_t { kQuiet = 0, kError = 1, kWarn = 2, kInfo = 3, kNarrate = 4 };

const char* CategoryName(Category c);  // "?" above 31
// Compared without regard to case; null is false; `out` may be null.
bool CategoryFromName(const char* text, Category* out);
const char* LevelName(Level l);  // "quiet" .. "narrate"; "?" above 4
bool LevelFromName(const char* text, Level* out);

class Logger {
 public:
  // Longest message text; longer ones are cut.
  static constexpr size_t kMaxMessage = 1023;

  static Logger& Instance();

  // Closes any open file; with a level above quiet and a non-empty path, opens the path truncated
  // (no file and no message when it cannot be opened). Stores the echo flag and the level.
  void Start(const char* path, Level level, bool echo_stderr);
  void Start(const std::string& path, Level level, bool echo_stderr) {
    Start(path.c_str(), level, echo_stderr);
  }
  // Closes the file; the level and echo stay, so lines may still reach standard error.
  void Stop();

  // Whether a message of `level` would be written (checked before any formatting).
  bool Enabled(Level level) const {
    const uint8_t l = static_cast<uint8_t>(level);
    return l >= 1 && l <= level_.load(std::memory_order_relaxed);
  }

  void Logf(Category c, Level level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void Logv(Category c, Level level, const char* format, va_list args);
  void WriteLine(Category c, Level level, const char* text);
  void Flush();

  Level level() const { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
  uint64_t lines() const { return lines_.load(std::memory_order_relaxed); }

 private:
  Logger() = default;
  std::mutex mutex_;
  FILE* file_ = nullptr;
  bool echo_ = false;
  std::atomic<uint8_t> level_{0};
  std::atomic<uint64_t> lines_{0};
};

}  // namespace orvo::log
