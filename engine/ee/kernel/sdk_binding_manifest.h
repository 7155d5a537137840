#pragma once
// SdkBindingManifest: what runs when recompiled guest code reaches one of the console SDK's
// library functions. The engine list says, per (library, function), how the framework treats it
// (a host function, a host function that may hand back to the guest's own body, the recompiled
// body); the title list, read from a title manifest file (outside input: every line is checked),
// says where each function lies in one executable. Resolve pairs them; Install turns each pair
// into a binding and hands it to the host's install callback. Bindings count the calls that enter
// them.
//
// Threading: registration, loading, resolving and installing happen before guest code runs;
// bindings run on guest threads and count atomically, so the hit totals may be read at any time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ee/emotion_engine_state.h"

namespace orvo::ee {

class SdkBindingManifest {
 public:
  enum Kind : int32_t { kBuiltin = 0, kWrap = 1, kRecompiled = 2 };
  using HostFn = void (*)(EmotionEngineState& state);
  using WrapFn = bool (*)(EmotionEngineState& state);  // true: done here; false: run the guest body
  // A binding: the registers and the guest address entered.
  using Binding = std::function<void(EmotionEngineState& state, uint32_t address)>;
  using InstallAt = std::function<bool(uint32_t address, Binding binding)>;
  using LookupRecompiled = std::function<Binding(uint32_t address)>;
  using WrapWait = std::function<Binding(uint32_t address, Binding binding, int32_t wait_body)>;

  static constexpr uint64_t kMaxManifestBytes = 16 * 1024 * 1024;

  struct EngineRow {
    std::string library;  // empty: any library
    std::string name;
    int32_t kind = kBuiltin;
    HostFn host_fn = nullptr;
    WrapFn wrap_fn = nullptr;
    bool return_to_caller = false;
    int32_t wait_body = 0;
  };
  struct TitleRow {
    std::string library;
    std::string name;
    uint32_t address = 0;  // never 0
    std::string note;
  };
  struct Resolved : TitleRow {
    const EngineRow* engine = nullptr;  // into the engine list, which must not change afterwards
  };
  struct HitCell {
    std::string name;
    uint32_t address = 0;
    std::shared_ptr<std::atomic<uint64_t>> hits;  // shared with the binding
  };

  static SdkBindingManifest& Instance();  // never destroyed

  void Register(const std::string& library, const std::string& name, HostFn host_fn);
  void RegisterWrap(const std::string& library, const std::string& name, WrapFn wrap_fn, bool return_to_caller);
  void RegisterRecompiled(const std::string& library, const std::string& name);
  // The first builtin row with exactly this library and name; false when there is none.
  bool MarkWaitBody(const std::string& library, const std::string& name, int32_t value);
  bool Rebind(const std::string& library, const std::string& name, HostFn host_fn);
  // The first row with the name whose library is empty or equal.
  const EngineRow* Find(const std::string& library, const std::string& name) const;
  // The kernel groups, the four C-library wraps, the recompiled formatting and output routines.
  void RegisterBuiltins();

  // Appends the file's rows (rows read before an error stay). Errors: "cannot open <path>",
  // "<path>:<line>: expected library<TAB>name<TAB>address", "<path>:<line>: bad address".
  [[nodiscard]] static bool LoadTitleManifest(const std::string& path, std::vector<TitleRow>* rows,
                                              std::string* error);
  std::vector<Resolved> Resolve(const std::vector<TitleRow>& rows) const;
  // The number of bindings `install_at` accepted; the unimplemented and failed counts where given.
  uint32_t Install(const std::vector<Resolved>& rows, const InstallAt& install_at,
                   const LookupRecompiled& lookup_recompiled, uint32_t* unimplemented, uint32_t* failed,
                   const WrapWait& wrap_wait) const;
  uint64_t HitTotal() const;
  // "name@0x<address>:<count>" for every cell with hits, comma-separated.
  std::string HitList() const;
  void ResetForTest();
  const std::vector<EngineRow>& rows() const { return rows_; }  // in registration order

 private:
  SdkBindingManifest() = default;
  EngineRow* FindExact(const std::string& library, const std::string& name);
  // A new hit cell (name, address) and its counter.
  std::shared_ptr<std::atomic<uint64_t>> NewCell(const std::string& name, uint32_t address) const;

  std::vector<EngineRow> rows_;
  mutable std::mutex cells_lock_;
  mutable std::vector<HitCell> cells_;
};

}  // namespace orvo::ee
