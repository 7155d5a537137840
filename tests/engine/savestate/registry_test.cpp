/*
 * Checks SectionRegistry, which ties section tags to the functions that save and restore their
 * owners' state. Capture turns the registered sections into blobs; Restore first validates the
 * whole set, then applies it in registration order and puts back the old state if a section
 * refuses. SpecFor connects a section to an Owner holding one text, and the log shared by owners
 * records the restore calls in order, put-backs included. Several tests depend on the order in
 * which they register their sections.
 */
#include "engine/savestate/savestate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ss = orvo::savestate;
using ss::Blob;
using ss::MakeTag;
using ss::SectionRegistry;
using ss::SectionSpec;

// A state owner: one text that its section saves and restores, and a log shared by all owners.
struct Owner {
  std::string value;
  // Not owned and may be null. The log must outlive the registry that can call restore.
  std::vector<std::string>* log = nullptr;
  std::string refuse = {};  // restore refuses payloads equal to this
};

// Builds a section whose functions share ownership of o, so the owner lives as long as the spec or
// a copy of it. The name is kept as a bare pointer and must outlive the spec, which string
// literals do.
SectionSpec SpecFor(const char (&tag)[5], const char* name, bool required,
                    std::shared_ptr<Owner> o) {
  SectionSpec s;
  s.tag = MakeTag(tag);
  s.name = name;
  s.required = required;
  s.serialize = [o](std::vector<uint8_t>& p) { ss::PutBytes(p, o->value.data(), o->value.size()); };
  s.restore = [o, name](const Blob& b, std::string& error) {
    std::string text(b.payload.begin(), b.payload.end());
    // Logged before the refusal test, so a refused attempt appears in the log too.
    if (o->log) o->log->push_back(std::string(name) + "=" + text);
    // An empty refuse text means that nothing is refused; without the first test, an owner with
    // the default would refuse empty payloads.
    if (!o->refuse.empty() && text == o->refuse) {
      o->value = "half-" + text;  // a refusing owner may have changed part of its state
      error = "bad value";
      return false;
    }
    o->value = text;
    return true;
  };
  return s;
}

Blob MakeBlob(const char (&tag)[5], const std::string& payload, uint32_t flags = 0) {
  Blob b;
  b.tag = MakeTag(tag);
  b.version = 1;
  b.flags = flags;
  b.payload.assign(payload.begin(), payload.end());
  return b;
}

TEST(SavestateRegistry, FirstRegistrationOfATagWins) {
  SectionRegistry r;
  auto a = std::make_shared<Owner>(Owner{"first"});
  auto b = std::make_shared<Owner>(Owner{"second"});
  EXPECT_TRUE(r.Register(SpecFor("QRSY", "one", true, a)));
  // The tag alone decides: a different name, required mark and owner do not make it a new section.
  EXPECT_FALSE(r.Register(SpecFor("QRSY", "two", false, b)));
  EXPECT_TRUE(r.Register(SpecFor("QRCK", "clock", false, b)));
  ASSERT_EQ(r.specs().size(), 2u);
  EXPECT_STREQ(r.Find(MakeTag("QRSY"))->name, "one");
  EXPECT_TRUE(r.Has(MakeTag("QRCK")));
  EXPECT_FALSE(r.Has(MakeTag("QRPD")));
  EXPECT_EQ(r.KnownTags(), (std::vector<uint32_t>{MakeTag("QRSY"), MakeTag("QRCK")}));
  std::vector<Blob> c = r.Capture();
  ASSERT_EQ(c.size(), 2u);
  // The bytes come from the first owner, so the refused spec has replaced nothing.
  EXPECT_EQ(std::string(c[0].payload.begin(), c[0].payload.end()), "first");
}

TEST(SavestateRegistry, ValidationNamesMustBeUniqueAndFunctionsPresent) {
  SectionRegistry r;
  auto ok = [](const std::vector<Blob>&, std::string&) { return true; };
  EXPECT_TRUE(r.RegisterValidation("layout", ok));
  EXPECT_FALSE(r.RegisterValidation("layout", ok));
  EXPECT_FALSE(r.RegisterValidation("", ok));
  // A check without a function is turned down when it is registered, so it never becomes part of
  // the list.
  EXPECT_FALSE(r.RegisterValidation("empty", nullptr));
  EXPECT_EQ(r.validations().size(), 1u);
}

TEST(SavestateRegistry, CaptureMakesOneBlobPerSectionInOrder) {
  SectionRegistry r;
  auto o = std::make_shared<Owner>(Owner{"v"});
  r.Register(SpecFor("QRHD", "head", true, o));
  SectionSpec bare;  // no functions at all: an empty payload
  bare.tag = MakeTag("QRIO");
  bare.version = 3;
  r.Register(bare);
  std::vector<Blob> c = r.Capture();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].tag, MakeTag("QRHD"));
  // Flag value 1 marks a required section; the bare spec below is not required and gets 0.
  EXPECT_EQ(c[0].flags, 1u);
  EXPECT_EQ(c[0].version, 1u);
  EXPECT_EQ(c[1].flags, 0u);
  EXPECT_EQ(c[1].version, 3u);
  EXPECT_TRUE(c[1].payload.empty());
}

// A section that lends its bytes is written from them: the lending capture copies nothing of it,
// and the file it makes is the copying capture's, byte for byte; a refused restore's put-back
// still copies (the lent bytes change under it).
TEST(SavestateRegistry, ALendingCaptureWritesTheSameFileWithoutACopy) {
  SectionRegistry r;
  auto memory = std::make_shared<Owner>(Owner{"memory bytes"});
  SectionSpec lent = SpecFor("RAM0", "memory", true, memory);
  // The view points straight into the owner's string, so it holds only until that string changes.
  // Blobs from CaptureLending have to be written out before the owner is modified or destroyed.
  lent.lend = [memory] {
    return ss::ByteView{reinterpret_cast<const uint8_t*>(memory->value.data()), memory->value.size()};
  };
  r.Register(lent);
  auto clock = std::make_shared<Owner>(Owner{"clock"});
  r.Register(SpecFor("QRCK", "clock", false, clock));
  const std::vector<Blob> lending = r.CaptureLending();
  ASSERT_EQ(lending.size(), 2u);
  // The same address, not just equal bytes, proves that nothing was copied.
  EXPECT_EQ(lending[0].Bytes(), reinterpret_cast<const uint8_t*>(memory->value.data()));
  EXPECT_TRUE(lending[0].payload.empty());
  EXPECT_EQ(lending[0].Size(), memory->value.size());
  // A section without a lend function falls back to a copied payload, and its view stays null.
  EXPECT_EQ(lending[1].lent.data, nullptr);
  const std::vector<Blob> copying = r.Capture();
  EXPECT_EQ(std::string(copying[0].payload.begin(), copying[0].payload.end()), "memory bytes");
  ss::FileMeta meta;
  meta.boundary = 77;
  EXPECT_EQ(ss::SerializeStateFile(meta, lending), ss::SerializeStateFile(meta, copying));
  std::string error;
  EXPECT_TRUE(ss::CheckWritable(lending, &error)) << error;

  clock->refuse = "bad clock";
  // The memory section is registered first, so it takes "other bytes" before the clock refuses. A
  // put-back taken from a lent view would then find the new bytes and not the old ones.
  std::vector<Blob> file = {MakeBlob("RAM0", "other bytes"), MakeBlob("QRCK", "bad clock")};
  EXPECT_FALSE(r.Restore(file, &error));
  EXPECT_EQ(memory->value, "memory bytes");
}

// Each refusal of Validate, from a registry of a required head with a check, an optional clock
// and a whole-file check.
TEST(SavestateRegistry, ValidateRefusesWithTheFirstFailingRule) {
  SectionRegistry r;
  auto head = std::make_shared<Owner>();
  auto clock = std::make_shared<Owner>();
  SectionSpec h = SpecFor("QRHD", "runner/head", true, head);
  h.validate = [](const Blob& b, std::string& error) {
    // The empty test comes first because payload[0] does not exist for an empty payload.
    if (!b.payload.empty() && b.payload[0] == 'X') {
      error = "wrong build";
      return false;
    }
    return true;
  };
  r.Register(h);
  r.Register(SpecFor("QRCK", "qr::Clock", false, clock));
  // A whole-file check sees all the blobs together, also those with no registered section, so the
  // optional QRNW counts towards the limit of two.
  r.RegisterValidation("pair check", [](const std::vector<Blob>& blobs, std::string& error) {
    if (blobs.size() > 2) {
      error = "too many";
      return false;
    }
    return true;
  });

  struct Case {
    const char* what;
    std::vector<Blob> blobs;
    std::string text;  // empty: accepted
  };
  // The duplicate case also has three blobs, which the pair check would refuse, so its text shows
  // that duplicates are found before the whole-file checks run. An optional section that nobody
  // registered is accepted, while the same section with flag 1 is refused.
  const std::vector<Case> cases = {
      {"head alone", {MakeBlob("QRHD", "ok", 1)}, ""},
      {"head and an unregistered optional section",
       {MakeBlob("QRHD", "ok", 1), MakeBlob("QRNW", "new")}, ""},
      {"duplicate tag",
       {MakeBlob("QRCK", "a"), MakeBlob("QRHD", "ok", 1), MakeBlob("QRCK", "b")},
       "duplicate section 'QRCK'"},
      {"unregistered required section",
       {MakeBlob("QRHD", "ok", 1), MakeBlob("QRNW", "new", 1)},
       "unknown REQUIRED section 'QRNW' (state file from a newer build)"},
      {"required section missing", {MakeBlob("QRCK", "c")},
       "missing required section 'QRHD' (runner/head)"},
      {"section check refuses", {MakeBlob("QRHD", "X", 1)},
       "section 'QRHD' rejected by runner/head: wrong build"},
      {"whole-file check refuses",
       {MakeBlob("QRHD", "ok", 1), MakeBlob("QRCK", "c"), MakeBlob("QRNW", "n")},
       "checkpoint rejected by pair check: too many"},
  };
  for (const Case& c : cases) {
    // A new text for each case, so an accepted set must leave it empty and no earlier refusal can
    // show through.
    std::string error;
    EXPECT_EQ(r.Validate(c.blobs, &error), c.text.empty()) << c.what;
    EXPECT_EQ(error, c.text) << c.what;
  }
}

TEST(SavestateRegistry, RestoreGoesInRegistrationOrderAndCallsOnAbsent) {
  // Declared before the registry, so it is still there for the functions that hold a reference or
  // a pointer to it.
  std::vector<std::string> log;
  SectionRegistry r;
  auto a = std::make_shared<Owner>(Owner{"", &log});
  auto b = std::make_shared<Owner>(Owner{"", &log});
  auto c = std::make_shared<Owner>(Owner{"", &log});
  r.Register(SpecFor("QRHD", "head", true, a));
  r.Register(SpecFor("QRCK", "clock", false, b));
  SectionSpec pads = SpecFor("QRPD", "pads", false, c);
  // Called in the section's turn when the file has no blob for it, which gives an owner the chance
  // to react to missing state.
  pads.on_absent = [&log] { log.push_back("pads absent"); };
  r.Register(pads);

  std::string error;
  // File order differs from registration order; an unowned optional section is passed by.
  ASSERT_TRUE(r.Restore({MakeBlob("QRZZ", "x"), MakeBlob("QRCK", "c1"), MakeBlob("QRHD", "h1", 1)},
                        &error))
      << error;
  EXPECT_EQ(log, (std::vector<std::string>{"head=h1", "clock=c1", "pads absent"}));
  EXPECT_EQ(a->value, "h1");
  EXPECT_EQ(b->value, "c1");
}

TEST(SavestateRegistry, RefusedValidationAppliesNothing) {
  std::vector<std::string> log;
  SectionRegistry r;
  auto a = std::make_shared<Owner>(Owner{"now", &log});
  // The clock is registered before the head, so a restore that noticed the missing head only on
  // reaching it would already have changed the clock.
  r.Register(SpecFor("QRCK", "clock", false, a));
  r.Register(SpecFor("QRHD", "head", true, std::make_shared<Owner>(Owner{"", &log})));
  std::string error;
  EXPECT_FALSE(r.Restore({MakeBlob("QRCK", "then")}, &error));
  EXPECT_EQ(error, "missing required section 'QRHD' (head)");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a->value, "now");
}

TEST(SavestateRegistry, RefusedRestorePutsBackTheSectionsAlreadyApplied) {
  std::vector<std::string> log;
  SectionRegistry r;
  auto clock = std::make_shared<Owner>(Owner{"clock-now", &log});
  // Refuses only the text "bad"; its own old value "head-now" is accepted when it is put back.
  auto head = std::make_shared<Owner>(Owner{"head-now", &log, "bad"});
  auto pads = std::make_shared<Owner>(Owner{"pads-now", &log});
  r.Register(SpecFor("QRCK", "qr::Clock", false, clock));
  r.Register(SpecFor("QRHD", "runner/head", true, head));
  r.Register(SpecFor("QRPD", "qr::Pads", false, pads));

  std::string error;
  EXPECT_FALSE(r.Restore({MakeBlob("QRHD", "bad", 1), MakeBlob("QRCK", "clock-then"),
                          MakeBlob("QRPD", "pads-then")},
                         &error));
  EXPECT_EQ(error, "section 'QRHD' restore failed in runner/head: bad value");
  EXPECT_EQ(clock->value, "clock-now");
  // The refusal left "half-bad" behind, so the refusing section has to be put back as well, not
  // only those applied before it.
  EXPECT_EQ(head->value, "head-now");
  EXPECT_EQ(pads->value, "pads-now");  // never reached
  // Both restores, then both put-backs in registration order. The pads appear in neither half, as
  // the restore stopped before their turn.
  EXPECT_EQ(log, (std::vector<std::string>{"qr::Clock=clock-then", "runner/head=bad",
                                           "qr::Clock=clock-now", "runner/head=head-now"}));
}

TEST(SavestateRegistry, APutBackThatFailsIsNamedInTheText) {
  SectionRegistry r;
  auto clock = std::make_shared<Owner>(Owner{"stuck"});
  // The restore takes "new" without complaint, then the head's refusal starts the put-back, which
  // hands the clock its old "stuck" and is refused.
  clock->refuse = "stuck";  // takes the new value, refuses its own old one
  auto head = std::make_shared<Owner>(Owner{"h", nullptr, "bad"});
  r.Register(SpecFor("QRCK", "qr::Clock", false, clock));
  r.Register(SpecFor("QRHD", "runner/head", true, head));
  std::string error;
  EXPECT_FALSE(r.Restore({MakeBlob("QRCK", "new"), MakeBlob("QRHD", "bad", 1)}, &error));
  // The first cause stays at the front and the failed put-back is added after it. The head takes
  // its old "h" back, so only the clock is named there.
  EXPECT_EQ(error,
            "section 'QRHD' restore failed in runner/head: bad value; could not put back 'QRCK' "
            "(qr::Clock): bad value");
}

}  // namespace
