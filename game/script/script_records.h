// Script records: main scripts (a state machine of states, bodies, control packets, conditions and
// command lists) and header scripts (up to seven main scripts with the conventions that pick their
// receivers), read depth-first from a code-section item, linked and destroyed. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/loading/stream.h"
#include "game/platform/module.h"

// The base of both script kinds.
struct GenericScriptInfo {
  static constexpr u32 kTableWord = 24;

  u32 resource;     // bits 0-15 holders, 16-17 resource flags
  s32 item;         // the code-section item's id word, -1 when empty
  u32 info;         // bits 0-15 id, 16-23 priority, bit 24 resolved
  GameString name;  // never filled by the readers
  u32 table;        // class table
};
static_assert(offsetof(GenericScriptInfo, info) == 8);
static_assert(offsetof(GenericScriptInfo, name) == 12);
static_assert(offsetof(GenericScriptInfo, table) == GenericScriptInfo::kTableWord);
static_assert(sizeof(GenericScriptInfo) == 28);

inline constexpr u32 kScriptInfoEmpty = 0x0032FFFFu;
inline constexpr u32 kScriptResolved = 1u << 24;
inline constexpr u32 kMostStarterEntries = 7;

struct StarterAssigner {
  u32 convention;  // its AssignerConvention
  s32 reference;   // main-script id + 1 as read (<= 0 none); its ScriptData once linked
};
static_assert(sizeof(StarterAssigner) == 8);

struct AssignerConvention {
  u32 word;
};
static_assert(sizeof(AssignerConvention) == 4);
inline constexpr u32 kConventionEmpty = 0xFFFF523Fu;

struct HeaderScript {
  GenericScriptInfo base;
  u32 count;  // low byte: the entries in use, at most 7
  u32 entries[kMostStarterEntries];
};
static_assert(offsetof(HeaderScript, count) == 28);
static_assert(offsetof(HeaderScript, entries) == 32);
static_assert(sizeof(HeaderScript) == 60);

struct MajorScript {
  GenericScriptInfo base;
  u32 data;  // its ScriptData, 0 in a placeholder
};
static_assert(sizeof(MajorScript) == 32);

struct ScriptData {
  u32 id;     // low 16 bits: the script id
  u32 start;  // the start state, 0 when the start index names none
  GameString name;
  u32 first;  // the first state; the rest chained in stream order
};
static_assert(offsetof(ScriptData, name) == 8);
static_assert(offsetof(ScriptData, first) == 20);
static_assert(sizeof(ScriptData) == 24);
inline constexpr u32 kScriptDataEmptyId = 0x0000FFFFu;

struct ScriptState {
  u32 word;    // bits 0-4 body count, 10-12 flags, 14 packet follows, 15 state follows, 16-31 child
  u32 packet;  // ControlPacket
  u32 bodies;  // first StateBody
  u32 next;
};
static_assert(sizeof(ScriptState) == 16);
inline constexpr u32 kStateEmpty = 0xFFFF0000u;
inline constexpr u32 kStateBodyCount = 0x1Fu;
inline constexpr u32 kStatePacketFollows = 1u << 14;
inline constexpr u32 kStateFollows = 1u << 15;

struct StateBody {
  u32 word;       // bits 0-7 commands follow, 8 re-enter, 9 condition, 10 jump, 11 body follows
  u32 condition;  // ScriptCondition
  u32 jump;       // state index as read, the ScriptState once the script is read
  u32 commands;   // first ScriptCommand
  u32 next;
};
static_assert(sizeof(StateBody) == 20);
inline constexpr u32 kBodyCommands = 0xFFu;
inline constexpr u32 kBodyCondition = 1u << 9;
inline constexpr u32 kBodyJump = 1u << 10;
inline constexpr u32 kBodyFollows = 1u << 11;

struct ControlPacket {
  u8 slots;   // n selector bytes
  u8 values;  // m 32-bit values
  u16 extra;
  u32 mode;
  u32 block;  // m values then n selectors; 0 when both counts are 0
};
static_assert(offsetof(ControlPacket, mode) == 4);
static_assert(offsetof(ControlPacket, block) == 8);
static_assert(sizeof(ControlPacket) == 12);

inline constexpr u32 kStateJumpEntries = 512;
inline constexpr u32 kScriptGlobals = 23;

// Class-table slots (byte offsets) of the script kinds.
inline constexpr ClassSlot<8, void(u32)> kScriptDestroySlot{};   // (flags): bit 0 frees the record
inline constexpr ClassSlot<16, u32()> kScriptGetIdSlot{};    // -> u16 id
inline constexpr ClassSlot<24, void(u32)> kScriptLinkSlot{};     // (script table)

// Empty records.
GenericScriptInfo* InitGenericScriptInfo(GenericScriptInfo* info);
HeaderScript* InitHeaderScript(HeaderScript* script);
MajorScript* InitMajorScript(MajorScript* script);

// Readers.
void ReadHeaderScript(HeaderScript* script, Stream* stream);
void ReadMainScript(MajorScript* script, Stream* stream);
void ReadScriptData(ScriptData* data, Stream* stream);
void ReadStarterAssigner(StarterAssigner* entry, Stream* stream);
void ReadAssignerConvention(AssignerConvention* convention, Stream* stream);
void ReadScriptControlPacket(ControlPacket* packet, Stream* stream);
// The condition or the command list read from the stream; 0 when its id builds nothing (a
// condition's 16 bytes are passed over; an unknown command ends the list and the stream).
u32 ReadScriptCondition(Stream* stream);
u32 ReadScriptCommand(Stream* stream);

// The link step: each entry's reference becomes the ScriptData of the main script it names in
// the script table (a resource table: +0 capacity in bits 0-13, +4 the record array), else 0.
void LoadMajorScriptData(HeaderScript* script, u32 table);
// The record of script id `id` (its low 15 bits) in a script table, 0 when none or past the table.
u32 ScriptTableRecord(u32 table, u32 id);
// A main script record's ScriptData; 0 for another kind of record or none.
u32 MainScriptData(u32 record);
// The ScriptData of entry `entry` of a linked header script record; 0 for another kind of record,
// an unlinked one, or an entry it lacks.
u32 StarterScriptData(u32 record, u32 entry);
void LinkMajorScript(MajorScript* script, u32 table);
u32 GetHeaderScriptId(HeaderScript* script);
u32 GetMajorScriptId(MajorScript* script);

// Destruction (flags bit 0 frees the record itself).
void DestroyHeaderScript(HeaderScript* script, u32 flags);
void DestroyMajorScript(MajorScript* script, u32 flags);
void DestroyGenericScriptInfo(GenericScriptInfo* info, u32 flags);
void DestroyStarterAssigner(StarterAssigner* entry, u32 flags);
void DestroyScriptData(ScriptData* data);
// Destroys a command list through its first command (nothing for 0).
void DestroyScriptCommands(u32 first);

// The script globals table's start values.
void InitSomeUnkownGlobals();

// The last id a reader could not build (module data, for diagnostics): the script's id word, the
// kind (kBuildCommand or kBuildCondition) and the id; `count` counts them.
struct ScriptReadFault {
  u32 script;
  s32 kind;
  u32 id;
  u32 count;
};
extern "C" ScriptReadFault qr_script_read_fault;
