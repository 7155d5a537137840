/*
 * Checks SHA-256 at two levels: the streaming object with Update(), Finish() and Reset(), and the
 * raw block functions beneath it. Digests are compared as hex text for whole input, equal pieces
 * and uneven ones, since the object has to carry a partly filled block from one Update() to the
 * next. The block functions get whole 64-byte blocks and an eight-word state and do no padding;
 * the portable form is the reference for the one using SHA instructions.
 */
#include "engine/hash/sha256.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/base/processor_forms.h"

namespace {

using orvo::hash::Sha256;

// Feeds `data` in steps of `piece` bytes, the last possibly shorter. Empty data makes no Update()
// call at all, so Finish() then works on an untouched object. `piece` must not be 0, or the loop
// would not advance.
std::string DigestInPieces(const std::string& data, size_t piece) {
  Sha256 sha;
  for (size_t at = 0; at < data.size(); at += piece) {
    size_t n = std::min(piece, data.size() - at);
    sha.Update(data.data() + at, n);
  }
  uint8_t digest[32];
  sha.Finish(digest);
  return Sha256::Hex(digest);
}

struct Vector {
  std::string input;
  const char* hex;
};

// FIPS 180-4 example messages, and runs of 'a' across the padding boundaries (a message of 55 bytes
// mod 64 pads in its own block, 56..63 need a second one), checked against an independent SHA-256.
std::vector<Vector> Vectors() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
       "mnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(127, 'a'), "c57e9278af78fa3cab38667bef4ce29d783787a2f731d4e12200270f0c32320a"},
      {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
  for (const Vector& v : Vectors()) {
    SCOPED_TRACE("length " + std::to_string(v.input.size()));
    EXPECT_EQ(Sha256::HexOf(v.input.data(), v.input.size()), v.hex);
    for (size_t piece : {1, 63, 64, 65}) {
      if (v.input.size() > 100000 && piece == 1) continue;  // the same path, a million calls
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      EXPECT_EQ(DigestInPieces(v.input, piece), v.hex);
    }
  }
}

TEST(Sha256, UnevenPiecesAndEmptyUpdatesGiveTheWholeDigest) {
  std::string data(300, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 37 + 11);
  const std::string whole = Sha256::HexOf(data.data(), data.size());
  Sha256 sha;
  size_t at = 0;
  // These add up to 236 bytes: 3 + 61 fill the first block exactly, 1 + 64 end one byte past the
  // second, and 100 spans block ends. The call after the loop adds the last 64.
  for (size_t n : {0, 3, 0, 61, 1, 64, 0, 100, 7}) {
    sha.Update(data.data() + at, n);
    at += n;
  }
  sha.Update(data.data() + at, data.size() - at);
  uint8_t digest[32];
  sha.Finish(digest);
  EXPECT_EQ(Sha256::Hex(digest), whole);
}

// The published vectors above run through the chosen block function; the portable one is pinned
// here on "abc", and the SHA instructions, where the processor has them, agree with it.
TEST(Sha256, PortableBlockOfAbc) {
  // The message padded by hand: the 0x80 marker after the text, zeros, then the length in the last
  // eight bytes, high byte first. 3 * 8 = 24 fits in the final byte.
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;  // the length in bits
  // The block function continues from the state it is given, so the standard's starting words have
  // to be supplied here.
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  Sha256::BlocksPortable(h, block, 1);
  const uint32_t want[8] = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                            0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], want[i]) << i;
}

TEST(Sha256, ShaInstructionsAgreeWithThePortableForm) {
  const Sha256::BlockFunction instructions = Sha256::BlocksWithShaInstructions();
  if (instructions == nullptr) GTEST_SKIP() << "this processor has no SHA instructions";
  // Where the processor has the instructions they are the default choice; the baseline choice
  // below has to switch to the portable form.
  EXPECT_EQ(Sha256::ChosenBlocks(), instructions);
  {
    orvo::forms::ScopedChoice baseline(orvo::forms::Choice::kBaseline);
    EXPECT_EQ(Sha256::ChosenBlocks(), &Sha256::BlocksPortable);
  }
  // A fixed seed, so a failure repeats with the same bytes.
  std::mt19937 random(256);
  std::vector<uint8_t> data(64 * 37);
  for (uint8_t& b : data) b = uint8_t(random());
  for (size_t count : {size_t(1), size_t(2), size_t(37)}) {
    uint32_t a[8], b[8];
    // Both forms start from one random state instead of the standard one, so a form that ignored
    // its input state would show.
    for (int i = 0; i < 8; ++i) a[i] = b[i] = uint32_t(random());
    Sha256::BlocksPortable(a, data.data(), count);
    instructions(b, data.data(), count);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], b[i]) << count << " blocks, word " << i;
  }
}

TEST(Sha256, ResetStartsAFreshDigest) {
  Sha256 sha;
  sha.Update("garbage", 7);
  uint8_t digest[32];
  sha.Finish(digest);
  sha.Reset();
  sha.Update("abc", 3);
  sha.Finish(digest);
  EXPECT_EQ(Sha256::Hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, HexIsLowerCaseHighNibbleFirst) {
  uint8_t digest[32];
  // The values run from 0x9A to 0xF7 without wrapping, and each has at least one letter among its
  // hex digits for the case check.
  for (int i = 0; i < 32; ++i) digest[i] = uint8_t(0x9A + i * 3);
  digest[0] = 0xAB;
  digest[31] = 0xF0;
  std::string hex = Sha256::Hex(digest);
  ASSERT_EQ(hex.size(), 64u);
  EXPECT_EQ(hex.substr(0, 2), "ab");
  EXPECT_EQ(hex.substr(62, 2), "f0");
  for (char c : hex) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << hex;
}

}  // namespace
