// The guest map: every fixed guest address that the game module and the host agree on, in one list
// (name, type, address, size). Module code reaches these objects only through the accessors below;
// host code reads the same addresses from the constants (qr::guest::kName, kNameSize). The build's
// post-link check reads this file too: the linker's data must stay inside ModuleStatics.
//
// Format (one entry per line, kept strictly so that tools/module/postlink.py can read it):
//   RANGE(Name, first, end)          a region of guest memory [first, end); the regions tile memory
//   VAR(Name, type, address)         one value of a scalar type (u8 s8 u16 s16 u32 s32 f32 u64 s64 f64)
//   ARRAY(Name, type, address, n)    n values
//   BLOCK(Name, address, size)       raw bytes (a record that its code casts)
// VAR, ARRAY and BLOCK entries are retail globals: they lie in RetailDataImage or RetailZeroFill.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/guest_map_frontend.h"
#include "game/guest_map_particles.h"
#include "game/guest_map_script_classes.h"
#include "game/platform/types.h"

#define QR_GUEST_MAP(RANGE, VAR, ARRAY, BLOCK)                                                     \
  RANGE(DataStack, 0x00000000u, 0x00040000u)       /* the module's data stack, grows down */       \
  RANGE(ModuleStatics, 0x00040000u, 0x00100000u)   /* the module's linker-placed data */           \
  RANGE(RetailCode, 0x00100000u, 0x002D9D90u)      /* retail code addresses: no code at run time */ \
  RANGE(RetailDataImage, 0x002D9D90u, 0x0030A480u) /* copied from the retail executable */         \
  RANGE(RetailZeroFill, 0x0030A480u, 0x003DB200u)  /* the retail uninitialised data */             \
  RANGE(GameHeap, 0x003DB200u, 0x02000000u)        /* the game's heap, to the end of memory */     \
  VAR(PureVirtualHandler, u32, 0x002E7198u)        /* table index called by the pure-virtual port */ \
  ARRAY(GlobalLanguagesArray, u32, 0x002E6F00u, 16) /* guest addresses of the language slots' names, 0 ends */ \
  VAR(GameContext, u32, 0x00309888u)               /* guest pointer to the game controller (the name is historic) */ \
  VAR(GameController, u32, 0x0030988Cu)            /* the same game controller as GameContext's word */ \
  VAR(GameControllerCopy2, u32, 0x00309890u)       /* the same game controller again */ \
  VAR(GameControllerCopy3, u32, 0x00309914u)       /* the same game controller again */ \
  VAR(GameControllerCopy4, u32, 0x00309950u)       /* the same game controller again */ \
  VAR(SkidMaterial, u32, 0x00309924u)              /* the skid-mark material */ \
  VAR(SkidMaterialAlternate, u32, 0x00309928u)     /* the skid-mark material with its flag */ \
  VAR(MainGamePad, u32, 0x003D3EF4u)               /* player 1's GamePad */ \
  VAR(PlayableCharacter, u32, 0x003098FCu)         /* guest pointer to the played character's record */ \
  VAR(PlayableCharacterHelper, u32, 0x00309900u)   /* the played character's record's word +16 */ \
  VAR(ActiveCharacterAgent, u32, 0x00309904u)      /* the active character's CharacterAgent, 0 none */ \
  VAR(ActiveCharacterState, u32, 0x00309908u)      /* that agent's object state record, 0 none */ \
  VAR(PerceptionSwitch, s32, 0x003098E8u)          /* set to 1 by a title command; read by a condition */ \
  VAR(ChunkLoadingManager, u32, 0x00309AD8u)       /* guest pointer to the chunk-loading manager */ \
  BLOCK(ChunkSm2LoaderMethods, 0x002FC0D8u, 80)   /* class table of ChunkSm2Loader, to slot 9 */ \
  BLOCK(ChunkLoadUtilSm2Methods, 0x002FC218u, 40) /* class table of ChunkLoadUtil_Sm2, to slot 4 */ \
  VAR(Sm2FileExtension, u32, 0x0030A010u)        /* guest pointer to the scenery files' extension text */ \
  VAR(FrameCounter, u32, 0x00309B68u)              /* the game's frame counter */ \
  BLOCK(RetailMatrix, 0x002EA0A0u, 64)             /* a matrix of the data image, copied whole */ \
  VAR(CLibraryState, u32, 0x002EA3CCu)             /* guest pointer to the C library's state */ \
  VAR(MinimalStandardSeed, u32, 0x0030A458u)       /* seed word of the masked minimal-standard generator */ \
  BLOCK(DefaultBbox, 0x00323850u, 32)              /* (0, 0, 0, 1) then (1, 1, 1, 0) */ \
  BLOCK(OgiNodeMethods, 0x002F67B8u, 80)           /* class table of the model node (ModelNode), to slot 9 */ \
  VAR(ModelDistanceMargin, u16, 0x0030A838u)       /* squared distance a model is near within past its allowance */ \
  VAR(ModelAnimationRange, u16, 0x0030A83Au)       /* excess distance from which a model is far */ \
  VAR(ModelThrottleFactor, f32, 0x0030A83Cu)       /* 3 / (range + 1): excess distance to throttle shift */ \
  BLOCK(UnitAxes, 0x00323880u, 48)                 /* X, Y, Z unit axes, each with w = 1 */ \
  ARRAY(ClockSpeedScales, f32, 0x002E7340u, 8)     /* speed scale of clock j of every clock set */ \
  VAR(GameClockController, u32, 0x00309ACCu)       /* guest pointer to the game clock controller */ \
  VAR(ScriptTable, u32, 0x0030A0C0u)               /* guest pointer to the script table */ \
  VAR(SoundSystem, u32, 0x00309E58u)               /* guest pointer to the sound system */ \
  VAR(SoundLentToMovie, u8, 0x00309E5Cu)           /* 1 while a movie holds the sound */ \
  VAR(GroupFadeTime, f32, 0x00309E60u)             /* seconds of the fade of all groups, 0 none */ \
  VAR(GroupFadeLevel, f32, 0x00309E64u)            /* level of that fade, 1.0 = none */ \
  VAR(SoundOutputMode, s32, 0x00309E68u)           /* 0 mono, 1 stereo, 2 surround */ \
  VAR(CutsceneVolumeMode, s32, 0x00309E6Cu)        /* 0 normal, 1 lowering, 2 lowered, 3 restoring */ \
  VAR(CutsceneVolumeLevel, f32, 0x00309E70u)       /* progress of the change, 1 down to 0 */ \
  VAR(PitchScale, f32, 0x00309E74u)                /* factor of every voice pitch sent */ \
  VAR(PendingMusicSlot, s32, 0x00309E7Cu)          /* slot of the pending music request */ \
  VAR(PendingMusicRequest, u8, 0x00309E80u)        /* 1: the per-frame update plays it */ \
  BLOCK(PendingMusicRecord, 0x002E7918u, 16)       /* the pending MusicRequest */ \
  VAR(SoundCompactCounter, s32, 0x0030A898u)       /* sound updates since the last compaction */ \
  VAR(SoundListener, u32, 0x0030A8A0u)             /* reference record of the listener, 0 none */ \
  BLOCK(MusicBank, 0x0030A8A8u, 8)                 /* music stream bank {header, stream file} */ \
  BLOCK(VoiceBank, 0x0030A8B0u, 8)                 /* voice stream bank {header, stream file} */ \
  ARRAY(MusicSlotQueued, u8, 0x0030AC90u, 4)       /* 1: a request waits for the slot */ \
  VAR(SoundRange, f32, 0x0030AC94u)                /* distance per unit of volume lost */ \
  BLOCK(QueuedMusicRequests, 0x003D6ED0u, 64)      /* the waiting MusicRequest of each slot */ \
  ARRAY(GroupFadeFactors, f32, 0x003D6F10u, 4)     /* cutscene factor of game groups 0-3 */ \
  ARRAY(GroupLevels, u16, 0x003D6F20u, 8)          /* stored right, left level of groups 0-3 (1/4,096) */ \
  BLOCK(SoundCores, 0x003B14C0u, 1600)             /* the two SoundCore records */ \
  BLOCK(InstanceSounds, 0x003B1B00u, 20)           /* the InstanceSounds pool */ \
  BLOCK(MusicEmitters, 0x003B1B18u, 20)            /* the MusicEmitters pool */ \
  VAR(PhysicsWorld, u32, 0x00309AD4u)              /* guest pointer to the physics world */ \
  BLOCK(TexturesTable, 0x003B05C0u, 40)            /* the nine graphics table records (GraphicsTableRecord) */ \
  BLOCK(MaterialsTables, 0x003B0588u, 40) \
  BLOCK(SkydomeTable, 0x003B0560u, 40) \
  BLOCK(RigidModelsTable, 0x003B05E8u, 40) \
  BLOCK(ModelsTable, 0x003B0610u, 40) \
  BLOCK(BlendSkinsTable, 0x003B0638u, 40) \
  BLOCK(SkinsTable, 0x003B0660u, 40) \
  BLOCK(MeshTable, 0x003B0688u, 40) \
  BLOCK(LodsTable, 0x003B06B0u, 40) \
  BLOCK(GraphicsDeletionRings, 0x003B6F20u, 27648) /* the nine graphics tables' 3,072-byte deletion rings, end to end */ \
  BLOCK(GraphicsSectionItemMethods, 0x002F6420u, 72) /* class tables of the graphics section item, */ \
  BLOCK(LodItemMethods, 0x002F6470u, 80)           /*   its nine kind items, */ \
  BLOCK(RigidModel2ItemMethods, 0x002F64C0u, 80) \
  BLOCK(SkydomeItemMethods, 0x002F6510u, 80) \
  BLOCK(BlendSkinItemMethods, 0x002F6560u, 80) \
  BLOCK(SkinItemMethods, 0x002F65B0u, 80) \
  BLOCK(RigidModelItemMethods, 0x002F6600u, 80) \
  BLOCK(ModelsItemMethods, 0x002F6650u, 80) \
  BLOCK(TextureItemMethods, 0x002F66A0u, 80) \
  BLOCK(MaterialItemMethods, 0x002F66F0u, 80) \
  BLOCK(GraphicsSectionReaderMethods, 0x002F6740u, 32) /*   its sub-section reader, */ \
  BLOCK(MaterialSectionReaderMethods, 0x002F6998u, 40) /*   and the nine kinds' readers */ \
  BLOCK(TextureSectionReaderMethods, 0x002F69C0u, 40) \
  BLOCK(ModelSectionReaderMethods, 0x002F69E8u, 40) \
  BLOCK(RigidModelSectionReaderMethods, 0x002F6A10u, 40) \
  BLOCK(SkinSectionReaderMethods, 0x002F6A38u, 40) \
  BLOCK(BlendSkinSectionReaderMethods, 0x002F6A60u, 40) \
  BLOCK(SkydomeSectionReaderMethods, 0x002F6A88u, 40) \
  BLOCK(RigidModel2SectionReaderMethods, 0x002F6AB0u, 40) \
  BLOCK(LodSectionReaderMethods, 0x002F6AD8u, 40) \
  BLOCK(FontMethods, 0x002F6B60u, 40)             /* class table of a font, to slot 4 */ \
  BLOCK(FontBaseMethods, 0x002F6F80u, 8)          /*   and of its base */ \
  VAR(FontFileSuffix, u32, 0x00309C28u)           /* guest pointer to the font files' suffix text */ \
  BLOCK(PlayerChunkFields, 0x00309C30u, 16)       /* +1, +2 flags, +4 f32, +8 and +12 the played chunk's word +488 */ \
  ARRAY(Colors, u32, 0x002E7360u, 24)             /* G_Colors: the packed colours by colour id */ \
  BLOCK(RadialEmitter2DMethods, 0x002F6D60u, 40)  /* class table of a radial screen emitter, to slot 4 */ \
  BLOCK(SkydomeTableMethods, 0x002F90F8u, 80)     /* class tables of the graphics tables: final, */ \
  BLOCK(TexturesTableMethods, 0x002F9148u, 80) \
  BLOCK(TexturesTableNamedMethods, 0x002F9198u, 80) /*   named (with the folder name) */ \
  BLOCK(LodsTableMethods, 0x002F91E8u, 80) \
  BLOCK(LodsTableNamedMethods, 0x002F9238u, 80) \
  BLOCK(SkinsTableMethods, 0x002F9288u, 80) \
  BLOCK(SkinsTableNamedMethods, 0x002F92D8u, 80) \
  BLOCK(BlendSkinsTableMethods, 0x002F9328u, 80) \
  BLOCK(BlendSkinsTableNamedMethods, 0x002F9378u, 80) \
  BLOCK(RigidModelsTableMethods, 0x002F93C8u, 80) \
  BLOCK(RigidModelsTableNamedMethods, 0x002F9418u, 80) \
  BLOCK(ModelsTableMethods, 0x002F9468u, 80) \
  BLOCK(ModelsTableNamedMethods, 0x002F94B8u, 80) \
  BLOCK(MaterialsTableMethods, 0x002F9508u, 80) \
  BLOCK(MaterialsTableNamedMethods, 0x002F9558u, 80) \
  BLOCK(MeshTableMethods, 0x002F95A8u, 80) \
  BLOCK(MeshTableNamedMethods, 0x002F95F8u, 80) \
  BLOCK(SkydomeTableNamedMethods, 0x002F9648u, 80) \
  BLOCK(SkydomeTableBaseMethods, 0x002F9698u, 80) /*   and base */ \
  BLOCK(TexturesTableBaseMethods, 0x002F9710u, 80) \
  BLOCK(LodsTableBaseMethods, 0x002F9760u, 80) \
  BLOCK(SkinsTableBaseMethods, 0x002F97B0u, 80) \
  BLOCK(BlendSkinsTableBaseMethods, 0x002F9800u, 80) \
  BLOCK(RigidModelsTableBaseMethods, 0x002F9850u, 80) \
  BLOCK(ModelsTableBaseMethods, 0x002F98A0u, 80) \
  BLOCK(MaterialsTableBaseMethods, 0x002F98F0u, 80) \
  BLOCK(MeshTableBaseMethods, 0x002F9940u, 80) \
  VAR(GameResourcesObjectPointer, u32, 0x00309AD0u) /* guest pointer to the game's one resource set */ \
  VAR(GlobalLanguagesAmount, u32, 0x00309AF0u)     /* number of game languages */ \
  VAR(CurrentLanguageIndex, u32, 0x00309AF4u)      /* the speech language: its voice table and voice sub-section */ \
  VAR(LanguageFolders, u32, 0x00309AF8u)           /* address of the languages' folder-word table */ \
  VAR(TextLineCount, u32, 0x00309B00u)             /* lines of the current language's game texts */ \
  VAR(TextTables, u32, 0x00309B08u)                /* address of the per-language line tables of the game's texts */ \
  VAR(ScriptTextTables, u32, 0x00309B0Cu)          /* address of the per-language line tables of the script texts */ \
  BLOCK(PictureFolderPrefix, 0x002F4938u, 24)     /* text: the folder of picture banks 0 and 1 */ \
  BLOCK(LanguageFolderPrefix, 0x002F4950u, 32)     /* text: the folder the disc's language files lie in */ \
  BLOCK(HudPanelFileName, 0x00309A48u, 72)        /* text: picture bank 0's file after its language folder */ \
  VAR(PictureFileExtension, u32, 0x003099A0u)      /* text address: the extension every picture file ends with */ \
  BLOCK(GameResourcesPrototypeMethods, 0x00304230u, 24) /* class table of the resource set, to slot 2 */ \
  BLOCK(GameResourcesMethods, 0x002F5030u, 24)     /* class table of the start-up resource set, to slot 2 */ \
  BLOCK(ObjectTableMethods, 0x00304708u, 96)       /* class tables of the six resource-table kinds: */ \
  BLOCK(ScriptTableMethods, 0x003046A8u, 96)       /*   the derived one, then the base one at +48, */ \
  BLOCK(AnimationTableMethods, 0x00304648u, 96)    /*   each to slot 5 */ \
  BLOCK(OgiTableMethods, 0x003045E8u, 96) \
  BLOCK(CodeModelTableMethods, 0x00304588u, 96) \
  BLOCK(SoundTableMethods, 0x00304528u, 96)        /* GameObjectResourceTable_Methods: sounds and voices */ \
  BLOCK(CodeSectionItemReaderMethods, 0x003042D0u, 72) /* class table of the code-section item reader, to slot 8 */ \
  BLOCK(CodeSubSectionReaderMethods, 0x00304500u, 40) /* class table of CodeSubSectionReader, to slot 4 */ \
  BLOCK(ObjectsItemFunctionsMethods, 0x003044B0u, 72) /* class tables of the code sub-readers, to slot 8 */ \
  BLOCK(BehavioursItemReaderMethods, 0x00304460u, 72) \
  BLOCK(AnimationItemReaderMethods, 0x00304410u, 72) \
  BLOCK(OgiItemReaderMethods, 0x003043C0u, 72) \
  BLOCK(CodeModelItemReaderMethods, 0x00304370u, 72) \
  BLOCK(ObjectsSectionReaderMethods, 0x00304808u, 40) /* class tables of the code items' section readers, to slot 4 */ \
  BLOCK(ScriptSubItemReaderMethods, 0x00304830u, 40) \
  BLOCK(AnimationSectionReaderMethods, 0x00304858u, 40) \
  BLOCK(OgiReaderMethods, 0x00304880u, 40) \
  BLOCK(CodeModelSectionReaderMethods, 0x003048A8u, 40) \
  BLOCK(IdChainIteratorMethods, 0x003033A8u, 16)   /* class table of IdChainIterator, to slot 1 */ \
  BLOCK(NamedRecordBaseMethods, 0x00303648u, 16)   /* class table of NamedRecordBase, to slot 1 */ \
  BLOCK(NamedRecord1B0BMethods, 0x003035F0u, 16)   /* class tables of the named records 0x1B0B, 0x1B14, 0x1B16 */ \
  BLOCK(NamedRecord1B14Methods, 0x00304BC8u, 16) \
  BLOCK(NamedRecord1B16Methods, 0x003035D0u, 16) \
  BLOCK(HullBodyMethods, 0x00305440u, 152)         /* class table of a hull body, to slot 18 */ \
  BLOCK(SphereBodyMethods, 0x003054D8u, 152)       /* class table of a sized body, to slot 18 */ \
  BLOCK(DynamicBodyMethods, 0x00305570u, 152)      /* class table of DynamicBody, to slot 18 */ \
  BLOCK(RigidBodyMethods, 0x00305608u, 128)        /* class table of RigidBody, to slot 15 */ \
  BLOCK(SpringChainMethods, 0x002F5D30u, 16)       /* class table of SpringChain, to slot 1 */ \
  BLOCK(SpringRigMethods, 0x002F5D48u, 32)         /* class table of SpringRig, to slot 3 */ \
  BLOCK(SpringListBaseMethods, 0x002F5F28u, 16)    /* the base list class of SpringChain, to slot 1 */ \
  BLOCK(SpringRigBaseMethods, 0x002F0280u, 32)     /* the base class of SpringRig, to slot 3 */ \
  VAR(PalDisplay, u8, 0x00309AECu)                 /* non-zero: 50 fields a second */ \
  VAR(GlobalClockSpeedScale, f32, 0x00309B64u)     /* above 0: seconds every frame lasts */ \
  VAR(TicksToTime, f32, 0x00309B7Cu)               /* clock units a second */ \
  VAR(TimeToTicks, f32, 0x00309B80u)               /* seconds a clock unit */ \
  BLOCK(GlobalClock, 0x003238B0u, 12)              /* the global TimeClock */ \
  BLOCK(BuilderBaseFunctions, 0x002F03E8u, 8)      /* class table of the ObjectPlace builder's base */ \
  BLOCK(ContextBuilder144Methods, 0x00303628u, 24) /* class table of the game context's builder at +144, to slot 2 */ \
  BLOCK(ContextBuilder148Methods, 0x002FD2C0u, 24) /* the builder at +148, to slot 2 */ \
  BLOCK(ScriptBuilderFunctions, 0x002F0230u, 24)   /* the builder at +152 (ScriptBuilder), to slot 2 */ \
  BLOCK(ContextBuilder156Methods, 0x002EE368u, 24) /* the builder at +156, to slot 2 */ \
  BLOCK(ContextBuilder160Methods, 0x002F5CC0u, 24) /* the builder at +160, to slot 2 */ \
  BLOCK(ContextBuilder164Methods, 0x002F6268u, 24) /* the builder at +164, to slot 2 */ \
  BLOCK(ContextBuilder168Methods, 0x002FC490u, 24) /* the builder at +168, to slot 2 */ \
  BLOCK(ContextBuilder212Methods, 0x00305128u, 24) /* the builder at +212, to slot 2 */ \
  BLOCK(ContextBuilder216Methods, 0x002FB558u, 24) /* the builder at +216, to slot 2 */ \
  BLOCK(ContextBuilder220Methods, 0x003069D0u, 24) /* the builder at +220, to slot 2 */ \
  BLOCK(JointChainMethods, 0x002F5CE0u, 8)         /* second class table of a JointChain */ \
  BLOCK(JointLinkMethods, 0x002F5CF8u, 16)         /* class table of a JointLink */ \
  VAR(LibcBreak, u32, 0x002EABE4u)                 /* the C library's break (0: the heap base) */ \
  BLOCK(StaticGameString, 0x003C6F40u, 12)         /* a GameString built at start-up */ \
  BLOCK(CasingTable, 0x00308531u, 256)             /* bit 0 marks an upper-case letter, bit 1 a lower-case one */ \
  BLOCK(HeapManagerRecord, 0x0031B338u, 384)       /* the game heap's HeapManager */ \
  VAR(HeapConstructed, u32, 0x0030A7BCu)           /* 1 once the HeapManager is constructed */ \
  VAR(HeapSetUp, u8, 0x00309B20u)                  /* 1 once the heap's pool is laid out */ \
  VAR(ScriptTextCount, u32, 0x00309B04u)           /* lines of the current language's script texts */ \
  VAR(ScriptTexts, u32, 0x00309B14u)               /* address of the array of their text addresses */ \
  ARRAY(EmptyScriptText, u8, 0x003098D8u, 4)       /* the empty string a missing script text shows */ \
  VAR(CurrentTextTable, u32, 0x00309B10u)          /* address of the text language's line table of the game's texts */ \
  VAR(HeapPool, u32, 0x00309B18u)                  /* address of the heap's pool */ \
  BLOCK(DiskManagerRecord, 0x0031B4B8u, 33104)     /* the disk-data pool's DiskManager */ \
  VAR(DiskConstructed, u32, 0x0030A7C0u)           /* 1 once the DiskManager is constructed */ \
  VAR(DiskSetUp, u8, 0x00309B21u)                  /* 1 once the disk-data pool is taken */ \
  VAR(DiskPool, u32, 0x00309B1Cu)                  /* the disk-data pool as allocated */ \
  VAR(DiskMovedBytes, u32, 0x0030A094u)            /* bytes copied by incremental moves */ \
  BLOCK(CountedIteratorMethods, 0x002F2DE0u, 8)    /* class tables (first entry) of the iterators */ \
  BLOCK(PhysicsIteratorCMethods, 0x002F5DD0u, 8) \
  BLOCK(PhysicsIteratorBMethods, 0x002F5E60u, 8) \
  BLOCK(PhysicsIteratorAMethods, 0x002F5EF0u, 8) \
  BLOCK(SectionIteratorBMethods, 0x002F62D8u, 8) \
  BLOCK(SectionIteratorAMethods, 0x002F63E8u, 8) \
  BLOCK(TextIteratorBMethods, 0x002F6BE8u, 8) \
  BLOCK(TextIteratorAMethods, 0x002F6C78u, 8) \
  BLOCK(ListIteratorAMethods, 0x002FC888u, 8) \
  BLOCK(ListIteratorBMethods, 0x002FC910u, 8) \
  BLOCK(ListIteratorCMethods, 0x003072D8u, 8) \
  BLOCK(TextLineBufferMethods, 0x002FC948u, 56)    /* class table of the text log, to its +48 entry */ \
  VAR(LastCreatedLink, u32, 0x00309B88u)           /* guest pointer to the attachment link made last */ \
  VAR(GameNodeList, u32, 0x00309B90u)              /* head of the game nodes queued for deletion */ \
  VAR(ContextSlotTable, u32, 0x00309B8Cu)          /* guest pointer to the context slot table */ \
  VAR(GameState, u32, 0x00309AB8u)                 /* the run state: 1 running, 2 pause requested, 3 paused, 4 resume requested */ \
  BLOCK(ChunkList, 0x0030A8F8u, 8)                 /* the one list of loaded chunks */ \
  VAR(FrameSeconds, f32, 0x0030A0A4u)             /* the rate commands' frame time, seconds */ \
  VAR(ChunkManager, u32, 0x0030A0A8u)              /* guest pointer to the chunk manager (script commands) */ \
  VAR(ChunkManagerForConditions, u32, 0x0030A0C8u) /* guest pointer to the chunk manager (script conditions) */ \
  VAR(ChunkManagerForLoading, u32, 0x0030A150u)    /* guest pointer to the chunk table its constructor made */ \
  VAR(RouteSearchMark, u32, 0x0030A10Cu)           /* the route code's search mark, 0 when the manager is made */ \
  VAR(SightKindMask, u32, 0x0030A104u)             /* node kinds of the peek rays and ground probes, 0x252000 */ \
  VAR(MiniBigBoi, u32, 0x0030A110u)                /* guest pointer to the chunk manager's route-network object */ \
  VAR(VisibilityKindMask, u32, 0x0030A118u)        /* node kinds of the visibility rays and overlaps, 0x5A010 */ \
  VAR(BodyPlacementKindMask, u32, 0x0030A11Cu)     /* placement kinds object bodies meet, 0x52000 */ \
  VAR(GameResourcesManager, u32, 0x0030A14Cu)      /* guest pointer to the instance factory */ \
  BLOCK(ChunkFlagStoreMethods, 0x003041C0u, 48)    /* class table of ChunkFlagStore, to slot 5 */ \
  BLOCK(SavedChunkFlagStoreMethods, 0x002F5058u, 64) /* class table of SavedChunkFlagStore, to slot 7 */ \
  BLOCK(UnsavedChunkFlagStoreMethods, 0x002F58E8u, 64) /* class table of UnsavedChunkFlagStore, to slot 7 */ \
  BLOCK(ChunkTableMethods, 0x00304208u, 24)        /* class table of ChunkTable, to slot 2 */ \
  BLOCK(ChunkManagerMethods, 0x002F52F8u, 24)      /* class table of ChunkManager_, to slot 2 */ \
  BLOCK(MiniBigBoiMethods, 0x002F5320u, 40)        /* class table of the manager's MiniBigBoi, to slot 4 */ \
  BLOCK(MiniBigBoiBaseMethods, 0x00302178u, 40)    /* class table of the route graph, to slot 4 */ \
  BLOCK(RouteNetworkMethods, 0x00301318u, 16)      /* class table of RouteNetwork, to slot 1 */ \
  VAR(ChunkListMade, u8, 0x0030A900u)              /* non-zero once the chunk list is made */ \
  VAR(NodeClassOrderLength, u32, 0x00309BA4u)      /* entries in use of NodeClassOrder */ \
  ARRAY(NodeClassOrder, u8, 0x003D3F28u, 24)       /* node classes in update order */ \
  BLOCK(MovedContexts, 0x003238C0u, 16)            /* ReferenceArray of the moved contexts */ \
  BLOCK(PendingMessageContexts, 0x003238D0u, 16)   /* ReferenceArray of contexts with pending events */ \
  BLOCK(AttachmentNodeMethods, 0x002F6010u, 80)    /* class table of AttachmentNode, to slot 9 */ \
  BLOCK(MovementNodeMethods, 0x002F6070u, 80)      /* class table of MovementNode, to slot 9 */ \
  BLOCK(InstanceContextMethods, 0x002F60D0u, 48)   /* class table of InstanceContext, to slot 5 */ \
  BLOCK(InstanceContextBaseMethods, 0x002F6178u, 48) /* class table of InstanceContextBase */ \
  BLOCK(GameNodeMethods, 0x002F61B0u, 80)          /* class table of GameNode, to slot 9 */ \
  BLOCK(ShadowNodeMethods, 0x002F9B90u, 80)        /* class table of ShadowNode, to slot 9 */ \
  ARRAY(ShadowMeshNames, u32, 0x002E78F8u, 8)      /* the shadow kinds' mesh names (string addresses, 0 none) */ \
  BLOCK(ShadowMaterialsPackage, 0x002F9A38u, 40) /* the shadow meshes' materials package name */ \
  BLOCK(ShadowModelsPackage, 0x002F9A60u, 40)    /* the shadow meshes' models package name */ \
  BLOCK(ShadowFolderName, 0x002F9A88u, 64)       /* the shadow meshes' folder name */ \
  BLOCK(ShadowMeshSuffix, 0x00309D90u, 8)        /* appended to a mesh name for its mesh file */ \
  ARRAY(DefaultMeshIDs, u32, 0x003D6E80u, 8)     /* the shadow mesh (RigidModel) of each kind, 0 none */ \
  BLOCK(InstanceNodeRootMethods, 0x002F54B8u, 96)  /* class tables of the instance nodes, to slot 11 */ \
  BLOCK(InstanceNodeBaseMethods, 0x002F5298u, 96) \
  BLOCK(PlayableCharacterNodeMethods, 0x002F5888u, 96) /* the per-type classes, types 0 to 8 */ \
  BLOCK(Type1InstanceNodeMethods, 0x002F4DF0u, 96) \
  BLOCK(Type2InstanceNodeMethods, 0x002F4FD0u, 96) \
  BLOCK(Type3InstanceNodeMethods, 0x002F4F70u, 96) \
  BLOCK(Type4InstanceNodeMethods, 0x002F4EB0u, 96) \
  BLOCK(Type5InstanceNodeMethods, 0x002F5810u, 96) \
  BLOCK(Type6InstanceNodeMethods, 0x002F4E50u, 96) \
  BLOCK(Type7InstanceNodeMethods, 0x002F4F10u, 96) \
  BLOCK(Type8InstanceNodeMethods, 0x002F20D0u, 96) \
  BLOCK(InstanceNodePrototypeMethods, 0x003011C0u, 8) /* class table of the object nodes' base (first entry) */ \
  BLOCK(HeadTrackerMethods, 0x00300EB8u, 48) /* class table of the head-tracking controller, 6 entries */ \
  BLOCK(InstanceNodeType0Methods, 0x00300EE8u, 360) /* class table of the object node InstanceNodeType0, to slot 44 */ \
  BLOCK(ObjectNodeBaseMethods, 0x00301058u, 8) /* class table of the object node base (first entry) */ \
  BLOCK(GameResourceManagerPrototypeMethods, 0x00303468u, 72) /* class tables of the instance factory, to slot 8 */ \
  BLOCK(GameResourceManagerMethods, 0x002F29A0u, 72) \
  VAR(CameraViewHull, u32, 0x0030A13Cu)            /* guest pointer to the camera-view instances' shared hull, 0 none */ \
  VAR(CameraViewWord, u32, 0x0030A7D0u)            /* copied into every new camera view node (+28) */ \
  BLOCK(LevelDecalPool, 0x003240A0u, 58144)        /* the level's decal pool (DecalData) */ \
  BLOCK(StreamMethods, 0x00307148u, 272)          /* class table of Stream, the readers' base, to slot 33 */ \
  BLOCK(BinaryReaderMethods, 0x00306F00u, 272)    /* class table of BinaryReader, to slot 33 */ \
  ARRAY(SaveMessageDefaults, u32, 0x002E8010u, 38) /* default text address of each memory-card message */ \
  BLOCK(SummaryTimeLead, 0x0030A2E8u, 8)          /* a summary's text: between its title and the hour */ \
  BLOCK(SummaryShortFieldLead, 0x0030A2F0u, 8)    /*   before a minute or second below 10 */ \
  BLOCK(SummaryFieldLead, 0x0030A2F8u, 8)         /*   before a minute or second of 10 or more */ \
  BLOCK(SummaryDateLead, 0x0030A300u, 8)          /*   between the time and the day */ \
  BLOCK(SummaryDateSeparator, 0x0030A308u, 8)     /*   between day, month and year */ \
  BLOCK(SaveSizePlaceholder, 0x0030A340u, 8)      /* in message texts: the save's kilobytes */ \
  BLOCK(SaveNamePlaceholder, 0x0030A348u, 8)      /* in message texts: the dialogue's name */ \
  BLOCK(BankFileNameStart, 0x00309988u, 8)        /* a slot file's name: this, the slot digit, */ \
  BLOCK(BankFileNameEnd, 0x00309990u, 8)          /*   then this */ \
  BLOCK(SaveFileMethods, 0x00306698u, 80)         /* class table of SaveFile, to slot 9 */ \
  BLOCK(BankFileMethods, 0x002F5200u, 80)         /* class table of BankFile, to slot 9 */ \
  BLOCK(CopiedFileMethods, 0x00306418u, 80)       /* class table of CopiedFile, to slot 9 */ \
  BLOCK(FolderFileMethods, 0x00306640u, 80)       /* class table of FolderFile, to slot 9 */ \
  BLOCK(IconSysFileMethods, 0x00306348u, 80)      /* class table of IconSysFile, to slot 9 */ \
  BLOCK(FolderSummaryMethods, 0x003066F0u, 56)    /* class table of FolderSummary, to slot 6 */ \
  BLOCK(SaveSummaryMethods, 0x002F5258u, 56)      /* class table of SaveSummary, to slot 6 */ \
  BLOCK(IconDigitTable, 0x003067F0u, 12)          /* Shift JIS: per group the s16 code and ASCII of its first */ \
  BLOCK(IconSymbolTable, 0x00306800u, 66)         /* Shift JIS codes of the 33 other printable characters */ \
  VAR(SaveManager, u32, 0x00309AC4u)              /* guest pointer to the save manager, 0 before it is made */ \
  BLOCK(SaveManagerMethods, 0x002F5120u, 88)      /* class table of SaveManager, to slot 10 */ \
  BLOCK(SaveCodeMethods, 0x00306570u, 80)         /* class table of SaveCode, to slot 9 */ \
  BLOCK(SaveCodeScreensMethods, 0x00306470u, 80)  /* class table of SaveCode with the manager's screens */ \
  BLOCK(SaveDeviceMethods, 0x003062D0u, 112)      /* class table of SaveDevice, to slot 13 */ \
  BLOCK(SaveDeviceBaseMethods, 0x003065C8u, 112)  /* class table of the device's base */ \
  BLOCK(SaveManagerName, 0x002F4800u, 24)         /* the manager dialogue's name */ \
  BLOCK(SaveIconTitle, 0x002F4818u, 24)           /* the icon description's title */ \
  BLOCK(SaveIconName, 0x002F4830u, 16)            /* the icon file's name on the card */ \
  BLOCK(SaveFolderFileName, 0x002F4840u, 16)      /* the header file's name */ \
  BLOCK(SaveIconDiscFile, 0x002F4850u, 32)        /* the disc file the icon is copied from */ \
  BLOCK(SaveIconSysName, 0x003061E8u, 16)         /* the icon description's file name */ \
  BLOCK(SaveFolderName, 0x00309958u, 32)          /* the save's folder on the card */ \
  BLOCK(IconSysMagic, 0x0030A390u, 4)             /* the icon description's first four bytes */ \
  BLOCK(SaveFileBuffer, 0x0030BF28u, 62464)       /* the buffer the slot and header files share */ \
  BLOCK(FileStreamMethods, 0x00307018u, 288)      /* class table of FileStream, to slot 35 */ \
  BLOCK(HandlePoolMethods, 0x00306C78u, 16)       /* class table of HandlePool, to slot 1 */ \
  BLOCK(ItemReaderInterfaceMethods, 0x00306C18u, 48) /* class table of the readers' base, to slot 5 */ \
  BLOCK(SubSectionsReaderMethods, 0x00306AE0u, 48) /* class table of SubSectionsReader, to slot 5 */ \
  BLOCK(ImmediateReaderMethods, 0x00306B88u, 48)  /* class table of ImmediateReader, to slot 5 */ \
  BLOCK(CloseFileReaderMethods, 0x00306BC0u, 48)  /* class table of CloseFileReader, to slot 5 */ \
  BLOCK(SoundBankReaderMethods, 0x00306AA8u, 48)  /* class table of SoundBankReader, to slot 5 */ \
  BLOCK(ArchiveDataReaderMethods, 0x00306A70u, 48) /* class table of ArchiveDataReader, to slot 5 */ \
  BLOCK(SectionReaderInterfaceMethods, 0x002F5930u, 32) /* class table of the sources' base, to slot 3 */ \
  BLOCK(PackageSecReaderMethods, 0x00307310u, 32) /* class table of PackageSecReader, to slot 3 */ \
  BLOCK(ItemSectionReaderMethods, 0x00306ED8u, 32) /* class table of ItemSectionReader, to slot 3 */ \
  BLOCK(SectionEndRecordMethods, 0x00306EB0u, 32) /* class table of SectionEndRecord, to slot 3 */ \
  BLOCK(ItemInterfaceMethods, 0x002F5568u, 72)    /* class table of the section owners' base, to slot 8 */ \
  BLOCK(CodeSfxItemMethods, 0x002F5518u, 72)      /* class table of CodeSfxItem, to slot 8 */ \
  BLOCK(SoundSectionReaderMethods, 0x002F57A8u, 32) /* class table of SoundSectionReader, to slot 3 */ \
  ARRAY(GameReadersStorages, u32, 0x0030A428u, 2) /* guest pointers to reader storages 0 and 1 */ \
  VAR(LoadingMode, u32, 0x0030A430u)              /* 0 normal, 1 a movie starts or plays, 2 a movie ended */ \
  VAR(LoadingPasses, u32, 0x0030A434u)            /* the loader's pass counter, 0 when a movie ends */ \
  VAR(GamePadController, u32, 0x00309ABCu)        /* guest pointer to the pad controller */ \
  BLOCK(CharacterControlsMethods, 0x002F4688u, 40) /* class table of CharacterControls, to slot 4 */ \
  BLOCK(VehicleControlsMethods, 0x002F46B0u, 40)  /* class table of VehicleControls, to slot 4 */ \
  BLOCK(HoverboardVehicleMethods, 0x002F32F0u, 144) /* ride class tables, to slot 17 */ \
  BLOCK(PassengerVehicleMethods, 0x002F3388u, 144) \
  BLOCK(WallClingVehicleMethods, 0x002F34B8u, 144) \
  BLOCK(ScuffglideVehicleMethods, 0x002F3708u, 144) \
  BLOCK(VehicleBaseMethods, 0x002F3870u, 144) \
  BLOCK(TumblefrayVehicleMethods, 0x002F3670u, 144) /* the fighting ball's class table, to slot 17 */ \
  BLOCK(WrestleVehicleMethods, 0x002F3420u, 144) /* the wrestling ride's class table, to slot 17 */ \
  ARRAY(WrestleThrashTimes, f32, 0x002F3908u, 6) /* seconds of a bout by fatigue level (disc data) */ \
  ARRAY(WrestleRestTimes, f32, 0x002F3920u, 6) /* seconds of the rest after it (disc data) */ \
  BLOCK(ControlsHandlerMethods, 0x002F46D8u, 40)  /* class table of ControlsHandler, to slot 4 */ \
  BLOCK(ControlsNodeMethods, 0x002F4D90u, 80)     /* class table of the controls node (node class 11), to slot 9 */ \
  VAR(LoadPoolUpkeep, u8, 0x0030A423u)            /* non-zero: loading passes run the disk-data pool's upkeep */ \
  VAR(Rm2Queued, u8, 0x0030A230u)                 /* 1 once an RM2 package was queued */ \
  VAR(GameMovieController, u32, 0x00309AC0u)      /* guest pointer to the movie controller */ \
  VAR(ResourceFileExtension, u32, 0x0030A160u)    /* guest pointer to the resource files' extension text */ \
  BLOCK(ScriptCommandInterfaceMethods, 0x002FCF10u, 48) /* class table of the commands' base, to slot 5 */ \
  VAR(ObjectBuilder_, u32, 0x0030AA98u)           /* guest pointer to the object builder registry */ \
  VAR(PathPointLinkedBit, u16, 0x0030AA9Cu)        /* flag mask of a path point carried by a link */ \
  VAR(StateLoadCounter, u32, 0x0030A0ACu)         /* states read so far of the main script being read */ \
  ARRAY(StateJumpTable, u32, 0x003D9A60u, 512)    /* the states of that script by position */ \
  ARRAY(ScriptGlobalsTable, u32, 0x003D9A00u, 23) /* script globals set with the game context */ \
  BLOCK(MajorScriptMethods, 0x002FCE38u, 72)      /* class table of MajorScript, to slot 8 */ \
  BLOCK(HeaderScriptMethods, 0x002FCE80u, 72)     /* class table of HeaderScript, to slot 8 */ \
  BLOCK(GenericScriptInfoMethods, 0x002FCEC8u, 72) /* class table of GenericScriptInfo, to slot 8 */ \
  BLOCK(InstancePropsListMethods, 0x00303610u, 16) /* class table of InstancePropsList, to slot 1 */ \
  BLOCK(PropsHolderBaseMethods, 0x00303560u, 104) /* class table of InstancePropsHolderBase, to slot 12 */ \
  BLOCK(PropsHolderType0Methods, 0x002F2CC8u, 104) /* class tables of the nine property holders, to slot 12 */ \
  BLOCK(PropsHolderType1Methods, 0x002F2360u, 104) \
  BLOCK(PropsHolderType2Methods, 0x002F27E0u, 104) \
  BLOCK(PropsHolderType3Methods, 0x002F2D38u, 104) \
  BLOCK(PropsHolderType4Methods, 0x002F2540u, 104) \
  BLOCK(PropsHolderType5Methods, 0x002F2930u, 104) \
  BLOCK(PropsHolderType6Methods, 0x002F23F0u, 104) \
  BLOCK(PropsHolderType7Methods, 0x002F2690u, 104) \
  BLOCK(PropsHolderType8Methods, 0x002F2210u, 104) \
  BLOCK(CreationHelperBaseMethods, 0x00303350u, 24) /* class table of InstanceCreationHelperBase, to slot 2 */ \
  BLOCK(CreationHelperType1Methods, 0x002F2340u, 24) /* class tables of the creation helpers, to slot 2 */ \
  BLOCK(CreationHelperType2Methods, 0x002F27C0u, 24) \
  BLOCK(CreationHelperType3Methods, 0x002F2C88u, 24) \
  BLOCK(CreationHelperType4Methods, 0x002F2520u, 24) \
  BLOCK(CreationHelperType5Methods, 0x002F2910u, 24) \
  BLOCK(CreationHelperType6Methods, 0x002F23D0u, 24) \
  BLOCK(CreationHelperType7Methods, 0x002F2670u, 24) \
  BLOCK(CreationHelperType8Methods, 0x002F2CA8u, 24) \
  BLOCK(CreationHelperType8SubclassMethods, 0x002F21F0u, 24) /* the factory's type-8 subclass */ \
  BLOCK(CreationHelperPlayableCharacterMethods, 0x002F2C68u, 24) \
  BLOCK(ObjectInstanceContextBaseMethods, 0x003034C0u, 160) /* class table of the contexts' base, to slot 19 */ \
  BLOCK(ObjectInstanceContextMethods, 0x002F2BA8u, 184) /* class tables of the object instance contexts, to slot 22 */ \
  BLOCK(ObjectInstanceContextType1Methods, 0x002F2280u, 184) \
  BLOCK(ObjectInstanceContextType2Methods, 0x002F2700u, 184) \
  BLOCK(ObjectInstanceContextType3Methods, 0x002F2AD0u, 216) /* to slot 26 */ \
  BLOCK(ObjectInstanceContextType4Methods, 0x002F2460u, 184) \
  BLOCK(ObjectInstanceContextType5Methods, 0x002F2850u, 184) \
  BLOCK(ObjectInstanceContextType6Methods, 0x002F2EB0u, 184) \
  BLOCK(ObjectInstanceContextType7Methods, 0x002F25B0u, 184) \
  BLOCK(ObjectInstanceContextType8Methods, 0x002F2130u, 184) \
  BLOCK(PlayableCharacterContextMethods, 0x002F29F8u, 208) /* to slot 25 */ \
  BLOCK(JointMotionPartMethods, 0x002F3550u, 32) /* class table of the character's joint-motion part, to slot 3 */ \
  BLOCK(ObjectSpringBodyMethods, 0x002F35B0u, 16) /* class table of ObjectSpringBody, to slot 1 */ \
  BLOCK(LongChainSpringBodyMethods, 0x002F35E0u, 16) /* class table of the long-chain spring body, to slot 1 */ \
  BLOCK(CoopLinkMethods, 0x002F3610u, 24)       /* class table of the co-op link, to slot 2 */ \
  BLOCK(CoopArmChainSetUp, 0x002F31E8u, 48)     /* the co-op arm chain's five link lengths, then at +24 its five rest angles (radians) */ \
  BLOCK(ObjectUpVector, 0x0030BAD0u, 16)         /* (0, 1, 0, 1), set at start */ \
  BLOCK(ObjectDownVector, 0x0030BAE0u, 16)       /* (0, -1, 0, 1), set at start */ \
  BLOCK(SpringHungGravity, 0x0030BAF0u, 16)      /* (0, -25, 0, 1), set at start */ \
  BLOCK(CharacterEmptyHull, 0x0030BB00u, 32)     /* a collision hull header: empty at start, then the flat damage box */ \
  BLOCK(ColourModuleSteps, 0x0030A480u, 20)       /* the colour module's word 0, then f32 0.01, 0.01, 2.0 from +8 */ \
  VAR(SwingAroundDrift, f32, 0x0030A498u)        /* the swing-around commands' shared distance correction */ \
  VAR(SwingAroundDriftSet, u32, 0x0030A49Cu)     /* 1 once a swing-around command has run */ \
  VAR(CharacterCommandZero, f32, 0x0030A4A0u)   /* 0.0, set by the character commands' start-up */ \
  ARRAY(CharacterCommandSmallSteps, f32, 0x0030A4A8u, 2) /* 0.01 and 0.01, the same */ \
  VAR(CharacterCommandTwo, f32, 0x0030A4B0u)    /* 2.0, the same */ \
  VAR(CharacterCommandAngle, s32, 0x0030A4B8u)  /* pi/4 in 16-bit angle units, the same */ \
  ARRAY(ConditionCheckSmallSteps, f32, 0x0030A4C0u, 2) /* 0.01 and 0.01, set by the condition checks' start-up */ \
  VAR(ConditionCheckTwo, f32, 0x0030A4C8u)      /* 2.0, the same */ \
  VAR(ConditionCheckZero, f32, 0x0030A4D0u)     /* 0.0, the same */ \
  VAR(ConditionCheckAngle, s32, 0x0030A4D8u)    /* pi/4 in 16-bit angle units, the same */ \
  BLOCK(CharacterCommandValues, 0x0030AE90u, 16) /* 0.0, 1.0, 0.0, 1.0, the character commands' start-up */ \
  BLOCK(ConditionCheckValues, 0x0030BAC0u, 16)  /* 0.0, 1.0, 0.0, 1.0, the condition checks' start-up */ \
  VAR(CharacterZero, f32, 0x0030A4E0u)           /* 0.0, set at start */ \
  ARRAY(CharacterSmallSteps, f32, 0x0030A4E8u, 2) /* 0.01 and 0.01, set at start */ \
  VAR(CharacterShadowColour, u32, 0x0030A4F0u)   /* packed (0, 0, 0, 0.5), set at start */ \
  BLOCK(CharacterAngles, 0x0030A4F8u, 36)        /* five s32 angles in 16-bit units, one every 8 bytes */ \
  VAR(CharacterLimit, s32, 0x0030A520u)          /* 384, set at start */ \
  VAR(CharacterHitboxSet, u32, 0x0030A05Cu)      /* G_CharacterHitboxSet_0030a05c: the characters' shared BoxHullCache, made on first use */ \
  VAR(VideoController, u32, 0x00309ADCu)         /* guest pointer to the cutscene player */ \
  BLOCK(CutscenePieceFolder, 0x00305AD0u, 16)    /* text: the cutscene piece files' folder prefix */ \
  BLOCK(CutsceneReaderMethods, 0x00305AE0u, 32)  /* class table of CutsceneReader, to slot 3 */ \
  BLOCK(CutscenePieceFormat, 0x0030A270u, 8)     /* text: the number format of piece file names */ \
  BLOCK(CutscenePieceSeparator, 0x0030A278u, 8)  /* text: the separator of piece file names */ \
  BLOCK(CutscenePieceSuffix, 0x0030A280u, 8)     /* text: the suffix of piece file names */ \
  BLOCK(DiskDataReaderMethods, 0x002FCF50u, 40) /* class table of DiskDataReader, to slot 4 */ \
  VAR(CurrentRenderTarget, u32, 0x00309BDCu)      /* guest pointer to the current render-target record */ \
  VAR(CurrentRenderView, u32, 0x00309BE0u)        /* guest pointer to the renderer record (G_RendRel) */ \
  VAR(ScreenWidth, s32, 0x00309AE4u)              /* the 2D screen width, 1..4096 */ \
  VAR(ScreenHeight, s32, 0x00309AE8u)             /* the 2D screen height, 1..4096 */ \
  VAR(WidescreenOn, u8, 0x0030AAC4u)              /* nonzero: the game widens its picture */ \
  VAR(StreamService, u32, 0x0030AAC8u)             /* guest pointer to the 28-byte stream service record, +20 its host state */ \
  VAR(HorizontalResolution, u32, 0x0030AAE4u)     /* the renderer's frame width */ \
  VAR(VerticalResolution, u32, 0x0030AAE8u)       /* the renderer's frame height */ \
  VAR(SceneryWorld, u32, 0x0030A920u)              /* guest pointer to the scenery world the noise query reads */ \
  VAR(PlayerContextRef, u32, 0x0030A928u)          /* the played instance's counted reference record, 0 none */ \
  VAR(ShooterReference, u32, 0x0030A930u)          /* the last shooter's counted reference record, cleared at module start */ \
  VAR(MotionCallbackWord, u32, 0x0030A938u)        /* cleared by FUN_00229060 for id 0xFFFF; no reader known */ \
  VAR(ScriptStatic30A950, u32, 0x0030A950u)        /* cleared at module start; no reader known */ \
  VAR(PhysicsStatic30AA68, u32, 0x0030AA68u)       /* cleared by FUN_00293320; no reader known */ \
  VAR(AgentStatic30A940, u32, 0x0030A940u)         /* cleared by the agents' static set-up; no reader known */ \
  VAR(AgentStatic30A944, u32, 0x0030A944u)         /* cleared by the agents' static set-up; no reader known */ \
  VAR(ActivityBias, u16, 0x0030A948u)              /* the agent throttle's near bound N (the pickup's activity bias) */ \
  VAR(ActivityLimit, u16, 0x0030A94Au)             /* the agent throttle's band width W (the pickup's activity limit) */ \
  VAR(ActivityScale, f32, 0x0030A94Cu)             /* the agent throttle's band scale K */ \
  VAR(ChunkTransferFlag, u8, 0x00309FF3u)          /* non-zero while an instance is taken out of its chunk */ \
  VAR(LinkDrawSwitch, u8, 0x00309FF2u)             /* retail data: chunk links are drawn through only when non-zero */ \
  VAR(DynamicSceneryClockIndex, u32, 0x0030A060u)  /* low byte: the clock number of dynamic-scenery instances */ \
  BLOCK(DynamicSceneryNodeMethods, 0x002FC430u, 80) /* class table of DynamicSceneryNode, to slot 9 */ \
  ARRAY(SaveMessageIds, s32, 0x003D1D88u, 38)     /* memory-card message index to text id, -1 default */ \
  ARRAY(PickupSlotParams, u32, 0x003D1E20u, 5)     /* pickup slot table: PickupParams by slot, 0 empty */ \
  ARRAY(PickupSlotModeLists, u32, 0x003D1E38u, 5)  /*   the mode command lists (ScriptPack array) */ \
  ARRAY(PickupSlotSetUps, u32, 0x003D1E50u, 5)     /*   the set-up commands */ \
  ARRAY(PickupSlotInstalled, u8, 0x0030AAA0u, 5)   /*   1 once the slot was installed */ \
  VAR(PickupModeIds, u32, 0x0030AAA8u)             /*   10 u16 starter ids, one per mode */ \
  ARRAY(ProjectileSlotParams, u32, 0x003D1E68u, 9) /* projectile slot table: ProjectileParams by slot */ \
  ARRAY(ProjectileSlotModeLists, u32, 0x003D1E90u, 9) \
  ARRAY(ProjectileSlotSetUps, u32, 0x003D1EB8u, 9) \
  ARRAY(ProjectileSlotInstalled, u8, 0x003D1EE0u, 9) \
  VAR(ProjectileModeIds, u32, 0x0030AAACu)         /*   13 u16 starter ids, one per mode */ \
  BLOCK(SavedCameraParams, 0x0030AAB0u, 9)        /* the follow camera's options saved by a script */ \
  VAR(PendingModelTotal, u32, 0x0030AABCu)         /* screen models put off to the next frame */ \
  VAR(FreedModelTotal, u32, 0x0030AAC0u)            /* screen models this frame deletes */ \
  ARRAY(PendingModelList, u32, 0x003D1EF0u, 1024)   /* ScreenModel addresses, 0 none */ \
  ARRAY(FreedModelList, u32, 0x003D2EF0u, 1024)    /* ScreenModel addresses, 0 none */ \
  VAR(PickupPhaseOffset, s32, 0x003098DCu)         /* the next pickup's phase offset: 0, 8, ... 40 */ \
  VAR(PickupPhaseStep, s32, 0x003098E0u)           /* the shared spin-and-bob step, 0 to 47 */ \
  VAR(PickupPhaseTime, f32, 0x003098E4u)           /* seconds into the 0.8 s cycle */ \
  BLOCK(StringListIteratorMethods, 0x002EC4A8u, 56) /* class table of StringListIterator, to slot 6 (GameContextMethods follows) */ \
  BLOCK(GameContextPrototypeMethods, 0x002F5AF0u, 64) /* class table of GameContextPrototype, to slot 7 */ \
  BLOCK(ColourModuleRanges, 0x0030AE80u, 16)      /* the colour module's f32 0.0, 1.0, 0.0, 1.0 */ \
  BLOCK(PickupSpinTable, 0x0030AEA0u, 3072)        /* 48 matrices: turned about Y and raised */ \
  BLOCK(PyramidHull, 0x0030BAA0u, 32)              /* the default pyramid hull's header */ \
  BLOCK(StreamCopyScratch, 0x003D5870u, 2048)      /* CopyStreamInto's piece buffer */ \
  BLOCK(PickupNodeMethods, 0x002EE200u, 336)       /* class table of InstanceNodeType1, to slot 41 */ \
  BLOCK(ProjectileNodeMethods, 0x002EE098u, 336)   /* class table of InstanceNodeType8, to slot 41 */ \
  BLOCK(HudGroupDataSourceMethods, 0x002F5390u, 32) /* class table of HudGroupDataSource, to slot 3 */ \
  VAR(CurrentScriptCall, u32, 0x0030A100u)         /* the behaviour runner under update, 0 none */ \
  VAR(TriggerGroup, u8, 0x0030A0E9u)               /* the global trigger group, 255 off */ \
  VAR(CountedInstances, s32, 0x0030A0FCu)          /* agents whose counted value is set */ \
  VAR(ScriptStateBodyPtr, u32, 0x0030A0B8u)        /* the state body whose condition is weighed, 0 none */ \
  VAR(ScriptConditionPtr, u32, 0x0030A0BCu)        /* the condition being weighed */ \
  BLOCK(ExecutionStateMethods, 0x002FF950u, 16)    /* class table of a behaviour level record, to slot 1 */ \
  VAR(BehaviourStatic, u32, 0x0030A918u)           /* cleared at module start; the packet waits read 0 */ \
  BLOCK(BehaviourPlace, 0x003B5A60u, 112)          /* an ObjectPlace constructed at module start */ \
  ARRAY(InstanceContextRefs, u32, 0x003B5AD0u, 256) /* counted reference records by reference id's low byte */ \
  ARRAY(RangeTriggerList, u32, 0x003B5ED0u, 1024) /* the range trigger's result list */ \
  BLOCK(EventCallerMethods, 0x002F0340u, 24)       /* class table of the event callers' base, to slot 2 */ \
  BLOCK(SenderEventCallerMethods, 0x002F0320u, 24) /* the sender-holding middle class of trigger and script events */ \
  BLOCK(TriggerEventCallerMethods, 0x002F0300u, 24) /* class table of TriggerEventCaller, to slot 2 */ \
  BLOCK(ObjectEventCallerBaseMethods, 0x002F2E98u, 24) /* the middle class of ObjectEventCaller */ \
  BLOCK(ObjectEventCallerMethods, 0x002F2E80u, 24) /* class table of ObjectEventCaller, to slot 2 */ \
  BLOCK(ScriptEventCallerMethods, 0x002FD248u, 24) /* class table of ScriptEventCaller, to slot 2 */ \
  BLOCK(NoiseEventMethods, 0x002FD268u, 24)        /* class table of the noise event, to slot 2 */ \
  BLOCK(ScriptBuilderObjectMethods, 0x002F0250u, 16) /* class table of a builder-family object, to slot 1 */ \
  BLOCK(BaseTriggerNodeMethods, 0x002FBFD8u, 136)  /* class table of BaseTriggerNode, to slot 16 */ \
  BLOCK(TriggerNodeMethods, 0x002FCD80u, 136)      /* class table of TriggerNode, to slot 16 */ \
  BLOCK(ScriptArrayIteratorMethods, 0x002FD210u, 8) /* class table of the script array iterator (first entry) */ \
  BLOCK(TriggerRecordMethods, 0x00304BA0u, 16)     /* class table of a LayoutTrigger, to slot 1 */ \
  BLOCK(GameTriggerMethods, 0x002FCE10u, 16)       /* class table of a GameTrigger record, to slot 1 */ \
  BLOCK(GameCameraMethods, 0x00304C78u, 16)        /* class table of a LayoutCamera record, to slot 1 */ \
  BLOCK(LayoutPathMethods, 0x002F5C28u, 48)        /* class table of a LayoutPath record, to slot 5 */ \
  BLOCK(HermiteSplineMethods, 0x002F5C58u, 40)     /* class table of a HermiteSpline, to slot 4 */ \
  BLOCK(GlobalJointScale, 0x00323870u, 16)         /* (1, 1, 1, 1), written at start */ \
  BLOCK(CameraSubtypeBaseMethods, 0x003050E8u, 64) /* class table of CameraSubtypeBase, to slot 7 */ \
  BLOCK(BossCameraMethods, 0x00304FE8u, 64)        /* class table of BossCamera (0xA19) */ \
  BLOCK(CameraPointMethods, 0x00305028u, 64)       /* class table of CameraPoint (0x1C02) */ \
  BLOCK(CameraLineMethods, 0x003050A8u, 64)        /* class table of CameraLine (0x1C03) */ \
  BLOCK(CameraPathMethods, 0x00305068u, 64)        /* class table of CameraPath (0x1C04) */ \
  BLOCK(CameraSplineCameraMethods, 0x00304FA8u, 64) /* class table of CameraSplineCamera (0x1C06) */ \
  BLOCK(SplineArmCameraMethods, 0x00304F68u, 64)   /* class table of SplineArmCamera (0x1C09) */ \
  BLOCK(CameraPoint2Methods, 0x00304F28u, 64)      /* class table of CameraPoint2 (0x1C0B) */ \
  BLOCK(OrbitCameraMethods, 0x00304EE8u, 64)       /* class table of OrbitCamera (0x1C0C) */ \
  BLOCK(CameraLine2Methods, 0x00304EA8u, 64)       /* class table of CameraLine2 (0x1C0D) */ \
  BLOCK(KeyedCameraMethods, 0x00304E68u, 64)       /* class table of KeyedCamera (0x1C0E) */ \
  BLOCK(CameraZoneMethods, 0x00304E28u, 64)        /* class table of CameraZone (0x1C0F) */ \
  BLOCK(CameraNodeMethods, 0x00305178u, 128)       /* class table of CameraNode, to slot 15 */ \
  BLOCK(CameraEventMethods, 0x003052E0u, 24)       /* class table of CameraEvent, to slot 2 */ \
  BLOCK(PointFollowerMethods, 0x00304CA0u, 72)     /* class table of CameraPointFollower, to slot 8 */ \
  BLOCK(PointFollowerBaseMethods, 0x00305310u, 16) /* the point follower's base class, to slot 1 */ \
  BLOCK(FollowCameraTargetMethods, 0x00304DF0u, 48) /* class table of FollowCameraTarget, to slot 5 */ \
  BLOCK(CameraTargetMethods, 0x00305208u, 48)      /* class table of CameraTarget, to slot 5 */ \
  BLOCK(CameraRigMethods, 0x00305148u, 48)         /* class table of CameraRig, to slot 5 */ \
  BLOCK(CameraPositionerMethods, 0x00305240u, 56)  /* class table of CameraPositioner, to slot 6 */ \
  BLOCK(CameraLensNodeMethods, 0x00305280u, 96)    /* class table of the camera view (lens) node, to slot 11 */ \
  BLOCK(GameCameraRigMethods, 0x00304C30u, 72)     /* class table of GameCameraRig, to slot 8 */ \
  BLOCK(CutsceneCameraRigMethods, 0x00304BE8u, 72) /* class table of CutsceneCameraRig, to slot 8 */ \
  BLOCK(CutscenePositionerMethods, 0x00304CF0u, 64) /* class table of CutscenePositioner, to slot 7 */ \
  BLOCK(ScriptedCameraTargetMethods, 0x00304D30u, 56) /* class table of ScriptedCameraTarget, to slot 6 */ \
  BLOCK(ScriptedCameraPositionerMethods, 0x00304D68u, 64) /* class table of ScriptedCameraPositioner, to slot 7 */ \
  BLOCK(FollowCameraPositionerMethods, 0x00304DA8u, 72) /* class table of FollowCameraPositioner, to slot 8 */ \
  BLOCK(FollowCameraRigMethods, 0x002F37A0u, 96) /* class table of FollowCameraRig, to slot 11 */ \
  BLOCK(PadCameraRigMethods, 0x002F3808u, 88)    /* class table of PadCameraRig, to slot 10 */ \
  BLOCK(FollowNodeMethods, 0x002F4D30u, 96)      /* class table of the follow node (node class 22), to slot 11 */ \
  BLOCK(CameraTuningAngles, 0x0030A9A0u, 196)      /* 25 s32 angles 8 bytes apart, set at start */ \
  BLOCK(CameraTuningGlobals, 0x0030A528u, 172)     /* the follow camera's angles and scalars, set at start */ \
  BLOCK(CameraTuningVectors, 0x0030BB20u, 192)     /* twelve offset vectors of the camera and character, set at start */ \
  BLOCK(CharacterSortedSlots, 0x0030BBE0u, 384)    /* 8-byte records, first words cleared at start */ \
  BLOCK(CameraAheadVector, 0x003BDC00u, 16)        /* (0, 0, -1, 1), set at start */ \
  BLOCK(InstanceSectionItemMethods, 0x00303C10u, 72) /* class table of InstanceSectionItem, to slot 8 */ \
  BLOCK(SM2ItemMethods, 0x002FC130u, 72)           /* class table of SM2Item, to slot 8 */ \
  BLOCK(SM2ReaderMethods, 0x002FC180u, 32)         /* class table of SM2Reader, to slot 3 */ \
  BLOCK(ChunkPartReleaseMethods, 0x002FBC00u, 32)  /* class table of ChunkPartRelease, to slot 3 */ \
  BLOCK(ReleasedChunkName, 0x00309FF8u, 24)        /* the name a released chunk takes */ \
  BLOCK(RM2ItemMethods, 0x00304258u, 72)           /* class table of RM2_Item, to slot 8 */ \
  BLOCK(ChunkLoaderBaseMethods, 0x003069F0u, 80)  /* class table of the sub-loaders' base, to slot 9 */ \
  BLOCK(ChunkRm2LoaderMethods, 0x00303F58u, 80)   /* class table of ChunkRm2Loader, to slot 9 */ \
  BLOCK(ChunkLoadUtilBaseMethods, 0x002FC2E0u, 40) /* class table of the decision objects' base, to slot 4 */ \
  BLOCK(ChunkLoadUtilRm2Methods, 0x00303FB0u, 40) /* class table of ChunkLoadUtil_Rm2, to slot 4 */ \
  BLOCK(ScenerySectionReaderMethods, 0x00306A48u, 40) /* class table of ScenerySectionReader, to slot 4 */ \
  BLOCK(InstanceTemplateItemMethods, 0x00303EE0u, 72) /* class tables of its nine sub-items, to slot 8 */ \
  BLOCK(ObjectInstanceItemMethods, 0x00303E90u, 72) \
  BLOCK(AiPositionSectionItemReaderMethods, 0x00303E40u, 72) \
  BLOCK(AiPathSectionItemReaderMethods, 0x00303DF0u, 72) \
  BLOCK(PositionSectionItemReaderMethods, 0x00303DA0u, 72) \
  BLOCK(PathItemMethods, 0x00303D50u, 72) \
  BLOCK(TriggerItemMethods, 0x00303D00u, 72) \
  BLOCK(CameraSectionItemMethods, 0x00303CB0u, 72) \
  BLOCK(CollisionSurfaceItemMethods, 0x00303C60u, 72) \
  BLOCK(InstanceSectionReaderMethods, 0x00303F30u, 40) /* class table of InstanceSectionReader, to slot 4 */ \
  BLOCK(InstanceTemplateSectionReaderMethods, 0x003048F8u, 40) /* the sub-items' section readers, to slot 4 */ \
  BLOCK(ObjectInstanceSectionReaderMethods, 0x00304920u, 40) \
  BLOCK(AiPositionSectionReaderMethods, 0x00304948u, 40) \
  BLOCK(AiPathSectionReaderMethods, 0x00304970u, 40) \
  BLOCK(PositionSectionReaderMethods, 0x00304998u, 40) \
  BLOCK(PathSectionReaderMethods, 0x003049C0u, 40) \
  BLOCK(TriggerSectionReaderMethods, 0x003049E8u, 40) \
  BLOCK(CameraSectionReaderMethods, 0x00304A10u, 40) \
  BLOCK(CollisionSurfaceSectionReaderMethods, 0x00304A38u, 40) \
  BLOCK(ArrayIterator302A68Methods, 0x00302A68u, 8) /* class tables (first entry) of the section array iterators */ \
  BLOCK(ArrayIterator3029D8Methods, 0x003029D8u, 8) \
  BLOCK(ArrayIterator303430Methods, 0x00303430u, 8) \
  BLOCK(ArrayIterator304188Methods, 0x00304188u, 8) \
  BLOCK(ArrayIterator3040F8Methods, 0x003040F8u, 8) \
  BLOCK(ArrayIterator303BD8Methods, 0x00303BD8u, 8) \
  BLOCK(ArrayIterator303B48Methods, 0x00303B48u, 8) \
  BLOCK(ArrayIterator303AB8Methods, 0x00303AB8u, 8) \
  BLOCK(ArrayIterator3039A0Methods, 0x003039A0u, 8) \
  BLOCK(ArrayIterator303910Methods, 0x00303910u, 8) \
  BLOCK(ArrayIterator303880Methods, 0x00303880u, 8) \
  BLOCK(ArrayIterator3037F0Methods, 0x003037F0u, 8) \
  BLOCK(ArrayIterator303760Methods, 0x00303760u, 8) \
  BLOCK(ArrayIterator304AB8Methods, 0x00304AB8u, 8) \
  BLOCK(ArrayIterator305900Methods, 0x00305900u, 8) \
  BLOCK(CameraShake, 0x003BDB30u, 140)            /* the camera shake (+48 its camera reference) */ \
  BLOCK(CollisionSurfaces, 0x003BDC10u, 18432)     /* G_CollisionSurfaces: 128 CollisionSurface records */ \
  VAR(StoredCollisionSurfaces, s32, 0x003C2410u)   /* records of G_CollisionSurfaces in use */ \
  BLOCK(ViewPlanes, 0x003B4900u, 96)               /* view frustum set A: near, 4 sides, far */ \
  BLOCK(FarViewPlanes, 0x003B4960u, 96)            /* view frustum set B: its sides decide clipping */ \
  BLOCK(LightingConstants, 0x003B06E0u, 144)       /* lighting constants; +12 the f32 distance attenuation */ \
  BLOCK(LightBaseMethods, 0x002F9F90u, 112)        /* class tables of the scenery lights (14 entries) */ \
  BLOCK(AmbientLightMethods, 0x002F9F20u, 112) \
  BLOCK(DirectionalLightMethods, 0x002F9EB0u, 112) \
  BLOCK(PointLightMethods, 0x002F9E40u, 112) \
  BLOCK(NegativeLightMethods, 0x002F9DD0u, 112)    /*   the spot light's */ \
  BLOCK(ShadowClipMatrix, 0x003B0770u, 64)         /* the shadows' clip matrix, written at their begin */ \
  BLOCK(ShadowScreenMatrix, 0x003B07B0u, 64)       /* that matrix times the target's viewport matrix */ \
  VAR(ResumeRedraw, u8, 0x00309AB1u)               /* 1 from leaving the pause until the render step's clean present */ \
  VAR(MoviePlayedLastFrame, u8, 0x00309AB2u)       /* 1 when a movie played in the previous frame */ \
  VAR(GameRendererController, u32, 0x00309AC8u)    /* guest pointer to the renderer controller */ \
  VAR(MainRenderer, u32, 0x00309AE0u)              /* guest pointer to the main renderer (G_Renderer_) */ \
  VAR(FrameParity, u8, 0x00309BCCu)                /* toggled by every present */ \
  VAR(LightGathering, u8, 0x00309D88u)             /* cleared before each renderer's scene */ \
  ARRAY(ViewScaleSources, f32, 0x0030A1D4u, 2)     /* a new render view keeps their reciprocals */ \
  VAR(CameraRendererCount, u32, 0x0030A904u)       /* active renderers seen with a live camera */ \
  ARRAY(SavedScreenOffsets, f32, 0x0030A808u, 4)   /* display offsets x, y: PAL, then NTSC */ \
  VAR(FitScreenWidth, s16, 0x0030A908u)            /* screen size the 2D fitting scales pixels by */ \
  VAR(FitScreenHeight, s16, 0x0030A90Au)           /* its height */ \
  BLOCK(MainGifDmaTag, 0x003D4780u, 16)            /* the tag handed to the host's present */ \
  BLOCK(RendererWalkMethods, 0x002F6360u, 8)       /* class table of RendererWalk (first entry) */ \
  BLOCK(GameRendererControllerMethods, 0x002F6818u, 176) /* class table of GameRendererController, to slot 21 */ \
  BLOCK(GameRendererControllerBaseMethods, 0x002F68D0u, 144) /* its base class's table, to slot 17 */ \
  BLOCK(RendererPoolMethods, 0x002F6B20u, 8)       /* class table of RendererPool (first entry) */ \
  VAR(HullBuilderPointCount, s32, 0x0030A044u)     /* points in the hull builder's table */ \
  ARRAY(HullBuilderCounts, s32, 0x0030A048u, 4)    /* faces, edge directions, normals, edges */ \
  VAR(HullBuilderActive, u8, 0x0030A058u)          /* 1 while a build takes points */ \
  BLOCK(HullBuilderPoints, 0x003B49E0u, 1024)      /* 64 points of the build (16 bytes each) */ \
  BLOCK(HullBuilderPlanes, 0x003B4DE0u, 1024)      /* 64 face planes of the build */ \
  BLOCK(HullBuilderEdgeDirections, 0x003B51E0u, 1152) /* 72 distinct unit edge directions */ \
  BLOCK(HullBuilderFaceNormals, 0x003B5660u, 1024) /* 64 distinct unit face normals */ \
  ARRAY(HullBuilderFaceSizes, u8, 0x003D7F30u, 64) /* corner count of each face of the build */ \
  BLOCK(HullBuilderFaces, 0x003D7F70u, 1536)       /* 64 faces of up to 24 corner indices */ \
  BLOCK(HullBuilderEdges, 0x003D8570u, 144)        /* 72 edges of the build (two point indices) */ \
  BLOCK(ListIteratorBaseMethods, 0x002FC500u, 16)  /* class table of ListIterator, the list iterators' base, to slot 1 */ \
  BLOCK(CapsuleVolumeMethods, 0x002FC538u, 144)    /* class table of CapsuleVolume, to slot 17 */ \
  BLOCK(SphereVolumeMethods, 0x002FC5C8u, 144)     /* class table of SphereVolume, to slot 17 */ \
  BLOCK(BoxVolumeMethods, 0x002FC658u, 168)        /* class table of BoxVolume, to slot 20 */ \
  BLOCK(QueryVolumeMethods, 0x002FC700u, 144)      /* class table of QueryVolume, to slot 17 */ \
  ARRAY(CollisionLeafList, s32, 0x003D9E60u, 256)  /* G_CollisionLeafList: leaves of the last box query */ \
  VAR(CollisionLeafCount, s32, 0x0030A20Cu)        /* G_CollisionLeafCount: entries of that list */ \
  BLOCK(CollisionDataSectionReaderMethods, 0x00305360u, 32) /* class table of CollisionSectionReader, to slot 3 */ \
  BLOCK(HullPlaneCache, 0x003C2420u, 5120)         /* the contact set's hull plane cache: 64 records of 80 bytes */ \
  VAR(HullPlaneCacheNext, s32, 0x003C3820u)        /* its next-entry index */ \
  BLOCK(GatheredTriangles, 0x003C3830u, 2048)      /* G_GatheredTriangles: 32 CollisionTriangle records */ \
  BLOCK(GlobalContactSet, 0x003C4030u, 9280)       /* the ContactSet of the collision passes */ \
  VAR(ContactPassFlag, u8, 0x0030A211u)            /* 1 while the global contact set is filled and queried */ \
  BLOCK(SceneryRootMethods, 0x002FB8A0u, 288)      /* class table of SceneryRoot, to slot 35 */ \
  BLOCK(SceneryNodeMethods, 0x002FB9C0u, 288)      /* class table of SceneryNode, to slot 35 */ \
  BLOCK(SceneryTreeMethods, 0x002FBAE0u, 288)      /* class table of SceneryTree (0x1612), to slot 35 */ \
  BLOCK(SceneryLeafMethods, 0x002FBC28u, 264)      /* class table of SceneryLeaf, to slot 32 */ \
  BLOCK(SceneryBaseMethods, 0x002FBD30u, 264)      /* class table of SceneryBase, to slot 32 */ \
  BLOCK(SceneryDestroyReaderMethods, 0x002FBE38u, 24) /* class tables of the scenery work readers, to slot 2 */ \
  BLOCK(SceneryReleaseReaderMethods, 0x002FBE60u, 24) \
  BLOCK(SceneryCellReaderMethods, 0x002FBE88u, 24) \
  BLOCK(CellLevels, 0x002FBEB0u, 80)              /* G_CellLevels: the placement grid's level table */ \
  BLOCK(CellPoolMethods, 0x002FBF28u, 16)         /* class table of the collector's cell pools, to slot 1 */ \
  BLOCK(InstancePoolMethods, 0x002FBF40u, 16)     /* class table of its instance pools, to slot 1 */ \
  BLOCK(InstancePoolSlotIteratorMethods, 0x002FB720u, 48) /* pool iterators over instance pools: slot iterator, to slot 5 */ \
  BLOCK(InstancePoolSetIteratorMethods, 0x002FB770u, 16)  /* their set, to slot 1 */ \
  BLOCK(InstancePoolIteratorBaseMethods, 0x002FB7A8u, 8)  /* their base */ \
  BLOCK(CellPoolSlotIteratorMethods, 0x002FB7E0u, 48)     /* pool iterators over cell pools: slot iterator, to slot 5 */ \
  BLOCK(CellPoolSetIteratorMethods, 0x002FB830u, 16)      /* their set, to slot 1 */ \
  BLOCK(CellPoolIteratorBaseMethods, 0x002FB868u, 8)      /* their base */ \
  ARRAY(CellBases, s32, 0x003B49C0u, 4)            /* G_CellBases: first cell of each grid level */ \
  BLOCK(LinkedChunkViewMethods, 0x002FBF60u, 104)  /* class table of LinkedChunkView, to slot 12 */ \
  BLOCK(ChunkViewMethods, 0x002FC1A8u, 104)        /* class table of ChunkView, to slot 12 */ \
  BLOCK(ViewFacing, 0x003B49D0u, 16)               /* the direction ChunkView::Faces compares with */ \
  VAR(DrawnChunk, u32, 0x00309BE4u)                /* G_UnkChunkData_: the chunk whose instances are drawn */ \
  ARRAY(InstanceContextCache, u32, 0x003D6F30u, 1024) /* the instance draw list: early part up, late part down */ \
  VAR(InstanceContextListEndIndex, s32, 0x0030AC98u) /* next free slot of the late part (from 1023 down) */ \
  VAR(InstanceContextListCount, u32, 0x0030AC9Cu)  /* instances listed this frame */ \
  VAR(InstanceContextListIndex, s32, 0x0030ACA0u)  /* next free slot of the early part (from 0 up) */ \
  VAR(DeferredCulledCellCount, u32, 0x0030ACA4u)   /* used slots of DeferredCulledCells */ \
  VAR(DeferredCellCount, u32, 0x0030ACA8u)         /* used slots of DeferredCells */ \
  VAR(DrawListWord, u32, 0x0030ACACu)              /* cleared with the draw list every frame */ \
  VAR(WaterMessageWord, u32, 0x0030ACB0u)          /* word +16 of an object's water message */ \
  ARRAY(DeferredCells, u32, 0x003D8600u, 256)      /* cell instance-list heads drawn without tests */ \
  ARRAY(DeferredCulledCells, u32, 0x003D8A00u, 256) /* cell instance-list heads drawn with tests */ \
  ARRAY(LevelIdTable, u32, 0x002E6FD8u, 26)       /* level id of each level index (title commands) */ \
  ARRAY(AreaPercentTable, u8, 0x002E7040u, 32)    /* completion percentage of each furthest area */ \
  ARRAY(AreaPictureNames, u32, 0x002E7060u, 26)  /* picture bank 1's names by area (text addresses) */ \
  ARRAY(PictureNames, u32, 0x002E70C8u, 12)      /* picture bank 2's names by picture id (text addresses) */ \
  ARRAY(MovieTable, u32, 0x002E70F8u, 40)         /* 20 movies: name address, flags */ \
  ARRAY(BlendShapeFloats, f32, 0x003DA260u, 1000)  /* G_BLEND_SHAPE_FLOATS: the blend-shape weight ring */ \
  VAR(BlendShapeFloatsAllocator, u32, 0x0030A22Cu) /* next free float of that ring (guest address) */ \
  BLOCK(JointAimControllerMethods, 0x002EE660u, 56) /* class tables of JointAimController, 7 entries */ \
  BLOCK(JointAimControllerSecondMethods, 0x002EE698u, 48) /* its JointAimer part, 6 entries */ \
  BLOCK(NodeControllerMethods, 0x002F03B0u, 56)    /* the node controllers' base class, 7 entries */ \
  BLOCK(JointHookMethods, 0x002F0380u, 48)         /* the joint hooks' base class, 6 entries */ \
  BLOCK(MaskControllerMethods, 0x002EE568u, 56)    /* class table of MaskController */ \
  BLOCK(SplineControllerMethods, 0x002EE530u, 56)  /* class table of SplineController */ \
  BLOCK(SkateControllerMethods, 0x002EE4B8u, 56)   /* class table of SkateController */ \
  BLOCK(WidgetControllerMethods, 0x00303078u, 8)   /* class table of WidgetController (its slots are not called) */ \
  BLOCK(WidgetMethods, 0x003031B8u, 120)           /* class table of Widget, to slot 14 */ \
  BLOCK(AnimatedWidgetMethods, 0x00303138u, 120)   /* class table of AnimatedWidget, to slot 14 */ \
  VAR(WidgetDefaultColour, u32, 0x0030A958u)       /* the widget statics: colour 15 */ \
  ARRAY(WidgetDefaultPlace, f32, 0x0030A960u, 2)   /* (0.5, 0.5) */ \
  ARRAY(WidgetDefaultSize, f32, 0x0030A968u, 2)    /* (1, 1) */ \
  VAR(RectangleDefaultColour, u32, 0x0030A970u)    /* colour 15 */ \
  ARRAY(RectangleDefaultFirst, f32, 0x0030A978u, 2) /* (0, 0) */ \
  ARRAY(RectangleDefaultSecond, f32, 0x0030A980u, 2) /* (1, 1) */ \
  BLOCK(MenuWidgetMethods, 0x00302E88u, 120)       /* class table of MenuWidget, to slot 14 */ \
  BLOCK(ItemWidgetMethods, 0x00303268u, 120)       /* class table of ItemWidget, to slot 14 */ \
  BLOCK(RectangleWidgetMethods, 0x00302D08u, 120)  /* class table of RectangleWidget, to slot 14 */ \
  BLOCK(LabelMethods, 0x00302FF8u, 120)            /* class table of Label, to slot 14 */ \
  BLOCK(TiledPictureMethods, 0x003030B8u, 120)     /* class table of TiledPicture, to slot 14 */ \
  BLOCK(SpriteWidgetMethods, 0x00302C88u, 120)     /* class table of SpriteWidget, to slot 14 */ \
  BLOCK(StringLabelMethods, 0x00302C08u, 120)      /* class table of StringLabel, to slot 14 */ \
  BLOCK(RingWidgetMethods, 0x00302D88u, 120)       /* class table of RingWidget, to slot 14 */ \
  BLOCK(WidgetEffectMethods, 0x002F56D0u, 40)      /* class table of WidgetEffect, to slot 4 */ \
  BLOCK(CurveScaleEffectMethods, 0x002F5698u, 40)  /* class table of CurveScaleEffect, to slot 4 */ \
  BLOCK(SparkleEffectMethods, 0x002F5660u, 40)     /* class table of SparkleEffect, to slot 4 */ \
  BLOCK(RockEffectMethods, 0x002F5628u, 40)        /* class table of RockEffect, to slot 4 */ \
  BLOCK(SlideEffectMethods, 0x002F55F0u, 40)       /* class table of SlideEffect, to slot 4 */ \
  BLOCK(SpinEffectMethods, 0x002F55B8u, 40)        /* class table of SpinEffect, to slot 4 */ \
  BLOCK(HudBarWidgetMethods, 0x002F5438u, 120)     /* class table of HudBarWidget, to slot 14 */ \
  ARRAY(GemColours, f32, 0x0030BE10u, 28)         /* the pickup sparkle's colours: gems 0-5, then the crystal */ \
  VAR(GemColoursBuilt, u8, 0x0030A604u)           /* nonzero once the gem colours are in place */ \
  BLOCK(HudStatics, 0x0030A608u, 432)             /* the HUD module's places, colours, angles and ring tables */ \
  BLOCK(HudStaticTexts, 0x0030BE80u, 28)          /* the title's chunk name and at +16 the post-credits chunk name (GameStrings) */ \
  VAR(CreditsVoiceTimer, f32, 0x00309A94u)        /* seconds since the last credits voice line */ \
  VAR(CreditsVoiceLines, s32, 0x00309A90u)        /* credits voice lines played */ \
  BLOCK(MenuPulse, 0x0030BF10u, 20)               /* the menu pulse, a CyclingScale of 30 keys */ \
  BLOCK(HudStaticTextSources, 0x002F5708u, 48)    /* the retail texts the two strings are copied from, 24 bytes each */ \
  BLOCK(HudMethods, 0x002F5350u, 8)               /* class table of the HUD record (its slots are not called) */ \
  BLOCK(LevelWidgetMethods, 0x002F50A0u, 120)     /* class table of LevelWidget, to slot 14 */ \
  BLOCK(SaveSlotWidgetMethods, 0x002F5180u, 120)  /* class table of SaveSlotWidget, to slot 14 */ \
  VAR(HudBarSlideY, f32, 0x00309A44u)             /* the boss bar's slide-in offset, vertical part */ \
  BLOCK(SliderWidgetMethods, 0x002F53B8u, 120)     /* class table of SliderWidget, to slot 14 */ \
  ARRAY(MenuRowSeparator, u8, 0x0030A138u, 4)      /* the text between a row's label and its value */ \
  BLOCK(MenuInputMethods, 0x00302F08u, 24)         /* class table of MenuInput, to slot 2 */ \
  BLOCK(MenuPageMethods, 0x00302F30u, 72)          /* class table of MenuPage, to slot 8 */ \
  BLOCK(MenuItemMethods, 0x00302F80u, 112)         /* class tables of the menu items, to slot 13 */ \
  BLOCK(LinkItemMethods, 0x00302B90u, 112) \
  BLOCK(BackItemMethods, 0x00302B18u, 112) \
  BLOCK(ValueItemMethods, 0x00302AA0u, 112) \
  BLOCK(ChoiceItemMethods, 0x00302910u, 112) \
  BLOCK(ToggleItemMethods, 0x00302898u, 112) \
  BLOCK(PadInstanceMoverMethods, 0x00302878u, 32)  /* class table of PadInstanceMover */ \
  BLOCK(MenuExitPage, 0x003B6ED0u, 80)             /* G_MenuExitPage: the MenuPage that stands for leaving a menu */ \
  VAR(MenuNextPage, u32, 0x0030A134u)              /* G_MenuNextPage: a page step's pending result, 0 none */ \
  ARRAY(MenuValueFormat, u8, 0x0030A130u, 4)      /* the format text of a value item's value */ \
  BLOCK(MenuExitTitle, 0x00303238u, 4)             /* the exit page's title text */ \
  VAR(MainGameContext, u32, 0x00309AB4u)           /* g_GameContext: guest pointer to the title's game context, set once */ \
  VAR(CommandLineText, u32, 0x00309884u)           /* guest pointer to the retail command-line text, 0 none */ \
  BLOCK(GameContextMethods, 0x002EC4E0u, 64)       /* class table of GameContext, to slot 7 */ \
  VAR(ContextConstructedFlag, u8, 0x00309C51u)     /* the context's construction flag as 0 or 1, set by its start */ \
  VAR(ContextStatic30A0F8, u8, 0x0030A0F8u)        /* cleared by the context's construction; no reader known */ \
  VAR(ConditionFrameSeconds, f32, 0x0030A0C4u)     /* the script conditions' frame time, seconds */ \
  VAR(KindMask30A120, u32, 0x0030A120u)            /* node kinds, 0x9000 from the context's start */ \
  QR_GUEST_MAP_SCRIPT_CLASSES(BLOCK)               /* guest_map_script_classes.h */ \
  QR_GUEST_MAP_PARTICLES(VAR, ARRAY, BLOCK)        /* guest_map_particles.h */ \
  QR_GUEST_MAP_FRONTEND(VAR, ARRAY, BLOCK)         /* guest_map_frontend.h */

namespace qr::guest {

using namespace qr::scalar;

// The fixed layout of guest memory.
inline constexpr uint32_t kMemorySize = 0x02000000u;
inline constexpr uint32_t kStackPointerStart = 0x00040000u;
inline constexpr uint32_t kHeapBase = 0x003DB200u;
inline constexpr uint32_t kDataEnd = 0x003DB200u;

enum class Kind : uint8_t { kRange, kVar, kArray, kBlock };

struct Entry {
  const char* name;
  const char* type;  // "range", "bytes" or the scalar type
  uint32_t address;
  uint32_t size;
  Kind kind;
};

#define QR_GM_RANGE_K(name, first, end)                        \
  inline constexpr uint32_t k##name = first;                    \
  inline constexpr uint32_t k##name##Size = (end) - (first);
#define QR_GM_VAR_K(name, type, address)                       \
  inline constexpr uint32_t k##name = address;                  \
  inline constexpr uint32_t k##name##Size = sizeof(type);
#define QR_GM_ARRAY_K(name, type, address, n)                  \
  inline constexpr uint32_t k##name = address;                  \
  inline constexpr uint32_t k##name##Count = n;                 \
  inline constexpr uint32_t k##name##Size = sizeof(type) * (n);
#define QR_GM_BLOCK_K(name, address, size)                     \
  inline constexpr uint32_t k##name = address;                  \
  inline constexpr uint32_t k##name##Size = size;
QR_GUEST_MAP(QR_GM_RANGE_K, QR_GM_VAR_K, QR_GM_ARRAY_K, QR_GM_BLOCK_K)

#define QR_GM_RANGE_E(name, first, end) {#name, "range", first, (end) - (first), Kind::kRange},
#define QR_GM_VAR_E(name, type, address) {#name, #type, address, sizeof(type), Kind::kVar},
#define QR_GM_ARRAY_E(name, type, address, n) {#name, #type, address, sizeof(type) * (n), Kind::kArray},
#define QR_GM_BLOCK_E(name, address, size) {#name, "bytes", address, size, Kind::kBlock},
inline constexpr Entry kMap[] = {QR_GUEST_MAP(QR_GM_RANGE_E, QR_GM_VAR_E, QR_GM_ARRAY_E, QR_GM_BLOCK_E)};
inline constexpr size_t kMapCount = sizeof(kMap) / sizeof(kMap[0]);

#if defined(__wasm__) || defined(QR_NATIVE_GAME_CODE)
// Module-side accessors (module code, and the same sources built natively for the benchmarks):
// FrameCounter() is the u32 at 0x309B68, and so on.
#define QR_GM_NONE(...)
#define QR_GM_VAR_A(name, type, address) \
  inline type& name() { return *reinterpret_cast<type*>(static_cast<uintptr_t>(address)); }
#define QR_GM_ARRAY_A(name, type, address, n) \
  inline type* name() { return reinterpret_cast<type*>(static_cast<uintptr_t>(address)); }
#define QR_GM_BLOCK_A(name, address, size) \
  inline u8* name() { return reinterpret_cast<u8*>(static_cast<uintptr_t>(address)); }
QR_GUEST_MAP(QR_GM_NONE, QR_GM_VAR_A, QR_GM_ARRAY_A, QR_GM_BLOCK_A)
#endif

}  // namespace qr::guest
