// The forwarders of the platform interface classes: one import call each (see platform.h).
#include "game/platform/platform.h"

#include "game/platform/imports.h"

namespace Platform {

// Audio
void Audio::Reset() { orve_audio_reset(); }
void Audio::PauseAll() { orve_audio_pause_all(); }
void Audio::ResumeAll() { orve_audio_resume_all(); }
void Audio::CompactSoundMemory() { orve_audio_compact_sound_memory(); }
// The bank number widens without a sign, so 0xFFFF arrives as 65535 and never as -1.
void Audio::SoundBankLoaded(unsigned short bank) { orve_audio_sound_bank_loaded(bank); }
// A negative group keeps its bit pattern through the cast: -1 crosses as 0xFFFFFFFF. Nothing is
// range-checked on this side, here or in the other forwarders that cast an int.
void Audio::SetGroupVolume(int group, unsigned int left, unsigned int right) {
  orve_audio_set_group_volume(u32(group), u32(left), u32(right));
}
// The volumes are signed shorts, so u32() sign-extends them: -2 crosses as 0xFFFFFFFE, not as
// 0x0000FFFE. Changing the parameters to unsigned short would alter what the host receives for
// negative volumes.
s32 Audio::SetVoiceVolume(int voice, short left, short right) {
  return s32(orve_audio_set_voice_volume(u32(voice), u32(left), u32(right)));
}
// Unlike the volumes above, the pitch is unsigned and is zero-extended: 0x9000 crosses as 36864.
s32 Audio::SetVoicePitch(int voice, unsigned short pitch) {
  return s32(orve_audio_set_voice_pitch(u32(voice), u32(pitch)));
}
void Audio::SetVoiceReverb(int voice, bool on) { orve_audio_set_voice_reverb(u32(voice), u32(on)); }
void Audio::ReleaseVoice(int voice, unsigned int mode) {
  orve_audio_release_voice(u32(voice), u32(mode));
}
// The host's number is passed on as it is, not reduced to 0 or 1, so test it against zero rather
// than comparing it with 1. IsMusicReady and IsMusicPlaying do make that reduction, because they
// return bool.
s32 Audio::IsVoiceFree(int voice) { return s32(orve_audio_is_voice_free(u32(voice))); }
void Audio::SetReverbVolume(int core, short left, short right) {
  orve_audio_set_reverb_volume(u32(core), u32(left), u32(right));
}
// The depths are unsigned here while the SetReverbVolume levels are signed. The same 16 bits
// therefore cross differently: 0x8000 is 32768 as a depth, but 0xFFFF8000 as a volume.
void Audio::SetReverb(int core, int mode, unsigned short depth_left, unsigned short depth_right,
                       unsigned short delay, unsigned short feedback) {
  orve_audio_set_reverb(u32(core), u32(mode), u32(depth_left), u32(depth_right), u32(delay),
                        u32(feedback));
}
// The 0 is a constant of this function and says nothing about how the import fared, so a caller
// cannot use it to detect a failure.
s32 Audio::ClearReverb(int core) {
  orve_audio_clear_reverb(u32(core));
  return 0;
}
s32 Audio::LendToMovie() { return s32(orve_audio_lend_to_movie()); }
s32 Audio::ReclaimFromMovie() { return s32(orve_audio_reclaim_from_movie()); }
s32 Audio::ReserveSoundMemory(unsigned int bytes) {
  return s32(orve_audio_reserve_sound_memory(u32(bytes)));
}
void Audio::ReserveSounds(unsigned short count) { orve_audio_reserve_sounds(u32(count)); }
void Audio::ReleaseSound(unsigned int sound) { orve_audio_release_sound(u32(sound)); }
// Two kinds of widening meet in one call: left and right are sign-extended, pitch is
// zero-extended. On the import side the arguments are all plain integers, so a swapped pair would
// still compile; keep the order in step with the import list.
s32 Audio::PlaySound(unsigned int sound, unsigned int flags, short left, short right,
                     unsigned short pitch, unsigned int a, unsigned int b, unsigned int c) {
  return s32(orve_audio_play_sound(u32(sound), u32(flags), u32(left), u32(right), u32(pitch),
                                   u32(a), u32(b), u32(c)));
}
s32 Audio::PitchOfRate(int rate) { return s32(orve_audio_pitch_of_rate(u32(rate))); }
// The address comes back as a signed number. One at or above 0x80000000 would look negative, so a
// test such as "less than zero" does not tell an address from an error.
s32 Audio::ChannelBufferAddress(int channel) {
  return s32(orve_audio_channel_buffer_address(u32(channel)));
}
void Audio::ReadMusic(int music, unsigned int offset, unsigned int bytes) {
  orve_audio_read_music(u32(music), u32(offset), u32(bytes));
}
// The channel comes before the offset here and in AddMusicChannel, whereas ReadMusic has no
// channel and takes the offset second. The loop flag crosses as exactly 0 or 1, since a bool
// converts to nothing else.
s32 Audio::StreamMusic(int music, int channel, unsigned int offset, unsigned short rate,
                       bool loop) {
  return s32(orve_audio_stream_music(u32(music), u32(channel), u32(offset), u32(rate), u32(loop)));
}
void Audio::InterleaveMusic(int music, unsigned int bytes) {
  orve_audio_interleave_music(u32(music), u32(bytes));
}
void Audio::AddMusicChannel(int music, int channel, unsigned int offset, unsigned int bytes) {
  orve_audio_add_music_channel(u32(music), u32(channel), u32(offset), u32(bytes));
}
void Audio::SetMusicEnd(int music, unsigned int end) {
  orve_audio_set_music_end(u32(music), u32(end));
}
void Audio::PrepareMusic(int music) { orve_audio_prepare_music(u32(music)); }
// The comparison accepts any nonzero answer as true, so the caller does not depend on the host
// answering exactly 1.
bool Audio::IsMusicReady(int music) { return orve_audio_is_music_ready(u32(music)) != 0; }
s32 Audio::PlayMusic(int music) { return s32(orve_audio_play_music(u32(music))); }
bool Audio::IsMusicPlaying(int music) { return orve_audio_is_music_playing(u32(music)) != 0; }
void Audio::StopMusic(int music) { orve_audio_stop_music(u32(music)); }

// Graphics
bool Graphics::IsPalDisplay() { return orve_graphics_is_pal_display() != 0; }
s32 Graphics::DisplaySettingCount() { return s32(orve_graphics_display_setting_count()); }
// The host cannot learn the length of a buffer from its address, so size travels beside it. It
// must not exceed the bytes really available at out. The other label forwarders, here and in
// System, follow the same rule.
void Graphics::DisplaySettingLabel(unsigned int setting, char* out, unsigned int size) {
  orve_graphics_display_setting_label(u32(setting), GuestAddress(out), u32(size));
}
s32 Graphics::DisplaySettingChoices(unsigned int setting) {
  return s32(orve_graphics_display_setting_choices(u32(setting)));
}
void Graphics::DisplaySettingChoiceLabel(unsigned int setting, unsigned int choice, char* out,
                                         unsigned int size) {
  orve_graphics_display_setting_choice_label(u32(setting), u32(choice), GuestAddress(out),
                                             u32(size));
}
s32 Graphics::DisplaySettingValue(unsigned int setting) {
  return s32(orve_graphics_display_setting_value(u32(setting)));
}
void Graphics::SetDisplaySetting(unsigned int setting, unsigned int value) {
  orve_graphics_set_display_setting(u32(setting), u32(value));
}
// A float crosses as a float, with no integer cast. Passing one through u32() would drop its
// fraction: 0.5 would become 0.
f32 Graphics::WidescreenAspect() { return orve_graphics_widescreen_aspect(); }
// Only the address of the packet crosses; its bytes stay in guest memory and are not copied on
// this side. The const binds the module's code, not the host.
void Graphics::Present(void const* packet) { orve_graphics_present(GuestAddress(packet)); }
void Graphics::PresentFromInterrupt(void const* packet) {
  orve_graphics_present_from_interrupt(GuestAddress(packet));
}
void Graphics::WaitSent() { orve_graphics_wait_sent(); }
void Graphics::FinishFrame() { orve_graphics_finish_frame(); }
void Graphics::FinishScene(bool last) { orve_graphics_finish_scene(u32(last)); }
// The reference becomes the address of the caller's own record. A temporary passed here lives
// until the end of the calling expression, which covers the call but nothing after it.
void Graphics::StartFrame(FrameStart const& start) {
  orve_graphics_start_frame(GuestAddress(&start));
}
void Graphics::WaitIdle() { orve_graphics_wait_idle(); }
void Graphics::WaitVSync() { orve_graphics_wait_v_sync(); }
// A null pointer becomes guest address 0 and is still sent, because no forwarder with a plain
// pointer argument checks it first. Whether null is acceptable is thus a matter for each import,
// not for this layer.
void Graphics::MoveDisplay(Vector2 const* offset) {
  orve_graphics_move_display(GuestAddress(offset));
}
void Graphics::StartRenderer(unsigned int height, bool pal) {
  orve_graphics_start_renderer(u32(height), u32(pal));
}
void Graphics::FinishRendererStart() { orve_graphics_finish_renderer_start(); }
void Graphics::UseHelperPrograms(unsigned int programs, bool on) {
  orve_graphics_use_helper_programs(u32(programs), u32(on));
}
void Graphics::InitParticleBlock(unsigned char* block, bool distortion) {
  orve_graphics_init_particle_block(GuestAddress(block), u32(distortion));
}
void Graphics::InitParticleRenderTable(unsigned char* table) {
  orve_graphics_init_particle_render_table(GuestAddress(table));
}
void Graphics::InitParticleGraphics() { orve_graphics_init_particle_graphics(); }
void Graphics::WriteParticleRenderTable(unsigned char* table, ParticleLook const& look) {
  orve_graphics_write_particle_render_table(GuestAddress(table), GuestAddress(&look));
}
// The block and the table are both byte pointers, so the compiler cannot notice if they are
// exchanged. The block goes first here, and likewise in DrawDistortionBlock.
void Graphics::DrawParticleBlock(unsigned char* block, unsigned char* table, Matrix4x4 const* view,
                                 Material* material, float scale) {
  orve_graphics_draw_particle_block(GuestAddress(block), GuestAddress(table), GuestAddress(view),
                                    GuestAddress(material), scale);
}
void Graphics::DrawDistortionBlock(unsigned char* block, unsigned char* table,
                                   Matrix4x4 const* view, Material* material, float a, float b,
                                   float c) {
  orve_graphics_draw_distortion_block(GuestAddress(block), GuestAddress(table), GuestAddress(view),
                                      GuestAddress(material), a, b, c);
}
void Graphics::LoadDecalView(Matrix4x4 const* view, Matrix4x4 const* projection) {
  orve_graphics_load_decal_view(GuestAddress(view), GuestAddress(projection));
}
void Graphics::LoadDecalType(DecalType* type) { orve_graphics_load_decal_type(GuestAddress(type)); }
void Graphics::DrawDecals(DecalData* decals) { orve_graphics_draw_decals(GuestAddress(decals)); }
void Graphics::InitDecalBlock(unsigned char* block) {
  orve_graphics_init_decal_block(GuestAddress(block));
}
void Graphics::InitDecalUvPacket(unsigned char* packet) {
  orve_graphics_init_decal_uv_packet(GuestAddress(packet));
}
// One count serves the call although two arrays are passed, so times and states must agree with it
// together. The look is not const: it is the parameter through which the host can hand back a
// result.
void Graphics::AgeDecal(float const* times, int const* states, int count, DecalLook* look) {
  orve_graphics_age_decal(GuestAddress(times), GuestAddress(states), u32(count),
                          GuestAddress(look));
}
void Graphics::LoadChunkPlanes(Matrix4x4 const* view) {
  orve_graphics_load_chunk_planes(GuestAddress(view));
}
void Graphics::LoadPortalPlanes(Matrix4x4 const* view, Vector4 const* planes) {
  orve_graphics_load_portal_planes(GuestAddress(view), GuestAddress(planes));
}
void Graphics::LoadCullingView(Matrix4x4 const* view, Matrix4x4 const* projection,
                               Vector4 const* box) {
  orve_graphics_load_culling_view(GuestAddress(view), GuestAddress(projection), GuestAddress(box));
}
// The culling calls that load or test return nothing and pass no handle from one to the next. What
// they set up is kept outside this class, so their order matters and an interleaved second
// sequence would share the same state. The outcome is fetched separately with CullResult.
void Graphics::CullLoadLink(Matrix4x4 const* a, Matrix4x4 const* b) {
  orve_graphics_cull_load_link(GuestAddress(a), GuestAddress(b));
}
void Graphics::CullLoadModel(Matrix4x4 const* model) {
  orve_graphics_cull_load_model(GuestAddress(model));
}
void Graphics::CullTestBox(Vector4 const* box) { orve_graphics_cull_test_box(GuestAddress(box)); }
// This box is a BoundingBox, while CullTestBox takes Vector4 data. The type is lost once
// GuestAddress has run, so the choice of import is what tells the host which layout to read.
void Graphics::CullTestBoxAt(BoundingBox const* box, Matrix4x4 const* model) {
  orve_graphics_cull_test_box_at(GuestAddress(box), GuestAddress(model));
}
// The local record has its address taken, which places it in linear memory where the host can
// write to it. It gets no initial value here, so the fields are the import's to fill before the
// return hands the record over by value.
Graphics::CullResultRecord Graphics::CullResult() {
  CullResultRecord result;
  orve_graphics_cull_result(GuestAddress(&result));
  return result;
}
// Neither matrix is const, so treat both as possibly changed by the call and pass copies if the
// old values are still needed.
void Graphics::CullMatrices(Matrix4x4* a, Matrix4x4* b) {
  orve_graphics_cull_matrices(GuestAddress(a), GuestAddress(b));
}
void Graphics::DrawPlacedModel(RigidModel* model, ChunkView* view, Matrix4x4 const* place) {
  orve_graphics_draw_placed_model(GuestAddress(model), GuestAddress(view), GuestAddress(place));
}
void Graphics::DrawSprite(Material* material, unsigned int colour, Rectangle const& area,
                          Rectangle const& uv) {
  orve_graphics_draw_sprite(GuestAddress(material), u32(colour), GuestAddress(&area),
                            GuestAddress(&uv));
}
// No count crosses with the corners, so the number of points is fixed by the import's contract.
// DrawStrip differs: it sends a count, and its points and colours must both reach that far.
void Graphics::DrawTurnedSprite(Material* material, unsigned int colour, Vector2 const* corners,
                                Rectangle const& uv) {
  orve_graphics_draw_turned_sprite(GuestAddress(material), u32(colour), GuestAddress(corners),
                                   GuestAddress(&uv));
}
void Graphics::DrawStrip(Material* material, unsigned int count, Vector2 const* points,
                         unsigned int const* colours) {
  orve_graphics_draw_strip(GuestAddress(material), u32(count), GuestAddress(points),
                           GuestAddress(colours));
}
// Text goes out as an address without a length, so the string must carry its own end. The two text
// imports bear the prefix orve_gfx2_ rather than orve_graphics_, which matters when searching for
// them in the import list.
void Graphics::TextItem(char const* text, float x, float y, unsigned int flags) {
  orve_gfx2_text_item(GuestAddress(text), x, y, u32(flags));
}
// The quads are untyped, so the compiler checks nothing about their layout; caller and host have
// to agree on it, and on what count measures.
void Graphics::TextQuads(Material* material, void const* quads, unsigned int count) {
  orve_gfx2_text_quads(GuestAddress(material), GuestAddress(quads), u32(count));
}
// The lights are reached in two steps: the host gets the address of the 12-byte record, and the
// record holds three more guest addresses. The record and whatever those addresses name must
// therefore stay valid during the call.
void Graphics::DrawRigidModel(RigidModel* model, Matrix4x4 const* place, ModelLights const& lights,
                              unsigned int flags) {
  orve_graphics_draw_rigid_model(GuestAddress(model), GuestAddress(place), GuestAddress(&lights),
                                 u32(flags));
}
// Here place comes after the bones and their count, not straight after the model as in
// DrawRigidModel. Both are Matrix4x4 pointers, so exchanging bones and place would compile only if
// count moved too.
void Graphics::DrawSkin(Skin* skin, Matrix4x4 const* bones, unsigned int count,
                        Matrix4x4 const* place, ModelLights const& lights, unsigned int flags) {
  orve_graphics_draw_skin(GuestAddress(skin), GuestAddress(bones), u32(count), GuestAddress(place),
                          GuestAddress(&lights), u32(flags));
}
// Two counts cross: count follows the bones, shape_count follows the weights and shapes. The first
// is unsigned and the second a signed int, so a shape_count of -1 would arrive as 0xFFFFFFFF.
void Graphics::DrawBlendSkin(BlendSkin* skin, Matrix4x4 const* bones, unsigned int count,
                             Matrix4x4 const* place, ModelLights const& lights,
                             float const* weights, int const* shapes, int shape_count,
                             unsigned int flags) {
  orve_graphics_draw_blend_skin(GuestAddress(skin), GuestAddress(bones), u32(count),
                                GuestAddress(place), GuestAddress(&lights), GuestAddress(weights),
                                GuestAddress(shapes), u32(shape_count), u32(flags));
}
void Graphics::SetUpShadowPass() { orve_graphics_set_up_shadow_pass(); }
void Graphics::BeginShadows() { orve_graphics_begin_shadows(); }
void Graphics::EndShadows() { orve_graphics_end_shadows(); }
// The light is a matrix here, not a ModelLights record, and it is followed by a projection of the
// same type. Place, light and projection can be swapped without a compile error, so check their
// order at each call.
void Graphics::DrawShadowMesh(RigidModel* model, Matrix4x4 const* place, Matrix4x4 const* light,
                              Matrix4x4 const* projection) {
  orve_graphics_draw_shadow_mesh(GuestAddress(model), GuestAddress(place), GuestAddress(light),
                                 GuestAddress(projection));
}
// Building a screen model uses no handle: the material, colour and vertex calls all refer to one
// model held outside this class. The sequence is begin, then for instance material, colour and
// three vertices, then end. Two models cannot be told apart while being built, so finish one
// before beginning the next.
void Graphics::BeginScreenModel() { orve_graphics_begin_screen_model(); }
void Graphics::SetScreenModelMaterial(Material* material) {
  orve_graphics_set_screen_model_material(GuestAddress(material));
}
void Graphics::SetScreenModelColour(unsigned int colour) {
  orve_graphics_set_screen_model_colour(u32(colour));
}
void Graphics::AddScreenModelVertex(Vector4 const* vertex) {
  orve_graphics_add_screen_model_vertex(GuestAddress(vertex));
}
// The host answers with a guest address, which GuestPointer turns into a typed pointer without a
// check. An answer of 0 becomes a null pointer, so a caller can test for it. The pointer is what
// DrawScreenModel and DeleteScreenModel take.
ScreenModel* Graphics::EndScreenModel() {
  return GuestPointer<ScreenModel>(orve_graphics_end_screen_model());
}
// Only the address is passed by value, so the caller's pointer keeps its old value; clear it if it
// might be used again.
void Graphics::DeleteScreenModel(ScreenModel* model) {
  orve_graphics_delete_screen_model(GuestAddress(model));
}
void Graphics::DrawScreenModel(ScreenModel* model, Matrix4x4 const* place, Matrix4x4 const* view,
                               Vector4 const* colour) {
  orve_graphics_draw_screen_model(GuestAddress(model), GuestAddress(place), GuestAddress(view),
                                  GuestAddress(colour));
}

// A free function of the namespace, not a member of Graphics, although its import belongs to the
// graphics family. The description is not const, so the host may write into it.
void SetUpRenderTarget(RenderTargetDescription* target) {
  orve_graphics_set_up_render_target(GuestAddress(target));
}

// Math
void Math::SlerpRotations(Vector4 const* a, Vector4 const* b, float t, Vector4* out) {
  // The blend factor t sits between the inputs and the output, as in Lerp, and is passed on
  // without being clamped to 0..1.
  orve_math_slerp_rotations(GuestAddress(a), GuestAddress(b), t, GuestAddress(out));
}
// There are two outputs. Both addresses are sent unconditionally, so give each its own Vector4
// rather than null.
void Math::EulerRotation(Vector4 const* a, Vector4 const* b, Vector4 const* c, Vector4 const* d,
                         Vector4* out, Vector4* out2) {
  orve_math_euler_rotation(GuestAddress(a), GuestAddress(b), GuestAddress(c), GuestAddress(d),
                           GuestAddress(out), GuestAddress(out2));
}
void Math::TurnRotation(Vector4 const* in, Vector4* out) {
  orve_math_turn_rotation(GuestAddress(in), GuestAddress(out));
}
void Math::Lerp(Vector4 const* a, Vector4 const* b, float t, Vector4* out) {
  orve_math_lerp(GuestAddress(a), GuestAddress(b), t, GuestAddress(out));
}
void Math::JointMatrix(Vector4 const* a, Vector4 const* b, Vector4 const* c, Vector4 const* d,
                       Matrix4x4 const* parent, Matrix4x4* out) {
  orve_math_joint_matrix(GuestAddress(a), GuestAddress(b), GuestAddress(c), GuestAddress(d),
                         GuestAddress(parent), GuestAddress(out));
}
void Math::MultiplyByParent(Matrix4x4 const* a, Matrix4x4 const* parent, Matrix4x4* out) {
  orve_math_multiply_by_parent(GuestAddress(a), GuestAddress(parent), GuestAddress(out));
}
// The bool is the import's verdict and the results arrive through out and out2. Check the verdict
// before relying on them, since nothing here clears them when the answer is false.
bool Math::ParticleBlockView(int block, bool distortion, float const* a, Matrix4x4 const* view,
                             float const* b, float scale, Matrix4x4* out, float* out2) {
  return orve_math_particle_block_view(u32(block), u32(distortion), GuestAddress(a),
                                       GuestAddress(view), GuestAddress(b), scale,
                                       GuestAddress(out), GuestAddress(out2)) != 0;
}
// The ray test is split over three calls that share state outside this class: SetRay,
// StartRayTriangle, then FinishRayTriangle for the answer. No handle links them, so a second test
// begun between start and finish would not be kept apart from the first.
void Math::SetRay(Vector4 const* origin, Vector4 const* direction) {
  orve_math_set_ray(GuestAddress(origin), GuestAddress(direction));
}
void Math::StartRayTriangle(Vector4 const* a, Vector4 const* b) {
  orve_math_start_ray_triangle(GuestAddress(a), GuestAddress(b));
}
// Hit is left as it was on this side when the answer is false, so read it only after a true
// result.
bool Math::FinishRayTriangle(Vector4* hit) {
  return orve_math_finish_ray_triangle(GuestAddress(hit)) != 0;
}

// Movie
void Movie::Construct(Player* player) { orve_movie_construct(GuestAddress(player)); }
void Movie::BeginPresenting(Player* player, u32 present) {
  orve_movie_begin_presenting(GuestAddress(player), present);
}
// The buffer crosses without a size, so it must already be large enough for what the host expects
// at this width. False is the one failure signal; no reason comes with it.
bool Movie::Open(Player* player, char const* path, unsigned int track, int width, void* buffer) {
  return orve_movie_open(GuestAddress(player), GuestAddress(path), u32(track), u32(width),
                         GuestAddress(buffer)) != 0;
}
void Movie::StartSound(Player* player, float volume) {
  orve_movie_start_sound(GuestAddress(player), volume);
}
bool Movie::Step(Player* player) { return orve_movie_step(GuestAddress(player)) != 0; }
void Movie::Draw(Player* player, Area const* area, int width, int height, unsigned int offset) {
  orve_movie_draw(GuestAddress(player), GuestAddress(area), u32(width), u32(height), u32(offset));
}
void Movie::WaitFrame(Player* player) { orve_movie_wait_frame(GuestAddress(player)); }
void Movie::QueuePicture(Player* player) { orve_movie_queue_picture(GuestAddress(player)); }
void Movie::Close(Player* player) { orve_movie_close(GuestAddress(player)); }

// Saves
s32 Saves::FileKilobytes(unsigned int bytes) { return s32(orve_saves_file_kilobytes(u32(bytes))); }
s32 Saves::SaveBytes(unsigned int a, unsigned int b) {
  return s32(orve_saves_save_bytes(u32(a), u32(b)));
}
bool Saves::Initialise(const char* prefix, const char* serial) {
  return orve_saves_initialise(GuestAddress(prefix), GuestAddress(serial)) != 0;
}
// The storage record is optional: with a null info, 0 is sent in its place. Port and slot are
// already u32 in this class, which is why they cross without a cast.
s32 Saves::Update(u32 port, u32 slot, StorageInfo* info) {
  return s32(orve_saves_update(port, slot, info != nullptr ? GuestAddress(info) : 0));
}
// The outcome goes into the caller's record and nothing is returned, so the record is the place to
// look for success or failure.
void Saves::GetResult(Result* result, u32 operation) {
  orve_saves_get_result(GuestAddress(result), operation);
}
bool Saves::Format(u32 port, u32 slot) { return orve_saves_format(port, slot) != 0; }
bool Saves::CreateSave(u32 port, u32 slot, const char* folder) {
  return orve_saves_create_save(port, slot, GuestAddress(folder)) != 0;
}
bool Saves::MeasureSave(u32 port, u32 slot, const char* folder, s32* kilobytes) {
  return orve_saves_measure_save(port, slot, GuestAddress(folder), GuestAddress(kilobytes)) != 0;
}
// Size and entry are optional independently of each other. Passing null for both sends 0 twice and
// leaves the bool as the whole answer; passing only size sends its address and a 0 for the entry.
bool Saves::FindFile(u32 port, u32 slot, const char* folder, const char* file, s32* size,
                     FileEntry* entry) {
  return orve_saves_find_file(port, slot, GuestAddress(folder), GuestAddress(file),
                              size != nullptr ? GuestAddress(size) : 0,
                              entry != nullptr ? GuestAddress(entry) : 0) != 0;
}
bool Saves::Write(u32 port, u32 slot, const char* folder, const char* file, const void* data,
                  u32 size) {
  return orve_saves_write(port, slot, GuestAddress(folder), GuestAddress(file), GuestAddress(data),
                          size) != 0;
}
// The result says whether the read succeeded, not how many bytes arrived, unlike Files::Read with
// its s32. Provide at least size writable bytes at data.
bool Saves::Read(u32 port, u32 slot, const char* folder, const char* file, void* data, u32 size) {
  return orve_saves_read(port, slot, GuestAddress(folder), GuestAddress(file), GuestAddress(data),
                         size) != 0;
}

// System
s32 System::Language() { return s32(orve_system_language()); }
s32 System::TextLanguageCount() { return s32(orve_system_text_language_count()); }
s32 System::TextLanguageSelected() { return s32(orve_system_text_language_selected()); }
void System::TextLanguageLabel(unsigned int index, char* out, unsigned int size) {
  orve_system_text_language_label(u32(index), GuestAddress(out), u32(size));
}
void System::SetTextLanguage(unsigned int index) { orve_system_set_text_language(u32(index)); }
s32 System::SpeechLanguageCount() { return s32(orve_system_speech_language_count()); }
s32 System::SpeechLanguageSelected() { return s32(orve_system_speech_language_selected()); }
void System::SpeechLanguageLabel(unsigned int index, char* out, unsigned int size) {
  orve_system_speech_language_label(u32(index), GuestAddress(out), u32(size));
}
void System::SetSpeechLanguage(unsigned int index) { orve_system_set_speech_language(u32(index)); }
void System::LanguageRowTitle(unsigned int row, char* out, unsigned int size) {
  orve_system_language_row_title(u32(row), GuestAddress(out), u32(size));
}
s32 System::LanguageTextBank() { return s32(orve_system_language_text_bank()); }
s32 System::LanguageTextSize(unsigned int text) {
  return s32(orve_system_language_text_size(u32(text)));
}
// The output is void* rather than char*, so do not assume a byte string as with the labels.
// LanguageTextSize takes the same text number and can be asked first when choosing the buffer.
void System::LanguageText(unsigned int text, void* out, unsigned int size) {
  orve_system_language_text(u32(text), GuestAddress(out), u32(size));
}
s32 System::ModCount() { return s32(orve_system_mod_count()); }
void System::ModLabel(unsigned int mod, char* out, unsigned int size) {
  orve_system_mod_label(u32(mod), GuestAddress(out), u32(size));
}
s32 System::ModEnabled(unsigned int mod) { return s32(orve_system_mod_enabled(u32(mod))); }
// The switch is an unsigned int, not a bool, so it is not normalised: 2 crosses as 2. Pass 0 or 1.
void System::SetModEnabled(unsigned int mod, unsigned int on) {
  orve_system_set_mod_enabled(u32(mod), u32(on));
}
s32 System::ModHasSwitch(unsigned int mod) { return s32(orve_system_mod_has_switch(u32(mod))); }
s32 System::ModPageRows(unsigned int mod) { return s32(orve_system_mod_page_rows(u32(mod))); }
void System::ModPageLabel(unsigned int mod, char* out, unsigned int size) {
  orve_system_mod_page_label(u32(mod), GuestAddress(out), u32(size));
}
void System::ModPageRowLabel(unsigned int mod, unsigned int row, char* out, unsigned int size) {
  orve_system_mod_page_row_label(u32(mod), u32(row), GuestAddress(out), u32(size));
}
s32 System::ModPageRowChosen(unsigned int mod, unsigned int row) {
  return s32(orve_system_mod_page_row_chosen(u32(mod), u32(row)));
}
// Here the buffer and its size come first, and a separate target follows as a second output. There
// is no return value, so any sign that no target exists has to be found in those outputs.
void System::ModWarpTarget(char* out, unsigned int size, unsigned int* target) {
  orve_system_mod_warp_target(GuestAddress(out), u32(size), GuestAddress(target));
}
s32 System::InfiniteLives() { return s32(orve_system_infinite_lives()); }
s32 System::SlideSteeringFixed() { return s32(orve_system_slide_steering_fixed()); }
s32 System::InvincibleToExplosions() { return s32(orve_system_invincible_to_explosions()); }
s32 System::RouteStepsReached() { return s32(orve_system_route_steps_reached()); }
s32 System::LoadReadsDone() { return s32(orve_system_load_reads_done()); }
s32 System::CutsceneSkippable(unsigned int graph) {
  return s32(orve_system_cutscene_skippable(u32(graph)));
}
s32 System::NextTestRequest(TestRequest* request) {
  return s32(orve_system_next_test_request(GuestAddress(request)));
}
// Works like Graphics::CullResult: the host writes into a local record, which is then returned by
// value, so the caller owns its copy and later calls do not alter it.
System::LocalTimeRecord System::LocalTime() {
  LocalTimeRecord result;
  orve_system_local_time(GuestAddress(&result));
  return result;
}
void System::Initialise() { orve_system_initialise(); }
void System::StartServices() { orve_system_start_services(); }
// The builtin promises the compiler that control never comes back from the import, so no code is
// needed after it. The host must really end execution there; if the import returned, the behaviour
// would be undefined.
void System::Exit(int status) {
  orve_system_exit(u32(status));
  __builtin_unreachable();
}

// Time
u32 Text::Direction() { return orve_text_direction(); }
u32 Text::FontSize() { return orve_text_font_size(); }
// FontSize offers a length to allocate before this call. The results of the Text class stay
// unsigned, without the s32 cast used in most other classes.
u32 Text::FontRead(void* out, unsigned int size) {
  return orve_text_font_read(GuestAddress(out), u32(size));
}
u32 Text::Diag() { return orve_text_diag(); }
void Text::Shaped(void const* report) { orve_text_shaped(GuestAddress(report)); }

void Time::Initialise() { orve_time_initialise(); }
// Ticks are 64 bits wide. Keep them and their differences in s64: a value above 2147483647 does
// not fit in an s32.
s64 Time::Ticks() { return s64(orve_time_ticks()); }

// Pads
s32 Pads::Open(int port, int slot, void* buffer) {
  return s32(orve_pads_open(u32(port), u32(slot), GuestAddress(buffer)));
}
s32 Pads::Close(int port, int slot) { return s32(orve_pads_close(u32(port), u32(slot))); }
// No length goes with out, so the caller must supply room for the largest report the host may
// write.
s32 Pads::Read(int port, int slot, unsigned char* out) {
  return s32(orve_pads_read(u32(port), u32(slot), GuestAddress(out)));
}
s32 Pads::GetState(int port, int slot) { return s32(orve_pads_get_state(u32(port), u32(slot))); }
s32 Pads::GetRequestState(int port, int slot) {
  return s32(orve_pads_get_request_state(u32(port), u32(slot)));
}
// The enum crosses as its numeric value, which makes the enumerators' numbers part of the
// agreement with the host; reordering them would change the request. An index of -1 keeps its bits
// and crosses as 0xFFFFFFFF.
s32 Pads::InfoMode(int port, int slot, ModeInfo info, int index) {
  return s32(orve_pads_info_mode(u32(port), u32(slot), u32(info), u32(index)));
}
// Mode and lock are separate types here but plain integers in the import. The typed parameters are
// what stops a caller from exchanging them.
s32 Pads::SetMainMode(int port, int slot, MainMode mode, ModeLock lock) {
  return s32(orve_pads_set_main_mode(u32(port), u32(slot), u32(mode), u32(lock)));
}
s32 Pads::InfoActuator(int port, int slot, int actuator, int term) {
  return s32(orve_pads_info_actuator(u32(port), u32(slot), u32(actuator), u32(term)));
}
s32 Pads::SetActuatorAlign(int port, int slot, unsigned char const* align) {
  return s32(orve_pads_set_actuator_align(u32(port), u32(slot), GuestAddress(align)));
}
s32 Pads::SetActuatorDirect(int port, int slot, unsigned char const* data) {
  return s32(orve_pads_set_actuator_direct(u32(port), u32(slot), GuestAddress(data)));
}
s32 Pads::InfoPressureMode(int port, int slot) {
  return s32(orve_pads_info_pressure_mode(u32(port), u32(slot)));
}
s32 Pads::EnterPressureMode(int port, int slot) {
  return s32(orve_pads_enter_pressure_mode(u32(port), u32(slot)));
}

// Stream
s32 Stream::Initialise(int channels, void* block) {
  return s32(orve_stream_initialise(u32(channels), GuestAddress(block)));
}
s32 Stream::Update() { return s32(orve_stream_update()); }
s32 Stream::GetState() { return s32(orve_stream_get_state()); }
void Stream::AttachBuffer(int channel, unsigned int size, unsigned int a, unsigned int b) {
  orve_stream_attach_buffer(u32(channel), u32(size), u32(a), u32(b));
}
void Stream::DetachBuffer(int channel) { orve_stream_detach_buffer(u32(channel)); }
s32 Stream::FreeBufferMemory() { return s32(orve_stream_free_buffer_memory()); }
s32 Stream::OpenFile(char const* name) { return s32(orve_stream_open_file(GuestAddress(name))); }
// No file handle is passed, so the file being measured depends on state held by the host, not on
// an argument.
s32 Stream::FileSize() { return s32(orve_stream_file_size()); }
void Stream::CloseFile(int file) { orve_stream_close_file(u32(file)); }
// Nothing is returned, so the end of a transfer is learnt by channel, through IsReading or Wait.
// Until then leave the destination allocated and do not use its contents.
void Stream::Read(int channel, int file, unsigned int offset, unsigned int size,
                  void* destination) {
  orve_stream_read(u32(channel), u32(file), u32(offset), u32(size), GuestAddress(destination));
}
// A bank number takes the place of the destination pointer, so the caller does not choose a guest
// address for these bytes.
void Stream::ReadSoundBank(int channel, unsigned int bank, int file, unsigned int offset,
                           unsigned int size) {
  orve_stream_read_sound_bank(u32(channel), u32(bank), u32(file), u32(offset), u32(size));
}
// Any nonzero answer is folded to 1, so a host answer of 4 gives 1 and callers may compare with 1
// although the type is s32.
s32 Stream::IsReading(int channel) { return orve_stream_is_reading(u32(channel)) != 0 ? 1 : 0; }
s32 Stream::Wait(int channel) { return s32(orve_stream_wait(u32(channel))); }

// Files
s32 Files::Open(char const* path, int mode) {
  return s32(orve_files_open(GuestAddress(path), u32(mode)));
}
s32 Files::Close(int handle) { return s32(orve_files_close(u32(handle))); }
// The signed result lets an error show as negative: 0xFFFFFFFF from the host becomes -1. A count
// smaller than requested is handed back as it is, with no second attempt here.
s32 Files::Read(int handle, void* out, int count) {
  return s32(orve_files_read(u32(handle), GuestAddress(out), u32(count)));
}
s32 Files::Write(int handle, void const* data, int count) {
  return s32(orve_files_write(u32(handle), GuestAddress(data), u32(count)));
}
// A backward offset survives the unsigned cast by its bits: -16 crosses as 0xFFFFFFF0 and has to
// be read as signed on the other side. Whence crosses by its numeric value, so its enumerators
// must match the host's.
s32 Files::Seek(int handle, int offset, Whence whence) {
  return s32(orve_files_seek(u32(handle), u32(offset), u32(whence)));
}

}  // namespace Platform
