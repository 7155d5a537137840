/*
 * Script records are built here from a stream, linked to each other and taken down again; they
 * hold one another as 32-bit guest addresses, with 0 for none. A main script is read in two
 * passes, first the whole state chain and then the bodies of each state, with the guest jump table
 * and its counter carrying state indices from one pass to the other. A header script holds
 * main-script ids until the link step, which must come after the main scripts are in the script
 * table. When data or heap runs out, the readers end the stream and leave chains that the destroy
 * functions can still walk.
 */
#include "game/script/script_records.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/object_builder.h"
#include "game/loading/chunk_strings.h"
#include "game/platform/say.h"
#include "game/script/script_objects.h"

extern "C" ScriptReadFault qr_script_read_fault = {};

namespace {

// The id word of the main script being read, for fault records (0xFFFF for lists outside one).
u32 g_reading_script = 0xFFFFu;

// Faults said, one line each; a damaged item could have thousands, the rest are only counted.
constexpr u32 kFaultLinesSaid = 32;

// The record keeps just the latest fault, while count goes on rising after the lines stop: faults
// 1 to 32 are said, fault 33 is only counted.
void NoteFault(s32 kind, u32 id) {
  qr_script_read_fault.script = g_reading_script;
  qr_script_read_fault.kind = kind;
  qr_script_read_fault.id = id;
  ++qr_script_read_fault.count;
  if (qr_script_read_fault.count > kFaultLinesSaid) return;
  SayLine line;
  line.Text("[quillrun] script ").Hex(g_reading_script & 0xFFFFu);
  if (kind == kBuildCondition) {
    line.Text(": condition id ").Decimal(id).Text(" builds nothing; the body has no condition");
  } else {
    line.Text(": command id ").Decimal(id);
    line.Text(" builds nothing; the rest of the list is not read");
  }
  line.Say();
}

// Words come through the stream's 32-bit integer read (slot 17).
void ReadWord(Stream* stream, u32* word) { StreamReadInt(stream, reinterpret_cast<s32*>(word)); }

u32 Word(Stream* stream) {
  u32 word = 0;  // stays 0 past the end
  ReadWord(stream, &word);
  return word;
}

ScriptState* NewState() {
  ScriptState* state = QR_NEW(ScriptState, "NewState");
  // The empty word has bits 14 and 15 clear, so a state whose word could not be read has no packet
  // and ends the chain.
  if (state != nullptr) *state = {kStateEmpty, 0, 0, 0};
  return state;
}

StateBody* NewBody() {
  StateBody* body = QR_NEW(StateBody, "NewBody");
  if (body != nullptr) *body = {};
  return body;
}

// The class behind the address depends on the condition's id, so its own class table has to do the
// destroying.
void DestroyCondition(u32 condition) {
  if (condition == 0) return;
  CallClassTableAt(GuestPointer<void>(condition), kConditionTableWord, kConditionDestroySlot, 3u);
}

// Only the first command is called; the rest of the list is left to its destroy method, so callers
// must not walk the list as well.
void DestroyCommands(u32 first) {
  if (first == 0) return;
  CallClassTableAt(GuestPointer<void>(first), ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

void FreePacket(u32 address) {
  if (address == 0) return;
  auto* packet = GuestPointer<ControlPacket>(address);
  // The block goes first because its address is held only in the packet.
  if (packet->block != 0) MemoryDeallocate_(GuestPointer<void>(packet->block));
  MemoryDeallocate2_(packet);
}

// A body chain, the last body first (each body destroys its successor before itself); the chain
// is turned round in place so that no call nests.
void DestroyBodies(u32 first) {
  u32 reversed = ReverseChain<StateBody>(first);
  while (reversed != 0) {
    auto* body = GuestPointer<StateBody>(reversed);
    // The link is taken before the body is freed, since it lies inside that memory.
    reversed = body->next;
    // The body owns its commands and condition but not its jump, which names a state of the same
    // script.
    DestroyCommands(body->commands);
    DestroyCondition(body->condition);
    MemoryDeallocate2_(body);
  }
}

// The states from `first` on, in chain order: packet, bodies, then the state.
void DestroyStates(u32 first) {
  while (first != 0) {
    auto* state = GuestPointer<ScriptState>(first);
    // Read before the state is freed at the end of the pass.
    first = state->next;
    FreePacket(state->packet);
    DestroyBodies(state->bodies);
    MemoryDeallocate2_(state);
  }
}

// Reads one state's word and packet; registers it in the jump table.
void ReadOneState(ScriptState* state, Stream* stream) {
  u32& counter = qr::guest::StateLoadCounter();
  // The counter is the state's index in stream order. States past the table's 512 entries are
  // still counted and chained, but they are not registered, so no jump can reach them: state 511
  // has an entry, state 512 has none.
  if (counter < kStateJumpEntries) qr::guest::StateJumpTable()[counter] = GuestAddress(state);
  ++counter;
  ReadWord(stream, &state->word);
  // Zero before the allocation, so that a failure leaves a state FreePacket can pass over.
  state->packet = 0;
  if ((state->word & kStatePacketFollows) != 0) {
    ControlPacket* packet = QR_NEW(ControlPacket, "ReadOneState");
    if (packet == nullptr) {
      StreamSetEOF(stream);
      return;
    }
    *packet = {};
    // The packet must be zeroed by now, because the reader frees any non-zero block it finds.
    ReadScriptControlPacket(packet, stream);
    state->packet = GuestAddress(packet);
  }
}

// Reads the state chain from `first` (made empty); answers the number of states read.
u32 ReadStates(ScriptState* first, Stream* stream) {
  ScriptState* state = first;
  u32 states = 0;
  while (state != nullptr) {
    ReadOneState(state, stream);
    ++states;
    // The bodies come later in the stream, after the last state; ReadScriptData attaches them.
    state->bodies = 0;
    state->next = 0;
    if ((state->word & kStateFollows) == 0) break;
    ScriptState* next = NewState();
    if (next == nullptr) {
      StreamSetEOF(stream);
      break;
    }
    state->next = GuestAddress(next);
    state = next;
  }
  return states;
}

// One body's words, condition and commands; its next stays 0.
void ReadOneBody(StateBody* body, Stream* stream) {
  // The word's flags say which parts follow, in the fixed order jump, condition, commands. For
  // example 0x0A03 has bits 9 and 11 and a non-zero low byte: no jump, a condition, commands, and
  // another body after this one.
  ReadWord(stream, &body->word);
  body->jump = (body->word & kBodyJump) != 0 ? Word(stream) : 0;
  body->condition = (body->word & kBodyCondition) != 0 ? ReadScriptCondition(stream) : 0;
  // A non-zero low byte only tells that a list follows; its length comes from the follow bit of
  // each command header.
  body->commands = (body->word & kBodyCommands) != 0 ? ReadScriptCommand(stream) : 0;
  body->next = 0;
}

void ReadBodies(StateBody* first, Stream* stream) {
  StateBody* body = first;
  while (body != nullptr) {
    ReadOneBody(body, stream);
    // Bit 11 of the body just read ends the chain, not the body count in the state's word.
    if ((body->word & kBodyFollows) == 0) break;
    StateBody* next = NewBody();
    if (next == nullptr) {
      StreamSetEOF(stream);
      break;
    }
    body->next = GuestAddress(next);
    body = next;
  }
}

// The i-th state of the script just read (`states` of them), or 0.
u32 JumpTarget(u32 index, u32 states) {
  // The table is not cleared between scripts, so the count of states keeps out entries left by a
  // longer one: after a script of 10 states, index 7 in a script of 4 gives 0. The second bound
  // keeps the index inside the table.
  if (index >= states || index >= kStateJumpEntries) return 0;
  return qr::guest::StateJumpTable()[index];
}

}  // namespace

GenericScriptInfo* InitGenericScriptInfo(GenericScriptInfo* info) {
  // Clears the holders and the two resource flags, and keeps bits 18 to 31 as they were.
  info->resource &= ~0x3FFFFu;
  info->item = -1;
  // Splits into id 0xFFFF, priority 0x32 and a clear resolved bit.
  info->info = kScriptInfoEmpty;
  info->name = {};
  info->table = qr::guest::kGenericScriptInfoMethods;
  return info;
}

HeaderScript* InitHeaderScript(HeaderScript* script) {
  InitGenericScriptInfo(&script->base);
  // Must follow the base init, which stores the base class's table in the same field.
  script->base.table = qr::guest::kHeaderScriptMethods;
  script->count = 0;
  for (u32& entry : script->entries) entry = 0;
  return script;
}

MajorScript* InitMajorScript(MajorScript* script) {
  InitGenericScriptInfo(&script->base);
  // Replaces the table the base init has just stored; MainScriptData later knows a main script by
  // this value.
  script->base.table = qr::guest::kMajorScriptMethods;
  script->data = 0;
  return script;
}

void ReadAssignerConvention(AssignerConvention* convention, Stream* stream) {
  ReadWord(stream, &convention->word);
}

void ReadStarterAssigner(StarterAssigner* entry, Stream* stream) {
  // The reference word comes before the convention word; together they are the 8 bytes
  // ReadHeaderScript counts per entry.
  StreamReadInt(stream, &entry->reference);
  auto* convention = QR_NEW(AssignerConvention, "ReadStarterAssigner");
  // Cleared ahead of the null test, so an entry without a convention can still be destroyed.
  entry->convention = 0;
  if (convention == nullptr) return;
  convention->word = kConventionEmpty;
  ReadAssignerConvention(convention, stream);
  entry->convention = GuestAddress(convention);
}

void ReadHeaderScript(HeaderScript* script, Stream* stream) {
  ReadWord(stream, &script->base.info);
  // A resolved bit from the stream would make the link step return at once and let
  // StarterScriptData hand out raw ids as addresses.
  script->base.info &= ~kScriptResolved;
  // Only the low byte counts. With 9 entries, seven are kept and the last two are skipped, 16
  // bytes in all, so the stream ends up behind the list.
  u32 count = Word(stream) & 0xFFu;
  // Entries beyond the record's seven are read and dropped.
  const u32 kept = count < kMostStarterEntries ? count : kMostStarterEntries;
  script->count = kept;
  for (u32 i = 0; i < count; ++i) {
    if (StreamBytesLeft(stream) < 8) {
      StreamSetEOF(stream);
      // The count shrinks to the entries really read: 5 announced with bytes for 2 leaves 2, while
      // a cut at the ninth entry still leaves 7.
      script->count = i < kept ? i : kept;
      break;
    }
    if (i >= kept) {
      StreamMovePositionBy(stream, 8);
      continue;
    }
    auto* entry = QR_NEW(StarterAssigner, "ReadHeaderScript");
    if (entry == nullptr) {
      StreamSetEOF(stream);
      // Here i is below kept, so it equals the number of entries already stored.
      script->count = i;
      break;
    }
    *entry = {0, 0};
    ReadStarterAssigner(entry, stream);
    script->entries[i] = GuestAddress(entry);
  }
}

void ReadScriptControlPacket(ControlPacket* packet, Stream* stream) {
  // A packet that is read again gives up its old block, so the field must hold 0 or an owned block
  // on entry.
  if (packet->block != 0) MemoryDeallocate_(GuestPointer<void>(packet->block));
  packet->block = 0;
  // One 32-bit read fills slots, values and extra together.
  ReadWord(stream, reinterpret_cast<u32*>(packet));
  ReadWord(stream, &packet->mode);
  // One byte per slot and four per value: 3 slots and 2 values need 3 + 8 = 11 bytes. Both counts
  // are bytes, so the sum is at most 1275.
  const u32 bytes = u32{packet->slots} + 4u * packet->values;
  if (bytes == 0) return;
  // The size is held against the bytes left before anything is allocated.
  u8* block = bytes <= StreamBytesLeft(stream)
                  ? static_cast<u8*>(QR_ALLOCATE2(bytes, "ReadScriptControlPacket"))
                  : nullptr;
  if (block == nullptr) {
    // A block the item does not hold (or the heap cannot give): no slots, no values.
    packet->slots = 0;
    packet->values = 0;
    StreamSetEOF(stream);
    return;
  }
  StreamReadBytes(stream, block, bytes, 1);
  packet->block = GuestAddress(block);
}

u32 ReadScriptCondition(Stream* stream) {
  ObjectBuilderList* list = GetObjectBuilderList();
  const u32 header = Word(stream);
  const u32 id = header & 0xFFFFu;
  const u32 made = list != nullptr ? BuildObject(list, id, kBuildCondition) : 0;
  if (made == 0) {
    NoteFault(kBuildCondition, id);
    // Steps over the three 32-bit fields of a condition, parameter, threshold and weight, so that
    // the body's commands are still read from the right place.
    StreamMovePositionBy(stream, 12);
    return 0;
  }
  auto* condition = GuestPointer<ScriptCondition>(made);
  // The whole header is kept, not just the id: bit 16 later decides whether the measure must lie
  // below or above the threshold.
  condition->header = header;
  StreamReadFloat(stream, reinterpret_cast<f32*>(&condition->parameter));
  StreamReadFloat(stream, &condition->threshold);
  StreamReadFloat(stream, &condition->weight);
  return made;
}

u32 ReadScriptCommand(Stream* stream) {
  ObjectBuilderList* list = GetObjectBuilderList();
  u32 first = 0;
  ScriptCommand* last = nullptr;
  for (;;) {
    const u32 header = Word(stream);
    // A command id takes 24 bits of the header, against 16 for a condition.
    const u32 id = header & 0xFFFFFFu;
    const u32 made = list != nullptr ? BuildObject(list, id, kBuildCommand) : 0;
    if (made == 0) {
      // Its payload's size is unknown: nothing after it can be read.
      NoteFault(kBuildCommand, id);
      StreamSetEOF(stream);
      break;
    }
    auto* command = GuestPointer<ScriptCommand>(made);
    // The payload's length depends on the class, so the new object is asked for it. The answer
    // includes the command header; a size no larger than that means no payload.
    const u32 size = CallClassTableAt(command, ScriptCommand::kTableWord, kCommandGetSizeSlot);
    if (size > kCommandHeaderBytes) {
      const u32 payload = size - kCommandHeaderBytes;
      if (payload > StreamBytesLeft(stream)) {
        // A payload cut short by the item's end: the command goes, the list ends.
        CallClassTableAt(command, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
        StreamSetEOF(stream);
        break;
      }
      StreamReadBytes(stream, reinterpret_cast<u8*>(command) + kCommandHeaderBytes, payload, 1);
    }
    // The link and the follow bit are set on the previous command only once its successor is
    // complete. If the stream announces another command that cannot be built, the last good one
    // still ends the list properly.
    command->next = 0;
    command->header &= ~kCommandFollows;
    if (last != nullptr) {
      last->header |= kCommandFollows;
      last->next = made;
    } else {
      first = made;
    }
    last = command;
    // The word from the stream decides here, since the bit in the object has just been cleared.
    if ((header & kCommandFollows) == 0) break;
  }
  return first;
}

void ReadScriptData(ScriptData* data, Stream* stream) {
  // Must be 0 before the first state is read, or the states would be registered under wrong
  // indices.
  qr::guest::StateLoadCounter() = 0;
  ReadWord(stream, &data->id);
  g_reading_script = data->id;
  GetGameResourceName_(&data->name, stream);
  Word(stream);  // a word the game does not use
  const u32 start = Word(stream);
  // Both are 0 before the first allocation, so an early return leaves data that DestroyScriptData
  // can take.
  data->start = 0;
  data->first = 0;
  ScriptState* first = NewState();
  if (first == nullptr) {
    StreamSetEOF(stream);
    g_reading_script = 0xFFFFu;
    return;
  }
  data->first = GuestAddress(first);
  // The whole chain is read before the first body, so a body may jump to a state that comes later
  // in the script.
  const u32 states = ReadStates(first, stream);
  u32 i = 0;
  for (u32 at = data->first; at != 0; ++i) {
    auto* state = GuestPointer<ScriptState>(at);
    state->bodies = 0;
    // The count only tells whether a body chain is there at all; ReadBodies finds its end itself.
    if ((state->word & kStateBodyCount) != 0) {
      StateBody* body = NewBody();
      if (body == nullptr) StreamSetEOF(stream);
      if (body != nullptr) {
        ReadBodies(body, stream);
        state->bodies = GuestAddress(body);
        for (u32 b = state->bodies; b != 0; b = GuestPointer<StateBody>(b)->next) {
          auto* each = GuestPointer<StateBody>(b);
          // Turns the index into the state's address, or 0 when it names no state. Bodies without
          // the flag already hold 0.
          if ((each->word & kBodyJump) != 0) each->jump = JumpTarget(each->jump, states);
        }
      }
    }
    // A start index past the last state never matches and leaves start at 0: index 5 in a script
    // of 3 states, for instance.
    if (i == start) data->start = at;
    at = state->next;
  }
  g_reading_script = 0xFFFFu;
}

// The old data field is overwritten without being freed, so the record must not own a ScriptData
// yet.
void ReadMainScript(MajorScript* script, Stream* stream) {
  auto* data = QR_NEW(ScriptData, "ReadMainScript");
  if (data == nullptr) {
    StreamSetEOF(stream);
    return;
  }
  *data = {kScriptDataEmptyId, 0, {}, 0};
  ReadScriptData(data, stream);
  script->data = GuestAddress(data);
}

u32 ScriptTableRecord(u32 table, u32 id) {
  if (table == 0) return 0;
  const u32 capacity = GuestPointer<u32>(table)[0] & 0x3FFFu;
  const u32 records = GuestPointer<u32>(table)[1];
  // Bit 15 of the id is dropped, so 0x8005 looks up record 5.
  const u32 index = id & 0x7FFFu;
  return records != 0 && index < capacity ? GuestPointer<u32>(records)[index] : 0;
}

u32 MainScriptData(u32 record) {
  // Only a main script has a ScriptData; a header script's +28 is its count.
  if (record == 0 ||
      GuestPointer<GenericScriptInfo>(record)->table != qr::guest::kMajorScriptMethods)
    return 0;
  return GuestPointer<MajorScript>(record)->data;
}

u32 StarterScriptData(u32 record, u32 entry) {
  if (record == 0 ||
      GuestPointer<GenericScriptInfo>(record)->table != qr::guest::kHeaderScriptMethods)
    return 0;
  const auto* header = GuestPointer<HeaderScript>(record);
  // Entries hold their ScriptData only once the link step ran.
  if ((header->base.info & kScriptResolved) == 0 || entry >= (header->count & 0xFFu) ||
      entry >= kMostStarterEntries || header->entries[entry] == 0) {
    return 0;
  }
  // After linking, the signed field holds a guest address, hence the cast back.
  return static_cast<u32>(GuestPointer<StarterAssigner>(header->entries[entry])->reference);
}

void LoadMajorScriptData(HeaderScript* script, u32 table) {
  // A second pass would take the addresses stored by the first for script ids.
  if ((script->base.info & kScriptResolved) != 0) return;
  const u32 count = script->count & 0xFFu;
  for (u32 i = 0; i < count && i < kMostStarterEntries; ++i) {
    if (script->entries[i] == 0) continue;
    auto* entry = GuestPointer<StarterAssigner>(script->entries[i]);
    const s32 r = entry->reference;
    u32 target = 0;
    // The stored value is the id plus 1: 6 names script 5, and 0 or less names none. Low bits of 0
    // are refused too, since 0x10000 less 1 would give the empty id 0xFFFF.
    if (r > 0 && (r & 0xFFFF) != 0)
      target = MainScriptData(ScriptTableRecord(table, static_cast<u32>(r - 1)));
    entry->reference = static_cast<s32>(target);
  }
  // Set after the last entry, so readers never meet a half-converted list. It is set even when a
  // script was not found, and such an entry stays 0.
  script->base.info |= kScriptResolved;
}

// A main script's jumps were resolved while it was read, so only the mark is left to make.
void LinkMajorScript(MajorScript* script, u32) { script->base.info |= kScriptResolved; }

void DestroyScriptCommands(u32 first) { DestroyCommands(first); }

u32 GetHeaderScriptId(HeaderScript* script) { return script->base.info & 0xFFFFu; }

// The id comes from the ScriptData and not from the info word; without data the answer is 0xFFFF.
u32 GetMajorScriptId(MajorScript* script) {
  return script->data != 0 ? GuestPointer<ScriptData>(script->data)->id & 0xFFFFu : 0xFFFFu;
}

void DestroyScriptData(ScriptData* data) {
  // The start field needs no step of its own, as it points into this chain.
  DestroyStates(data->first);
  data->first = 0;
  StringDelete(&data->name);
  MemoryDeallocate2_(data);
}

void DestroyGenericScriptInfo(GenericScriptInfo* info, u32 flags) {
  // The derived part is gone by now, so the record goes back to the base class's methods.
  info->table = qr::guest::kGenericScriptInfoMethods;
  StringDelete(&info->name);
  if ((flags & 1u) != 0) MemoryDeallocate2_(info);
}

void DestroyMajorScript(MajorScript* script, u32 flags) {
  // The data goes before the base part, which may free the record itself.
  if (script->data != 0) DestroyScriptData(GuestPointer<ScriptData>(script->data));
  script->data = 0;
  DestroyGenericScriptInfo(&script->base, flags);
}

// The reference is left alone: once linked it names a ScriptData that belongs to a main script.
void DestroyStarterAssigner(StarterAssigner* entry, u32 flags) {
  if (entry->convention != 0) MemoryDeallocate2_(GuestPointer<void>(entry->convention));
  entry->convention = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(entry);
}

void DestroyHeaderScript(HeaderScript* script, u32 flags) {
  const u32 count = script->count & 0xFFu;
  for (u32 i = 0; i < count && i < kMostStarterEntries; ++i) {
    if (script->entries[i] != 0)
      DestroyStarterAssigner(GuestPointer<StarterAssigner>(script->entries[i]), 1);
    // Cleared so that no freed address stays behind when the record itself is kept.
    script->entries[i] = 0;
  }
  DestroyGenericScriptInfo(&script->base, flags);
}

void InitSomeUnkownGlobals() {
  static constexpr u32 kStart[kScriptGlobals] = {2, 2, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2};
  // Writes each of the 23 words, zeros included, so a later call brings back the start values
  // whatever scripts have stored.
  for (u32 i = 0; i < kScriptGlobals; ++i) qr::guest::ScriptGlobalsTable()[i] = kStart[i];
}

namespace {
// The base kind offers no link method; it shares its id method with header scripts, as both take
// the id from the info word.
const ClassTableSlot kGenericScriptSlots[] = {
    QR_SLOT_METHOD(kScriptDestroySlot, 0, &DestroyGenericScriptInfo),
    QR_SLOT_METHOD(kScriptGetIdSlot, 0, &GetHeaderScriptId),
};
const ClassTableSlot kHeaderScriptSlots[] = {
    QR_SLOT_METHOD(kScriptDestroySlot, 0, &DestroyHeaderScript),
    QR_SLOT_METHOD(kScriptGetIdSlot, 0, &GetHeaderScriptId),
    QR_SLOT_METHOD(kScriptLinkSlot, 0, &LoadMajorScriptData),
};
const ClassTableSlot kMajorScriptSlots[] = {
    QR_SLOT_METHOD(kScriptDestroySlot, 0, &DestroyMajorScript),
    QR_SLOT_METHOD(kScriptGetIdSlot, 0, &GetMajorScriptId),
    QR_SLOT_METHOD(kScriptLinkSlot, 0, &LinkMajorScript),
};
}  // namespace
// These are the same table addresses that the init functions store and that MainScriptData and
// StarterScriptData compare to tell the kinds apart.
QR_CLASS_TABLE(GenericScriptInfo, qr::guest::kGenericScriptInfoMethods, kGenericScriptSlots);
QR_CLASS_TABLE(HeaderScript, qr::guest::kHeaderScriptMethods, kHeaderScriptSlots);
QR_CLASS_TABLE(MajorScript, qr::guest::kMajorScriptMethods, kMajorScriptSlots);
