// The module test kit's code-model builder: code models as a code section's item leaves them (kind,
// slot, one command list per mode, a set-up command, the modes' starter ids), with commands of the
// kit's own that record what runs them. Areas that use it name game/testkit/objects/*.cpp with the
// objects sources (game/objects/code_model.cpp, game_object.cpp, game/script/*.cpp).
//
//   qt::CodeModelShape shape{kPickupCodeModel, 3};
//   shape.modes = 8; shape.list_tags[7] = 2; shape.set_up_tag = 1; shape.mode_ids[7] = 0x21;
//   CodeModel* model = qt::NewCodeModel(shape);
//
// A kit command's ExecuteOn is recorded as "CodeCommandRun" (tag, node) and then runs the effect
// set for its tag; its destructor is recorded as "CodeCommandDestroyed" (tag, flags).
#pragma once

#include "game/instances/game_node.h"
#include "game/loading/resource_set.h"
#include "game/objects/code_model.h"

namespace qt {

inline constexpr u32 kCodeModelKitModes = 16;
inline constexpr u32 kCodeCommandTags = 16;

struct CodeModelShape {
  u32 kind = 0;                          // the disc word's byte 0 (17 pickup, 18 projectile)
  u32 slot = 0;                          // its byte 1
  u32 modes = 0;                         // command lists (packs) and starter ids
  u32 list_tags[kCodeModelKitModes] = {};  // the kit command of mode i's list, 0: an empty list
  u32 set_up_tag = 0;                    // the kit command run by the set-up, 0: none
  u16 mode_ids[kCodeModelKitModes] = {};
};

// A code model of `shape` on the game heap; registered in the set's code-model table under `id`
// when a set is given.
CodeModel* NewCodeModel(const CodeModelShape& shape, GameResourcesPrototype* set = nullptr,
                        u16 id = 0);

// A kit command of `tag` (1 to 15), or 0 for tag 0.
u32 NewCodeCommand(u32 tag);
// What a kit command of `tag` does on the node after it is recorded (null: nothing).
using CodeCommandEffect = void (*)(u32 tag, GameNode* node);
void SetCodeCommandEffect(u32 tag, CodeCommandEffect effect);

}  // namespace qt
