/*
 * Appends import calls to one shared log and looks up their replies by import name in separate
 * maps. Answer logs a call before choosing its reply, and AnswerOr either hands over to it or logs
 * the call itself, so each call is logged once. Count, Find and Order only read the log.
 */
#include "tests/game/kit/fakes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hle/module/guest_memory.h"

namespace qr::testkit {

Fakes& Fakes::Get() {
  static Fakes fakes;
  return fakes;
}

// The behaviours are left alone: they are set once at start, and clearing them would make those
// imports answer 0 from then on.
void Fakes::Reset() {
  calls_.clear();
  results_.clear();
  queued_.clear();
  faked_.clear();
  fake_all_ = false;
}

void Fakes::Record(const char* name, const uint64_t* args, uint32_t count) {
  calls_.push_back(FakeCall{name, std::vector<uint64_t>(args, args + count)});
}

uint64_t Fakes::Answer(const char* name, const uint64_t* args, uint32_t count) {
  Record(name, args, count);
  const FakeCall& call = calls_.back();
  auto q = queued_.find(call.name);
  if (q != queued_.end() && !q->second.empty()) {
    const FakeAnswer a = std::move(q->second.front());
    q->second.pop_front();
    if (a.out_arg >= 0 && uint32_t(a.out_arg) < count && !a.out.empty()) {
      // Arguments are stored sign-extended, so the cast restores the 32-bit guest address:
      // 0xFFFFFFFF80000010 becomes 0x80000010.
      if (uint8_t* p = GuestRange(uint32_t(args[a.out_arg]), a.out.size())) {
        std::memcpy(p, a.out.data(), a.out.size());
      }
    }
    return a.value;
  }
  auto b = behaviours_.find(call.name);
  if (b != behaviours_.end()) return b->second(call);
  auto r = results_.find(call.name);
  return r != results_.end() ? r->second : 0;
}

uint64_t Fakes::AnswerOr(const char* name, const uint64_t* args, uint32_t count, uint64_t fallback) {
  const std::string key(name);
  auto q = queued_.find(key);
  // A used-up queue stays in the map as an empty deque, hence the second test. A behaviour does
  // not count as an answer here, so the fallback wins over it.
  const bool answered = (q != queued_.end() && !q->second.empty()) || results_.count(key) != 0;
  if (answered) return Answer(name, args, count);
  Record(name, args, count);
  return fallback;
}

void Fakes::CheckFakeable(const std::string& name) const {
  // The failure does not stop the test, and the answer is still stored. Call Fake before setting
  // answers.
  if (HasHostFunction(name) && !IsFaked(name)) {
    ADD_FAILURE() << "fake answer for " << name
                  << ": its calls run the product's host function; fake it first (Fake)";
  }
}

void Fakes::SetReturn(const std::string& name, uint64_t value) {
  CheckFakeable(name);
  results_[name] = value;
}

void Fakes::Queue(const std::string& name, FakeAnswer answer) {
  CheckFakeable(name);
  queued_[name].push_back(std::move(answer));
}

void Fakes::Queue(const std::string& name, std::initializer_list<uint64_t> values) {
  for (uint64_t v : values) Queue(name, FakeAnswer{v, -1, {}});
}

void Fakes::SetBehaviour(const std::string& name, FakeBehaviour behaviour) {
  behaviours_[name] = std::move(behaviour);
}

size_t Fakes::Count(const std::string& name) const {
  size_t n = 0;
  for (const FakeCall& c : calls_) n += c.name == name;
  return n;
}

uint32_t Fakes::Order(const std::string& name, size_t index) const {
  for (size_t i = 0; i < calls_.size(); ++i) {
    // The index drops only on a name match. With index 1, the first match lowers it to 0 and the
    // second is returned.
    if (calls_[i].name == name && index-- == 0) return uint32_t(i);
  }
  return kNoCall;
}

// The pointer goes into the log's vector, so use it before another call is recorded or the log is
// cleared.
const FakeCall* Fakes::Find(const std::string& name, size_t index) const {
  for (const FakeCall& c : calls_) {
    if (c.name == name && index-- == 0) return &c;
  }
  return nullptr;
}

}  // namespace qr::testkit
