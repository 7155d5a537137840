// What the object instance contexts use of the playable character's code: the parts of a character
// (the blocks that walk, jump, look, aim and shoot) made for its character type, the gun's
// destructor, and where a part keeps the hulls and counted references its teardown releases. The
// character code gives the parts their behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CollisionHull;
struct PlayableCharacterContext;
struct ReferenceRecord;

enum CharacterPartKind : u32 {
  kCharacterJointMotionPart = 0,  // 48 bytes, every type but 4, full builds only
  kCharacterLookPart,    // PlayableCharacterRelated, 208 bytes, as the table part
  kCharacterPart304,        // every type; two collision hulls
  kCharacterPart64,         // types 0, 1, 2
  kCharacterPart368,        // type 3; one hull and three counted references
  kCharacterPart48,         // types 0, 1, 2, 3, 5
  kCharacterGun,            // types 1, 5 (1120 bytes)
  kCharacterPart20,         // types 0, 2, 3, 5
  kCharacterPart160,        // types 0, 1, 2, 3, 5
  kCharacterPartKinds
};
inline constexpr u32 kCharacterPartSize[kCharacterPartKinds] = {48, 208,  304, 64, 368,
                                                                48, 1120, 20,  160};

// The part's constructor: `block` (of the kind's size) made a part of `character`; answers it.
void* InitCharacterPart(CharacterPartKind kind, void* block, PlayableCharacterContext* character);
// Destroys and frees a character's gun.
void DestroyGun(void* gun);
// Hull `n` of a part (two in the 304-byte part, one in the 368-byte part); null when it has none.
CollisionHull* CharacterPartHull(CharacterPartKind kind, void* part, u32 n);
// Counted-reference holder `n` (0 to 2) of the 368-byte part.
ReferenceRecord** CharacterPartHolder(void* part, u32 n);
