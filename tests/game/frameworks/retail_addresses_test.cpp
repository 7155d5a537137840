// The retail addresses the frameworks' ports are registered at: each the one function other parts
// of the game reach at that address, whatever name they know it by.
#include "game/agents/position_record.h"
#include "game/graphics/graphics_item.h"
#include "game/instances/creation_helper.h"
#include "game/instances/motion_records.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_section.h"
#include "game/objects/object_contexts.h"
#include "game/objects/playable_character_context.h"
#include "game/objects/title_slots.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/script_events.h"
#include "game/script/token_list.h"
#include "game/sound/music.h"
#include "game/testkit/qtest.h"
#include "game/text2d/text_queue.h"
#include "game/world/bounding_box.h"
#include "game/world/node_registration.h"

// Checks that a lookup by retail address gives the same port index as a lookup by function
// pointer, for a fixed table of pairs. Building the table asks qt::PortIndex for the index of each
// function named there; the loop after it asks qt::RetailPortIndex for the index registered at the
// row's address and compares the two. No listed function is called, so the test covers the
// registration and says nothing about what the ports do. Nothing is registered here either: the
// registrations have to be in place before the test starts, and a row whose function moves to
// another address must be changed with it.
QT_TEST(RetailAddresses, EachReachesItsPort) {
  // The table is an ordinary local, so its PortIndex calls run when the test is entered, not at
  // compile time. Rows are filled by position, which ties them to the field order: name, address,
  // port. The rows are not sorted by address (0x001A0CA0 comes before 0x0010C160, for example),
  // and nothing depends on their order, because the loop visits them one by one. A new row can go
  // anywhere.
  const struct {
    // Used only as the failure message, so it takes no part in the comparison and may differ from
    // the C++ function's name. "SetChunkDataReference" is checked against AssignChunkData and
    // "ReadFlagRequest" against TokenSetting. Keep the names distinct, since the name is what
    // tells one failing row from another.
    const char* name;
    // The key given to RetailPortIndex. It has to be the exact address of the registration:
    // IsTokenZero and IsTokenZeroAgain are only 0x10 apart (0x002084F0 and 0x00208500) and belong
    // to two different functions, TokenIsOn and TokenIsOn2, so a near miss can land on a
    // neighbour.
    u32 address;
    // The expected index, taken from the function itself rather than written as a number, so the
    // table stays right when port indices shift. Address and port are both u32, so a row with the
    // two swapped would still compile; the loop would then look up an index as if it were an
    // address.
    u32 port;
  } ports[] = {
    {"SetChunkDataReference", 0x00101248u, qt::PortIndex(&AssignChunkData)},
    {"QueueText", 0x001A0B30u, qt::PortIndex(&QueueText)},
    {"QueueShape", 0x001A0BE0u, qt::PortIndex(&QueueShape)},
    {"QueuePlacedShape", 0x001A0CA0u, qt::PortIndex(&QueuePlacedShape)},
    {"MakePyramidHull", 0x0010C160u, qt::PortIndex(&MakePyramidHull)},
    {"StepPickupSpin", 0x0011E428u, qt::PortIndex(&StepPickupSpin)},
    {"BuildParts", 0x00134E88u, qt::PortIndex(&BuildParts)},
    {"TearDownParts", 0x00135110u, qt::PortIndex(&TearDownParts)},
    {"ConstructGameFactory", 0x0013F218u, qt::PortIndex(&ConstructGameFactory)},
    {"ClaimIntegerRequest", 0x00140238u, qt::PortIndex(&ClaimIntegerRequest)},
    {"ClaimFloatRequest1", 0x00140278u, qt::PortIndex(&ClaimFloatRequest1)},
    {"ClaimFloatRequest2", 0x001402A8u, qt::PortIndex(&ClaimFloatRequest2)},
    {"ClaimFloatRequest3", 0x001402D8u, qt::PortIndex(&ClaimFloatRequest3)},
    {"ClaimFloatRequest4", 0x00140308u, qt::PortIndex(&ClaimFloatRequest4)},
    {"CrateStartFalling", 0x001405D8u, qt::PortIndex(&CrateStartFalling)},
    {"AgentNodeOf", 0x001721A8u, qt::PortIndex(&AgentNodeOf)},
    {"InitChunkManager", 0x0017A508u, qt::PortIndex(&ConstructChunkManager)},
    {"FindLinkByObject", 0x00195400u, qt::PortIndex(&FindLinkByObject)},
    {"CharacterPlacement::Construct", 0x001958C8u, qt::PortIndex(&CharacterPlacement::Construct)},
    {"CopyCharacterPlacement", 0x00195938u, qt::PortIndex(&CopyCharacterPlacement)},
    {"CharacterPlacement::Assign", 0x001959A8u, qt::PortIndex(&CharacterPlacement::Assign)},
    {"CharacterPlacement::Take", 0x00195A08u, qt::PortIndex(&CharacterPlacement::Take)},
    {"CharacterPlacement::Apply", 0x00195C38u, qt::PortIndex(&CharacterPlacement::Apply)},
    {"AttachRider", 0x001969B0u, qt::PortIndex(&AttachRider)},
    {"AttachLinkedAgents", 0x00196B78u, qt::PortIndex(&AttachLinkedAgents)},
    {"AttachLinkedAgentsToSlot", 0x00196C08u, qt::PortIndex(&AttachLinkedAgentsToSlot)},
    {"ReleaseAttachmentsNode", 0x00196EC8u, qt::PortIndex(&ReleaseAttachmentsNode)},
    {"AttachmentsOf", 0x001975B0u, qt::PortIndex(&AttachmentsOf)},
    {"ReleaseLinkedInstances", 0x00197618u, qt::PortIndex(&ReleaseLinkedInstances)},
    {"RegisterNodeWithContext", 0x00197918u, qt::PortIndex(&RegisterNode)},
    {"QueueNodeForDestruction", 0x00197C10u, qt::PortIndex(&QueueNodeForDestruction)},
    {"MoveInstanceAcrossChunkLink", 0x00197DE0u, qt::PortIndex(&MoveInstanceAcrossChunkLink)},
    {"GetPlacementStore", 0x001985D0u, qt::PortIndex(&GetPlacementStore)},
    {"RecordInStore", 0x001988C0u, qt::PortIndex(&RecordInStore)},
    {"PlacePlacesInChunk", 0x00198A50u, qt::PortIndex(&PlacePlacesInChunk)},
    {"PlayMusicRequest", 0x001DDFF0u, qt::PortIndex(&PlayMusicRequest)},
    {"CreateMusic", 0x001E6880u, qt::PortIndex(&CreateMusic)},
    {"SetMusicStereo", 0x001E6920u, qt::PortIndex(&SetMusicStereo)},
    {"SetMusicBank", 0x001E6A10u, qt::PortIndex(&SetMusicBank)},
    {"SetVoiceBank", 0x001E6A70u, qt::PortIndex(&SetVoiceBank)},
    {"InitGraphicsItem", 0x0019E988u, qt::PortIndex(&InitGraphicsItem)},
    {"UnloadGraphics", 0x0019EAD0u, qt::PortIndex(&UnloadGraphics)},
    {"DestroyReferenceSet", 0x001F5E58u, qt::PortIndex(&DestroyReferenceSet)},
    {"AssignReferenceSet", 0x001F5ED8u, qt::PortIndex(&AssignReferenceSet)},
    {"InitReferenceSet", 0x001F5FA0u, qt::PortIndex(&InitReferenceSet)},
    {"CreateDefaultBBox", 0x001FFF48u, qt::PortIndex(&CreateDefaultBBox)},
    {"IsTokenZero", 0x002084F0u, qt::PortIndex(&TokenIsOn)},
    {"IsTokenZeroAgain", 0x00208500u, qt::PortIndex(&TokenIsOn2)},
    {"ReadFlagRequest", 0x00208510u, qt::PortIndex(&TokenSetting)},
    {"ReadDesignatorCode", 0x00208528u, qt::PortIndex(&TokenDesignator)},
    {"ReadSpaceKeyword", 0x00208550u, qt::PortIndex(&TokenSpace)},
    {"ReadVectorComponent", 0x00208578u, qt::PortIndex(&TokenVectorComponent)},
    {"ReadSpaceKeywordInto", 0x002085C0u, qt::PortIndex(&ParseSpaceToken)},
    {"RewindTokens", 0x002087F8u, qt::PortIndex(&RewindTokens)},
    {"MakeNoise", 0x0020A358u, qt::PortIndex(&MakeNoise)},
    {"ResetBehaviourRunner", 0x0020CC38u, qt::PortIndex(&ResetBehaviourRunner)},
    {"InitMover", 0x0020EE90u, qt::PortIndex(&InitMover)},
    {"InitKeyPath", 0x0020F0F0u, qt::PortIndex(&InitKeyPath)},
    {"DestroyKeyPath", 0x0020F160u, qt::PortIndex(&DestroyKeyPath)},
    {"SetRoute", 0x0020F2D8u, qt::PortIndex(&SetRoute)},
    {"AdvanceKey", 0x0020F5B0u, qt::PortIndex(&AdvanceKey)},
    {"DeleteBehaviourRunner", 0x0020FAA0u, qt::PortIndex(&DeleteBehaviourRunner)},
    {"DestroyPositionRecord", 0x0023C738u, qt::PortIndex(&DestroyPositionRecord)},
    {"ReadPositionRecord", 0x0023C760u, qt::PortIndex(&ReadPositionRecord)},
    {"RequestSpawnedSlot", 0x002627B0u, qt::PortIndex(&RequestSpawnedSlot)},
    {"ClearRequestBit1", 0x002627D8u, qt::PortIndex(&ClearRequestBit1)},
    {"UseRecordProperties", 0x002627F0u, qt::PortIndex(&UseRecordProperties)},
    {"CancelPersistentFlagSlots", 0x00262818u, qt::PortIndex(&CancelPersistentFlagSlots)},
    {"SetRequestBit4", 0x00262830u, qt::PortIndex(&SetRequestBit4)},
    {"ClearRequestBit4", 0x00262840u, qt::PortIndex(&ClearRequestBit4)},
    {"FindChunkInstance", 0x00264120u, qt::PortIndex(&FindChunkInstance)},
    {"ReadChunkStates", 0x00264390u, qt::PortIndex(&ReadChunkStates)},
    {"NearestAiPosition", 0x002688D0u, qt::PortIndex(&NearestAiPosition)},
    {"NearestFlaggedAiPosition", 0x00268910u, qt::PortIndex(&NearestFlaggedAiPosition)},
    {"WriteChunkStates", 0x00268F08u, qt::PortIndex(&WriteChunkStates)},
    {"ResetChunkInstances", 0x00268FE0u, qt::PortIndex(&ResetChunkInstances)},
    {"SetGameCounter", 0x002690F8u, qt::PortIndex(&SetGameCounter)},
    {"AddToGameCounter", 0x00269108u, qt::PortIndex(&AddToGameCounter)},
    {"GameCounter", 0x00269130u, qt::PortIndex(&GameCounter)},
    {"SoundTable_Construct", 0x00269B28u, qt::PortIndex(&SoundTable_Construct)},
    {"LoadRoutePoint", 0x0026E088u, qt::PortIndex(&LoadRoutePoint)},
    {"LoadRouteLink", 0x0026E1F0u, qt::PortIndex(&LoadRouteLink)},
    {"LoadPosition", 0x0026E358u, qt::PortIndex(&LoadPosition)},
    {"AreLinkedChunksReady", 0x002A9FC8u, qt::PortIndex(&LinkedChunksLoaded)},
    {"UnloadAllChunkLoaders", 0x002AAC68u, qt::PortIndex(&UnloadEverything)},
    {"CreateChunkLoader", 0x002AAE10u, qt::PortIndex(&QueueChunk)},
    {"FindChunkLoader", 0x002AB078u, qt::PortIndex(&FindChunkLoader)},
    {"StepChunkLoading", 0x002AB150u, qt::PortIndex(&UpdateChunkLoading)},
    {"UpdateStreamService", 0x002ABB48u, qt::PortIndex(&UpdateStreamSystem)},
    {"IsChunkLoaderLoaded", 0x002AD130u, qt::PortIndex(&ChunkLoaderIsLoaded)},
    {"InitChunkLoadingManager", 0x002AD3F0u, qt::PortIndex(&ConstructChunkLoadingManager)},
    {"SetChunkLoadingFocus", 0x002AD478u, qt::PortIndex(&SetChunkLoadingFocus)},
    {"OpenArchive", 0x002ADC10u, qt::PortIndex(&FileStreamOpenArchive)},
    {"StartStreamService", 0x002ADDE0u, qt::PortIndex(&InitStreamSystem)},
  };
  // Taken by const reference because the rows are only read. For the QueueText row the loop looks
  // up 0x001A0B30 and expects the index that PortIndex gave for &QueueText.
  for (const auto& p : ports) {
    // Compares indices, not addresses: the row holds only if the address is registered and belongs
    // to this very function. An address registered to another function gives that function's index
    // and fails here under the row's name.
    if (qt::RetailPortIndex(p.address) != p.port) QT_FAIL(p.name);
  }
}
