// The title controllers' two agent routines: the model and animation of a script slot, and a sound
// slot played attached to the instance or once where it stands. Game fiber only.
#pragma once

#include "game/loading/resource_set.h"
#include "game/platform/module.h"

struct ChunkFlagStore;
struct ChunkTable;
struct GameObject;
struct GameNode;
struct InstanceNodeType0;

// Record `id` (its low 15 bits) of the game's resource table of `kind`: 0 when the resource set,
// the table or the record is missing, or the id is past the table.
u32 GameResourceRecord(ResourceKind kind, u16 id);
// Gives the agent's model node the OGI model of slot `slot` of `object` (with the object's two
// animator parameters) and answers the model node's animator, the slot's animation id in
// `*animation`; 0, nothing done, without an OGI id or a model node, and 0 without an animator.
u32 GiveAgentSlotModel(InstanceNodeType0* agent, const GameObject* object, u16 slot,
                       u16* animation);
// Gives the agent's model node the OGI model of `slot` and starts the slot's animation on its base
// slot (flags bit 0 handed to the player; a blend of `seconds` when above 0), or stops the base
// slot's animation when the slot has none. Nothing without an OGI id or a model node. Also known
// as `FUN_002124c0_n32` (the character's full reset: its object node, slot 8, 0.2 s).
void SetAgentModelAndAnimation(InstanceNodeType0* agent, u16 slot, u32 flags, f32 seconds);
// The sound id (low 15 bits) of sound slot `slot` of the agent's game object (its root parent's
// when it hangs from one), else of its further resource; 0xFFFF for slot 0xFFFF or no sound.
u16 AgentSoundId(InstanceNodeType0* agent, u16 slot);
// Plays sound slot `slot` (0xFFFF none) of the agent's game object (its root parent's when it hangs
// from one), else of its further resource: attached when asked and the agent allows it, else once.
void PlayAgentSoundSlot(InstanceNodeType0* agent, u16 slot, bool attached);
// The game object of the last node up the agent's parent links.
GameObject* GetGameObjectAddress_FromInstance_(const InstanceNodeType0* agent);
// The flag set that holds the agent's persistent flag (its chunk's saved set when the type record's
// bit 7 is set, else the unsaved one) with the flag's index in `index`; null when the instance has
// no persistent flag (type bit 6 clear, no Agent or type record), `table` is null, no chunk of the
// instance's id is in it or the chunk has no such set.
ChunkFlagStore* AgentPersistentFlags(GameNode* agent, ChunkTable* table, u16* index);
