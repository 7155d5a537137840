// Chunk links read from SM2 link bytes (the world's view and hull formats from the kit's fakes),
// their hull lists and point tests, and their removal.
#include "game/core/heap.h"
#include "game/instances/object_builder.h"
#include "game/libc/new.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/link_bytes.h"

using qr::fixtures::BoxHullBytes;
using qr::fixtures::ChunkLinksWriter;
using qr::fixtures::LinkViewBytes;

namespace {

constexpr float kLo[3] = {0.0f, 0.0f, 0.0f};
constexpr float kHi[3] = {1.0f, 1.0f, 1.0f};
constexpr float kLo2[3] = {4.0f, 0.0f, 0.0f};
constexpr float kHi2[3] = {5.0f, 1.0f, 1.0f};

ChunkLoader* LoaderWithLinks(ChunkLinksWriter& w) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* loader = qt::NewLoader(m, "room", 0);
  LoadChunkLinks(loader, qt::ReaderOver(w.data(), w.size()));
  return loader;
}

u32 Hulls(const ChunkLink* link) {
  u32 n = 0;
  for (const LinkHullList* h = link->hulls; h != nullptr; h = h->next) ++n;
  return n;
}

u32 Links(const ChunkLoader* loader) {
  u32 n = 0;
  for (const ChunkLink* l = loader->links; l != nullptr; l = l->next) ++n;
  return n;
}

bool NameIs(const ChunkLink* link, const char* text) { return StringsNotEqual(&link->target_name, text) == 0; }

}  // namespace

// What the bytes of the links sub-section give: each row a file and the list it makes (newest
// first: the file's last link heads the list).
QT_TEST(ChunkLinks, ReadFromTheLinksBytes) {
  const auto view = LinkViewBytes(0x80);
  const auto wall_view = LinkViewBytes(0x80 | qr::fixtures::kLinkViewHasWall);
  const auto box = BoxHullBytes(kLo, kHi);
  const auto box2 = BoxHullBytes(kLo2, kHi2);
  struct Case {
    const char* what;
    void (*write)(ChunkLinksWriter&, const qr::fixtures::ByteRun&, const qr::fixtures::ByteRun&,
                  const qr::fixtures::ByteRun&, const qr::fixtures::ByteRun&);
    u32 links;
    const char* head;   // the first link of the list
    u32 head_hulls;
    const char* second;  // the next one, or null
    u32 second_hulls;
  };
  using R = const qr::fixtures::ByteRun&;
  const Case cases[] = {
      {"no hull list: the next link starts after the view",
       [](ChunkLinksWriter& w, R v, R, R b, R) {
         w.Count(2).Link(0, "a", v.data(), v.size()).Link(0, "b", v.data(), v.size());
         (void)b;
       },
       2, "b", 0, "a", 0},
      {"one hull",
       [](ChunkLinksWriter& w, R v, R, R b, R) {
         w.Count(1).Link(1, "a", v.data(), v.size()).Hull(0, b.data(), b.size());
       },
       1, "a", 1, nullptr, 0},
      {"two hulls, then a plain link",
       [](ChunkLinksWriter& w, R v, R, R b, R b2) {
         w.Count(2).Link(1, "a", v.data(), v.size()).Hull(1, b.data(), b.size()).Hull(0, b2.data(), b2.size());
         w.Link(0, "c", v.data(), v.size());
       },
       2, "c", 0, "a", 2},
      {"a view with a load wall",
       [](ChunkLinksWriter& w, R, R wv, R, R) {
         w.Count(2).Link(0, "a", wv.data(), wv.size()).Link(0, "b", wv.data(), wv.size());
       },
       2, "b", 0, "a", 0},
      {"a count beyond the bytes: the links that are there",
       [](ChunkLinksWriter& w, R v, R, R, R) { w.Count(1000000).Link(0, "a", v.data(), v.size()); },
       1, "a", 0, nullptr, 0},
      {"a hull that promises another with no bytes left",
       [](ChunkLinksWriter& w, R v, R, R b, R) {
         w.Count(1).Link(1, "a", v.data(), v.size()).Hull(1, b.data(), b.size());
       },
       1, "a", 1, nullptr, 0},
      {"a negative count", [](ChunkLinksWriter& w, R v, R, R, R) { w.Count(-3).Link(0, "a", v.data(), v.size()); },
       0, nullptr, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    ChunkLinksWriter w;
    c.write(w, view, wall_view, box, box2);
    ChunkLoader* loader = LoaderWithLinks(w);
    QT_EXPECT_EQ(Links(loader), c.links);
    if (c.head == nullptr) continue;
    QT_ASSERT_TRUE(loader->links != nullptr);
    QT_EXPECT_TRUE(NameIs(loader->links, c.head));
    QT_EXPECT_EQ(Hulls(loader->links), c.head_hulls);
    QT_EXPECT_EQ(loader->links->view.flags & 0xFFFFu, 0x80u);
    if (c.second != nullptr) {
      QT_ASSERT_TRUE(loader->links->next != nullptr);
      QT_EXPECT_TRUE(NameIs(loader->links->next, c.second));
      QT_EXPECT_EQ(Hulls(loader->links->next), c.second_hulls);
      QT_EXPECT_TRUE(loader->links->next->previous == loader->links);
    }
  }
}

// A link count of 0 leaves the links the loader has.
QT_TEST(ChunkLinks, ACountOfZeroKeepsTheList) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* loader = qt::NewLoader(m, "room", 0);
  ChunkLink* old = qt::Link(loader, "kept", 0);
  ChunkLinksWriter w;
  w.Count(0);
  LoadChunkLinks(loader, qt::ReaderOver(w.data(), w.size()));
  QT_EXPECT_TRUE(loader->links == old);
  QT_EXPECT_TRUE(old->next == nullptr);
}

// A heap that refuses a link ends the reading: nothing is written through null, and the links
// already read stay.
QT_TEST(ChunkLinks, AHeapRefusingALinkEndsTheReading) {
  const auto view = LinkViewBytes(0);
  ChunkLinksWriter w;
  w.Count(2).Link(0, "a", view.data(), view.size()).Link(0, "b", view.data(), view.size());
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* loader = qt::NewLoader(m, "room", 0);
  ChunkLink* old = qt::Link(loader, "kept", 0);
  BinaryReader* reader = qt::ReaderOver(w.data(), w.size());
  const u32 word_at_zero = *GuestPointer<u32>(0x0);
  qt::ExhaustHeapCache();
  LoadChunkLinks(loader, reader);
  QT_EXPECT_TRUE(loader->links == old);
  QT_EXPECT_EQ(Links(loader), 1u);
  QT_EXPECT_EQ(*GuestPointer<u32>(0x0), word_at_zero);
}

// A hull list as long as the file makes it is read and freed without the module's call depth
// growing with it.
QT_TEST(ChunkLinks, ALongHullListIsReadAndFreedInALoop) {
  const auto view = LinkViewBytes(0);
  qr::fixtures::ByteRun tiny;  // a hull of no faces: 22 header bytes and a size of 0
  for (int i = 0; i < 26; ++i) tiny.Byte(0);
  auto* w = static_cast<ChunkLinksWriter*>(MemoryAllocate(sizeof(ChunkLinksWriter)));
  new (w) ChunkLinksWriter();
  w->Count(1).Link(1, "far", view.data(), view.size());
  const u32 nodes = 250;  // 30 bytes a node: near the writer's room
  for (u32 i = 0; i < nodes; ++i) w->Hull(i + 1 < nodes ? 1 : 0, tiny.data(), tiny.size());
  QT_ASSERT_FALSE(w->overflowed());
  ChunkLoader* loader = LoaderWithLinks(*w);
  QT_ASSERT_TRUE(loader->links != nullptr);
  QT_EXPECT_EQ(Hulls(loader->links), nodes);
  const u32 items = qt::HeapItemsInUse();
  UnlinkAll(loader);
  QT_EXPECT_TRUE(loader->links == nullptr);
  QT_EXPECT_EQ(items - qt::HeapItemsInUse(), nodes + 2);  // every node, the link and its name
}

// Reading a link again frees its old hull list first (each old hull destroyed in place).
QT_TEST(ChunkLinks, ReadingALinkAgainFreesItsOldHulls) {
  const auto view = LinkViewBytes(0);
  const auto box = BoxHullBytes(kLo, kHi);
  ChunkLinksWriter w;
  w.Word(1).Word(1).Raw("a", 1).Raw(view.data(), view.size()).Hull(1, box.data(), box.size()).Hull(0, box.data(), box.size());
  auto* link = static_cast<ChunkLink*>(MemoryAllocate(sizeof(ChunkLink)));
  InitChunkLink(link);
  ReadChunkLink(link, qt::ReaderOver(w.data(), w.size()));
  QT_ASSERT_EQ(Hulls(link), 2u);
  ChunkLinksWriter again;
  again.Word(0).Word(1).Raw("b", 1).Raw(view.data(), view.size());
  const u32 first_block = link->hulls->hull.data, second_block = link->hulls->next->hull.data;
  QT_ASSERT_NE(first_block, 0u);
  QT_ASSERT_NE(second_block, 0u);
  BinaryReader* reader = qt::ReaderOver(again.data(), again.size());
  const u32 items = qt::HeapItemsInUse();
  ReadChunkLink(link, reader);
  QT_EXPECT_TRUE(link->hulls == nullptr);
  QT_EXPECT_TRUE(NameIs(link, "b"));
  // Both nodes and both hulls' blocks went back; the nodes' embedded headers went with the nodes.
  QT_EXPECT_EQ(items - qt::HeapItemsInUse(), 4u);
}

// Points against a list of two boxes: the faces count as inside within 5e-5.
QT_TEST(ChunkLinks, PositionsInTheHullsOfALink) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLink* link = qt::Link(qt::NewLoader(m, "room", 0), "far", 0);
  qt::AddBoxHull(link, Vector4{0, 0, 0, 1}, Vector4{1, 1, 1, 1});
  qt::AddBoxHull(link, Vector4{4, 0, 0, 1}, Vector4{5, 1, 1, 1});
  struct Case {
    Vector4 p;
    s32 inside;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, 1},    {{1.0f, 0.5f, 0.5f, 1}, 1},     {{1.00004f, 0.5f, 0.5f, 1}, 1},
      {{1.0001f, 0.5f, 0.5f, 1}, 0}, {{4.5f, 0.5f, 0.5f, 1}, 1},     {{2.5f, 0.5f, 0.5f, 1}, 0},
      {{0.0f, 0.0f, 0.0f, 1}, 1},    {{-0.0001f, 0.5f, 0.5f, 1}, 0},
  };
  for (const Case& c : cases) QT_EXPECT_EQ(IsPositionInLinkHulls(link->hulls, &c.p), c.inside);
  QT_EXPECT_EQ(IsPositionInLinkHulls(nullptr, &cases[0].p), 0);
}

// Unlinking every link: with the SM2 side's chunk the registered views leave its list; without one
// every link is freed all the same; the links' references to their targets go with them.
QT_TEST(ChunkLinks, UnlinkAllWithAndWithoutAChunk) {
  const bool both[] = {false, true};
  for (const bool with_chunk : both) {
    ChunkLoadingManager* m = qt::NewStreamingManager(5);
    ChunkLoader* loader = qt::NewLoader(m, "room", 0);
    ChunkLoader* far = qt::NewLoader(m, "far", 15);
    ChunkLink* a = qt::Link(loader, "far", 0);
    ChunkLink* b = qt::Link(loader, "other", 0);
    a->target = AddLoaderReference(far);
    ChunkData* chunk = nullptr;
    if (with_chunk) {
      chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
      CreateChunkData(chunk, GetChunkListData_(), "room");
      AssignChunkData(&loader->sm2->chunk_holder, chunk);
      ChunkDataLink(chunk, &a->view);
      ChunkDataLink(chunk, &b->view);
    }
    qt::ClearCalls();
    UnlinkAll(loader);
    QT_EXPECT_TRUE(loader->links == nullptr);
    QT_EXPECT_TRUE(far->reference == nullptr);  // the last holder dropped the record
    if (with_chunk) QT_EXPECT_EQ(chunk->link_views, 0u);
  }
}

// The builder registry's hull-list builder makes an empty node for its id only.
QT_TEST(ChunkLinks, TheHullListBuilder) {
  ObjectBuilder* builder = qt::NewRecord<ObjectBuilder>();
  builder->table = qt::ClassTable::New(4).Entry(kBuilderBuildSlot, &BuildLinkHullListObject).address();
  ObjectBuilderList* list = GetObjectBuilderList();
  QT_ASSERT_TRUE(RegisterObjectBuilder(list, builder));
  const u32 made = BuildObject(list, kLinkHullListClass, 0);
  QT_ASSERT_NE(made, 0u);
  const LinkHullList* node = GuestPointer<LinkHullList>(made);
  QT_EXPECT_EQ(node->flags, 0u);
  QT_EXPECT_TRUE(node->next == nullptr);
  QT_EXPECT_EQ(node->hull.data, 0u);
  QT_EXPECT_EQ(BuildObject(list, kLinkHullListClass + 1, 0), 0u);
  DestroyLinkHullListBuilder(builder, 0);
  QT_EXPECT_EQ(builder->table, qr::guest::kBuilderBaseFunctions);
}
