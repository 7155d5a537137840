// The module's platform interface classes: static operations through which the game's code asks for
// console services. Most forward to one import (platform.cpp): the arguments pass unchanged (narrow
// integers and bools as the 32-bit value the module holds, pointers and references as guest
// addresses) and the result comes back unchanged, except the bool results, which are 1 for any
// non-zero value. Platform::Math's SinCos and DivideBySquareRoot are in platform_math.h.
#pragma once

#include "game/platform/module.h"

// Records of the game that cross by address (defined by the code that lays them out).
struct Vector2;
struct Vector4;
struct Matrix4x4;
struct BoundingBox;  // the world's box (game/world/bounding_box.h)
struct Material;
struct RigidModel;
struct Skin;
struct BlendSkin;
struct ChunkView;
struct DecalType;
struct DecalData;
struct ScreenModel;
struct RenderTargetDescription;

namespace Platform {

namespace Audio {
void Reset();
void PauseAll();
void ResumeAll();
void CompactSoundMemory();
// Marks the bank whose bytes the stream read handed to the audio service as loaded.
void SoundBankLoaded(unsigned short bank);
void SetGroupVolume(int group, unsigned int left, unsigned int right);
s32 SetVoiceVolume(int voice, short left, short right);
s32 SetVoicePitch(int voice, unsigned short pitch);
void SetVoiceReverb(int voice, bool on);
void ReleaseVoice(int voice, unsigned int mode);
s32 IsVoiceFree(int voice);
void SetReverbVolume(int core, short left, short right);
void SetReverb(int core, int mode, unsigned short depth_left, unsigned short depth_right,
               unsigned short delay, unsigned short feedback);
s32 ClearReverb(int core);
// The movie takes the sound output and gives it back.
s32 LendToMovie();
s32 ReclaimFromMovie();
s32 ReserveSoundMemory(unsigned int bytes);
void ReserveSounds(unsigned short count);
void ReleaseSound(unsigned int sound);
s32 PlaySound(unsigned int sound, unsigned int flags, short left, short right, unsigned short pitch,
              unsigned int a, unsigned int b, unsigned int c);
s32 PitchOfRate(int rate);
s32 ChannelBufferAddress(int channel);
void ReadMusic(int music, unsigned int offset, unsigned int bytes);
s32 StreamMusic(int music, int channel, unsigned int offset, unsigned short rate, bool loop);
void InterleaveMusic(int music, unsigned int bytes);
void AddMusicChannel(int music, int channel, unsigned int offset, unsigned int bytes);
void SetMusicEnd(int music, unsigned int end);
void PrepareMusic(int music);
bool IsMusicReady(int music);
s32 PlayMusic(int music);
bool IsMusicPlaying(int music);
void StopMusic(int music);
}  // namespace Audio

namespace Graphics {
struct FrameStart;
struct ParticleLook;
struct DecalLook;
// A rectangle {x, y, width, height}: a sprite's place in fractions of the screen, or its texture
// part in fractions of the texture.
struct Rectangle {
  float x, y, width, height;
};
struct ModelLights;
// The 12-byte culling result the host writes.
struct CullResultRecord {
  u32 words[3];
};

bool IsPalDisplay();
s32 DisplaySettingCount();
void DisplaySettingLabel(unsigned int setting, char* out, unsigned int size);
s32 DisplaySettingChoices(unsigned int setting);
void DisplaySettingChoiceLabel(unsigned int setting, unsigned int choice, char* out,
                               unsigned int size);
s32 DisplaySettingValue(unsigned int setting);
void SetDisplaySetting(unsigned int setting, unsigned int value);
f32 WidescreenAspect();
void Present(void const* packet);
void PresentFromInterrupt(void const* packet);
void WaitSent();
void FinishFrame();
void FinishScene(bool last);
void StartFrame(FrameStart const& start);
void WaitIdle();
// Runs one host frame boundary (the pads are sampled once per call).
void WaitVSync();
// Empties the frame memory and tells the host to reset its frame (orve_gfx2_frame_reset); defined
// with the frame memory in game/render/frame_memory.cpp.
void ResetBuckets(bool keep_persistent);
// Moves the host display to the two floats (x, y, each in -1..1).
void MoveDisplay(Vector2 const* offset);
// The host's renderer start (orve_graphics_start_renderer) and its end
// (orve_graphics_finish_renderer_start), around the display's first move.
void StartRenderer(unsigned int height, bool pal);
void FinishRendererStart();
void UseHelperPrograms(unsigned int programs, bool on);
void InitParticleBlock(unsigned char* block, bool distortion);
void InitParticleRenderTable(unsigned char* table);
void InitParticleGraphics();
void WriteParticleRenderTable(unsigned char* table, ParticleLook const& look);
void DrawParticleBlock(unsigned char* block, unsigned char* table, Matrix4x4 const* view,
                       Material* material, float scale);
void DrawDistortionBlock(unsigned char* block, unsigned char* table, Matrix4x4 const* view,
                         Material* material, float a, float b, float c);
void LoadDecalView(Matrix4x4 const* view, Matrix4x4 const* projection);
void LoadDecalType(DecalType* type);
void DrawDecals(DecalData* decals);
void AgeDecal(float const* times, int const* states, int count, DecalLook* look);
// The host writes a decal block's and the UV packet's fixed header words.
void InitDecalBlock(unsigned char* block);
void InitDecalUvPacket(unsigned char* packet);
void LoadChunkPlanes(Matrix4x4 const* view);
void LoadPortalPlanes(Matrix4x4 const* view, Vector4 const* planes);
void LoadCullingView(Matrix4x4 const* view, Matrix4x4 const* projection, Vector4 const* box);
void CullLoadLink(Matrix4x4 const* a, Matrix4x4 const* b);
void CullLoadModel(Matrix4x4 const* model);
void CullTestBox(Vector4 const* box);
void CullTestBoxAt(BoundingBox const* box, Matrix4x4 const* model);
CullResultRecord CullResult();
void CullMatrices(Matrix4x4* a, Matrix4x4* b);
void DrawPlacedModel(RigidModel* model, ChunkView* view, Matrix4x4 const* place);
void DrawSprite(Material* material, unsigned int colour, Rectangle const& area,
                Rectangle const& uv);
void DrawTurnedSprite(Material* material, unsigned int colour, Vector2 const* corners,
                      Rectangle const& uv);
void DrawStrip(Material* material, unsigned int count, Vector2 const* points,
               unsigned int const* colours);
// The item the following glyph quads belong to (the host's text diagnostics), then one batch of
// 36-byte glyph quads drawn with the material's texture (1 to 4,096 a call).
void TextItem(char const* text, float x, float y, unsigned int flags);
void TextQuads(Material* material, void const* quads, unsigned int count);
void DrawRigidModel(RigidModel* model, Matrix4x4 const* place, ModelLights const& lights,
                    unsigned int flags);
void DrawSkin(Skin* skin, Matrix4x4 const* bones, unsigned int count, Matrix4x4 const* place,
              ModelLights const& lights, unsigned int flags);
void DrawBlendSkin(BlendSkin* skin, Matrix4x4 const* bones, unsigned int count,
                   Matrix4x4 const* place, ModelLights const& lights, float const* weights,
                   int const* shapes, int shape_count, unsigned int flags);
void SetUpShadowPass();
void BeginShadows();
void EndShadows();
void DrawShadowMesh(RigidModel* model, Matrix4x4 const* place, Matrix4x4 const* light,
                    Matrix4x4 const* projection);
void BeginScreenModel();
void SetScreenModelMaterial(Material* material);
void SetScreenModelColour(unsigned int colour);
void AddScreenModelVertex(Vector4 const* vertex);
// The new screen model's id, which the game keeps as its ScreenModel*.
ScreenModel* EndScreenModel();
void DeleteScreenModel(ScreenModel* model);
void DrawScreenModel(ScreenModel* model, Matrix4x4 const* place, Matrix4x4 const* view,
                     Vector4 const* colour);
}  // namespace Graphics

// The host fills the description's viewport matrix and GS top-left (+32..+103).
void SetUpRenderTarget(RenderTargetDescription* target);

namespace Math {
void SlerpRotations(Vector4 const* a, Vector4 const* b, float t, Vector4* out);
void EulerRotation(Vector4 const* a, Vector4 const* b, Vector4 const* c, Vector4 const* d,
                   Vector4* out, Vector4* out2);
void TurnRotation(Vector4 const* in, Vector4* out);
void Lerp(Vector4 const* a, Vector4 const* b, float t, Vector4* out);
void JointMatrix(Vector4 const* a, Vector4 const* b, Vector4 const* c, Vector4 const* d,
                 Matrix4x4 const* parent, Matrix4x4* out);
void MultiplyByParent(Matrix4x4 const* a, Matrix4x4 const* parent, Matrix4x4* out);
bool ParticleBlockView(int block, bool distortion, float const* a, Matrix4x4 const* view,
                       float const* b, float scale, Matrix4x4* out, float* out2);
void SetRay(Vector4 const* origin, Vector4 const* direction);
void StartRayTriangle(Vector4 const* a, Vector4 const* b);
bool FinishRayTriangle(Vector4* hit);
}  // namespace Math

namespace Movie {
// The host's player record (16,848 bytes inside the movie controller); its address is the player
// id.
struct Player;
// The screen rectangle of a movie picture, in screen pixels.
struct Area {
  s32 x, y, width, height;
};
void Construct(Player* player);
// `present` is the function-table index of a "() -> nil" function the host calls per picture.
void BeginPresenting(Player* player, u32 present);
bool Open(Player* player, char const* path, unsigned int track, int width, void* buffer);
void StartSound(Player* player, float volume);
bool Step(Player* player);
void Draw(Player* player, Area const* area, int width, int height, unsigned int offset);
void WaitFrame(Player* player);
void QueuePicture(Player* player);
void Close(Player* player);
}  // namespace Movie
static_assert(sizeof(Movie::Area) == 16, "a movie area is 16 bytes");

namespace Saves {
s32 FileKilobytes(unsigned int bytes);
s32 SaveBytes(unsigned int a, unsigned int b);
// The card's state after an update: 2 when a card is there.
struct StorageInfo {
  u32 state;
  u32 free_kilobytes;
  u32 formatted;
};
static_assert(sizeof(StorageInfo) == 12, "the storage info is 12 bytes");
// A file's entry on the card; bytes 9-15 hold the time of its last change.
struct FileEntry {
  u8 bytes[64];
};
struct Result {
  s32 state;  // 1 completed, 0 failed, anything else not completed yet
  s32 unused[2];
};
// Operation ids of Result.
inline constexpr u32 kFormat = 2, kCreate = 4, kMeasure = 7, kFind = 8, kRead = 10, kWrite = 11;
bool Initialise(const char* prefix, const char* serial);
// The request still pending (0 none, -1 failed with no card); fills `info` when given.
s32 Update(u32 port, u32 slot, StorageInfo* info);
void GetResult(Result* result, u32 operation);
// The requests: each answers whether it was accepted and completes through later updates.
bool Format(u32 port, u32 slot);
bool CreateSave(u32 port, u32 slot, const char* folder);
bool MeasureSave(u32 port, u32 slot, const char* folder, s32* kilobytes);
// The save's folder comes first, then the file in it (the host's order).
bool FindFile(u32 port, u32 slot, const char* folder, const char* file, s32* size,
              FileEntry* entry);
bool Write(u32 port, u32 slot, const char* folder, const char* file, const void* data, u32 size);
bool Read(u32 port, u32 slot, const char* folder, const char* file, void* data, u32 size);
}  // namespace Saves

namespace System {
// One request of the harness, as orve_system_next_test_request writes it.
struct TestRequest {
  s32 kind;      // 1 teleport, 2 message, 3 counter, 4 instance counter, 5 hit points
  u32 target;    // InstanceContext; 0 the player
  u32 source;    // InstanceContext sending a message; 0 none
  u32 number;    // the counter number, or the instance counter's index
  s32 value;     // the message id, the counter value or the hit points
  f32 x, y, z;   // the teleport position
};
static_assert(sizeof(TestRequest) == 32, "the test request is 32 bytes");
// The 8-byte local time the host writes: year, month, day, hour, minute, second, 0.
struct LocalTimeRecord {
  u16 year;
  u8 month, day, hour, minute, second, zero;
};
s32 Language();
s32 TextLanguageCount();
s32 TextLanguageSelected();
void TextLanguageLabel(unsigned int index, char* out, unsigned int size);
void SetTextLanguage(unsigned int index);
s32 SpeechLanguageCount();
s32 SpeechLanguageSelected();
void SpeechLanguageLabel(unsigned int index, char* out, unsigned int size);
void SetSpeechLanguage(unsigned int index);
void LanguageRowTitle(unsigned int row, char* out, unsigned int size);
s32 LanguageTextBank();
s32 LanguageTextSize(unsigned int text);
void LanguageText(unsigned int text, void* out, unsigned int size);
s32 ModCount();
void ModLabel(unsigned int mod, char* out, unsigned int size);
s32 ModEnabled(unsigned int mod);
void SetModEnabled(unsigned int mod, unsigned int on);
s32 ModHasSwitch(unsigned int mod);
s32 ModPageRows(unsigned int mod);
void ModPageLabel(unsigned int mod, char* out, unsigned int size);
void ModPageRowLabel(unsigned int mod, unsigned int row, char* out, unsigned int size);
s32 ModPageRowChosen(unsigned int mod, unsigned int row);
void ModWarpTarget(char* out, unsigned int size, unsigned int* target);
s32 InfiniteLives();
s32 SlideSteeringFixed();
s32 InvincibleToExplosions();
s32 RouteStepsReached();
// 1 when the disc runs at device speed and the stream service has no reads pending (the chunk
// sub-loaders then stop waiting before they load), else 0.
s32 LoadReadsDone();
// Whether the cutscene skip may skip behaviour graph `graph` (the built-in tweaks' skip table):
// 1 yes, 0 no; the host writes its own line at the first refusal of a graph.
s32 CutsceneSkippable(unsigned int graph);
s32 NextTestRequest(TestRequest* request);
LocalTimeRecord LocalTime();
// The host's services made (first call only) and started (first call only); the host's start
// gives no status.
void Initialise();
void StartServices();
// Ends the run with `status`; does not return.
[[noreturn]] void Exit(int status);
}  // namespace System
static_assert(sizeof(System::LocalTimeRecord) == 8, "the local time record is 8 bytes");

namespace Time {
void Initialise();
s64 Ticks();
}  // namespace Time

namespace Text {
// The active language pack: its direction (non-zero right to left), its own font's size and a copy
// of it (the bytes copied), the text diagnostics switch and one shaped-text report.
u32 Direction();
u32 FontSize();
u32 FontRead(void* out, unsigned int size);
u32 Diag();
void Shaped(void const* report);
}  // namespace Text

namespace Pads {
enum ModeInfo : s32 {};
enum MainMode : s32 {};
enum ModeLock : s32 {};
s32 Open(int port, int slot, void* buffer);
s32 Close(int port, int slot);
s32 Read(int port, int slot, unsigned char* out);
s32 GetState(int port, int slot);
s32 GetRequestState(int port, int slot);
s32 InfoMode(int port, int slot, ModeInfo info, int index);
s32 SetMainMode(int port, int slot, MainMode mode, ModeLock lock);
s32 InfoActuator(int port, int slot, int actuator, int term);
s32 SetActuatorAlign(int port, int slot, unsigned char const* align);
s32 SetActuatorDirect(int port, int slot, unsigned char const* data);
s32 InfoPressureMode(int port, int slot);
s32 EnterPressureMode(int port, int slot);
}  // namespace Pads

namespace Stream {
s32 Initialise(int channels, void* block);
s32 Update();
s32 GetState();
void AttachBuffer(int channel, unsigned int size, unsigned int a, unsigned int b);
void DetachBuffer(int channel);
s32 FreeBufferMemory();
s32 OpenFile(char const* name);
s32 FileSize();
void CloseFile(int file);
void Read(int channel, int file, unsigned int offset, unsigned int size, void* destination);
void ReadSoundBank(int channel, unsigned int bank, int file, unsigned int offset,
                   unsigned int size);
// 1 while the channel's read has not landed, else 0.
s32 IsReading(int channel);
s32 Wait(int channel);
}  // namespace Stream

namespace Files {
enum Whence : s32 { kSet = 0, kCurrent = 1, kEnd = 2 };
s32 Open(char const* path, int mode);
s32 Close(int handle);
s32 Read(int handle, void* out, int count);
s32 Write(int handle, void const* data, int count);
s32 Seek(int handle, int offset, Whence whence);
}  // namespace Files

}  // namespace Platform
