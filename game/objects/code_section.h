// The code section of a chunk file: up to thirteen sub-sections (objects, scripts, animations, OGI
// models, code models, an unread kind 5, sounds, and voices of speech languages 0 to 5), each a
// list of items read into the resource set's tables. The CodeSectionItemReader (embedded in the
// chunk's RM2 record) hands out one CodeSubSectionReader per sub-section; each queues its
// sub-section for the sub-reader bound to its table; the sub-readers hand out one section reader
// per item not loaded yet, which makes the record and registers it by id. Only the voices of the
// current speech language are read. Code sections come from discs and mods: ids that name no slot
// of their table get no reader, and an object id list takes no more ids than it has room for.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/loading/resource_set.h"
#include "game/loading/section_reader.h"
#include "game/objects/chunk_table.h"

inline constexpr u32 kCodeSubSections = 13;
inline constexpr u32 kCodeSubReaders = 12;
inline constexpr u32 kFirstVoiceSubSection = 7;
inline constexpr u32 kLastVoiceSubSection = 12;
inline constexpr u32 kUnreadSubSection = 5;

// A sub-reader: an owner of one sub-section bound to a resource table (same layout as CodeSfxItem).
struct CodeSubReader {
  ItemInterface base;
  u32 resource_table;  // GameObjectResourceTable, 0 none
  u32 id_list;         // ObjectIdList, 0 none
};
static_assert(sizeof(CodeSubReader) == 12);

struct CodeSectionItemReader {
  ItemInterface base;
  GameResourcesPrototype* set;
  CodeSubReader subs[kCodeSubReaders];
};
static_assert(offsetof(CodeSectionItemReader, subs) == 8);
static_assert(sizeof(CodeSectionItemReader) == 152);

struct CodeSubSectionReader {
  SectionReaderInterface base;
  u32 type;
  u32 position;                    // absolute, in the file
  CodeSectionItemReader* reader;
};
static_assert(sizeof(CodeSubSectionReader) == 16);

// One item to be loaded into a table.
struct ResourceSectionReader {
  SectionReaderInterface base;
  u32 id_word;
  u32 load_index;   // readers the same section had handed out before this one
  u32 resource_table;
  u32 id_list;      // the sub-reader's ObjectIdList, or 0
};
static_assert(offsetof(ResourceSectionReader, load_index) == 8);
static_assert(offsetof(ResourceSectionReader, id_list) == 16);
static_assert(sizeof(ResourceSectionReader) == 20);

// The code-section item reader over `set`; `id_list` collects the ids of the objects it loads (room
// for kMostChunkObjectIds).
CodeSectionItemReader* InitCodeItem(CodeSectionItemReader* reader, GameResourcesPrototype* set,
                                    ObjectIdList* id_list);
u32 GetSubSectionsAmount(CodeSectionItemReader* reader);
// The reader of one code sub-section, or 0 (no bytes, or the voices of another language).
SectionReaderInterface* GetCodeSubSectionReader(CodeSectionItemReader* reader, u32 index,
                                                ItemRecord* entry, u32* size);
void LoadCodeSubSection(CodeSectionItemReader* reader, u32 type, u32 position);
void ReleaseCodeItemResources(CodeSectionItemReader* reader);
// Its destructor: the base class table back in it and in every sub-reader; no record is released.
void UnloadCode(CodeSectionItemReader* reader, u32 flags);

// Sub-readers.
u32 GetSubItemsAmount(CodeSubReader* sub);
SectionReaderInterface* GetObjectSectionReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                               u32* size);
SectionReaderInterface* GetScriptSectionItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                                   u32* size);
SectionReaderInterface* GetAnimationItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                               u32* size);
SectionReaderInterface* GetOgiItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                         u32* size);
SectionReaderInterface* GetCodeModelSectionReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                                  u32* size);

// Load functions (the section readers' DataLoaded).
void LoadObject(ResourceSectionReader* reader, u32 data, u32 size, u32* insert_list);
void LoadScript(ResourceSectionReader* reader, u32 data, u32 size, u32* insert_list);
void LoadAnimation(ResourceSectionReader* reader, u32 data, u32 size, u32* insert_list);
void LoadOgi(ResourceSectionReader* reader, u32 data, u32 size, u32* insert_list);
void LoadCodeModel(ResourceSectionReader* reader, u32 data, u32 size, u32* insert_list);
