// The model node's collision bounds and the builder of the model kinds (the node's operations are
// ModelNode's, game/animation/ogi_node.h). Game fiber only.
#pragma once

#include "game/animation/ogi_node.h"
#include "game/instances/object_builder.h"

struct CollisionInformation;

inline constexpr u32 kModelNodeClassId = 5150;
inline constexpr s32 kOgiRecordKind = 5127;
inline constexpr s32 kAnimationRecordKind = 5890;
inline constexpr u32 kOgiRecordBytes = 144;
inline constexpr u32 kAnimationRecordBytes = 36;

// The record's model bounds (+80..+111) from the model's +32..+63, or the default box's first 16
// bytes twice without a model; +112 the model; the hull surfaces refreshed; the owner listed as
// moved.
void SetCollisionOgi(CollisionInformation* record, u32 model);
// An OGI record (kind 5127, 144 bytes), an animation record (5890, 36 bytes) or a model node
// (5150), made empty; 0 for any other kind or when the heap refuses. As the registry's Build the
// kind is the type code asked for and the registry's own kind word is not used.
u32 MakeModelItem(ObjectBuilder* builder, s32 kind, s32 unused = 0);
// The builders' base class table again; the builder freed on bit 0 of `flags`.
void DestroyModelItemBuilder(ObjectBuilder* builder, u32 flags);
// The registry's Build: MakeModelItem of the id asked for, whatever the kind, except the script
// readers' kinds (commands and conditions), which get 0.
u32 BuildModelItem(ObjectBuilder* builder, u32 id, s32 kind);
// The model kinds' builder: its class table (Destroy DestroyModelItemBuilder, Build BuildModelItem)
// set on the 4-byte builder, for the object builder registry (RegisterObjectBuilder).
ObjectBuilder* InitModelItemBuilder(ObjectBuilder* builder);
// A model kinds' builder of its own on the game heap, put at the registry's head; false (nothing
// kept) without a registry or when the heap refuses the builder or its node.
bool RegisterModelItemBuilder(ObjectBuilderList* list);
