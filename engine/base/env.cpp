/*
 * Answers questions about environment variables from a process-wide map that fills on first
 * lookup. Text is the one reader of that map and holds the lock for the search; the typed readers
 * get a copy of the value through it and interpret that copy without the lock. ReadNow asks the
 * environment directly, and Text uses it to fill a missing entry.
 */
#include "engine/base/env.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace orvo::env {
namespace {

// Allocated once and never deleted, so a lookup made while other statics are being destroyed still
// finds a live mutex; the map below is kept the same way.
std::mutex& CacheMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<std::string, std::optional<std::string>, std::less<>>& Cache() {
  static auto* cache = new std::map<std::string, std::optional<std::string>, std::less<>>;
  return *cache;
}

}  // namespace

std::optional<std::string> ReadNow(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> Text(const char* name) {
  if (name == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto& cache = Cache();
  auto it = cache.find(std::string_view(name));
  // An unset variable is stored as nullopt, so its absence is remembered too and setting it later
  // changes nothing here.
  if (it == cache.end()) it = cache.emplace(name, ReadNow(name)).first;
  return it->second;
}

bool IsSet(const char* name) { return Text(name).has_value(); }

char FirstChar(const char* name) {
  auto v = Text(name);
  return (v && !v->empty()) ? (*v)[0] : '\0';
}

bool DefaultOn(const char* name) { return FirstChar(name) != '0'; }

bool BeginsWith1(const char* name) { return FirstChar(name) == '1'; }

bool Exactly1(const char* name) {
  auto v = Text(name);
  return v && *v == "1";
}

bool NotEmptyNorZero(const char* name) {
  auto v = Text(name);
  return v && !v->empty() && *v != "0";
}

std::optional<bool> PresentOnUnlessZero(const char* name) {
  auto v = Text(name);
  if (!v) return std::nullopt;
  return v->empty() || (*v)[0] != '0';
}

int64_t Integer(const char* name, int64_t absent) {
  auto v = Text(name);
  if (!v) return absent;
  return int64_t(std::strtoll(v->c_str(), nullptr, 10));  // saturates on overflow
}

double Number(const char* name, double absent) {
  auto v = Text(name);
  if (!v) return absent;
  return std::strtod(v->c_str(), nullptr);
}

std::optional<int64_t> IntegerIfAny(const char* name) {
  auto v = Text(name);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(v->c_str(), &end, 10);
  // strtoll leaves end at the start when it converted nothing: "abc" gives nullopt, "12abc" gives
  // 12.
  if (end == v->c_str()) return std::nullopt;
  return int64_t(value);
}

std::optional<double> NumberIfAny(const char* name) {
  auto v = Text(name);
  if (!v) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(v->c_str(), &end);
  if (end == v->c_str()) return std::nullopt;
  return value;
}

void ResetCacheForTesting() {
  std::lock_guard<std::mutex> lock(CacheMutex());
  Cache().clear();
}

}  // namespace orvo::env
