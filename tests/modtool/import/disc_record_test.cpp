/*
 * Checks that identifying a disc image costs one full read and that later runs take the digests
 * from a JSON cache in the mods folder. Each case opens a small generated image, calls Identify
 * and then, where needed, Hashes, which relies on the file records Identify filled in. The
 * image_bytes_read counter is the main evidence, since it shows whether an answer came from the
 * cache or from the disc.
 */
#include "modtool/import/disc_record.h"

#include <gtest/gtest.h>

#include "engine/hash/sha256.h"
#include "modtool/formats/json.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::detail {
namespace {

using fixtures::TempDir;

// Members are destroyed in reverse order, so disc goes before the folder that holds its image. The
// constructor uses EXPECT because gtest's ASSERT macros return from the function and cannot be
// used in a constructor. The mods folder is not created here; tests that want a cache make it
// themselves.
struct Fixture {
  TempDir dir;
  Disc disc;
  Fixture() {
    fixtures::ModDisc m;
    EXPECT_TRUE(m.Write(dir / "disc.iso"));
    std::string error;
    EXPECT_TRUE(disc.Open(dir / "disc.iso", &error)) << error;
  }
  std::string Cache() const { return dir / "mods/.import-cache.json"; }
};

TEST(DiscRecord, SecondIdentificationReadsNothing) {
  Fixture f;
  std::filesystem::create_directories(f.dir / "mods");
  DiscRecord first;
  std::string error;
  ASSERT_TRUE(first.Identify(f.disc, f.dir / "mods", nullptr, &error)) << error;
  EXPECT_EQ(first.image_bytes_read, first.disc_size);
  EXPECT_EQ(first.sha1.size(), 40u);
  EXPECT_EQ(first.known_dump, "");
  const DiscFile* big = f.disc.Find("BIG/STREAM.DAT");
  FileHashes h1;
  ASSERT_TRUE(first.Hashes(f.disc, *big, nullptr, &h1, &error)) << error;
  EXPECT_EQ(h1.sha256.size(), 64u);
  EXPECT_EQ(h1.sample_sha256.size(), 64u);

  // A separate object shares no memory with the first, so zero bytes read means both the image
  // digest and the file hashes came from the cache file.
  DiscRecord second;
  ASSERT_TRUE(second.Identify(f.disc, f.dir / "mods", nullptr, &error));
  FileHashes h2;
  ASSERT_TRUE(second.Hashes(f.disc, *big, nullptr, &h2, &error));
  EXPECT_EQ(second.image_bytes_read, 0u);
  EXPECT_EQ(second.sha1, first.sha1);
  EXPECT_EQ(h2.sha256, h1.sha256);
  EXPECT_EQ(h2.sample_sha256, h1.sample_sha256);

  // The one read of the image hashed every file; one the record lacks is read, and only that one.
  const DiscFile* x = f.disc.Find("DATA/X.BIN");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(f.disc.ReadFile(*x, &bytes));
  EXPECT_EQ(second.files.at("DATA/X.BIN").sha256,
            orvo::hash::Sha256::HexOf(bytes.data(), bytes.size()));
  // Erasing the entry in memory is enough to force a read, because Hashes looks in this map. The
  // counter was still 0, so it now shows just this file: 3000 bytes for the full hash and 3000 for
  // the sample.
  second.files.erase("DATA/X.BIN");
  FileHashes h3;
  ASSERT_TRUE(second.Hashes(f.disc, *x, nullptr, &h3, &error));
  EXPECT_EQ(second.image_bytes_read, 3000u * 2);  // whole, then the sample (all of it)
  EXPECT_EQ(h3.sha256, h3.sample_sha256);
  EXPECT_EQ(h3.sha256, orvo::hash::Sha256::HexOf(bytes.data(), bytes.size()));
}

TEST(DiscRecord, CacheShapeAndRepairs) {
  Fixture f;
  std::filesystem::create_directories(f.dir / "mods");
  DiscRecord record;
  std::string error;
  ASSERT_TRUE(record.Identify(f.disc, f.dir / "mods", nullptr, &error));
  const std::string key = record.key;
  EXPECT_NE(key.find("|64x65536"), std::string::npos) << key;
  // Nine records of other keys: the current one first, then the first seven old ones.
  json::Value root = json::Value::Obj();
  json::Value discs = json::Value::Arr();
  discs.Push(json::Value::Obj());
  discs.items[0].Set("key", json::Value::Str(key));
  // A SHA-1 digest has 40 hex digits, so this entry matches the key but cannot be used. The nine
  // others are well formed and show what survives when the cache is rewritten.
  discs.items[0].Set("sha1", json::Value::Str(std::string(39, 'a')));
  for (int i = 0; i < 9; ++i) {
    json::Value d = json::Value::Obj();
    d.Set("key", json::Value::Str("other" + std::to_string(i)));
    d.Set("sha1", json::Value::Str(std::string(40, 'b')));
    discs.Push(std::move(d));
  }
  root.Set("discs", std::move(discs));
  testing::Put(f.Cache(), json::Write(root));
  DiscRecord again;
  ASSERT_TRUE(again.Identify(f.disc, f.dir / "mods", nullptr, &error));
  EXPECT_EQ(again.image_bytes_read, again.disc_size);  // 39 digits: hashed again
  EXPECT_EQ(again.sha1, record.sha1);
  json::Value saved;
  ASSERT_TRUE(json::Parse(testing::Get(f.Cache()), &saved));
  EXPECT_EQ(saved.members[0].first, "format");
  EXPECT_EQ(saved.String("sample", ""), "64 x 65536");
  // Members are reached by position, so adding one before "discs" in the written file would break
  // this index. Of ten entries eight remain: the current disc, then other0 to other6, while other7
  // and other8 fall off the end.
  json::Value* list = &saved.members[3].second;
  ASSERT_EQ(list->items.size(), 8u);
  EXPECT_EQ(list->items[0].String("key", ""), key);
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(list->items[size_t(i)].String("key", ""), "other" + std::to_string(i - 1));

  // A 63-digit file hash is computed again.
  json::Value* files = list->items[0].Set("files", json::Value::Obj());
  json::Value h = json::Value::Obj();
  h.Set("sha256", json::Value::Str(std::string(63, 'c')));
  h.Set("sample_sha256", json::Value::Str(std::string(64, 'c')));
  files->Set("DATA/X.BIN", std::move(h));
  testing::Put(f.Cache(), json::Write(saved));
  DiscRecord third;
  ASSERT_TRUE(third.Identify(f.disc, f.dir / "mods", nullptr, &error));
  FileHashes out;
  ASSERT_TRUE(third.Hashes(f.disc, *f.disc.Find("DATA/X.BIN"), nullptr, &out, &error));
  EXPECT_EQ(out.sha256.size(), 64u);
  EXPECT_NE(out.sha256, std::string(64, 'c'));
}

TEST(DiscRecord, NoFolderAndCancel) {
  Fixture f;
  DiscRecord none;
  std::string error;
  ASSERT_TRUE(none.Identify(f.disc, "", nullptr, &error));
  EXPECT_EQ(none.cache_path, "");
  // With no folder given there is nowhere to keep a record, so a second run has to read the whole
  // image again.
  DiscRecord none2;
  ASSERT_TRUE(none2.Identify(f.disc, "", nullptr, &error));
  EXPECT_EQ(none2.image_bytes_read, none2.disc_size);

  std::filesystem::create_directories(f.dir / "mods");
  Progress progress;
  // Cancel answers true from the first time it is asked. A stopped run must leave no cache file,
  // or a later run could pick up a partial result.
  progress.cancel = [] { return true; };
  Plan plan(progress, {{"Reading your disc", 1.0}});
  DiscRecord stopped;
  EXPECT_FALSE(stopped.Identify(f.disc, f.dir / "mods", &plan, &error));
  EXPECT_EQ(error, "stopped");
  EXPECT_FALSE(testing::Exists(f.Cache()));

  Disc missing;
  DiscRecord gone;
  // The copy has to exist for Open to succeed and is removed before Identify, which puts the
  // failure in the hashing read.
  std::filesystem::copy_file(f.dir / "disc.iso", f.dir / "copy.iso");
  ASSERT_TRUE(missing.Open(f.dir / "copy.iso", &error));
  std::filesystem::remove(f.dir / "copy.iso");
  EXPECT_FALSE(gone.Identify(missing, "", nullptr, &error));
  EXPECT_EQ(error, "your disc image cannot be read (" + (f.dir / "copy.iso") + ")");
}

TEST(DiscRecord, KnownDumpsNeedTheirDigest) {
  // Size alone must not name a dump: each row's own size without its digest gives no label.
  for (const auto& row : kKnownDumps) EXPECT_EQ(KnownDumpLabel(row.size, ""), "");
}

}  // namespace
}  // namespace qr::modimport::detail
