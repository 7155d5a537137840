// The particle code's ports of retail functions whose retail addresses are not
// known: they carry a name instead of an address and are not in the retail function list. The
// generators and gen codes, the chunk-change sweep (0x1BA240), the instance reset (0x1BA1D0) and
// the decal blocks' release (0x1AE810) are registered at their addresses.
#pragma once

#include "game/particles/decals.h"
#include "game/particles/level_effects.h"
#include "game/particles/particle_library.h"
#include "game/particles/particle_reader.h"
#include "game/particles/particles.h"

// Names, as one list macro, the particle functions that are ported without a retail address;
// whoever expands it passes a macro taking one name, which is applied to each entry in turn. The
// entries have no separators, so that macro must bring its own semicolon, as the size check in
// ports.cpp does. There each name has its address taken at compile time, so a name that no
// included header declares, or that is overloaded, stops the build, as does a target whose
// function pointers are not 4 bytes. Some entries are qualified with Platform::Graphics or
// Platform::Math, so the argument cannot be pasted into an identifier.
#define QR_PARTICLE_NAMED_PORTS(PORT)                                                              \
  PORT(ReadParticleData) PORT(LoadParticles_) PORT(SetParticleDataBinReader)                      \
  PORT(ReadBytesIntoMemWithGlobalBinReader) PORT(ReadByteFromGlobalBinReader)                      \
  PORT(ReadUShortFromGlobalBinReader) PORT(ReadUIntFromGlobalBinReader)                            \
  PORT(ReadFloatFromGlobalBinReader) PORT(ReadDecalPage) PORT(LoadDecalPage) PORT(ResetDecalBlock) \
  PORT(GetCurrentRenderView) PORT(ReadParticleSystem) PORT(ReadMainParticleSection)               \
  PORT(GetLoadedParticleIndexByName) PORT(InitParticleSystemsForLevel)                            \
  PORT(Platform::Graphics::MakeDistortionMaterial) PORT(ProcessParticleBlockEvents)               \
  PORT(FreeParticleEmitterBlocks) PORT(Platform::Math::Max) PORT(GenerateParticles)               \
  PORT(RadialStart) PORT(AllocParticleEmitterSlot) PORT(AllocParticleEmitterBlocks)               \
  PORT(BuildParticleRenderTable) PORT(Platform::Graphics::LoadParticleView)                       \
  PORT(Platform::Math::ViewDistance) PORT(Platform::Graphics::LoadParticlePage)                   \
  PORT(Platform::Graphics::ReadParticlePage) PORT(CreateParticleEmitter) \
  PORT(CreateLoadedParticleEmitters) PORT(ReleaseParticleEmitter) PORT(DiscardParticleEmitterBlocks) \
  PORT(FreeDetachedParticleRecords) PORT(SetParticleEmitterOwner) PORT(SetParticleEmitterFrame)   \
  PORT(SetParticleEmitterOrientation) PORT(FreezeParticleEmitter) PORT(FindParticleEmitterWheelBucket) \
  PORT(UnlinkParticleEmitter) PORT(AppendParticleEvent) PORT(UnloadParticleSection)               \
  PORT(UnloadAllParticleSections) PORT(ComputeParticleMaxCount) PORT(ComputeParticleBoundingExtents) \
  PORT(UpdateAndDrawParticles) PORT(DrawParticleList) PORT(SetParticleEmitterTiming)              \
  PORT(UpdateParticleEmitterTiming) PORT(RescheduleParticleEmitters)                              \
  PORT(UpdateParticleCollisionSpheres) PORT(TestParticleCollisionSpheres)                         \
  PORT(InitParticleStatics) PORT(InitParticlePools)    \
  PORT(LoadLevelParticlePages) PORT(ReadParticlePageByIndex) PORT(GetParticlePageMaterial)        \
  PORT(CloseParticleDataReader) PORT(InitDecalPool) PORT(ResetDecalPool) PORT(ReadDecalData)          \
  PORT(ResetDecalUvPacket) PORT(AllocDecalBlock) PORT(FreeDecalBlock) PORT(AddDecal)              \
  PORT(AddDecalFromDescriptor) PORT(AddInstanceDecal) PORT(OrthonormalizeDecalFrame)              \
  PORT(SetDecalFrame) PORT(UpdateDecalsVU0) PORT(UploadDecalCameraToVU0)                           \
  PORT(CopyDecalWordPair)
