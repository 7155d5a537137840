// The linked-object, spawning, attachment and spring commands' shared pieces: the attachment node
// of a context (none made) and the token parsers, which nothing in the game calls. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct AttachmentNode;
struct BehaviourRunner;
struct InstanceContext;
struct ScriptCommand;
struct TokenListRef;

// The target of a throw or launch: the designated point (bits 8-11 space, 12-19 receiver, 20-27
// designator) from (0, 0, 0, 1) with the offset (null none), moved by noise of amplitude `*noise`
// (null none).
Vector4 ArcTarget(BehaviourRunner* runner, u32 word, const Vector4* offset, const f32* noise);

// The context's attachment node (node class 6), none for no context or no node.
AttachmentNode* AttachmentsOfContext(InstanceContext* context);

void Cmd33_TriggerLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd132_SetLinkedObjectIndex_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd199_NextLinkedObjectInList_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd157_UnlinkTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd163_UnlinkFromTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd164_AddToLinkedObjectsByte_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd200_ArrangeLinkedObjects_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd8_SpawnResidentAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd75_DestroySpawnedAttachment_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd47_AttachFocusObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd48_DropAttachedObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd49_ThrowAttachedObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd149_RotateWithLinked_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd80_AttachSpring_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd95_ReleaseAgentRef2_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd165_ForceVolumeController_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd51_UnsupportAbove_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd96_LaunchAgentRef2_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
