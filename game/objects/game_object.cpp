/*
 * Builds, reads and destroys game objects together with the id chains, reference lists and script
 * packs that hang from them. CreateGameObject clears an object and lets ReadGameObject take its
 * fields from a stream in a fixed order, and DestroyGameObject later gives back what was
 * allocated. Counts in the stream are checked against the bytes left, and a failed check moves the
 * stream to its end so that later reads do not pick up misplaced data. Id chains use one word per
 * node as either a count or a link, a rule that every chain function depends on. A builder also
 * makes empty records by class id.
 */
#include "game/objects/game_object.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_props.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/loading/resource_set.h"
#include "game/objects/code_model.h"
#include "game/script/script_records.h"

namespace {

// The 0 is what the caller gets if the read stores nothing, and both a count and a mask of 0 mean
// that nothing follows.
u32 Word(Stream* stream) {
  u32 v = 0;
  StreamReadUInt(stream, &v);
  return v;
}

// A count of items of `bytes` each that the stream cannot hold is read as 0, and the stream is
// left at its end (the rest of the item is absent).
u32 FittingCount(Stream* stream, u32 count, u32 bytes) {
  // The product is taken in 64 bits. In 32 bits a count of 0x40000000 with 4-byte items would wrap
  // to 0 and pass for any stream.
  if (u64{count} * bytes <= StreamBytesLeft(stream)) return count;
  StreamSetEOF(stream);
  return 0;
}

// Arrays are known by the address of their first item, while the allocation starts
// kObjectArrayHeader bytes earlier, so that distance is taken off before freeing. An address of 0
// means no array.
void FreeArray(u32 first) {
  if (first != 0) MemoryDeallocate_(GuestPointer<void>(first - kObjectArrayHeader));
}
void FreeIds(ObjectArray<u16>* a) {
  // Address and count are cleared together, so a second call finds nothing to free.
  FreeArray(a->items);
  a->items = 0;
  a->count = 0;
}

// Replaces the receiver list. The old array is freed first, so the field must hold 0 or a valid
// array on entry; CreateGameObject ensures this by clearing the object.
void ReadReceivers(GameObject* object, Stream* stream) {
  FreeArray(object->receivers);
  object->receivers = 0;
  const u32 count = FittingCount(stream, Word(stream), 4);
  object->receiver_count = count;
  if (count == 0) return;
  auto* block = static_cast<u32*>(QR_ALLOCATE2(count * 4 + kObjectArrayHeader, "ReadReceivers"));
  if (block == nullptr) {
    // The count must not promise items that have no array. Moving to the end keeps the unread
    // receiver words from being taken for the id lists that follow.
    object->receiver_count = 0;
    StreamSetEOF(stream);
    return;
  }
  // The count is also stored at the start of the block, ahead of the items. For three receivers
  // the block takes 12 bytes plus the header, and `receivers` points past the header.
  block[0] = count;
  u32* words = block + kObjectArrayHeader / 4;
  for (u32 i = 0; i < count; ++i) words[i] = Word(stream);
  object->receivers = GuestAddress(words);
}

// `link` has two meanings: up to kIdChainNodeIds it is the number of ids in this last node, above
// that it is the address of the next node. This works because no node's address is that small.
IdChain* NextNode(const IdChain* node) {
  return node->link > kIdChainNodeIds ? GuestPointer<IdChain>(node->link) : nullptr;
}

// The last node of a chain (the one whose link word is its id count).
IdChain* LastNode(IdChain* node) {
  while (IdChain* next = NextNode(node)) node = next;
  return node;
}

// Appends into the last node, adding one when it is full; the node that took the id, or null.
IdChain* AppendAtEnd(IdChain* last, u16 id) {
  if (last->link >= kIdChainNodeIds) {
    IdChain* node = NewIdChainNode();
    if (node == nullptr) return nullptr;
    // The count gives way to the address, which loses nothing: a node with a successor is full by
    // definition.
    last->link = GuestAddress(node);
    last = node;
  }
  last->ids[last->link] = id;
  last->link += 1;
  return last;
}

}  // namespace

// ---- game objects ----

GameObject* CreateGameObject(GameObject* object, Stream* stream) {
  // Read before the memset, which would wipe it. The caller must have set this word, as everything
  // but the kResourceMadeClear bits carries over.
  const u32 resource = object->resource & ~kResourceMadeClear;
  memset(object, 0, sizeof(GameObject));
  object->resource = resource;
  object->id = -1;
  ReadGameObject(object, stream);
  return object;
}

// The order of the reads is the order of the data and cannot be changed. The pointers must be
// cleared beforehand, since the array readers free what they find.
void ReadGameObject(GameObject* object, Stream* stream) {
  // Twelve bytes go in at once, starting at `flags` and running on into the fields behind it, so
  // those fields must stay adjacent. The flags must come first because they tell which optional
  // parts follow.
  StreamReadBytes(stream, &object->flags, 12, 1);
  GetGameResourceName_(&object->name, stream);
  ReadReceivers(object, stream);
  ReadIds(&object->ogis, stream);
  ReadIds(&object->animations, stream);
  ReadIds(&object->scripts, stream);
  ReadIds(&object->fourth, stream);
  ReadIds(&object->sounds, stream);
  object->properties = nullptr;
  if ((object->flags & kObjectHasProperties) != 0) {
    auto* list = QR_NEW(InstancePropsList, "ReadGameObject");
    if (list != nullptr) object->properties = InitInstanceProperties(list, stream);
  }
  object->references = nullptr;
  if ((object->flags & kObjectHasReferences) != 0) {
    auto* references = QR_NEW(ResourceReferences, "ReadGameObject");
    if (references != nullptr) {
      InitResourceReferences(references);
      ReadResourceReferences(references, stream);
      object->references = references;
    }
  }
  // Ownership is derived from the pointer, not taken from the stream, so a stored bit cannot claim
  // properties that were never made.
  if (object->properties != nullptr) {
    object->flags |= kObjectOwnsProperties;
  } else {
    object->flags &= ~kObjectOwnsProperties;
  }
  LoadScriptPack(&object->append, stream);
}

void InitGameObjectScriptAppend(ScriptPack* pack) {
  pack->word = 0;
  pack->commands = 0;
}

// The same start as CreateGameObject but with default flags and no stream; here too the resource
// word must be set before the call.
void InitDefaultGameObject(GameObject* object) {
  const u32 resource = object->resource & ~kResourceMadeClear;
  memset(object, 0, sizeof(GameObject));
  object->resource = resource;
  object->id = -1;
  object->flags = kDefaultObjectFlags;
  InitGameObjectScriptAppend(&object->append);
}

// Gives 0xFFFF for a slot past the end or for an object without animations, so callers need not
// check the count.
void GetAnimID_FromObject(u16* out, const GameObject* object, u32 slot) {
  const bool held = object->animations.items != 0 && slot < object->animations.count;
  *out = held ? GuestPointer<u16>(object->animations.items)[slot] : 0xFFFF;
}

// No range check: `i` must be below receiver_count, and the object must have receivers.
u32* GetTriggerReceiver(GameObject* object, u32 i) {
  return GuestPointer<u32>(object->receivers) + i;
}

// Pointers are cleared as their targets go. Properties are destroyed only when the ownership bit
// is set; otherwise the object just lets go of them. Bit 0 of `flags` also frees the object
// itself.
void DestroyGameObject(GameObject* object, u32 flags) {
  if ((object->flags & kObjectOwnsProperties) != 0 && object->properties != nullptr) {
    CallClassTableAt(object->properties, InstancePropsList::kTableWord, kDestructorSlot, 3u);
  }
  object->properties = nullptr;
  if (object->references != nullptr) DestroyResourceReferences(object->references, 3);
  object->references = nullptr;
  FreeIds(&object->sounds);
  FreeIds(&object->fourth);
  FreeIds(&object->scripts);
  FreeIds(&object->animations);
  FreeIds(&object->ogis);
  FreeArray(object->receivers);
  object->receivers = 0;
  DestroyScriptPack(&object->append);
  StringDelete(&object->name);
  if ((flags & 1) != 0) MemoryDeallocate2_(object);
}

// ---- references and id chains ----

void InitResourceReferences(ResourceReferences* references) {
  memset(references, 0, sizeof(ResourceReferences));
}

// Each set mask bit stands for one chain in the stream, lowest bit first. Mask 5 (binary 101)
// means two chains, for lists 0 and 2, and list 1 becomes null. Old list pointers are overwritten,
// so the record should be empty on entry.
void ReadResourceReferences(ResourceReferences* references, Stream* stream) {
  references->mask = Word(stream);
  for (u32 bit = 0; bit < kReferenceLists; ++bit) {
    references->lists[bit] = nullptr;
    if ((references->mask & (1u << bit)) == 0) continue;
    IdChain* head = NewIdChainNode();
    if (head == nullptr) continue;
    ReadIdChain(head, stream);
    references->lists[bit] = head;
  }
}

void DestroyResourceReferences(ResourceReferences* references, u32 flags) {
  for (IdChain*& list : references->lists) {
    if (list != nullptr) FreeIdChain(list, 1);
    list = nullptr;
  }
  if ((flags & 1) != 0) MemoryDeallocate2_(references);
}

// A link of 0 makes the new node an empty last node, ready for AppendAtEnd. Unused places hold
// 0xFFFF.
IdChain* NewIdChainNode() {
  auto* node = QR_NEW(IdChain, "NewIdChainNode");
  if (node == nullptr) return nullptr;
  node->link = 0;
  for (u16& id : node->ids) id = 0xFFFF;
  return node;
}

void ReadIdChain(IdChain* head, Stream* stream) {
  // Frees only the nodes behind the head, which is then reused; its address may already be held
  // elsewhere.
  if (head->link > kIdChainNodeIds) FreeIdChain(GuestPointer<IdChain>(head->link), 1);
  head->link = 0;
  const u32 count = FittingCount(stream, Word(stream), 2);
  // Appending at the last node gives the chain every append from the head would.
  IdChain* last = head;
  for (u32 i = 0; i < count; ++i) {
    u16 id = 0xFFFF;
    StreamReadBytes(stream, &id, 2, 1);
    last = AppendAtEnd(last, id);
    // Ids read so far stay in the chain, which is still well formed.
    if (last == nullptr) {
      StreamSetEOF(stream);
      return;
    }
  }
}

// Walks the chain on every call, so for many ids it is cheaper to carry the last node along, as
// ReadIdChain does.
IdChain* AppendToIdChain(IdChain* head, const u16* id) { return AppendAtEnd(LastNode(head), *id); }

void FreeIdChain(IdChain* node, u32 flags) {
  IdChain* next = NextNode(node);
  while (next != nullptr) {
    // The successor is fetched before the node that names it is freed.
    IdChain* after = NextNode(next);
    MemoryDeallocate2_(next);
    next = after;
  }
  // A head that had successors becomes empty, so it does not point at freed nodes. A head without
  // successors keeps its count and ids unless bit 0 frees it.
  node->link = node->link > kIdChainNodeIds ? 0 : node->link;
  if ((flags & 1) != 0) MemoryDeallocate2_(node);
}

// Every node with a successor counts as full and the last adds its link: three nodes with 2 ids in
// the last give 2 * kIdChainNodeIds + 2.
u32 IdChainCount(const IdChain* head) {
  u32 n = 0;
  while (head->link > kIdChainNodeIds) {
    n += kIdChainNodeIds;
    head = GuestPointer<IdChain>(head->link);
  }
  return n + head->link;
}

// Leaves the iterator in the done state. IdChainIteratorFirst has to be called before an id can be
// read.
IdChainIterator* InitIdChainIterator(IdChainIterator* it, IdChain* head) {
  it->table = qr::guest::kIdChainIteratorMethods;
  it->head = head;
  it->node = nullptr;
  it->index = 0;
  return it;
}

void IdChainIteratorFirst(IdChainIterator* it) {
  // An empty head is done at once, so IsDone is false only while there is an id to read.
  it->node = it->head != nullptr && it->head->link != 0 ? it->head : nullptr;
  it->index = 0;
}

bool IdChainIteratorIsDone(const IdChainIterator* it) { return it->node == nullptr; }

void IdChainIteratorNext(IdChainIterator* it) {
  if (it->node == nullptr) return;
  it->index += 1;
  // In the last node the link is the limit; in the others the node's full size is. The step to a
  // next node needs no check for emptiness, because AppendAtEnd adds a node only together with an
  // id.
  if (it->node->link <= kIdChainNodeIds) {
    if (it->index >= it->node->link) {
      it->node = nullptr;
      it->index = 0;
    }
  } else if (it->index >= kIdChainNodeIds) {
    it->node = GuestPointer<IdChain>(it->node->link);
    it->index = 0;
  }
}

// Gives the address of the current id and does not move on, whatever the name suggests. The
// iterator must not be done, as `node` is null then.
u16* GetNextObjectElemIdAddress(const IdChainIterator* it) { return it->node->ids + it->index; }

// The chain belongs to someone else and is left as it is.
void DestroyIdChainIterator(IdChainIterator* it, u32 flags) {
  it->table = qr::guest::kIdChainIteratorMethods;
  if ((flags & 1) != 0) MemoryDeallocate2_(it);
}

// ---- script packs ----

void LoadScriptPack(ScriptPack* pack, Stream* stream) {
  pack->word = Word(stream);
  // Only the low byte decides: 0x0300 reads no commands, 0x0301 does. In the first case `commands`
  // is not written, so it must have been cleared before.
  if ((pack->word & 0xFFu) != 0) pack->commands = ReadScriptCommand(stream);
}

void DestroyScriptPack(ScriptPack* pack) {
  DestroyScriptCommands(pack->commands);
  pack->commands = 0;
}

void ReadStreamU16(u16* destination, Stream* stream) { StreamReadBytes(stream, destination, 2, 1); }
void ReadStreamU32(u32* destination, Stream* stream) { StreamReadUInt(stream, destination); }

// ---- the builder and the named records ----

namespace {

const OwnClassEntry kGameObjectBuilderTable[3] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyGameObjectBuilder),
    QR_OWN_SLOT_METHOD(kBuilderBuildSlot, &GameObjectBuilderBuild),
};

// `bytes` is the size of the whole record and must cover at least NamedRecordBase. The part beyond
// the base stays zero for the caller to fill.
NamedRecordBase* NewNamedRecord(u32 bytes, u32 table) {
  auto* r = static_cast<NamedRecordBase*>(QR_ALLOCATE(bytes, "NewNamedRecord"));
  if (r == nullptr) return nullptr;
  memset(r, 0, bytes);
  r->reserved20 = -1;
  r->byte24 = 1;
  r->table = table;
  return r;
}

}  // namespace

GameObjectBuilder* InitGameObjectBuilder(GameObjectBuilder* builder) {
  builder->table = GuestAddress(kGameObjectBuilderTable);
  return builder;
}

// Returns the new record's address, and 0 for a class id it does not know. The caller owns the
// record.
u32 GameObjectBuilderBuild(GameObjectBuilder*, u32 class_id, s32) {
  switch (class_id) {
    case kGameObjectClass: {
      // The zero fill matters: InitDefaultGameObject keeps most of the resource word it finds.
      auto* object = ZeroFilled(QR_NEW(GameObject, "GameObjectBuilderBuild"));
      if (object != nullptr) InitDefaultGameObject(object);
      return GuestAddress(object);
    }
    case kPropsListClass: {
      auto* list = ZeroFilled(QR_NEW(InstancePropsList, "GameObjectBuilderBuild"));
      if (list != nullptr) list->table = qr::guest::kInstancePropsListMethods;
      return GuestAddress(list);
    }
    case kNamedRecord160Class:
      return GuestAddress(NewNamedRecord(160, qr::guest::kNamedRecord1B0BMethods));
    case kCodeModelClass: {
      auto* model = ZeroFilled(QR_NEW(CodeModel, "GameObjectBuilderBuild"));
      if (model != nullptr) InitDefaultCodeModel(model);
      return GuestAddress(model);
    }
    case kNamedRecord40Class:
      return GuestAddress(NewNamedRecord(40, qr::guest::kNamedRecord1B14Methods));
    case kNamedRecord80Class: {
      NamedRecordBase* r = NewNamedRecord(80, qr::guest::kNamedRecord1B16Methods);
      // The one field outside the base that must not start at 0; it lies at byte 64, within the 80
      // allocated.
      if (r != nullptr) GuestPointer<s32>(GuestAddress(r) + 64)[0] = -1;
      return GuestAddress(r);
    }
    case kReferencesClass:
      // All zero is the state InitResourceReferences would produce: no mask bits and no lists.
      return GuestAddress(ZeroFilled(QR_NEW(ResourceReferences, "GameObjectBuilderBuild")));
    default: return 0;
  }
}

void DestroyGameObjectBuilder(GameObjectBuilder* builder, u32 flags) {
  builder->table = qr::guest::kBuilderBaseFunctions;
  if ((flags & 1) != 0) MemoryDeallocate2_(builder);
}

// Serves the base and the three derived record classes. The base table goes in first, so the
// record counts as a plain base while its name is released.
void DestroyNamedRecord(NamedRecordBase* record, u32 flags) {
  record->table = qr::guest::kNamedRecordBaseMethods;
  StringDelete(&record->name);
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}

namespace {
const ClassTableSlot kIdChainIteratorSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyIdChainIterator)};
QR_CLASS_TABLE(IdChainIterator, qr::guest::kIdChainIteratorMethods, kIdChainIteratorSlots);
// One slot list for four class tables, because these classes differ in size and table address but
// not in how they are destroyed.
const ClassTableSlot kNamedRecordSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyNamedRecord)};
QR_CLASS_TABLE(NamedRecordBase, qr::guest::kNamedRecordBaseMethods, kNamedRecordSlots);
QR_CLASS_TABLE(NamedRecord1B0B, qr::guest::kNamedRecord1B0BMethods, kNamedRecordSlots);
QR_CLASS_TABLE(NamedRecord1B14, qr::guest::kNamedRecord1B14Methods, kNamedRecordSlots);
QR_CLASS_TABLE(NamedRecord1B16, qr::guest::kNamedRecord1B16Methods, kNamedRecordSlots);
}  // namespace
