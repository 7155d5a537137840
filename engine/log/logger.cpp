/*
 * Formats leveled messages and sends each one to a log file, an echo, or both. Logf passes its
 * arguments to Logv, which formats into a stack buffer, and WriteLine then writes the line under
 * the mutex that also guards Start, Stop and Flush. The level is an atomic read without that
 * mutex, so a disabled message costs one comparison and no formatting.
 */
#include "engine/log/logger.h"

#include <cstring>

#include "engine/base/notice.h"
#include "engine/platform/host.h"

namespace orvo::log {
namespace {

// Indexed by the Category value, so the order must match the enum: IPU is 21 in both. A missing
// name would leave a null pointer at the end.
constexpr const char* kCategoryNames[kCategoryCount] = {
    "VIF",   "GIF",   "GS",   "VU",      "DMAC", "MEM",  "SIF",    "SND",
    "PAD",   "MPEG",  "KERNEL", "LOADER", "HEAP", "PERF", "IOP",    "CDVD",
    "TIME",  "SAVE",  "HARNESS", "INTC",  "TIMER", "IPU", "MC",     "SCANOUT",
    "TEX",   "DRAW",  "STREAM", "HLE",    "BOOT", "CONFIG", "TRIAGE", "HOST",
};
constexpr const char* kLevelNames[5] = {"quiet", "error", "warn", "info", "narrate"};

}  // namespace

const char* CategoryName(Category c) {
  const unsigned i = static_cast<unsigned>(c);
  return i < kCategoryCount ? kCategoryNames[i] : "?";
}

bool CategoryFromName(const char* text, Category* out) {
  if (text == nullptr) return false;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (orvo::host::StrCaseCmp(text, kCategoryNames[i]) == 0) {
      if (out) *out = static_cast<Category>(i);
      return true;
    }
  }
  return false;
}

const char* LevelName(Level l) {
  const unsigned i = static_cast<unsigned>(l);
  return i < 5 ? kLevelNames[i] : "?";
}

bool LevelFromName(const char* text, Level* out) {
  if (text == nullptr) return false;
  for (int i = 0; i < 5; ++i) {
    if (orvo::host::StrCaseCmp(text, kLevelNames[i]) == 0) {
      if (out) *out = static_cast<Level>(i);
      return true;
    }
  }
  return false;
}

Logger& Logger::Instance() {
  static Logger* logger = new Logger;  // kept until the process ends, also past static destructors
  return *logger;
}

void Logger::Start(const char* path, Level level, bool echo_stderr) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (level != Level::kQuiet && path != nullptr && *path != '\0') file_ = std::fopen(path, "we");  // not inherited across exec
  echo_ = echo_stderr;
  // A thread that already sees the new level still waits for the mutex in WriteLine, so it finds
  // the new file and echo flag in place.
  level_.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
}

void Logger::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void Logger::Logf(Category c, Level level, const char* format, ...) {
  if (!Enabled(level)) return;
  va_list args;
  va_start(args, format);
  Logv(c, level, format, args);
  va_end(args);
}

void Logger::Logv(Category c, Level level, const char* format, va_list args) {
  if (!Enabled(level) || format == nullptr) return;
  // The extra byte holds the terminator: a 1500-character message keeps its first 1023.
  char buffer[kMaxMessage + 1];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  WriteLine(c, level, buffer);
}

void Logger::WriteLine(Category c, Level level, const char* text) {
  if (!Enabled(level)) return;
  if (text == nullptr) text = "";
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) std::fprintf(file_, "[%s] %s\n", CategoryName(c), text);
  if (echo_) orvo::notice::Textf("[%s] %s\n", CategoryName(c), text);
  // Counts lines that pass the level test, even with no file open and echo off.
  lines_.fetch_add(1, std::memory_order_relaxed);
}

void Logger::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_) std::fflush(file_);
  std::fflush(stderr);
}

}  // namespace orvo::log
