// The native draw interface: flat functions over one opaque draw device. The host renderer front
// creates the device, submits GS-like draws of screen-space triangles, manages textures, copies
// the frame, opens the particle pass, runs the shadow passes and presents; the harness reads
// presented frames back. Results: triangles (or rectangles) drawn >= 0; -1 bad arguments; -2 an
// unknown texture or movie; -3 a draw the back end refused. Null devices give 0 or null.
// Every function but orve_draw_texture_reserve, the mesh block functions and the presentation
// setters runs on the thread that holds the device's GL context.
#pragma once

#include <cstdint>

#include "engine/orve/draw.h"

// Only pointers to these types appear below, so including this header needs neither SDL nor the
// device's definition.
union SDL_Event;
struct orve_draw;
struct orve_draw_mesh_block;

// Called by the texture look-up for a handle reserved but not yet created; non-zero: created.
using orve_draw_texture_resolver = int32_t (*)(void* user, uint32_t handle);
// Receives every window event but quit and window close, after the pump's own use of it.
using orve_draw_event_handler = void (*)(void* user, const SDL_Event* event);

// Device.
orve_draw* orve_draw_create(const orve_draw_config* config);
// Null is ignored. Otherwise the surfaces, the back end, the context and the window go in that
// order, so the context must still be current here.
void orve_draw_destroy(orve_draw* device);
// Returns 1 if a quit or window close was among the events, otherwise 0. A requested window mode
// or scale is also applied here, so a host that stops pumping sees neither take effect.
int32_t orve_draw_pump(orve_draw* device);
// One handler at a time: a new one replaces the old, and a null handler drops the user pointer
// too.
void orve_draw_set_event_handler(orve_draw* device, orve_draw_event_handler handler, void* user);
// Non-zero makes the context current on the calling thread, zero releases it. A context can be
// current on one thread at a time, so the old thread releases before the new one binds. Returns 1
// on success, and also for a device that has no window or context to move.
int32_t orve_draw_bind_thread(orve_draw* device, int32_t bind);
// Returns 0 while a frame is begun, for a side outside 1 to 4096, or when a side times the
// supersample factor exceeds 8192. Asking for the present size returns 1 and keeps the surfaces.
int32_t orve_draw_resize_frame(orve_draw* device, int32_t width, int32_t height);
// The size queries skip null output pointers and write zeros for a null device.
void orve_draw_frame_size(const orve_draw* device, int32_t* width, int32_t* height);
// The frame size times the supersample factor: a 640x448 frame at factor 2 reports 1280x896.
void orve_draw_target_size(const orve_draw* device, int32_t* width, int32_t* height,
                           int32_t* factor);
// The drawable is in pixels and can be larger than the window on a high-density display. A
// headless device reports zeros.
void orve_draw_window_size(const orve_draw* device, int32_t* window_width, int32_t* window_height,
                           int32_t* drawable_width, int32_t* drawable_height);
// The text belongs to the device and ends with it, so copy it to keep it. A null device gives an
// empty string.
const char* orve_draw_renderer(const orve_draw* device);
// Writes draws issued, draws refused, triangles and live textures, in that order. The triangle
// count restarts at orve_draw_begin_frame. C++ does not check the length of an array parameter, so
// the caller must provide all four elements.
void orve_draw_counts(const orve_draw* device, uint64_t out[4]);
// A null clear, or one with neither flag set, asks for no clearing. A changed supersample request
// is taken up here, which replaces the frame's surfaces.
void orve_draw_begin_frame(orve_draw* device, const orve_draw_clear* clear);

// Submission.
int32_t orve_draw_submit(orve_draw* device, const orve_draw_state* state,
                         const orve_draw_vertex* vertices, int32_t count);
int32_t orve_draw_submit_finite(orve_draw* device, const orve_draw_state* state,
                                const orve_draw_vertex* vertices, int32_t count);
orve_draw_vertex* orve_draw_reserve_vertices(orve_draw* device, int32_t count);

// Textures and movie rings.
uint32_t orve_draw_texture_reserve(orve_draw* device);
uint32_t orve_draw_texture_create(orve_draw* device, int32_t width, int32_t height,
                                  const void* pixels);
uint32_t orve_draw_texture_create_gpu_alpha(orve_draw* device, int32_t width, int32_t height,
                                            const void* pixels);
// The second half of a two-step creation: the handle can be reserved off the GL thread, while this
// call belongs on it.
int32_t orve_draw_texture_create_reserved_gpu_alpha(orve_draw* device, uint32_t handle,
                                                    int32_t width, int32_t height,
                                                    const void* pixels);
int32_t orve_draw_texture_upload(orve_draw* device, uint32_t handle, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const void* pixels,
                                 uint64_t pitch);
int32_t orve_draw_texture_set_mips(orve_draw* device, uint32_t handle, int32_t levels,
                                   const void* const* level_pixels);
void orve_draw_texture_destroy(orve_draw* device, uint32_t handle);
// The resolver lets a look-up settle a reserved handle on demand; it should return non-zero only
// once the texture exists.
void orve_draw_set_texture_resolver(orve_draw* device, orve_draw_texture_resolver resolver,
                                    void* user);
void orve_draw_texture_memory_census(orve_draw* device, uint64_t out[8], int32_t reset);
uint32_t orve_draw_movie_create(orve_draw* device, int32_t width, int32_t height, int32_t format,
                                int32_t pictures);
void* orve_draw_movie_plane(orve_draw* device, uint32_t handle, int32_t picture, int32_t plane,
                            uint64_t* pitch);
void orve_draw_movie_show(orve_draw* device, uint32_t handle, int32_t picture);
void orve_draw_movie_counts(const orve_draw* device, uint64_t* drawn, uint64_t* refused);

// Frame copies and the particle pass.
int32_t orve_draw_copy_frame(orve_draw* device);
int32_t orve_draw_copy_frame_region(orve_draw* device, const float* box);
void orve_draw_expect_frame_copies(orve_draw* device, int32_t n);
int32_t orve_draw_particle_pass_begin(orve_draw* device);
void orve_draw_particle_pass_end(orve_draw* device);
void orve_draw_particle_pass_census(orve_draw* device, uint64_t* opened, uint64_t* draws);

// Presentation, captures and pass-throughs.
orve_draw* orve_draw_present(orve_draw* device);
void orve_draw_capture_frame(orve_draw* device);
uint64_t orve_draw_frames_presented(const orve_draw* device);
// Requested values are picked up later: orve_draw_pump reads the window mode and scale,
// orve_draw_begin_frame the supersample factor and texture filter, both under the device's mutex.
void orve_draw_set_presentation(orve_draw* device, const orve_draw_presentation* presentation);
void orve_draw_get_presentation(orve_draw* device, orve_draw_presentation* out);
void orve_draw_last_output_rect(const orve_draw* device, int32_t* x, int32_t* y, int32_t* width,
                                int32_t* height);
void orve_draw_set_present_ct16(orve_draw* device, int32_t on, uint64_t matrix);
int32_t orve_draw_present_ct16(const orve_draw* device);
void orve_draw_arm_capture(orve_draw* device, int32_t on);
int32_t orve_draw_read_presented(orve_draw* device, void* destination, uint64_t size,
                                 int32_t* width, int32_t* height);
int32_t orve_draw_write_ppm(orve_draw* device, const char* path);
int32_t orve_draw_write_target_ppm(orve_draw* device, const char* path);
void orve_draw_set_gpu_timers(orve_draw* device, int32_t mode);
int32_t orve_draw_gpu_timers_on(const orve_draw* device);
void orve_draw_gpu_phase(orve_draw* device, int32_t phase);
int32_t orve_draw_gpu_timer_lines(orve_draw* device, char* destination, int32_t size,
                                  double seconds);
void orve_draw_set_backend_option(orve_draw* device, const char* name, int32_t value);

// Stencil shadow pass.
void orve_draw_shadow_region(orve_draw* device, const int32_t* rectangles, int32_t n);
int32_t orve_draw_mark_casters_early(orve_draw* device);
int32_t orve_draw_mark_casters_early_in(orve_draw* device, const int32_t* rectangles, int32_t n);
void orve_draw_set_far_background(orve_draw* device, int32_t on);
void orve_draw_set_volume_boxes_given(orve_draw* device, int32_t on);
void orve_draw_note_volume_box(orve_draw* device, const float* box);
void orve_draw_set_retained_vertices(orve_draw* device, int32_t on);
void orve_draw_note_volume_rect(orve_draw* device, const int32_t* rect);
int32_t orve_draw_state_caster(const orve_draw_state* state);
int32_t orve_draw_caster_room(orve_draw* device);
void orve_draw_restamp_census(orve_draw* device, uint64_t out[6]);

// GPU meshes.
orve_draw_mesh_block* orve_draw_mesh_prepare(const orve_draw_mesh_vertex* vertices,
                                             int32_t count);
// Like preparing and freeing a block, this takes no device, so it can run on a thread without the
// GL context.
int32_t orve_draw_mesh_prepared_count(const orve_draw_mesh_block* block);
uint64_t orve_draw_mesh_prepared_bytes(const orve_draw_mesh_block* block);
void orve_draw_mesh_prepared_free(orve_draw_mesh_block* block);
// Takes the block through a const pointer and leaves it with the caller, who releases it with
// orve_draw_mesh_prepared_free.
uint32_t orve_draw_mesh_create_prepared(orve_draw* device, const orve_draw_mesh_block* block);
uint32_t orve_draw_mesh_create(orve_draw* device, const orve_draw_mesh_vertex* vertices,
                               int32_t count);
void orve_draw_mesh_destroy(orve_draw* device, uint32_t mesh);
int32_t orve_draw_submit_mesh(orve_draw* device, const orve_draw_state* state, uint32_t mesh,
                              const orve_draw_mesh_params* params);
// params is an array of n pointers, so the instances' parameters need not lie next to each other
// in memory.
int32_t orve_draw_submit_mesh_instances(orve_draw* device, const orve_draw_state* state,
                                        uint32_t mesh, const orve_draw_mesh_params* const* params,
                                        int32_t n);
// The number of views is the last argument, after unused_c. The neighbouring integers share its
// type, so a count put in the wrong place still compiles.
int32_t orve_draw_submit_mesh_views(orve_draw* device, const orve_draw_state* state,
                                    uint32_t mesh, int32_t unused_a, int32_t unused_b,
                                    const orve_draw_mesh_params* const* params, int32_t unused_c,
                                    int32_t n);
int32_t orve_draw_mesh_instancing(const orve_draw* device);
void orve_draw_set_mesh_texture_swap(orve_draw* device, int32_t mode);
int32_t orve_draw_mesh_depth_far_above(orve_draw* device, uint32_t mesh,
                                       const orve_draw_mesh_params* params, float bound);
int32_t orve_draw_mesh_screen_box(orve_draw* device, uint32_t mesh,
                                  const orve_draw_mesh_params* params, float* out);
int32_t orve_draw_mesh_depth_range(orve_draw* device, uint32_t mesh,
                                   const orve_draw_mesh_params* params, float* out);
int32_t orve_draw_skin_depth_far(orve_draw* device, uint32_t mesh, float* out);
int32_t orve_draw_mesh_bounds(orve_draw* device, uint32_t mesh, float* out);
int32_t orve_draw_mesh_caster_candidate(orve_draw* device, uint32_t mesh);
uint32_t orve_draw_skin_mesh_create(orve_draw* device, const void* vertices, int32_t count);
int32_t orve_draw_alpha_floor(orve_draw* device);
int32_t orve_draw_submit_skin(orve_draw* device);
void orve_draw_mesh_full_census(orve_draw* device, uint64_t out[5], uint64_t* count);
void orve_draw_skin_packet_census(orve_draw* device, uint64_t* out);
void orve_draw_mesh_packet_census(orve_draw* device, uint64_t* a, uint64_t* b);
void orve_draw_lookup_census(orve_draw* device, uint64_t out[5]);
