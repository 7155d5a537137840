// Lines on standard error, the program's only log for players and developers:
//   - user lines:       "[quillrun] " + area word + ": " + text   (User)
//   - diagnostic lines: "[" + tag + "] " + text, tags such as "qr.gfx", "qr.io"   (Diag)
//   - one-time notices: printed once per distinct line text in the process   (Once)
//   - capped repeats:   a Cap lets the first N lines of a kind through and counts the rest
// Each line goes out in one write, so lines from several threads never interleave. A formatted
// line longer than kMaxLine bytes is cut there and still ends with "\n". Every writer here
// escapes control bytes other than line feeds and tabs (orvo::text::EscapeForTerminal), so an
// outside text printed in a line never reaches the terminal as a control sequence.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::notice {

inline constexpr size_t kMaxLine = 4096;

// Writes the text as one line ("\n" added when missing).
void Write(std::string_view line);
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text whole in one write, however long ("\n" added when missing): for records that
// are one line of JSON each and would be broken by the cut at kMaxLine.
void WriteWhole(std::string_view line);
void Vprintf(const char* format, va_list args);
// Writes the text (or the formatted text) exactly as given, whatever its length and however many
// lines it holds; nothing is added. In place of fputs/fprintf to stderr.
void Text(std::string_view text);
void Textf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "[quillrun] <area>: <text>"; `area` is the word without its colon ("disc", "mods", ...).
void User(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "[<tag>] <text>"; `tag` without brackets ("qr.gfx").
void Diag(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the formatted line unless the same text was printed through Once before; returns
// whether it printed. Distinct texts are remembered for the whole process.
bool Once(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --verbose and friends: more lines. Off until set; start-up sets it.
void SetVerbose(bool on);
bool Verbose();

// A cap on repetitive lines: the first `limit` calls of Take (or Printf) pass, later ones are
// counted as dropped. Thread-safe; usable as a function-local or namespace static.
class Cap {
 public:
  constexpr explicit Cap(uint64_t limit) : limit_(limit) {}
  // Whether this line may be printed.
  bool Take() { return seen_.fetch_add(1, std::memory_order_relaxed) < limit_; }
  // Prints the formatted line when Take allows; returns whether it printed.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  uint64_t limit() const { return limit_; }
  uint64_t seen() const { return seen_.load(std::memory_order_relaxed); }
  uint64_t dropped() const {
    const uint64_t s = seen();
    return s > limit_ ? s - limit_ : 0;
  }
  // Starts a new window: the next `limit` lines pass again.
  void Reset() { seen_.store(0, std::memory_order_relaxed); }

 private:
  uint64_t limit_;
  std::atomic<uint64_t> seen_{0};
};

// Forgets the texts Once has printed.
void ResetOnceForTesting();

}  // namespace orvo::notice
