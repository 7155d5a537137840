// Recorded calls and fake answers of the module's imports. Every import call of a test module is
// recorded here (tests/game/kit/imports.cpp). An import whose host function is built runs the
// product's host function; the others, and a built one that a test fakes on purpose (Fake), are
// answered here: a queued per-call answer first (its result and the bytes it writes into an
// out-record), else the behaviour the kit gives the import (unbuilt_imports.cpp), else the value set
// with SetReturn (0 by default). Everything is reset before each test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace qr::testkit {

struct FakeCall {
  std::string name;
  std::vector<uint64_t> args;  // i32 sign-extended, f32/f64 as bit patterns
};

// The answer of one call: its result and, when out_arg is a parameter number, the bytes written at
// the guest address passed in that parameter (nothing when the range lies outside guest memory).
struct FakeAnswer {
  uint64_t value = 0;
  int32_t out_arg = -1;
  std::vector<uint8_t> out;
};

// The behaviour of an unbuilt import: computes its result (and writes its out-records) from a call.
using FakeBehaviour = std::function<uint64_t(const FakeCall&)>;

class Fakes {
 public:
  static Fakes& Get();
  void Reset();

  // Records a call of import `name`.
  void Record(const char* name, const uint64_t* args, uint32_t count);
  // Records a call and answers it from the fake.
  uint64_t Answer(const char* name, const uint64_t* args, uint32_t count);
  // The same with the answer `fallback` when the test queued or set none (a module-side fake of an
  // unbuilt game service, acting as its contract says unless the test answers).
  uint64_t AnswerOr(const char* name, const uint64_t* args, uint32_t count, uint64_t fallback);

  // The result of every later call that has no queued answer.
  void SetReturn(const std::string& name, uint64_t value);
  // Queues the answer of the next call that has none yet (call 1, 2, ... in the order queued).
  void Queue(const std::string& name, FakeAnswer answer);
  void Queue(const std::string& name, std::initializer_list<uint64_t> values);
  // A built import answered by the fake for the rest of this test (what the host cannot be made to
  // do: a reading that goes backwards, a device busy for a set number of polls).
  void Fake(const std::string& name) { faked_.insert(name); }
  // Every import answered by the fakes for this test: for tests of the import interface itself.
  void FakeAll() { fake_all_ = true; }
  bool IsFaked(const std::string& name) const { return fake_all_ || faked_.count(name) != 0; }
  // The kit's behaviour of an unbuilt import (kept across tests; set once at start).
  void SetBehaviour(const std::string& name, FakeBehaviour behaviour);

  size_t Count(const std::string& name) const;
  // Call `index` (0-based, in order) of import `name`; null when there is none.
  const FakeCall* Find(const std::string& name, size_t index) const;
  // The place (0-based) of call `index` of import `name` among all calls recorded; kNoCall when
  // there is none.
  static constexpr uint32_t kNoCall = 0xFFFFFFFFu;
  uint32_t Order(const std::string& name, size_t index) const;
  const std::vector<FakeCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  // A fake answer for a built import that is not faked is a test fault: its calls go to the product.
  void CheckFakeable(const std::string& name) const;

  std::vector<FakeCall> calls_;
  std::map<std::string, uint64_t> results_;
  std::map<std::string, std::deque<FakeAnswer>> queued_;
  std::map<std::string, FakeBehaviour> behaviours_;
  std::set<std::string> faked_;
  bool fake_all_ = false;
};

// The imports whose host function is built (from hle/imports/host_functions.h): their calls run
// the product's host function unless a test fakes them.
bool HasHostFunction(const std::string& name);

}  // namespace qr::testkit

namespace qr::testkit {

// The recorded form of an argument: a 32-bit integer sign-extended, a float as its bit pattern.
inline uint64_t Widen(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }
inline uint64_t Widen(int32_t v) { return uint64_t(int64_t(v)); }
inline uint64_t Widen(uint64_t v) { return v; }
inline uint64_t Widen(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
inline uint64_t Widen(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// A fake's answer word as the import's result type.
template <typename R>
R Narrow(uint64_t word) {
  if constexpr (std::is_same_v<R, void>) {
    return;
  } else if constexpr (std::is_same_v<R, float>) {
    const uint32_t b = uint32_t(word);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  } else {
    return R(word);
  }
}

// Records and answers a call of a test-only import (one a test area declares for itself).
template <typename R, typename... A>
R FakeImport(const char* name, A... args) {
  const uint64_t words[sizeof...(A) + 1] = {Widen(args)..., 0};
  return Narrow<R>(Fakes::Get().Answer(name, words, uint32_t(sizeof...(A))));
}

}  // namespace qr::testkit
