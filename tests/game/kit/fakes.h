// Host fakes of the module's imports. The build generates a weak fake for every import of a test
// module; each records its call here and returns the value set for its name (0 by default). A test
// area replaces a fake by defining the import itself in its host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qr::testkit {

struct FakeCall {
  std::string name;
  std::vector<uint64_t> args;  // i32 sign-extended, f32/f64 as bit patterns
};

class Fakes {
 public:
  static Fakes& Get();
  void Reset();
  uint64_t Record(const char* name, const uint64_t* args, uint32_t count);
  void SetReturn(const std::string& name, uint64_t value) { results_[name] = value; }
  size_t Count(const std::string& name) const;
  // Call `index` (0-based, in order) of import `name`; null when there is none.
  const FakeCall* Find(const std::string& name, size_t index) const;
  const std::vector<FakeCall>& calls() const { return calls_; }

 private:
  std::vector<FakeCall> calls_;
  std::map<std::string, uint64_t> results_;
};

}  // namespace qr::testkit
