// Game objects read from items the code-item writer makes (with and without property lists and
// references, counts that claim more than the item holds), id chains across full nodes, the
// iterator, script packs, code models, the builder's default records, and destruction returning
// every block.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_props.h"
#include "game/loading/binary_reader.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"
#include "tests/game/objects/code_sections.h"

namespace {

using qr::fixtures::CodeItemWriter;

// One writer serves the whole file, so it must have room for the largest item built here: the
// 2,000 ids of the long chain test, 4,000 bytes besides their count.
CodeItemWriter g_item;
// Empties the shared writer and hands it out again. References from earlier calls name the same
// writer, so an item has to be read before the next call replaces its bytes.
CodeItemWriter& Item() {
  g_item.Clear();
  return g_item;
}

// Over() builds each reader in this one place, so only the latest stream is usable. Tests come
// back to it after a read to ask how many bytes were left unread.
BinaryReader g_reader_room;
Stream* Over(qr::fixtures::ScriptItemWriter& w) { return AsStream(CreateBinReader(&g_reader_room, w.data(), w.size(), 0, 64)); }

// Allocates the object's block and constructs the object from the item. The resource word is
// filled with ones first so a test can tell the bits construction clears from those it leaves
// alone. The caller owns the result and gives it back with DestroyGameObject.
GameObject* Read(CodeItemWriter& w) {
  auto* o = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  o->resource = 0xFFFFFFFFu;
  return CreateGameObject(o, Over(w));
}

// Tests take this count before and after their work; an equal count means that every block taken
// in between was returned.
u32 Items() { return qt::HeapItemsInUse(); }

const u16* IdsOf(const ObjectArray<u16>& a) { return GuestPointer<u16>(a.items); }

}  // namespace

QT_TEST(GameObjects, AnObjectWithoutListAndReferencesGoesStraightToItsPack) {
  CodeItemWriter& w = Item();
  const u16 sounds[] = {9, 10};
  // The five id arrays have a fixed order and an empty one still needs its Ids(0). OGI ids come
  // first, animations second, scripts third and sounds last, which is why four empty arrays
  // precede the sounds here.
  w.ObjectHeader(0x00500ABCu, 0x11223344u, 0x00000002u).Name("lamp").Receivers(0).Ids(0).Ids(0).Ids(0).Ids(0).Ids(2, sounds);
  w.W(0x12345600u);  // the append pack's word (low byte 0: no commands)
  GameObject* o = Read(w);
  QT_EXPECT_EQ(o->resource, 0xFFFC0000u);  // the low 18 bits cleared, the rest kept
  QT_EXPECT_EQ(o->id, -1);
  QT_EXPECT_EQ(o->flags, 0x00500ABCu);  // bit 28 stays clear
  QT_EXPECT_EQ(o->header2, 0x11223344u);
  QT_EXPECT_EQ(o->name.length, 4u);
  QT_EXPECT_EQ(o->receivers, 0u);
  QT_EXPECT_EQ(o->receiver_count, 0u);
  QT_EXPECT_TRUE(o->properties == nullptr);
  QT_EXPECT_TRUE(o->references == nullptr);
  QT_ASSERT_EQ(o->sounds.count, 2u);
  QT_EXPECT_EQ(IdsOf(o->sounds)[1], 10u);
  QT_EXPECT_EQ(o->append.word, 0x12345600u);
  QT_EXPECT_EQ(o->append.commands, 0u);
  // Nothing is left over: with neither flag bit set, the word straight after the id arrays was
  // taken as the append pack.
  QT_EXPECT_EQ(StreamBytesLeft(AsStream(&g_reader_room)), 0u);
}

QT_TEST(GameObjects, AFullItemAndItsDestructionReturnEveryBlock) {
  const u32 before = Items();
  CodeItemWriter& w = Item();
  objects_test::WriteCrate(w);
  GameObject* o = Read(w);
  QT_EXPECT_EQ(o->flags & (1u << 28), 1u << 28);  // it owns its property list
  QT_ASSERT_TRUE(o->properties != nullptr);
  QT_EXPECT_EQ(o->properties->table, qr::guest::kInstancePropsListMethods);
  QT_ASSERT_EQ(o->receiver_count, 2u);
  QT_EXPECT_EQ(*GetTriggerReceiver(o, 1), 0xAABB0002u);
  // The receivers address points at the first element; the array's header starts 16 bytes before
  // it and opens with the element count.
  QT_EXPECT_EQ(GuestPointer<u32>(o->receivers - 16)[0], 2u);  // the array header's count
  QT_ASSERT_EQ(o->ogis.count, 2u);
  QT_EXPECT_EQ(IdsOf(o->ogis)[0], 7u);
  QT_ASSERT_TRUE(o->references != nullptr);
  // Bits 4 and 6 are set, for scripts and sounds: 0x10 + 0x40 = 0x50. A kind whose bit is clear
  // has a null list, as list 0 shows.
  QT_EXPECT_EQ(o->references->mask, 0x50u);
  QT_EXPECT_TRUE(o->references->lists[0] == nullptr);
  QT_ASSERT_TRUE(o->references->lists[6] != nullptr);
  // In a chain's last node, link is the number of ids held, here the single sound id. Unused
  // places after it hold 0xFFFF.
  QT_EXPECT_EQ(o->references->lists[6]->link, 1u);
  QT_EXPECT_EQ(o->references->lists[6]->ids[0], 5u);
  QT_EXPECT_EQ(o->references->lists[6]->ids[1], 0xFFFFu);
  QT_EXPECT_EQ(o->append.word, 0x100u);
  DestroyGameObject(o, 3);
  QT_EXPECT_EQ(Items(), before);
}

QT_TEST(GameObjects, CountsPastTheItemsEndAreReadAsAbsent) {
  const struct {
    const char* label;
    u32 receivers;
    u32 ogi_count;
  } cases[] = {{"receivers claim 4,000 words", 4000, 0}, {"an id array claims 60,000 ids", 0, 60000}};
  for (const auto& c : cases) {
    const u32 before = Items();
    CodeItemWriter& w = Item();
    // Only the counts are large; no receivers or ids follow them. The name stands before both
    // counts, so it is still read whole in either case.
    w.ObjectHeader(CodeItemWriter::kHasReferences, 0, 0).Name("cut").Receivers(c.receivers).Ids(c.ogi_count);
    w.W(1).W(1);
    GameObject* o = Read(w);
    QT_EXPECT_EQ(o->receiver_count, 0u);
    QT_EXPECT_EQ(o->receivers, 0u);
    QT_EXPECT_EQ(o->ogis.count, 0u);
    QT_EXPECT_EQ(o->name.length, 3u);
    DestroyGameObject(o, 3);
    QT_EXPECT_EQ(Items(), before);
  }
}

// An animation slot comes from script data (a do-animation command's slot list): one past the
// object's array names no animation, where it read the words after the array.
QT_TEST(GameObjects, AnimationSlotsPastTheArrayNameNoAnimation) {
  CodeItemWriter& w = Item();
  const u16 animations[] = {0x31, 0x32};
  w.ObjectHeader(0, 0, 0).Name("hero").Receivers(0).Ids(0).Ids(2, animations).Ids(0).Ids(0).Ids(0).W(0);
  GameObject* o = Read(w);
  // This reuses the writer behind w, which is fine because o has already been read. With no
  // animation ids at all, even slot 0 is past the end.
  GameObject* none = Read(Item().ObjectHeader(0, 0, 0).Name("").Receivers(0).NoIds().W(0));
  const struct {
    const GameObject* object;
    u32 slot;
    u16 id;
  } cases[] = {{o, 0, 0x31}, {o, 1, 0x32}, {o, 2, 0xFFFF}, {o, 200, 0xFFFF}, {none, 0, 0xFFFF}};
  for (const auto& c : cases) {
    // Starting from 0 shows that the call really writes 0xFFFF for a slot without an animation,
    // rather than leaving the output untouched.
    u16 id = 0;
    GetAnimID_FromObject(&id, c.object, c.slot);
    QT_EXPECT_EQ(id, c.id);
  }
  DestroyGameObject(o, 3);
  DestroyGameObject(none, 3);
}

QT_TEST(IdChains, SixteenIdsFillOneNodeAndTheSeventeenthAddsOne) {
  IdChain* head = NewIdChainNode();
  for (u16 i = 0; i < 16; ++i) AppendToIdChain(head, &i);
  QT_EXPECT_EQ(head->link, 16u);
  QT_EXPECT_EQ(IdChainCount(head), 16u);
  const u16 seventeenth = 0x4321;
  IdChain* second = AppendToIdChain(head, &seventeenth);
  QT_ASSERT_TRUE(second != nullptr && second != head);
  // The full head's link changes meaning: it was the count 16 and is now the address of the next
  // node. Code that reads link as a count must first know that the node is the last one.
  QT_EXPECT_EQ(head->link, GuestAddress(second));
  QT_EXPECT_EQ(second->link, 1u);
  QT_EXPECT_EQ(second->ids[0], 0x4321u);
  QT_EXPECT_EQ(second->ids[1], 0xFFFFu);
  IdChainIterator it;
  InitIdChainIterator(&it, head);
  QT_EXPECT_EQ(it.table, qr::guest::kIdChainIteratorMethods);
  u32 seen = 0;
  for (IdChainIteratorFirst(&it); !IdChainIteratorIsDone(&it); IdChainIteratorNext(&it)) {
    // Ids come back in the order they were appended: 0 to 15 from the head, then 0x4321 from the
    // second node.
    QT_EXPECT_EQ(*GetNextObjectElemIdAddress(&it), seen < 16 ? seen : 0x4321u);
    seen += 1;
  }
  QT_EXPECT_EQ(seen, 17u);
  const u32 items = Items();
  FreeIdChain(head, 1);
  QT_EXPECT_EQ(Items(), items - 2);
}

QT_TEST(IdChains, ReadingReplacesTheNodesAfterTheHeadAndLongChainsAreFreedInALoop) {
  u16 ids[2000];
  for (u16 i = 0; i < 2000; ++i) ids[i] = i;
  IdChain* head = NewIdChainNode();
  // Taken with only the head allocated. At 16 ids a node, 2,000 ids need 125 nodes, so the short
  // read that follows has to return the 124 behind the head for the count to match again.
  const u32 items = Items();
  ReadIdChain(head, Over(Item().Ids(2000, ids)));
  QT_EXPECT_EQ(IdChainCount(head), 2000u);
  ReadIdChain(head, Over(Item().Ids(3, ids + 10)));
  QT_EXPECT_EQ(head->link, 3u);
  QT_EXPECT_EQ(head->ids[2], 12u);
  QT_EXPECT_EQ(head->ids[3], 3u);  // past the count: what the head held before
  QT_EXPECT_EQ(Items(), items);
  // An empty chain iterates nothing.
  ReadIdChain(head, Over(Item().Ids(0)));
  IdChainIterator it;
  InitIdChainIterator(&it, head);
  IdChainIteratorFirst(&it);
  QT_EXPECT_TRUE(IdChainIteratorIsDone(&it));
}

QT_TEST(GameObjects, TheUnresolvedReferenceListIsReadAndFreed) {
  const u32 before = Items();
  const u16 ids[] = {1, 2, 3};
  auto* r = static_cast<ResourceReferences*>(MemoryAllocate(sizeof(ResourceReferences)));
  InitResourceReferences(r);
  ReadResourceReferences(r, Over(Item().References(0x1A0).IdList(3, ids).IdList(1, ids)));  // bits 5, 7, 8
  // 0x1A0 is 0x100 + 0x80 + 0x20. Only bit 5 produces a list in the record, holding the three ids
  // written first.
  QT_EXPECT_EQ(r->mask, 0x1A0u);  // bits above 6 stay in the mask
  QT_ASSERT_TRUE(r->lists[kReferencedUnused] != nullptr);
  QT_EXPECT_EQ(r->lists[kReferencedUnused]->link, 3u);
  for (u32 i = 0; i < kReferenceLists; ++i) {
    if (i != kReferencedUnused) QT_EXPECT_TRUE(r->lists[i] == nullptr);
  }
  DestroyResourceReferences(r, 1);
  QT_EXPECT_EQ(Items(), before);
}

QT_TEST(ScriptPacks, OnlyALowByteAnnouncesCommands) {
  qt::RegisterScriptFactories();
  ScriptPack pack{};
  LoadScriptPack(&pack, Over(Item().W(0xFFFFFF00u).Command(207)));
  QT_EXPECT_EQ(pack.word, 0xFFFFFF00u);
  QT_EXPECT_EQ(pack.commands, 0u);
  // The four bytes left are the command, which stays unread because the low byte of 0xFFFFFF00 is
  // 0, however many higher bits are set.
  QT_EXPECT_EQ(StreamBytesLeft(AsStream(&g_reader_room)), 4u);
  LoadScriptPack(&pack, Over(Item().W(0x01u).Command(207)));
  QT_EXPECT_NE(pack.commands, 0u);
  DestroyScriptPack(&pack);
  QT_EXPECT_EQ(pack.commands, 0u);
}

QT_TEST(CodeModels, PacksWithTheirWordsAndOneCommandList) {
  qt::RegisterScriptFactories();
  const u32 before = Items();
  const struct {
    const char* label;
    u32 packs;
  } cases[] = {{"no packs", 0}, {"two packs", 2}};
  for (const auto& c : cases) {
    CodeItemWriter& w = Item();
    // The pack count sits in bits 16 to 23. Two packs give 0xAB021234, and the check on the word
    // below masks that byte out to compare the rest.
    w.W(0xAB000000u | (c.packs << 16) | 0x1234u);
    // The first pack announces commands, the second does not.
    for (u32 i = 0; i < c.packs; ++i) {
      if (i == 0) {
        w.W(1u).Command(207);
      } else {
        w.W(0x100u);
      }
      // Each pack is followed by its own 16-bit word, after the pack's commands if it has some.
      // The second pack's word is 0x71.
      w.Short(static_cast<u16>(0x70 + i));
    }
    w.Command(207);
    auto* m = static_cast<CodeModel*>(MemoryAllocate(sizeof(CodeModel)));
    InitDefaultCodeModel(m);
    ReadCodeModel(m, Over(w));
    QT_EXPECT_EQ(CodeModelPackCount(m), c.packs);
    QT_EXPECT_EQ(m->word & 0xFF00FFFFu, 0xAB001234u);
    QT_EXPECT_NE(m->commands, 0u);  // the list is read whatever the pack count
    if (c.packs != 0) {
      auto* packs = GuestPointer<ScriptPack>(m->packs);
      QT_EXPECT_NE(packs[0].commands, 0u);
      QT_EXPECT_EQ(packs[1].commands, 0u);
      QT_EXPECT_EQ(GuestPointer<u16>(m->words)[1], 0x71u);
    }
    DestroyCodeModel(m, 1);
    QT_EXPECT_EQ(Items(), before);
  }
}

QT_TEST(CodeModels, APackCountTheItemCannotHoldIsCut) {
  qt::RegisterScriptFactories();
  auto* m = static_cast<CodeModel*>(MemoryAllocate(sizeof(CodeModel)));
  InitDefaultCodeModel(m);
  // Each pack takes six bytes here, a 4-byte word and a 2-byte one, so the twelve bytes after the
  // header hold two packs and the count is cut from 255 to 2.
  ReadCodeModel(m, Over(Item().W(0x00FF0000u).W(0).Short(1).W(0).Short(2)));  // 255 packs claimed
  QT_EXPECT_EQ(CodeModelPackCount(m), 2u);
  QT_EXPECT_EQ(GuestPointer<u16>(m->words)[1], 2u);
  DestroyCodeModel(m, 1);
}

QT_TEST(GameObjectBuilder, DefaultRecordsByClassId) {
  GameObjectBuilder builder;
  InitGameObjectBuilder(&builder);
  // Goes through the builder's class table, as a caller knowing only the class id would. The
  // result is a guest address, 0 when the id has no default. The -5 passed along does not become
  // the record's id, which is -1 for the object and the code model.
  auto build = [&](u32 id) { return CallClassTable(&builder, kBuilderBuildSlot, id, -5); };
  auto* o = GuestPointer<GameObject>(build(0x1B02));
  QT_ASSERT_TRUE(o != nullptr);
  QT_EXPECT_EQ(o->id, -1);
  // Bit 28 is clear in this default, so the object does not count as owning a property list.
  QT_EXPECT_EQ(o->flags, 0x0FFFF000u);
  QT_EXPECT_EQ(o->name.text, 0u);
  QT_EXPECT_TRUE(o->references == nullptr);
  auto* m = GuestPointer<CodeModel>(build(0x1B13));
  // Bits 16 to 23 are 0, which makes the default a code model without packs.
  QT_EXPECT_EQ(m->word, 0x0000FFFFu);
  QT_EXPECT_EQ(m->id, -1);
  auto* list = GuestPointer<InstancePropsList>(build(0x1B04));
  QT_EXPECT_EQ(list->table, qr::guest::kInstancePropsListMethods);
  QT_EXPECT_EQ(list->header, 0u);
  const struct {
    u32 id, bytes, table;
  } named[] = {{0x1B0B, 160, qr::guest::kNamedRecord1B0BMethods},
               {0x1B14, 40, qr::guest::kNamedRecord1B14Methods},
               {0x1B16, 80, qr::guest::kNamedRecord1B16Methods}};
  for (const auto& n : named) {
    auto* r = GuestPointer<NamedRecordBase>(build(n.id));
    QT_ASSERT_TRUE(r != nullptr);
    QT_EXPECT_EQ(r->table, n.table);
    QT_EXPECT_EQ(r->reserved20, -1);
    QT_EXPECT_EQ(r->byte24, 1u);
    if (n.id == 0x1B16) QT_EXPECT_EQ(GuestPointer<s32>(GuestAddress(r) + 64)[0], -1);
    // The three classes differ, so each record is destroyed through its own class table instead of
    // by a named function.
    CallClassTableAt(r, 28, kDestructorSlot, 3u);
  }
  QT_EXPECT_NE(build(0x1B18), 0u);
  QT_EXPECT_EQ(build(0x1B0E), 0u);  // a class id without a default
  QT_EXPECT_EQ(build(0x1B03), 0u);
  QT_EXPECT_EQ(build(0), 0u);
  DestroyGameObject(o, 3);
  DestroyCodeModel(m, 3);
  FreeInstancePropsList_(list, 1);
}
