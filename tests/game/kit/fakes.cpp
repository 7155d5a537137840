#include "tests/game/kit/fakes.h"

namespace qr::testkit {

Fakes& Fakes::Get() {
  static Fakes fakes;
  return fakes;
}

void Fakes::Reset() {
  calls_.clear();
  results_.clear();
}

uint64_t Fakes::Record(const char* name, const uint64_t* args, uint32_t count) {
  calls_.push_back(FakeCall{name, std::vector<uint64_t>(args, args + count)});
  auto it = results_.find(name);
  return it != results_.end() ? it->second : 0;
}

size_t Fakes::Count(const std::string& name) const {
  size_t n = 0;
  for (const FakeCall& c : calls_) n += c.name == name;
  return n;
}

const FakeCall* Fakes::Find(const std::string& name, size_t index) const {
  for (const FakeCall& c : calls_) {
    if (c.name == name && index-- == 0) return &c;
  }
  return nullptr;
}

}  // namespace qr::testkit

extern "C" uint64_t qr_fake_call(const char* name, const uint64_t* args, uint32_t count) {
  return qr::testkit::Fakes::Get().Record(name, args, count);
}
