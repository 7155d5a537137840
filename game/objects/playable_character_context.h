// The playable character's object instance context (instance type 0, 784 bytes): the agent the
// character code works on. It holds the character's parts (made for the character type, the
// instance's int property 0, by the part builder and freed by the teardown), its ride, its co-op
// link, its contact report and its contact set. The words marked as the character code's are
// neither set nor read here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/reference.h"
#include "game/objects/object_contexts.h"
#include "game/physics/contact_list.h"

struct PlayableCharacterContext {
  ObjectInstanceContext common;
  Vector4 point;                  // +96 answered by GetPoint; the origin with w = 1 when made
  u32 state;                      // +112 bits 4-7 a state field, bits 14-15 cleared by a build
  u32 word_116;                   // the character code's
  s32 pickup_ticks;               // +120 set by a pick-up
  u32 build_word;                 // +124 0 after every build
  u32 words_128[6];               // the character code's
  void* part64;                   // +152 types 0, 1, 2
  void* part368;                  // +156 type 3
  void* part48;                   // +160 types 0, 1, 2, 3, 5
  void* gun;                      // +164 types 1, 5
  void* part20;                   // +168 types 0, 2, 3, 5
  void* part160;                  // +172 types 0, 1, 2, 3, 5
  void* coop_link;                // +176 the link to a partner, made by the character code; owned
  void* table_part;               // +180 all types but 4, full builds only
  u32 vehicle;                    // +184 the ride (its class table at +212); owned
  void* related;                  // +188 PlayableCharacterRelated: as the table part
  void* part304;                  // +192 every type
  u32 words_196[11];              // the character code's
  u32 cleared[8];                 // +240 0 when made
  ReferenceSet contact_report;    // +272 the instances touched
  u32 words_404[27];              // the character code's
  ReferenceRecord* first_holder;  // +512
  u32 words_516[35];              // the character code's (the height offset at +632)
  ReferenceRecord* second_holder; // +656
  u32 word_660;
  ReferenceRecord* third_holder;  // +664
  u32 words_668[5];
  ContactList contacts;           // +688 made for the owner with surface mask 16
  u32 words_768[4];               // the character code's (the platform's yaw change)
};
static_assert(offsetof(PlayableCharacterContext, point) == 96);
static_assert(offsetof(PlayableCharacterContext, state) == 112);
static_assert(offsetof(PlayableCharacterContext, pickup_ticks) == 120);
static_assert(offsetof(PlayableCharacterContext, build_word) == 124);
static_assert(offsetof(PlayableCharacterContext, part64) == 152);
static_assert(offsetof(PlayableCharacterContext, gun) == 164);
static_assert(offsetof(PlayableCharacterContext, coop_link) == 176);
static_assert(offsetof(PlayableCharacterContext, vehicle) == 184);
static_assert(offsetof(PlayableCharacterContext, part304) == 192);
static_assert(offsetof(PlayableCharacterContext, cleared) == 240);
static_assert(offsetof(PlayableCharacterContext, contact_report) == 272);
static_assert(offsetof(PlayableCharacterContext, first_holder) == 512);
static_assert(offsetof(PlayableCharacterContext, second_holder) == 656);
static_assert(offsetof(PlayableCharacterContext, third_holder) == 664);
static_assert(offsetof(PlayableCharacterContext, contacts) == 688);
static_assert(offsetof(PlayableCharacterContext, words_768) == 768);
static_assert(sizeof(PlayableCharacterContext) == 784);

inline constexpr u32 kVehicleTableWord = 212;

// The common construction, the fields, then a full part build (and the co-op link cleared again).
// Also known as `CharacterAgent`.
PlayableCharacterContext* InitPlayableCharacterContext(PlayableCharacterContext* x, const InstanceConstructor* c,
                                                       InstancePropsHolderBase* holder,
                                                       InstanceCreationHelperBase* helper);
// The parts of the character type; `full` also makes the table part and the related part (a step
// off the ride keeps them).
void BuildParts(PlayableCharacterContext* x, u32 full);
// Frees every part, the co-op link and the ride; `full` also the table and related parts.
void TearDownParts(PlayableCharacterContext* x, u32 full);
void DestroyPlayableCharacterContext(PlayableCharacterContext* x, u32 flags);
// A health pick-up of `kind` (0: 2 seconds, 1: 8 seconds of countdown): nothing while the helper's
// event bit 10 is set; else that bit set and the state field 1.
void PickUp(PlayableCharacterContext* x, u32 kind);
