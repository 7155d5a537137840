// The test requests' text: the grammar of one request and its log text, apart from the queue and
// the hook so that plan and switch parsers can be built (and fuzzed) on their own.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/failure.h"
#include "engine/base/words.h"
#include "hle/diag/test_requests.h"

namespace qr::test_requests {
namespace {

// "<fault>: '<text>'".
std::string Faulty(const char* fault, std::string_view text) {
  return std::string(fault) + ": '" + std::string(text) + "'";
}

// "player" is the player (kept as an empty name).
std::string Target(std::string_view word) { return word == "player" ? std::string() : std::string(word); }

// Needs four words, the kind and three coordinates. A bad Y or Z leaves X already stored in the
// request, so the caller must discard it on failure, as Parse does with its local one.
bool Teleport(const std::vector<std::string_view>& w, Request* r) {
  if (w.size() < 4) return false;
  if (!orvo::words::Float(w[1], &r->x) || !orvo::words::Float(w[2], &r->y) ||
      !orvo::words::Float(w[3], &r->z)) {
    return false;
  }
  r->kind = kTeleport;
  if (w.size() > 4) r->name = Target(w[4]);
  return true;
}

// The words of each kind; the fault texts are the grammar's own.
bool ParseWords(const std::vector<std::string_view>& w, Request* r, const char** fault, size_t* used) {
  int64_t number = 0;
  uint64_t u = 0;
  // Parse refuses a text without words, so the first word exists. Each branch sets its fault text
  // and word limit before checking anything, so an early return already carries the right message.
  // The limit counts the kind word too, hence 5 for teleport.
  if (w[0] == "teleport") {
    *fault = "teleport X Y Z [NAME]";
    *used = 5;
    return Teleport(w, r);
  }
  if (w[0] == "message") {
    *fault = "message NAME ID [FROM] (ID 0..65535)";
    *used = 4;
    if (w.size() < 3 || !orvo::words::Unsigned(w[2], 65535, &u)) return false;
    r->kind = kMessage;
    r->name = Target(w[1]);
    r->value = int32_t(u);
    if (w.size() > 3) {
      *fault = "message FROM is an object's instance, not the player";
      // An empty sender means none, so the player, kept as an empty name, could not be told apart
      // from a missing sender.
      if (w[3] == "player") return false;
      r->from = std::string(w[3]);
    }
    return true;
  }
  if (w[0] == "counter") {
    *fault = "counter N V [NAME] (N 0..999)";
    *used = 4;
    if (w.size() < 3 || !orvo::words::Unsigned(w[1], 999, &u) ||
        !orvo::words::Signed(w[2], INT32_MIN, UINT32_MAX, &number)) {
      return false;
    }
    r->kind = kCounter;
    r->n = uint32_t(u);
    // V may be written signed or unsigned and ends as the same 32 bits: 4294967295 and -1 are both
    // stored as -1.
    r->value = int32_t(uint32_t(uint64_t(number)));
    if (w.size() > 3) {
      *fault = "counter N V NAME: an object's instance, N 0..3, V 0..255";
      // Tests the number as read, not the stored value, so 4294967295 fails as above 255.
      if (w[3] == "player" || u > 3 || number < 0 || number > 255) return false;
      r->kind = kInstanceCounter;
      r->name = std::string(w[3]);
    }
    return true;
  }
  if (w[0] == "hitpoints") {
    *fault = "hitpoints N [NAME] (N 0..255)";
    *used = 3;
    if (w.size() < 2 || !orvo::words::Unsigned(w[1], 255, &u)) return false;
    r->kind = kHitPoints;
    r->value = int32_t(u);
    if (w.size() > 2) r->name = Target(w[2]);
    return true;
  }
  *fault = "unknown test request (teleport, message, counter, hitpoints)";
  return false;
}

}  // namespace

bool Parse(std::string_view text, Request* out, std::string* error) {
  const std::vector<std::string_view> w = orvo::words::Split(text);
  if (w.empty()) return orvo::Fail(error, Faulty("an empty test request", text));
  Request r;
  const char* fault = "";
  size_t used = 0;
  if (!ParseWords(w, &r, &fault, &used)) return orvo::Fail(error, Faulty(fault, text));
  // "hitpoints 5 crate now" has four words against a limit of three and is refused rather than cut
  // short.
  if (w.size() > used) return orvo::Fail(error, Faulty("more words than the request takes", text));
  *out = std::move(r);
  return true;
}

// Coordinates are rounded to four decimals, so 0.00001 is logged as 0.0000; snprintf cuts a long
// name and still terminates the text.
std::string Spec(const Request& r) {
  char text[256];
  const auto with = [](const std::string& word) { return word.empty() ? "" : " "; };
  switch (r.kind) {
    case kTeleport:
      std::snprintf(text, sizeof text, "teleport %.4f %.4f %.4f%s%s", double(r.x), double(r.y), double(r.z),
                    with(r.name), r.name.c_str());
      break;
    case kMessage:
      // The player is spelled out because the words are positional: without it, the id would stand
      // where the target belongs. Teleport and hitpoints end with the name and can leave it out.
      std::snprintf(text, sizeof text, "message %s %d%s%s", r.name.empty() ? "player" : r.name.c_str(),
                    r.value, with(r.from), r.from.c_str());
      break;
    case kCounter:
      std::snprintf(text, sizeof text, "counter %u %d", r.n, r.value);
      break;
    case kInstanceCounter:
      std::snprintf(text, sizeof text, "counter %u %d %s", r.n, r.value, r.name.c_str());
      break;
    case kHitPoints:
      std::snprintf(text, sizeof text, "hitpoints %d%s%s", r.value, with(r.name), r.name.c_str());
      break;
    default:
      text[0] = '\0';
      break;
  }
  return text;
}

}  // namespace qr::test_requests
