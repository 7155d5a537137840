// The particle code's fixed globals, part of the guest map (guest_map.h includes it into
// QR_GUEST_MAP; the post-link check reads it too). Same format as guest_map.h.
#pragma once

#define QR_GUEST_MAP_PARTICLES(VAR, ARRAY, BLOCK) \
  ARRAY(ParticleSystemTable, u32, 0x002E73E0u, 300) /* system pointers: index 0 the null system, 1..299 the loaded */ \
  ARRAY(ParticleGeneratorTable, u32, 0x002E7890u, 14) /* the generators by ParticleSystem generator */ \
  ARRAY(ParticleGenCodeTable, u32, 0x002E78C8u, 8) /* the gen codes by ParticleSystem genCode */ \
  ARRAY(ParticlePass0Kinds, s32, 0x002E78E8u, 4) /* render kinds draw pass 0 draws, in order */ \
  VAR(ParticleReaderObjectA, u32, 0x00309BB4u) /* a reader object of the section read, 0 none */ \
  VAR(ParticleReaderObjectB, u32, 0x00309BB8u) \
  VAR(ParticleBinReader, u32, 0x00309BBCu) /* the Stream every particle record is read from */ \
  VAR(ParticleReaderBorrowed, u8, 0x00309BC0u) /* 1: the stream is a caller's, not closed here */ \
  VAR(ParticlesAmountLoaded, s32, 0x00309C54u) /* loaded particle systems */ \
  VAR(ParticlesEnabled, s32, 0x00309C58u) /* updates and drawing run only while non-zero */ \
  VAR(ParticleTime, f32, 0x00309C5Cu) /* the particle clock, seconds */ \
  VAR(ParticleFrameCounter, s32, 0x00309C60u) \
  VAR(ParticleFrameDelta, f32, 0x00309C64u) /* seconds of this frame's step */ \
  VAR(ParticleBlock32Count, s32, 0x00309C68u) /* 32-particle blocks of the level */ \
  VAR(ParticleBlock12Count, s32, 0x00309C6Cu) /* 12-particle blocks (a retail value) */ \
  VAR(ParticleSystemsReady, s32, 0x00309C70u) /* 1 once the level's pools are made */ \
  VAR(ParticleRandomSeed, u64, 0x00309C80u) /* the generators' 64-bit seed */ \
  VAR(ParticlePass0Count, s32, 0x00309C88u) \
  ARRAY(ParticlePass2Kinds, s32, 0x00309C90u, 1) /* render kinds draw pass 2 draws */ \
  VAR(ParticlePass2Count, s32, 0x00309C94u) \
  VAR(ParticleInstancesAmount, s32, 0x00309C98u) /* placed-emitter records in use */ \
  VAR(ParticleInstancesMissing, s32, 0x00309C9Cu) /* placed emitters of the last section without a system */ \
  VAR(ParticleSectionNode, s32, 0x0030A800u) /* disk-data node of the section buffer, -2 none */ \
  VAR(ParticleRenderTablesUsed, s32, 0x0030A84Cu) \
  VAR(ParticleSphereEmitterCount, s32, 0x0030A854u) \
  VAR(ParticleEventNodeStore, u32, 0x0030A858u) /* 2 B event nodes of 44 bytes */ \
  VAR(ParticleEventWheelIndex, s32, 0x0030A85Cu) \
  VAR(ParticleBlocks32, u32, 0x0030A860u) /* address of the 32-particle block stack */ \
  VAR(ParticleBlocks12, u32, 0x0030A864u) \
  VAR(ParticleBlocks32Used, s32, 0x0030A868u) \
  VAR(ParticleBlocks12Used, s32, 0x0030A86Cu) \
  VAR(ParticleEmitterSlotsUsed, s32, 0x0030A870u) \
  VAR(ParticleEventNodeStack, u32, 0x0030A874u) /* address of the free event node stack */ \
  VAR(ParticleEventNodesUsed, s32, 0x0030A878u) \
  VAR(ParticleEmitterWheelIndex, s32, 0x0030A87Cu) \
  VAR(ParticleBlockEntries, u32, 0x0030A880u) /* address of the B draw records */ \
  BLOCK(ParticleSystemStore, 0x00332540u, 254400) /* 300 ParticleSystem records of 848 bytes */ \
  BLOCK(ParticlePages, 0x00370700u, 84) /* three ParticlePage records */ \
  BLOCK(DistortionMaterial, 0x00370758u, 96) /* the Material of the distortion drawing */ \
  BLOCK(ParticleEmitterRuntimes, 0x003707D0u, 196608) /* 384 EmitterRuntime records of 512 bytes */ \
  ARRAY(ParticleRenderTablePool, u32, 0x003A07D0u, 300) /* render tables not in use */ \
  ARRAY(ParticleSphereSystems, u32, 0x003A0C90u, 128) /* this frame's emitters with collision spheres */ \
  ARRAY(ParticleSphereEmitters, u32, 0x003A0E90u, 128) \
  ARRAY(ParticleEventWheel, u32, 0x003A1090u, 32) /* event node lists, one per wheel slot */ \
  ARRAY(ParticleEmitterFreeSlots, s16, 0x003A1110u, 384) /* the free emitter slots from SlotsUsed on */ \
  ARRAY(ParticleEmitterWheel, u32, 0x003A1410u, 32) /* emitter buckets of the timing wheel */ \
  ARRAY(ParticleDrawLists, u32, 0x003A1490u, 4) /* heads of the four draw lists */ \
  ARRAY(ParticleLevelSlotUsed, s32, 0x003A14A0u, 16) \
  ARRAY(ParticleLevelEmittersMade, s32, 0x003A14E0u, 16) \
  BLOCK(ParticleInstances, 0x003A1520u, 61440) /* 768 ParticleInstance records of 80 bytes */ \
  ARRAY(ParticleLevelChunk, u32, 0x003B0520u, 16) /* the ChunkData owning each level slot */
