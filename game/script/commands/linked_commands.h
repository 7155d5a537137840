// The linked-object, spawning, attachment and spring commands' shared pieces: the attachment node
// of a context (none made) and the token parsers, which nothing in the game calls. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

struct AttachmentNode;
struct InstanceContext;
struct ScriptCommand;
struct TokenListRef;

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
