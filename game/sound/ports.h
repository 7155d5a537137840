// The sound module's ports of retail functions whose retail addresses are not known: they carry a
// name instead of an address and are not in the retail function list yet.
#pragma once

#include "game/sound/button_bindings.h"
#include "game/sound/controls_handler.h"
#include "game/sound/game_pads.h"
#include "game/sound/game_sound.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/movie_controller.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_groups.h"
#include "game/sound/sound_pools.h"
#include "game/sound/sound_update.h"
#include "game/sound/surface_sounds.h"

// Applies the macro passed as PORT to one function name after another, so a single list can serve
// several expansions. Nothing separates the entries, so PORT has to supply any comma or semicolon
// its expansion needs. The names are bare tokens, some of them qualified members such as
// MoviePlayer::Start, so PORT can turn them into strings or refer to the functions, but cannot
// paste them into a new identifier. The includes above declare the functions for expansions that
// refer to them. Every line but the last must end in its backslash, and a line comment inside
// would swallow the entries after it.
#define QR_SOUND_NAMED_PORTS(PORT)                                                                 \
  PORT(TakeVoice) PORT(FindFreeVoice) PORT(PlaySoundOnVoice) PORT(UpdateSoundCore)                \
  PORT(UpdateCutsceneVolumes) PORT(ConstructMusic) PORT(GetSoundAddress)                         \
  PORT(UseReverb) PORT(SetReverbFromSettings) PORT(SoundGroupOf) PORT(VoiceOfNumber)               \
  PORT(SetVoicePitch) PORT(SetVoiceVolume) PORT(MuteVoice) PORT(ReleaseVoice) PORT(SetVoiceReverb) \
  PORT(UpdateVoice) PORT(SetReverbVolume) PORT(SetReverbDepth) PORT(SetReverb) PORT(ClearReverbs)  \
  PORT(RestoreReverbs) PORT(ReverbMatches) PORT(SoundBox_Contains) PORT(GameSoundConstructEmpty)   \
  PORT(GameSoundConstruct) PORT(GameSoundRead) PORT(ReadSoundParameters) PORT(GameSoundDestroy)    \
  PORT(MakeSoundItem) PORT(DestroySoundItemBuilder) PORT(ConstructInstanceSounds)                  \
  PORT(ConstructMusicEmitters) PORT(DestroyInstanceSounds) PORT(DestroyMusicEmitters)              \
  PORT(AllocateInstanceSound) PORT(AllocateMusicEmitter) PORT(FreeInstanceSound)                   \
  PORT(FreeMusicEmitter) PORT(ClearInstanceSounds) PORT(ClearMusicEmitters)                        \
  PORT(GrowInstanceSounds) PORT(GrowMusicEmitters) PORT(AssignInstanceSound)                       \
  PORT(CopyMusicEmitters) PORT(SoundPoolIteratorFirst) PORT(SoundPoolIteratorNext)                \
  PORT(SoundPoolIteratorDone) PORT(SoundPoolIteratorCurrent) PORT(SoundPoolIteratorDestroy)        \
  PORT(SoundStaticInit) PORT(InitSoundStatics) PORT(ResetSound)                                  \
  PORT(FadeToCutsceneVolumes) PORT(FadeFromCutsceneVolumes) PORT(RemainingShare)                 \
  PORT(SoundAtPlace) PORT(ChunkToListener) PORT(PlaySoundAt) PORT(PlaySoundAtPosition)            \
  PORT(PlayInstanceSoundAt) PORT(PlayInstanceSound) PORT(UpdateInstanceSounds)                   \
  PORT(PlayInstanceSoundById) PORT(PlayUnplacedSoundById) PORT(PlaySound_) PORT(StopInstanceSound) \
  PORT(SetInstanceSoundVolume) PORT(SetInstanceSoundPitch)                                        \
  PORT(GetSoundID_FromObject) PORT(FreeSoundSamples) PORT(UpdatePlayingSounds) PORT(UpdateMusic)   \
  PORT(StartMusic) PORT(TakeMusicPlayer) PORT(SetMusicVolume) PORT(FadeMusic)                      \
  PORT(LendMusicBuffer) PORT(ConstructMusicPlayer) PORT(PlayMusic) PORT(StopMusic)                \
  PORT(SetMusicPitch) PORT(ApplyMusicVolume) PORT(FadeMusicOut) PORT(FadeMusicTo)                 \
  PORT(LendMusicPlayer) PORT(ReclaimMusicBuffers) PORT(PlayPreparedMusic) PORT(FadeOutMusicSlot)   \
  PORT(MusicSlotPrepared) PORT(MusicSlotPlaying) PORT(CreateMusicBuffers) PORT(AddMusicEmitter)    \
  PORT(UpdateMusicEmitters) PORT(StopMusicEmitters) PORT(GetSoundID) PORT(PlayCharacterSurfaceSound) \
  PORT(PlayCharacterSurfaceSound2) PORT(GamePadController::Destroy)                              \
  PORT(GamePadController::Update) PORT(GamePadController::Pause) PORT(GamePadController::Resume)   \
  PORT(GamePadController::Nothing) PORT(GamePadController::Nothing2) PORT(CreateGamePadInfo)      \
  PORT(DestroyGamePadInfo) PORT(UpdatePad) PORT(GetButtonState) PORT(GetButtonPressure)            \
  PORT(GetPadAxis) PORT(RequestVibration) PORT(SetPadMotors) PORT(InitialiseVibrationRequests)     \
  PORT(ConstructPadsModule) PORT(ButtonBindings::Clear) PORT(ButtonBindings::AddButton)            \
  PORT(ButtonBindings::AddAxis) PORT(GameMovieController::Construct)                               \
  PORT(GameMovieController::Destroy) PORT(GameMovieController::BaseLendSound)                      \
  PORT(GameMovieController::BaseReclaimSound) PORT(MoviePlayer::Destroy) PORT(MoviePlayer::Start)  \
  PORT(MoviePlayer::Stop) PORT(MoviePlayer::Step) PORT(MoviePlayer::Draw)                          \
  PORT(MoviePlayer::WaitFrame) PORT(MoviePlayer::QueuePicture) PORT(MoviePlayer::LendSound)        \
  PORT(MoviePlayer::ReclaimSound) PORT(InitBindings) PORT(InitVehicleButtonBindings)
