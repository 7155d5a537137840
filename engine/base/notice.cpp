/*
 * Builds log text and sends it to standard error. Prefixed, one-time and capped lines are cut and
 * ended by Format, Write does the same for ready text, and WriteWhole, Text and Textf keep the
 * full length. All of them end in WriteAll, which escapes where needed and hands over to WriteRaw.
 * The only lock guards the set of texts Once remembers; no writer holds it while writing.
 */
#include "engine/base/notice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "engine/base/escape.h"

namespace orvo::notice {
namespace {

std::atomic<bool> g_verbose{false};

std::mutex& OnceMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::unordered_set<std::string>& OnceTexts() {
  static auto* texts = new std::unordered_set<std::string>;
  return *texts;
}

// Formats into a line of at most kMaxLine bytes that ends with "\n".
std::string Format(const char* prefix, const char* format, va_list args) {
  char buffer[kMaxLine + 1];
  size_t n = 0;
  if (prefix) {
    n = std::snprintf(buffer, sizeof buffer, "%s", prefix);
    // snprintf returns the length it wanted, not what it stored, so the count is clamped here and
    // below: a 10-byte prefix with 5000 bytes of text counts 5010 and becomes 4096.
    if (n > kMaxLine) n = kMaxLine;
  }
  if (format && n < kMaxLine) {
    int w = std::vsnprintf(buffer + n, sizeof buffer - n, format, args);
    if (w > 0) n += size_t(w);
    if (n > kMaxLine) n = kMaxLine;
  }
  std::string line(buffer, n);
  if (line.empty() || line.back() != '\n') {
    // A full line gives up its last byte for the line feed, so the length stays at kMaxLine.
    if (line.size() == kMaxLine) line.back() = '\n';
    else line.push_back('\n');
  }
  return line;
}

void WriteRaw(const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t w = ::write(STDERR_FILENO, p, left);
    if (w < 0) {
      // An interrupted write is retried; any other error drops the rest silently, since standard
      // error is itself the place for reports.
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    left -= size_t(w);
  }
}

// Every line leaves through here: control bytes of outside texts printed in it (names from a
// disc, a mod, a pad, a savestate or guest memory) are written out, never sent to the terminal.
void WriteAll(const std::string& line) {
  // Escaping comes after the cut, so a line may leave longer than kMaxLine: one ESC byte becomes
  // the four characters "\x1b".
  if (!orvo::text::NeedsTerminalEscape(line)) return WriteRaw(line);
  WriteRaw(orvo::text::EscapeForTerminal(line));
}

}  // namespace

void Write(std::string_view line) {
  std::string text(line.substr(0, kMaxLine));
  if (text.empty() || text.back() != '\n') {
    if (text.size() == kMaxLine) text.back() = '\n';
    else text.push_back('\n');
  }
  WriteAll(text);
}

void WriteWhole(std::string_view line) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  WriteAll(text);
}

void Vprintf(const char* format, va_list args) { WriteAll(Format(nullptr, format, args)); }

void Text(std::string_view text) {
  if (!text.empty()) WriteAll(std::string(text));
}

void Textf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the formatting pass needs a copy taken beforehand.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(size_t(n));
    WriteAll(text);
  }
  va_end(again);
}

void Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Vprintf(format, args);
  va_end(args);
}

void User(const char* area, const char* format, ...) {
  std::string prefix = "[quillrun] ";
  prefix += area ? area : "";
  prefix += ": ";
  va_list args;
  va_start(args, format);
  WriteAll(Format(prefix.c_str(), format, args));
  va_end(args);
}

void Diag(const char* tag, const char* format, ...) {
  std::string prefix = "[";
  prefix += tag ? tag : "";
  prefix += "] ";
  va_list args;
  va_start(args, format);
  WriteAll(Format(prefix.c_str(), format, args));
  va_end(args);
}

bool Once(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = Format(nullptr, format, args);
  va_end(args);
  {
    // The lock covers only the insertion, so a slow terminal does not hold up other callers. Of
    // threads racing with the same text, the one whose insertion succeeds prints it.
    std::lock_guard<std::mutex> lock(OnceMutex());
    if (!OnceTexts().insert(line).second) return false;
  }
  WriteAll(line);
  return true;
}

bool Cap::Printf(const char* format, ...) {
  // The turn is taken before formatting, so a dropped line costs one atomic increment. With a
  // limit of 3, the fourth call sees 3 and is refused.
  if (!Take()) return false;
  va_list args;
  va_start(args, format);
  WriteAll(Format(nullptr, format, args));
  va_end(args);
  return true;
}

void SetVerbose(bool on) { g_verbose.store(on, std::memory_order_relaxed); }
bool Verbose() { return g_verbose.load(std::memory_order_relaxed); }

void ResetOnceForTesting() {
  std::lock_guard<std::mutex> lock(OnceMutex());
  OnceTexts().clear();
}

}  // namespace orvo::notice
