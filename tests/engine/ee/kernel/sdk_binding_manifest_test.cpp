/*
 * Checks how guest library functions get host bindings, in three stages: engine rows are
 * registered by library and name, title rows give addresses and are resolved against them, and
 * Install turns each resolved row into a binding at its address. The manifest is a single shared
 * instance, reset around each test together with the protected memory band. A small fake host
 * receives the bindings, and tests enter them by address to see what runs, what is counted and
 * what is refused.
 */
#include "engine/ee/kernel/sdk_binding_manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ee/kernel/guest_libc.h"
#include "engine/ee/kernel/kernl_bindings.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;
using M = SdkBindingManifest;

// A plain function has no captured state, so its calls are counted in a global that SetUp clears.
int g_host_calls = 0;
void CountedHost(S& state) {
  ++g_host_calls;
  // Leaves 7 in the result register, so a test can see that the host function worked on the state
  // it was given.
  state.SetSigned(S::kV0, 7);
}
// Exists to have an address different from CountedHost, which is how tests tell which row was
// found.
void OtherHost(S&) {}
bool NeverWraps(S&) { return false; }

M& Manifest() { return M::Instance(); }

// The protected band is cleared as well as the manifest: a band left by one test would make the
// host memset decline calls in a later one.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Manifest().ResetForTest();
    g_host_calls = 0;
    Libc::SetProtectedBand(0, 0);
  }
  void TearDown() override {
    Manifest().ResetForTest();
    Libc::SetProtectedBand(0, 0);
  }

  // A host that keeps what is installed, refuses some addresses and has recompiled bodies for
  // others; the bodies note the address they are entered at.
  struct Host {
    std::map<uint32_t, M::Binding> installed;
    std::set<uint32_t> refuse;
    std::set<uint32_t> bodies;
    std::vector<uint32_t> body_entered;
    // The returned function refers back to this Host, so the Host must outlive its use. An address
    // in the refused set gives false, and a second install at the same address replaces the first
    // binding.
    M::InstallAt install_at() {
      return [this](uint32_t address, M::Binding binding) {
        if (refuse.count(address) != 0) return false;
        installed[address] = std::move(binding);
        return true;
      };
    }
    // Answers null for an address without a recompiled body. Otherwise the binding only notes
    // where it was entered and leaves the state alone.
    M::LookupRecompiled lookup() {
      return [this](uint32_t address) -> M::Binding {
        if (bodies.count(address) == 0) return nullptr;
        return [this](S&, uint32_t entered) { body_entered.push_back(entered); };
      };
    }
    // The row is the address the binding was installed at, while the entered address may lie
    // inside the function's body. Entering a row that was not installed throws.
    void Enter(uint32_t row, uint32_t entered, S& state) { installed.at(row)(state, entered); }
  };

  std::vector<M::Resolved> Resolve(const std::vector<M::TitleRow>& rows) { return Manifest().Resolve(rows); }

  qr::fixtures::TempDir dir_;
};

TEST_F(ManifestTest, LoadTitleManifestReadsTabSeparatedRowsAndNamesTheBadLine) {
  struct Case {
    const char* label;
    const char* text;
    bool ok;
    std::vector<M::TitleRow> rows;
    const char* error;  // after "<path>:"
  };
  // The accepted and refused numbers fit one rule: the value is cut to its low 32 bits and a
  // result of 0 is a bad address. So 0x100000000 fails, while -1 and a number too large for 64
  // bits both end as 0xFFFFFFFF. A leading 0 means octal, as in 0100 = 64, and parsing stops at
  // the first character that is no digit, which drops the carriage return after 0x20 but not one
  // after a note.
  const Case cases[] = {
      {"comment, blank line, row", "# rows\n\nlibkernl.a\tsbrk\t0x1F4A0\n", true, {{"libkernl.a", "sbrk", 0x1F4A0, ""}}, ""},
      {"address 0", "# rows\n\nlibkernl.a\tsbrk\t0\n", false, {}, "3: bad address"},
      {"two fields", "libc.a\tmemcpy\n", false, {}, "1: expected library<TAB>name<TAB>address"},
      {"a tab at the end adds no field", "libc.a\tmemcpy\t\n", false, {}, "1: expected library<TAB>name<TAB>address"},
      {"octal", "l\tn\t0100\n", true, {{"l", "n", 64, ""}}, ""},
      {"letters after the number, no final newline", "l\tn\t12abc", true, {{"l", "n", 12, ""}}, ""},
      {"past 32 bits", "l\tn\t0x100000000\n", false, {}, "1: bad address"},
      {"not a number", "l\tn\tzz\n", false, {}, "1: bad address"},
      {"blanks and a sign", "l\tn\t  -1\n", true, {{"l", "n", 0xFFFFFFFF, ""}}, ""},
      {"too large for 64 bits", "l\tn\t99999999999999999999999\n", true, {{"l", "n", 0xFFFFFFFF, ""}}, ""},
      {"upper-case prefix", "l\tn\t0X1f\n", true, {{"l", "n", 31, ""}}, ""},
      {"five fields", "l\tn\t0x10\tnote\textra\n", true, {{"l", "n", 16, "note"}}, ""},
      {"carriage return", "l\tn\t0x20\r\n", true, {{"l", "n", 0x20, ""}}, ""},
      {"carriage return after a note", "l\tn\t0x20\tnote\r\n", true, {{"l", "n", 0x20, "note\r"}}, ""},
      {"empty fields", "\t\t7\n", true, {{"", "", 7, ""}}, ""},
      {"rows before an error stay", "a\tb\t1\nc\td\n", false, {{"a", "b", 1, ""}}, "2: expected library<TAB>name<TAB>address"},
      {"nothing but comments", "#\n\n#x\n", true, {}, ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ / "title.tsv";
    // The stream is a temporary, so the file is written and closed before it is loaded on the
    // lines below.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    std::vector<M::TitleRow> rows = {{"kept", "first", 1, ""}};  // rows are appended to
    std::string error = "untouched";
    EXPECT_EQ(M::LoadTitleManifest(path, &rows, &error), c.ok) << c.label;
    EXPECT_EQ(error, c.ok ? "untouched" : path + ":" + c.error) << c.label;
    // One more than the case lists, for the row present beforehand. Rows read ahead of a bad line
    // also stay.
    ASSERT_EQ(rows.size(), c.rows.size() + 1) << c.label;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(rows[i + 1].library, c.rows[i].library) << c.label;
      EXPECT_EQ(rows[i + 1].name, c.rows[i].name) << c.label;
      EXPECT_EQ(rows[i + 1].address, c.rows[i].address) << c.label;
      EXPECT_EQ(rows[i + 1].note, c.rows[i].note) << c.label;
    }
    EXPECT_EQ(M::LoadTitleManifest(path, &rows, nullptr), c.ok) << c.label;  // no place for the error
  }
  std::vector<M::TitleRow> rows;
  std::string error;
  EXPECT_FALSE(M::LoadTitleManifest(dir_ / "missing.tsv", &rows, &error));
  EXPECT_EQ(error, "cannot open " + (dir_ / "missing.tsv"));
  // A folder counts as unopenable, so it is not taken for an empty manifest.
  EXPECT_FALSE(M::LoadTitleManifest(dir_.path(), &rows, &error));
  EXPECT_EQ(error, "cannot open " + dir_.path());
}

TEST_F(ManifestTest, RowsMatchByNameAndByLibraryUnlessTheEngineRowHasNone) {
  Manifest().Register("", "kputs", &CountedHost);
  Manifest().Register("libkernl.a", "sbrk", &OtherHost);
  Manifest().Register("libkernl.a", "sbrk", &CountedHost);  // a second row is never reached
  Manifest().RegisterWrap("libc.a", "memset", &NeverWraps, true);
  struct Case {
    const char* library;
    const char* name;
    bool found;
    M::HostFn host_fn;
  };
  // The empty library works as a wildcard only in the engine row: "kputs" is found under any
  // library, but a lookup of "sbrk" with an empty library finds nothing. The wrap row is found
  // with a null host function.
  const Case cases[] = {
      {"libfoo.a", "kputs", true, &CountedHost}, {"", "kputs", true, &CountedHost},
      {"libkernl.a", "sbrk", true, &OtherHost},  {"", "sbrk", false, nullptr},
      {"libc.a", "sbrk", false, nullptr},        {"libc.a", "memset", true, nullptr},
      {"libc.a", "memcpy", false, nullptr},
  };
  for (const Case& c : cases) {
    const M::EngineRow* row = Manifest().Find(c.library, c.name);
    EXPECT_EQ(row != nullptr, c.found) << c.library << " " << c.name;
    if (row != nullptr) {
      EXPECT_EQ(row->host_fn, c.host_fn) << c.library << " " << c.name;
    }
  }
  const std::vector<M::Resolved> resolved =
      Resolve({{"libfoo.a", "kputs", 0x100, "n"}, {"libc.a", "memcpy", 0x200, ""}});
  ASSERT_EQ(resolved.size(), 2u);
  EXPECT_EQ(resolved[0].engine, Manifest().Find("", "kputs"));
  EXPECT_EQ(resolved[0].note, "n");
  // An unknown function still gets a resolved row, with a null engine, so that Install can handle
  // it at its address.
  EXPECT_EQ(resolved[1].engine, nullptr);

  // Rebind and MarkWaitBody change the first builtin row of exactly that library and name.
  EXPECT_TRUE(Manifest().Rebind("libkernl.a", "sbrk", &CountedHost));
  // Two rows carry this name, and the change shows through Find because it went to the first one.
  EXPECT_EQ(Manifest().Find("libkernl.a", "sbrk")->host_fn, &CountedHost);
  EXPECT_FALSE(Manifest().Rebind("libfoo.a", "kputs", &OtherHost));  // its library is empty
  EXPECT_FALSE(Manifest().Rebind("libc.a", "memset", &OtherHost));   // not builtin
  EXPECT_TRUE(Manifest().MarkWaitBody("", "kputs", 3));
  EXPECT_EQ(Manifest().Find("x", "kputs")->wait_body, 3);
  EXPECT_FALSE(Manifest().MarkWaitBody("libc.a", "memset", 3));
}

TEST_F(ManifestTest, TheBuiltinListNamesEachFunctionOnceWithItsTreatment) {
  Manifest().RegisterBuiltins();
  // No (library, name) is registered twice: a second row could never be found.
  std::set<std::pair<std::string, std::string>> seen;
  for (const M::EngineRow& row : Manifest().rows()) {
    // The insertion reports false for a pair already seen, so a repeated registration fails here
    // with its name.
    EXPECT_TRUE(seen.emplace(row.library, row.name).second) << row.library << " " << row.name;
    EXPECT_FALSE(row.library.empty()) << row.name;
  }
  const M::EngineRow* sbrk = Manifest().Find("libkernl.a", "sbrk");
  ASSERT_NE(sbrk, nullptr);
  EXPECT_EQ(sbrk->host_fn, &KernlSbrk::Sbrk);  // rebound from the SIF group's park
  for (const char* name : KernlSifRpc::kNames) {
    // The name is on the parked list but was given a real host function, so it must be left out of
    // this check.
    if (std::string(name) == "sbrk") continue;
    const M::EngineRow* row = Manifest().Find("libkernl.a", name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->host_fn, &KernlSifRpc::Park) << name;
  }
  struct Wrap {
    const char* name;
    M::WrapFn fn;
    bool return_to_caller;
  };
  // Of these four only strlen does not return to the caller by itself; the last test shows the
  // effect on pc.
  for (const Wrap& w : {Wrap{"memcpy", &Libc::Memcpy, true}, Wrap{"memmove", &Libc::Memmove, true},
                        Wrap{"memset", &Libc::Memset, true}, Wrap{"strlen", &Libc::Strlen, false}}) {
    const M::EngineRow* row = Manifest().Find("libc.a", w.name);
    ASSERT_NE(row, nullptr) << w.name;
    EXPECT_EQ(row->kind, M::kWrap) << w.name;
    EXPECT_EQ(row->wrap_fn, w.fn) << w.name;
    EXPECT_EQ(row->return_to_caller, w.return_to_caller) << w.name;
  }
  for (const char* name : {"_sceSnprintf", "snprintf_char", "_sceSnprintf_pf", "sceSnprintf", "printfloat", "ftoi",
                           "kputchar", "deci2Putchar", "kputs"}) {
    const M::EngineRow* row = Manifest().Find("libkernl.a", name);
    ASSERT_NE(row, nullptr) << name;
    // These keep the guest's own body, so installing them needs a recompiled body at their
    // address.
    EXPECT_EQ(row->kind, M::kRecompiled) << name;
  }
  EXPECT_EQ(Manifest().Find("libscf.a", "tobcd")->library, "libscf.a");
  // Lookup respects the library: the same name under another one finds nothing.
  EXPECT_EQ(Manifest().Find("libkernl.a", "tobcd"), nullptr);
  EXPECT_EQ(Manifest().Find("libdev.a", "sceDevVu1Reset")->library, "libdev.a");
}

TEST_F(ManifestTest, InstallMakesOneCountingBindingPerRowAndCountsWhatItCannotInstall) {
  Manifest().Register("libkernl.a", "sbrk", &CountedHost);
  Manifest().Register("libkernl.a", "refused", &CountedHost);
  Manifest().Register("libkernl.a", "WaitSema", &CountedHost);
  Manifest().MarkWaitBody("libkernl.a", "WaitSema", 5);
  Manifest().RegisterWrap("libc.a", "memcpy", &Libc::Memcpy, true);
  Manifest().RegisterRecompiled("libkernl.a", "kputs");
  Manifest().RegisterRecompiled("libkernl.a", "printfloat");
  Host host;
  host.bodies = {0x20100};
  host.refuse = {0x20400};
  std::vector<std::pair<uint32_t, int32_t>> waits;
  // Takes the place of the real wait wrapper: it notes the address and wait value, then returns a
  // binding that marks a register before running the inner one. The inner binding is captured by
  // value because the parameter is gone when the wrapper runs.
  const M::WrapWait wrap_wait = [&](uint32_t address, M::Binding inner, int32_t value) -> M::Binding {
    waits.emplace_back(address, value);
    return [inner](S& state, uint32_t entered) {
      state.SetLow(S::kT0, 0x5A5A);
      inner(state, entered);
    };
  };
  const std::vector<M::Resolved> rows = Resolve({
      {"libkernl.a", "sbrk", 0x1F4A0, ""},
      {"libc.a", "memcpy", 0x20000, ""},
      {"libkernl.a", "kputs", 0x20100, ""},
      {"libkernl.a", "printfloat", 0x20200, ""},  // no recompiled body: failed
      {"libfoo.a", "mystery", 0x20300, ""},        // unknown: the unimplemented binding
      {"libkernl.a", "refused", 0x20400, ""},      // the host refuses the address: failed
      {"libkernl.a", "WaitSema", 0x20500, ""},
  });
  // Both counts start at 99 to show that Install sets them and does not add to them.
  uint32_t unimplemented = 99;
  uint32_t failed = 99;
  // Seven rows give five installed and two failed. The unknown function is among the five, as it
  // gets a binding too, and so is memcpy, although the host has no recompiled body for it.
  EXPECT_EQ(Manifest().Install(rows, host.install_at(), host.lookup(), &unimplemented, &failed, wrap_wait), 5u);
  EXPECT_EQ(unimplemented, 1u);
  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(host.installed.size(), 5u);
  EXPECT_EQ(host.installed.count(0x20200), 0u);
  // Only the row marked with a wait value passes through the wrapper.
  EXPECT_EQ(waits, (std::vector<std::pair<uint32_t, int32_t>>{{0x20500, 5}}));

  S state;
  for (uint32_t entered : {0x1F4A0u, 0x1F4A0u, 0x1F4A8u}) host.Enter(0x1F4A0, entered, state);  // any address counts
  EXPECT_EQ(g_host_calls, 3);
  EXPECT_EQ(state.Lo64(S::kV0), 7u);
  host.Enter(0x20100, 0x20100, state);
  // A recompiled body may be entered again in the middle, for instance at 0x20140, and only an
  // entry at its first address is a call.
  host.Enter(0x20100, 0x20140, state);  // inside its body: runs, not counted
  EXPECT_EQ(host.body_entered, (std::vector<uint32_t>{0x20100, 0x20140}));
  host.Enter(0x20500, 0x20500, state);
  EXPECT_EQ(state.Low(S::kT0), 0x5A5Au);
  EXPECT_EQ(g_host_calls, 4);
  // Three for sbrk, one for kputs and one for WaitSema. Bindings without a hit, such as memcpy, do
  // not appear in the list.
  EXPECT_EQ(Manifest().HitTotal(), 5u);
  EXPECT_EQ(Manifest().HitList(), "sbrk@0x1f4a0:3,kputs@0x20100:1,WaitSema@0x20500:1");

  // Installing again makes new cells; a reset forgets the cells (the bindings still count).
  Manifest().Install(rows, host.install_at(), nullptr, nullptr, nullptr, nullptr);
  // The first cells keep their counts; the new ones are still at zero and so are not listed.
  EXPECT_EQ(Manifest().HitList(), "sbrk@0x1f4a0:3,kputs@0x20100:1,WaitSema@0x20500:1");
  host.Enter(0x1F4A0, 0x1F4A0, state);
  // The host now holds the newer sbrk binding, so its hit goes to a second cell with the same name
  // and address.
  EXPECT_EQ(Manifest().HitList(), "sbrk@0x1f4a0:3,kputs@0x20100:1,WaitSema@0x20500:1,sbrk@0x1f4a0:1");
  // Resolved rows point at engine rows inside the manifest, so rows resolved earlier must not be
  // installed after this.
  Manifest().ResetForTest();
  // The host still holds this binding, so the cell it counts in has to live on after the manifest
  // drops it.
  host.Enter(0x1F4A0, 0x1F4A0, state);
  EXPECT_EQ(Manifest().HitList(), "");
  EXPECT_EQ(Manifest().HitTotal(), 0u);
  EXPECT_EQ(Manifest().Find("libkernl.a", "sbrk"), nullptr);
}

TEST_F(ManifestTest, AnUnknownFunctionParksTheGuestThreadNamingIt) {
  Host host;
  const std::vector<M::Resolved> rows = Resolve({{"libfoo.a", "mystery", 0x20300, ""}});
  uint32_t unimplemented = 0;
  EXPECT_EQ(Manifest().Install(rows, host.install_at(), nullptr, &unimplemented, nullptr, nullptr), 1u);
  EXPECT_EQ(unimplemented, 1u);
  M::Binding binding = host.installed.at(0x20300);
  // Captured by value, so the callable does not depend on this test's locals.
  const kernel_test::Parked parked = kernel_test::ParkOn([binding] {
    S state;
    binding(state, 0x20304);
  });
  EXPECT_TRUE(parked.parked);
  EXPECT_EQ(parked.reason, "sdk_unimplemented");
  // The address reported is the one entered, 0x20304, not the start of the row at 0x20300.
  EXPECT_EQ(parked.pc, 0x20304u);
  EXPECT_EQ(parked.detail, "libfoo.a mystery");
  // Entering an unimplemented function is not counted as a hit.
  EXPECT_EQ(Manifest().HitList(), "");
}

// The C-library wraps: carried out here they count and (memset) return to the caller; declined,
// the guest's own body runs, and the call still counts.
TEST_F(ManifestTest, WrapsCountEveryEntryAndHandDeclinedCallsToTheGuestBody) {
  kernel_test::BoundMemory memory;
  Manifest().RegisterBuiltins();
  Host host;
  host.bodies = {0x30000, 0x31000};
  const std::vector<M::Resolved> rows = Resolve({{"libc.a", "memset", 0x30000, ""}, {"libc.a", "strlen", 0x31000, ""}});
  ASSERT_EQ(Manifest().Install(rows, host.install_at(), host.lookup(), nullptr, nullptr, nullptr), 2u);
  S state;
  // The return address a carried-out memset must jump to; the three arguments are destination
  // 0x4000, byte 0x11 and length 4.
  state.SetLow(S::kRa, 0x00123450);
  state.pc = 0x30000;
  state.SetLo64(S::kA0, 0x4000);
  state.SetLo64(S::kA1, 0x11);
  state.SetLo64(S::kA2, 4);
  host.Enter(0x30000, 0x30000, state);
  EXPECT_EQ(state.pc, 0x00123450u);  // returned to the caller
  // Index 3 is the last of the four bytes, so the whole length was written.
  EXPECT_EQ(memory.Ram(0x4000)[3], 0x11);
  EXPECT_TRUE(host.body_entered.empty());
  // The band covers the destination 0x4000, which makes the host memset decline the same call.
  Libc::SetProtectedBand(0x4000, 0x5000);
  // The first call moved pc to the caller, so it is put back to tell whether the declined call
  // changes it.
  state.pc = 0x30000;
  host.Enter(0x30000, 0x30000, state);  // declined: the guest's memset runs
  EXPECT_EQ(state.pc, 0x30000u);
  EXPECT_EQ(host.body_entered, (std::vector<uint32_t>{0x30000}));
  host.Enter(0x30000, 0x30010, state);  // inside the body: not counted, not tried
  EXPECT_EQ(host.body_entered, (std::vector<uint32_t>{0x30000, 0x30010}));
  // Six bytes take in the terminating zero, which is where strlen stops after five letters.
  std::memcpy(memory.Ram(0x6000), "quill", 6);
  state.SetLo64(S::kA0, 0x6000);
  state.pc = 0x31000;
  host.Enter(0x31000, 0x31000, state);
  EXPECT_EQ(state.Lo64(S::kV0), 5u);
  EXPECT_EQ(state.pc, 0x31000u);  // strlen leaves pc alone
  // memset counts two entries at its start, one carried out and one declined; the entry at 0x30010
  // adds nothing.
  EXPECT_EQ(Manifest().HitList(), "memset@0x30000:2,strlen@0x31000:1");
}

}  // namespace
}  // namespace orvo::ee
