// The decal pool: blocks, chains and the free list, decal data, adding decals and the frame's
// update, on the product's pool in guest memory.
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/particles/decal_kit.h"
#include "game/testkit/qtest.h"

namespace {

using DecalBytes = qt::ItemBytesOf<8192>;

// Turns a block pointer into its index in the pool. Null gives 0xFFFFFFFF, which matches no index,
// so a failed allocation shows as a mismatch and is not used in a pointer subtraction.
u32 BlockId(const DecalData* pool, const DecalBlock* b) {
  return b == nullptr ? 0xFFFFFFFFu : static_cast<u32>(b - pool->blocks);
}

// Fills a block with `n` decals of its type and kind through AddDecal.
void AddDecals(DecalData* pool, ChunkData* view, u32 n, s32 type, s32 kind) {
  // The decals differ only in x, and the blocks are chosen by AddDecal. A count above 32 therefore
  // spills into a second block, which several tests use to get a chain of two.
  for (u32 i = 0; i < n; ++i) {
    DecalRequest r = qt::DecalAt(static_cast<f32>(i), 0.0f, 0.0f, view, type, kind);
    AddDecal(pool, &r);
  }
}

// A pool with a current view and the decals' lives by sub-kind.
struct Frame {
  DecalData* pool;
  ChunkData* view;
};
// With the default arguments type 0 is loaded and type 2, for one, is not. The new chunk is made
// the current view, so requests that name f.view are stored as they are, without being carried
// from another view.
Frame FreshFrame(u32 types = 1u, const f32* lives = nullptr, u32 count = 0) {
  Frame f{qt::StartDecals(types, lives, count), qt::NewTestChunk()};
  qt::UseDecalView(f.view);
  return f;
}

}  // namespace

QT_TEST(DecalPool, BlocksComeFromTheFreeListAndChainsKeepTypeAndKind) {
  DecalData* pool = qt::StartDecals(0);
  // 32 distinct (type, kind) pairs take blocks 0..31 in order; the 33rd finds none.
  for (u32 i = 0; i < 32; ++i) {
    // The kind is i / 16 and the type i % 16, so block 23 holds kind 1 of type 7. With every pair
    // distinct, no call can be served from a block that still has room.
    DecalBlock* b = AllocDecalBlock(pool, static_cast<s16>(i / 16), static_cast<s32>(i % 16));
    QT_EXPECT_EQ(BlockId(pool, b), i);
    if (b != nullptr) QT_EXPECT_EQ(b->kind, static_cast<s16>(i / 16));
  }
  QT_EXPECT_TRUE(AllocDecalBlock(pool, 2, 0) == nullptr);
  QT_EXPECT_EQ(pool->free_head, -1);
  // A freed block is the next handed out; it goes to the front of its new type's chain.
  FreeDecalBlock(pool, &pool->blocks[5]);
  // Block 5 held kind 0 of type 5. It comes back under type 7 and goes in front of block 23,
  // because a chain belongs to a type and may mix kinds.
  DecalBlock* again = AllocDecalBlock(pool, 3, 7);
  QT_EXPECT_EQ(BlockId(pool, again), 5u);
  QT_EXPECT_EQ(pool->chains[7], GuestAddress(&pool->blocks[5]));
  QT_EXPECT_EQ(pool->blocks[5].next, GuestAddress(&pool->blocks[23]));  // type 7's kind-1 block
}

QT_TEST(DecalPool, ABlockTakesItsThirtySecondDecalButNotAThirtyThird) {
  DecalData* pool = qt::StartDecals(0);
  struct Case {
    s16 count;
    s16 kind;
    s32 type;
    u32 block;  // what the next allocation gives
  } cases[] = {
      {31, 0, 0, 0},  // room for one more: the same block
      {32, 0, 0, 1},  // full: a new block
      {0, 1, 0, 2},   // another kind of the same type: its own block
      {0, 0, 1, 3},   // another type of the same kind: never a shared block
  };
  DecalBlock* first = AllocDecalBlock(pool, 0, 0);
  // The rows run in order on one pool, and each new block uses up the next free index, so
  // reordering them changes the expected numbers. AllocDecalBlock does not raise the count itself,
  // which is why the test sets it by hand.
  for (const Case& c : cases) {
    first->count = c.count;
    QT_EXPECT_EQ(BlockId(pool, AllocDecalBlock(pool, c.kind, c.type)), c.block);
  }
}

QT_TEST(DecalPool, InitialisationAndResetEmptyEveryBlock) {
  DecalData* pool = qt::StartDecals(0);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_init_decal_block"), 32u);
  for (u32 i = 0; i < kDecalBlockCount; ++i) {
    const DecalBlock& b = pool->blocks[i];
    QT_EXPECT_EQ(b.id, i);
    QT_EXPECT_EQ(b.kind, -1);
    // A fresh free list runs 0, 1, 2 and so on to 31, where -1 ends it.
    QT_EXPECT_EQ(pool->free_links[i], i == 31 ? -1 : static_cast<s16>(i + 1));
    // Using i for both the block and the decal slot checks a diagonal: every block and every slot
    // position is looked at once, without going through all the pairs.
    QT_EXPECT_EQ(b.places[i].life, kDecalEmptyLife);
    QT_EXPECT_EQ(b.quads_a[i][3], kDecalEmptyQuadMark);
  }
  DecalBlock* b = AllocDecalBlock(pool, 2, 4);
  b->count = 3;
  ResetDecalPool(pool);
  QT_EXPECT_EQ(pool->chains[4], 0u);
  QT_EXPECT_EQ(b->count, 0);
  QT_EXPECT_EQ(b->kind, 2);  // a reset keeps the kind
  // The block taken above is back on the free list, whose head is 0 again, so a reset returns
  // blocks as well as emptying them.
  QT_EXPECT_EQ(pool->free_head, 0);
}

QT_TEST(DecalData, PresenceWordsSayWhichTypesFollow) {
  struct Case {
    const char* label;
    u32 present[2];  // slots 0 and 3
    u32 records;     // records written
    u32 expect[2];   // the marker read into slots 0 and 3 (0: no record)
  } cases[] = {
      {"slots 0 and 3", {1, 7}, 2, {0xA1, 0xA2}},
      {"slot 3 only", {0, 1}, 1, {0, 0xA1}},
      {"a short stream keeps the types read", {1, 1}, 1, {0xA1, 0}},
  };
  // The records follow one another without gaps, in slot order, for those slots whose presence
  // word is not zero; 7 counts the same as 1. With {0, 1} the first record therefore lands in slot
  // 3. In the last row two types are announced but one record is there, so slot 3 stays empty.
  for (const Case& c : cases) {
    DecalData* pool = qt::StartDecals(0);
    static DecalBytes b;
    b.size = 0;
    b.U32(99);
    for (u32 i = 0; i < 1040 / 4; ++i) b.U32(i);
    b.U32(5);  // UV set count
    for (u32 i = 0; i < 3; ++i) b.U32(0);
    for (u32 t = 0; t < 16; ++t) b.U32(t == 0 ? c.present[0] : t == 3 ? c.present[1] : 0);
    for (u32 r = 0; r < c.records; ++r) {
      static u8 record[sizeof(DecalType)];
      // Each record is filled with its own marker byte, 0xA1 and then 0xA2, so the byte read back
      // tells which record went into a slot.
      memset(record, static_cast<int>(0xA1 + r), sizeof record);
      b.Raw(record, sizeof record);
    }
    ReadDecalData(pool, AsStream(qt::ReaderOf(b)));
    QT_EXPECT_EQ(pool->uv_set_count, 5u);
    const u32 slots[2] = {0, 3};
    for (u32 i = 0; i < 2; ++i) {
      const u32 at = pool->types[slots[i]];
      // The marker is read far into the record, at byte 2191, so a copy that stopped early would
      // not pass. A slot without a record holds 0 and must not be followed as a pointer.
      const u32 got = at == 0 ? 0 : GuestPointer<u8>(at)[2191];
      if (got != c.expect[i]) QT_FAIL(c.label);
    }
    const u32 others[] = {1, 2, 4, 15};
    for (u32 t : others) QT_EXPECT_EQ(pool->types[t], 0u);
  }
}

QT_TEST(AddDecal, LifeAndAxesAsTheBlockStoresThem) {
  struct Case {
    const char* label;
    f32 life;
    u32 flags;
    Vector4 normal, forward;
    s16 third[3], along[3];
    // The life word holds frames at 60 a second, times 64, with the low six bits of the draw flags
    // beneath. 2.5 s and flags 5 give 150 * 64 + 5 = 9605. Flags 70 keep only 70 - 64 = 6, so they
    // cannot spill into the frames. A life of 1e30 does not fit and is stored as 0.
    u32 life_word;
  } cases[] = {
      {"level", 2.5f, 5, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -32768}, {-32768, 0, 0}, 150 * 64 + 5},
      {"tilted forward", 2.5f, 0, {0, 1, 0, 0}, {0, 0.5f, 0.866f, 0}, {-32768, 0, 0}, {0, 0, -32768}, 150 * 64},
      {"forward away from the normal", 1.0f, 70, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 0}, {0, -32768, 0}, 60 * 64 + 6},
      {"a life beyond the word", 1e30f, 0, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -32768}, {-32768, 0, 0}, 0},
  };
  // The stored axis is the forward vector with its part along the normal removed: the tilted row
  // loses its 0.5 in y and ends up wholly in z. When forward lies along the normal nothing would
  // remain, so it is kept as given and the third axis is zero. Components of 1 and of -1 both read
  // -32768 in the 16-bit words.
  for (const Case& c : cases) {
    Frame f = FreshFrame(1u, &c.life, 1);
    DecalRequest r = qt::DecalAt(1.0f, 2.0f, 3.0f, f.view);
    r.normal = c.normal;
    r.forward = c.forward;
    r.draw_flags = c.flags;
    AddDecal(f.pool, &r);
    const DecalBlock& b = f.pool->blocks[0];
    if (b.count != 1 || f.pool->live_count != 1) QT_FAIL(c.label);
    if (b.places[0].life != c.life_word) QT_FAIL(c.label);
    for (u32 i = 0; i < 3; ++i) {
      // A frame keeps the third axis in elements 0 to 2 and the forward axis in elements 4 to 6.
      if (b.frames[0][i] != c.third[i] || b.frames[0][4 + i] != c.along[i]) QT_FAIL(c.label);
    }
    QT_EXPECT_BITS(b.places[0].z, 3.0f);
  }
}

QT_TEST(AddDecal, ARequestFromAnotherViewArrivesCarried) {
  Frame f = FreshFrame();
  ChunkData* other = qt::NewTestChunk();
  Matrix4x4* carry = qt::DecalViewCarry(other);
  memset(carry, 0, sizeof *carry);
  // An identity matrix with the translation in elements 12 to 14. Only x should change, from 1 to
  // 11, and the y check shows that the rest of the matrix leaves the point alone.
  carry->m[0] = carry->m[5] = carry->m[10] = carry->m[15] = 1.0f;
  carry->m[12] = 10.0f;  // moves points by 10 in x
  DecalRequest same = qt::DecalAt(1.0f, 2.0f, 3.0f, f.view);
  DecalRequest carried = qt::DecalAt(1.0f, 2.0f, 3.0f, other);
  // The order of the two calls fixes the slots read below: the request from the current view is in
  // slot 0 and the carried one in slot 1.
  AddDecal(f.pool, &same);
  AddDecal(f.pool, &carried);
  QT_EXPECT_BITS(f.pool->blocks[0].places[0].x, 1.0f);
  QT_EXPECT_BITS(f.pool->blocks[0].places[1].x, 11.0f);
  QT_EXPECT_BITS(f.pool->blocks[0].places[1].y, 2.0f);
  QT_EXPECT_EQ(f.pool->live_count, 2u);
}

QT_TEST(AddDecal, AFullBlockOpensAnotherAndAFullPoolDrops) {
  Frame f = FreshFrame();
  AddDecals(f.pool, f.view, 33, 0, 0);
  QT_EXPECT_EQ(f.pool->blocks[0].count, 32);
  QT_EXPECT_EQ(f.pool->blocks[1].count, 1);
  QT_EXPECT_EQ(f.pool->chains[0], GuestAddress(&f.pool->blocks[1]));
  // Every other block taken: a 33rd decal of a full block has nowhere to go.
  for (u32 i = 2; i < 32; ++i) AllocDecalBlock(f.pool, 3, 1)->count = 32;
  // The loop above marks each block full as it takes it; otherwise AllocDecalBlock would keep
  // handing back the same block with room. Filling block 1 too leaves neither room in the chain
  // nor a free block.
  f.pool->blocks[1].count = 32;
  // The counts set by hand do not enter the live count, so the test compares it before and after
  // the dropped request.
  const u32 live = f.pool->live_count;
  AddDecals(f.pool, f.view, 1, 0, 0);
  QT_EXPECT_EQ(f.pool->live_count, live);
}

QT_TEST(AddDecal, BadRequestsAreDroppedBeforeAnythingIsWritten) {
  const f32 nan = __builtin_nanf("");
  struct Case {
    const char* label;
    Vector4 position;
    s32 type, kind;
    bool no_view;
    bool bound_elsewhere;
  } cases[] = {
      {"non-finite position", {nan, 0, 0, 1}, 0, 0, false, false},
      {"infinite position", {__builtin_inff(), 0, 0, 1}, 0, 0, false, false},
      {"type outside 0-15", {0, 0, 0, 1}, 16, 0, false, false},
      {"type not loaded", {0, 0, 0, 1}, 2, 0, false, false},
      {"kind outside 0-3", {0, 0, 0, 1}, 0, 4, false, false},
      {"no view while one is current", {0, 0, 0, 1}, 0, 0, true, false},
      {"the pool bound to another view", {0, 0, 0, 1}, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    Frame f = FreshFrame();
    // The pool is bound to a chunk that is neither the current view nor the request's, so the
    // request cannot be placed in the pool's space.
    if (c.bound_elsewhere) f.pool->bound_view = GuestAddress(qt::NewTestChunk());
    DecalRequest r = qt::DecalAt(0.0f, 0.0f, 0.0f, c.no_view ? nullptr : f.view, c.type, c.kind);
    r.position = c.position;
    AddDecal(f.pool, &r);
    // The chain and the free list are checked along with the count, because a request refused only
    // after AllocDecalBlock would leave an empty block linked in chain 0.
    if (f.pool->live_count != 0 || f.pool->chains[0] != 0 || f.pool->free_head != 0) QT_FAIL(c.label);
  }
}

QT_TEST(AddDecal, TheDescriptorMatrixLaysATypeZeroDecalAbove) {
  Frame f = FreshFrame();
  Matrix4x4 m{};
  // The rows of the matrix are read as axes: elements 4 to 6 are the normal, 8 to 10 the forward
  // axis and 12 to 14 the position.
  m.m[5] = 1.0f;                     // normal axis (0, 1, 0)
  m.m[8] = 1.0f;                     // forward axis (1, 0, 0)
  m.m[12] = 4.0f, m.m[13] = 5.0f, m.m[14] = 6.0f, m.m[15] = 1.0f;
  AddDecalFromDescriptor(&m, f.view);
  const DecalBlock& b = f.pool->blocks[0];
  QT_EXPECT_EQ(b.count, 1);
  QT_EXPECT_EQ(b.kind, 0);
  // Volatile keeps the compiler from working out the sum in advance. It is added at run time,
  // under the same rounding as the code being tested, which a bit-for-bit comparison needs.
  volatile f32 y = 5.0f;  // the module's own float add (the console's rounding)
  QT_EXPECT_BITS(b.places[0].y, y + 0.09f);
  QT_EXPECT_EQ(b.frames[0][4], -32768);
}

QT_TEST(UpdateDecals, NothingLiveLoadsNothing) {
  Frame f = FreshFrame();
  QT_EXPECT_EQ(UpdateDecalsVU0(f.pool, 0.02f), 0);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_load_decal_view"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_load_decal_type"), 0u);
}

QT_TEST(UpdateDecals, LivesRunOutAndTheBlockCloses) {
  // Sub-kind 0 lives 2.5 s, 1 lives 0 frames, 2 lives 1 s.
  const f32 lives[3] = {2.5f, 0.0f, 1.0f};
  // A step of 0.02 s takes one frame from a life, so the 1 s decal goes from 60 to 59 frames. A
  // step of 0 takes none, and even a decal with a life of 0 frames stays.
  struct Case {
    const char* label;
    u32 subs[3];
    u32 n;
    f32 dt;
    s16 count;         // left in the block
    u32 life1;         // the life word of slot 1 (when the block is kept)
    u32 live;
    bool drawn;        // in draw list 0
  } cases[] = {
      {"the middle one runs out", {0, 1, 2}, 3, 0.02f, 2, 59 * 64, 2, true},
      {"a 0-frame decal ages out at once", {1, 0, 0}, 1, 0.02f, 0, 0, 0, false},
      {"without ageing it stays and is drawn", {1, 0, 0}, 1, 0.0f, 1, 0, 1, true},
  };
  for (const Case& c : cases) {
    Frame f = FreshFrame(1u, lives, 3);
    for (u32 i = 0; i < c.n; ++i) {
      DecalRequest r = qt::DecalAt(static_cast<f32>(i), 0.0f, 0.0f, f.view, 0, 0, c.subs[i]);
      AddDecal(f.pool, &r);
    }
    // The answer is 1 because decals were live when the update began, including in the row where
    // the last of them dies during it.
    QT_EXPECT_EQ(UpdateDecalsVU0(f.pool, c.dt), 1);
    const DecalBlock& b = f.pool->blocks[0];
    if (b.count != c.count || f.pool->live_count != c.live) QT_FAIL(c.label);
    if ((f.pool->draw_lists[0] == GuestAddress(&b)) != c.drawn) QT_FAIL(c.label);
    // The decals stay packed: when slot 1 runs out, the one in slot 2 moves down with its life and
    // sub-kind. The vacated slot 2 must then carry the empty mark, or its old quad would remain.
    if (c.count == 2) {
      if (b.places[1].life != c.life1 || b.sub_kinds[1] != 2) QT_FAIL(c.label);
      if (b.quads_a[2][3] != kDecalEmptyQuadMark) QT_FAIL(c.label);
    }
    if (c.count == 0) {
      // Unlinked and freed in the same update.
      if (f.pool->chains[0] != 0 || f.pool->free_head != 0) QT_FAIL(c.label);
    }
  }
}

QT_TEST(UpdateDecals, AnEmptiedBlockLeavesItsChainAndTheNextIsStillAged) {
  const f32 lives[2] = {2.5f, 0.0f};
  Frame f = FreshFrame(1u, lives, 2);
  DecalRequest older = qt::DecalAt(0, 0, 0, f.view, 0, 0, 0);
  DecalRequest dying = qt::DecalAt(0, 0, 0, f.view, 0, 1, 1);
  AddDecal(f.pool, &older);   // block 0, kind 0
  AddDecal(f.pool, &dying);   // block 1, kind 1, at the chain's front
  // Block 1 is at the front of the chain and is unlinked during the walk. The walk must still go
  // on to block 0, whose life drops from 150 to 149 frames.
  UpdateDecalsVU0(f.pool, 0.02f);
  QT_EXPECT_EQ(f.pool->chains[0], GuestAddress(&f.pool->blocks[0]));
  QT_EXPECT_EQ(f.pool->free_head, 1);
  QT_EXPECT_EQ(f.pool->blocks[0].places[0].life, 149u * 64);
  QT_EXPECT_EQ(f.pool->draw_lists[1], 0u);
}

QT_TEST(UpdateDecals, AViewChangePassesBothMatricesOnce) {
  Frame f = FreshFrame();
  AddDecals(f.pool, f.view, 1, 0, 0);
  ChunkData* b = qt::NewTestChunk();
  // The pool was last drawn for f.view and the current view is now b. The first update passes a
  // matrix from each chunk and rebinds the pool to b; the second finds nothing changed and passes
  // 0 in place of the old view's matrix.
  f.pool->bound_view = GuestAddress(f.view);
  qt::UseDecalView(b);
  UpdateDecalsVU0(f.pool, 0.02f);
  UpdateDecalsVU0(f.pool, 0.02f);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_load_decal_view"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_decal_view", 0, 0), u64{GuestAddress(b) + 16});
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_decal_view", 0, 1), u64{GuestAddress(f.view) + 144});
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_decal_view", 1, 1), u64{0});
  QT_EXPECT_EQ(f.pool->bound_view, GuestAddress(b));
}

QT_TEST(UpdateDecals, BlocksOfAKindReachTheirDrawListInReverseWalkOrder) {
  Frame f = FreshFrame();
  AddDecals(f.pool, f.view, 33, 0, 1);  // chain: block 1, then block 0
  UpdateDecalsVU0(f.pool, 0.02f);
  // The walk meets block 1 first and puts each block at the front of its kind's draw list, so the
  // one met last, block 0, ends up leading.
  QT_EXPECT_EQ(f.pool->draw_lists[1], GuestAddress(&f.pool->blocks[0]));
  QT_EXPECT_EQ(f.pool->blocks[0].draw_next, GuestAddress(&f.pool->blocks[1]));
  QT_EXPECT_EQ(f.pool->blocks[1].draw_next, 0u);
  QT_EXPECT_EQ(f.pool->live_count, 33u);
}

QT_TEST(DecalWords, TheCopyTakesTheSecondAndThirdWordsAndAnswersTheTarget) {
  u32* target = reinterpret_cast<u32*>(qt::NewBlock(16));
  u32* source = reinterpret_cast<u32*>(qt::NewBlock(16));
  for (u32 i = 0; i < 4; ++i) {
    // The high digit tells the two buffers apart and the low digit gives the position, so a word
    // copied from the wrong place would be recognised by its value.
    target[i] = 0xA0u + i;
    source[i] = 0xB0u + i;
  }
  QT_EXPECT_EQ(CopyDecalWordPair(GuestAddress(target), GuestAddress(source)), GuestAddress(target));
  QT_EXPECT_EQ(target[0], 0xA0u);
  QT_EXPECT_EQ(target[1], 0xB1u);
  QT_EXPECT_EQ(target[2], 0xB2u);
  QT_EXPECT_EQ(target[3], 0xA3u);
  QT_EXPECT_EQ(source[1], 0xB1u);
}
