/*
 * Owns the OpenGL objects behind surfaces, meshes and shared quads, and hands out integer ids in
 * place of GL names, with 0 meaning none. Init builds the shader library, the stream, the fixed
 * objects and then the executor that Draw forwards to; Shutdown takes them down again. Uploads,
 * clears and target binds look an id up through a small slot table and then change GL state,
 * mostly through the shared cache_. Textures of plain RGBA8 surfaces can go back to a pool on
 * release, so creation and destruction have to agree on who owns a texture. Calls that touch GL
 * need the context to be current.
 */
#include "engine/gl/gl_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_draw_executor.h"
#include "engine/gl/gpu_lifetime.h"
#include "engine/render/blend_ff_map.h"
#include "engine/render/gl_census.h"

namespace orvo::render {

// A constant that differs from GL's own value stops the build here, before a wrong enum can reach
// a blend call.
static_assert(gl_blend::kFuncAdd == GL_FUNC_ADD && gl_blend::kFuncSubtract == GL_FUNC_SUBTRACT &&
              gl_blend::kFuncReverseSubtract == GL_FUNC_REVERSE_SUBTRACT &&
              gl_blend::kSrcAlpha == GL_SRC_ALPHA &&
              gl_blend::kOneMinusSrcAlpha == GL_ONE_MINUS_SRC_ALPHA &&
              gl_blend::kConstantAlpha == GL_CONSTANT_ALPHA &&
              gl_blend::kOneMinusConstantAlpha == GL_ONE_MINUS_CONSTANT_ALPHA &&
              gl_blend::kZero == GL_ZERO && gl_blend::kOne == GL_ONE);

namespace {

// Two triangles, each vertex as x, y, u, v. The v axis is flipped: y = -1 carries v = 1, so the
// texture's first row lands at the top of the target.
constexpr float kQuad[6][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0},
                               {1, -1, 1, 1},  {1, 1, 1, 0},  {-1, 1, 0, 0}};
// One oversized triangle covers the whole clip square: its long edge from (3, -1) to (-1, 3)
// passes exactly through the corner (1, 1).
constexpr float kTriangle[6] = {-1, -1, 3, -1, -1, 3};

// A null answer from glGetString becomes "?", because building a std::string from null is
// undefined.
std::string GlText(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "?";
}

// Extensions are read one by one because the core profile has no single extension string. The
// full-name compare keeps a name that is only a prefix of another from matching.
bool HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const GLubyte* e = glGetStringi(GL_EXTENSIONS, GLuint(i));
    if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
  }
  return false;
}

bool IsDepthFormat(uint8_t f) { return f == kSurfaceDepth32f || f == kSurfaceDepth24S8; }

// While bound to a unit, a sampler object overrides the filter and wrap settings of the texture
// there. Neither filter passed in uses mipmaps, so these samplers read the base level only.
uint32_t MakeSampler(GLint filter) {
  GLuint s = 0;
  glGenSamplers(1, &s);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, filter);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return s;
}

}  // namespace

GlDevice::GlDevice(const GlDeviceSettings& settings) : settings_(settings) {}

// After a successful Init the GL context must still be current here, since Shutdown deletes GL
// objects.
GlDevice::~GlDevice() { Shutdown(); }

// The values are copied, so the pointer need not outlive the call. Null selects filter 0 and
// anisotropy 1, which means no anisotropic filtering.
void GlDevice::SetVideoSettings(const Config::Video* video) {
  has_video_ = video != nullptr;
  texture_filter_ = video ? uint8_t(video->texture_filter) : 0;
  anisotropy_ = video ? video->anisotropy : 1;
}

// Starting with Shutdown lets the device be initialised again. The order matters: the library is
// built before SetUpFastSwitching reads fast_program, and initialised_ turns true only once every
// step has succeeded.
bool GlDevice::Init(std::function<void()> swap) {
  Shutdown();
  gpu_lifetime::Init();
  swap_ = std::move(swap);
  cache_.InvalidateAll();
  device_name_ = GlText(GL_RENDERER) + " / OpenGL " + GlText(GL_VERSION);
  lib_.zero_to_one_depth = false;
  lib_.gs_z24_depth = settings_.gs_z24_depth != 0;
  if (!lib_.Build(uniforms_)) return false;
  if (!stream_.Init(cache_)) return false;
  MakeFixedObjects();
  executor_ = std::make_unique<GlDrawExecutor>(*this);
  SetUpFastSwitching();
  initialised_ = true;
  return true;
}

// The quad and triangle arrays, the samplers, the white texture and the start state.
void GlDevice::MakeFixedObjects() {
  // The vertex array is bound before the attribute calls because GL stores attribute pointers in
  // whichever array is bound.
  glGenVertexArrays(1, &quad_vao_);
  glGenBuffers(1, &quad_vbo_);
  cache_.BindVertexArray(quad_vao_);
  cache_.BindArrayBuffer(quad_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(0);
  // The stride of 16 bytes is four floats: position at byte 0, texture coordinate at byte 8.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
  nearest_sampler_ = MakeSampler(GL_NEAREST);
  bilinear_sampler_ = MakeSampler(GL_LINEAR);
  glGenVertexArrays(1, &tri_vao_);
  glGenBuffers(1, &tri_vbo_);
  cache_.BindVertexArray(tri_vao_);
  cache_.BindArrayBuffer(tri_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
  // Unbinding keeps later attribute calls from changing the triangle's array.
  cache_.BindVertexArray(0);

  // Larger GS Z is nearer: depth clears to 0 and passes greater or equal.
  cache_.Enable(GL_DEPTH_TEST);
  cache_.DepthFunc(GL_GEQUAL);
  glClearDepth(0.0);
  cache_.Enable(GL_BLEND);
  cache_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Rows are packed without padding. With GL's default alignment of 4, a one-byte format 3 pixels
  // wide would be read at 4 bytes a row and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_tex_);
  // Units 1 to 4 start with a white texel, so a shader that samples one of them before a real
  // texture is bound reads 1.0 in every channel.
  cache_.BindTex2DUnit(GL_TEXTURE1, white_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // GL's default minifying filter expects mipmaps; this texture has one level and would count as
  // incomplete without the change.
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (uint32_t unit = GL_TEXTURE2; unit <= GL_TEXTURE4; ++unit)
    cache_.BindTex2DUnit(unit, white_tex_);
  cache_.BindTex2DUnit(GL_TEXTURE0, 0);
  cache_.ActiveTexture(GL_TEXTURE0);

  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  max_texture_side_ = side;
  max_anisotropy_ = 1;
  // The limit may be queried only when one of the extensions exists, otherwise the enum is an
  // error. Without them the limit stays 1.
  if (HasExtension("GL_EXT_texture_filter_anisotropic") ||
      HasExtension("GL_ARB_texture_filter_anisotropic")) {
    GLfloat most = 1;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
    max_anisotropy_ = std::max(int32_t(most), 1);
  }
}

// Must run after lib_.Build, since switching in turns needs a built fast program. Only a value
// starting with "ab" asks for it.
void GlDevice::SetUpFastSwitching() {
  ab_period_ = 0;
  present_count_ = 0;
  const std::optional<std::string> value = env::Text("QR_GFX_PS2_FAST");
  if (value && value->rfind("ab", 0) == 0 && lib_.fast_program != 0) {
    const std::string rest = value->substr(2);
    // "ab120" gives a period of 120 and plain "ab" gives 600. "ab0" or "abx" parses as 0 and is
    // raised to 1, so the period stays nonzero while switching is on.
    ab_period_ = rest.empty() ? 600 : std::max(std::atoi(rest.c_str()), 1);
  }
  const char* state = ab_period_ ? "on, switched off / on in turns (QR_GFX_PS2_FAST=abN)"
                      : lib_.fast_program ? "on"
                                          : "not built (QR_GFX_PS2_FAST=0, or the build refused it)";
  notice::Printf("[gl] PS2 fast program: %s\n", state);
}

// Does nothing unless Init succeeded, so repeated calls are harmless. The executor goes first
// because it was built on this device.
void GlDevice::Shutdown() {
  if (!initialised_) return;
  executor_.reset();
  for (auto& [id, mesh] : meshes_) {
    gpu_lifetime::Buffer(mesh.vbo, mesh.vertex_count * sizeof(MeshVertex), gpu_lifetime::kFreed,
                         "a mesh destroyed");
    cache_.DeleteBuffers(1, &mesh.vbo);
    cache_.DeleteVertexArrays(1, &mesh.vao);
  }
  meshes_.clear();
  // Surfaces are released before pool_.DropAll because releasing may retire textures into the
  // pool; in the other order those would be left behind.
  for (auto& [id, s] : surfaces_) ReleaseSurface(s);
  surfaces_.clear();
  // The slots point into the containers just cleared, so they are emptied too, or a later lookup
  // of an old id would return a dead pointer.
  std::fill(slot_id_, slot_id_ + kSurfaceSlots, 0);
  std::fill(slot_surface_, slot_surface_ + kSurfaceSlots, nullptr);
  std::fill(mesh_slot_id_, mesh_slot_id_ + kMeshSlots, 0);
  std::fill(mesh_slot_, mesh_slot_ + kMeshSlots, nullptr);
  pool_.DropAll(cache_);
  readbacks_.clear();
  if (white_tex_) cache_.DeleteTextures(1, &white_tex_);
  stream_.Shutdown(cache_);
  const uint32_t arrays[] = {quad_vao_, tri_vao_};
  const uint32_t buffers[] = {quad_vbo_, tri_vbo_};
  cache_.DeleteVertexArrays(2, arrays);
  cache_.DeleteBuffers(2, buffers);
  const GLuint samplers[] = {nearest_sampler_, bilinear_sampler_};
  glDeleteSamplers(2, samplers);
  const uint32_t framebuffers[] = {stencil_fb_, cws_fb_, capture_fb_};
  for (uint32_t fb : framebuffers)
    if (fb) cache_.DeleteFramebuffers(1, &fb);
  if (capture_tex_) cache_.DeleteTextures(1, &capture_tex_);
  white_tex_ = quad_vao_ = quad_vbo_ = tri_vao_ = tri_vbo_ = 0;
  nearest_sampler_ = bilinear_sampler_ = 0;
  // stencil_fb_rb_, cws_fb_tex_ and cws_fb_rb_ are zeroed without a delete: they only note
  // attached objects, which belong to surfaces and went in ReleaseSurface.
  stencil_fb_ = stencil_fb_rb_ = cws_fb_ = cws_fb_tex_ = cws_fb_rb_ = 0;
  capture_fb_ = capture_tex_ = 0;
  capture_w_ = capture_h_ = 0;
  captured_.clear();
  presented_w_ = presented_h_ = 0;
  lib_.Destroy();
  cache_.InvalidateAll();
  // next_surface_ and next_mesh_ are not reset, so an id kept from before a restart does not name
  // a new object.
  initialised_ = false;
}

BackendCaps GlDevice::QueryCaps() const {
  BackendCaps caps;
  // Clamped before the cast, since -1 would turn into 4294967295.
  caps.max_texture_side = uint32_t(std::max(max_texture_side_, 0));
  caps.flags[0] = 0, caps.flags[1] = 1, caps.flags[2] = 1, caps.flags[3] = 0;
  return caps;
}

// A direct-mapped table sits in front of surfaces_. The low bits of the id pick the slot, so
// kSurfaceSlots must be a power of two; with 64 slots, ids 3 and 67 would share slot 3 and replace
// each other. Id 0 is turned away first because 0 also marks an empty slot. Failed lookups are not
// stored.
GlSurface* GlDevice::Surface(SurfaceId id) const {
  if (id == 0) return nullptr;
  const int slot = int(id & (kSurfaceSlots - 1));
  if (slot_id_[slot] == id) return slot_surface_[slot];
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return nullptr;
  slot_id_[slot] = id;
  slot_surface_[slot] = const_cast<GlSurface*>(&it->second);
  return slot_surface_[slot];
}

// Makes a colour texture with its own framebuffer. On failure the GL names stay in s, and the
// caller must pass it to ReleaseSurface.
bool GlDevice::BuildRenderable(GlSurface& s) {
  glGenFramebuffers(1, &s.framebuffer);
  cache_.BindFb(GL_FRAMEBUFFER, s.framebuffer);
  glGenTextures(1, &s.texture);
  cache_.BindTex2DUnit(GL_TEXTURE0, s.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(s.desc.width), GLsizei(s.desc.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  cache_.BindTex2D(0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // glClear obeys the scissor and the colour mask, so both are opened first. The clear is needed
    // because storage made from null data has undefined contents.
    cache_.Disable(GL_SCISSOR_TEST);
    cache_.ColorMask(true, true, true, true);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    notice::Printf("[gl] framebuffer incomplete: 0x%x\n", unsigned(status));
  }
  cache_.BindFb(GL_FRAMEBUFFER, 0);
  return complete;
}

// Picks one of three storages: a renderbuffer for depth with stencil, a texture with a framebuffer
// for renderable colour, or a plain texture. Returns 0 for an empty size or an incomplete
// framebuffer.
SurfaceId GlDevice::CreateSurface(const SurfaceDesc& desc) {
  if (desc.width == 0 || desc.height == 0) return 0;
  GlSurface s;
  s.desc = desc;
  if (s.desc.scale == 0) s.desc.scale = settings_.default_scale;
  const GLsizei w = GLsizei(desc.width), h = GLsizei(desc.height);
  // This kind has no texture, so Upload and the mip calls ignore it.
  if (desc.format == kSurfaceDepth24S8) {
    glGenRenderbuffers(1, &s.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  } else if (desc.renderable && desc.format != kSurfaceDepth32f) {
    if (!BuildRenderable(s)) {
      ReleaseSurface(s);
      return 0;
    }
  } else {
    bool ready = false;
    // Only plain RGBA8 textures that are not exclusive may come from the pool; ReleaseSurface
    // applies the matching rule.
    if (desc.format == kSurfaceRgba8 && !desc.exclusive) {
      s.texture = pool_.Acquire(int32_t(w), int32_t(h), &ready);
      s.from_pool = s.texture != 0;
      // Marks a recycled texture the pool did not report as ready, so that Upload can give it new
      // storage.
      s.busy_pooled = s.from_pool && !ready;
    }
    if (s.texture == 0) {
      glGenTextures(1, &s.texture);
      cache_.BindTex2DUnit(GL_TEXTURE0, s.texture);
      if (desc.format == kSurfaceDepth32f) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
      } else if (desc.format == kSurfaceR8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      }
    }
    // Set on every path, because a recycled texture keeps the parameters of its earlier use.
    cache_.BindTex2DUnit(GL_TEXTURE0, s.texture);
    cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    cache_.TexParami(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    cache_.TexParami(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    cache_.TexParami(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    cache_.BindTex2D(0);
  }
  const SurfaceId id = next_surface_++;
  surfaces_.emplace(id, s);
  return id;
}

// Frees the GL objects but leaves the entry in surfaces_ to the caller.
void GlDevice::ReleaseSurface(GlSurface& s) {
  if (s.framebuffer) cache_.DeleteFramebuffers(1, &s.framebuffer);
  if (s.renderbuffer) {
    // GL may hand a deleted name out again. Forgetting it here keeps a new renderbuffer with the
    // same number from passing for the one already attached.
    if (stencil_fb_rb_ == s.renderbuffer) stencil_fb_rb_ = 0;
    if (cws_fb_rb_ == s.renderbuffer) cws_fb_rb_ = 0;
    glDeleteRenderbuffers(1, &s.renderbuffer);
  }
  if (s.texture) {
    if (cws_fb_tex_ == s.texture) cws_fb_tex_ = 0;
    // Other formats and exclusive textures are deleted, as are render targets and textures with a
    // mip chain that did not come from the pool. The rest are retired, including a one-level RGBA8
    // texture that was newly made because the pool had none.
    const bool delete_it = s.desc.format != kSurfaceRgba8 || s.desc.exclusive ||
                           (!s.from_pool && (s.desc.renderable || s.top_level != 0));
    if (delete_it) {
      gpu_lifetime::Texture(s.texture, int32_t(s.desc.width), int32_t(s.desc.height),
                            gpu_lifetime::kFreed,
                            s.desc.renderable ? "a render target destroyed" : "a texture destroyed");
      cache_.DeleteTextures(1, &s.texture);
    } else {
      pool_.Retire(s.texture, int32_t(s.desc.width), int32_t(s.desc.height), cache_);
    }
  }
  // Zeroed names make a second release a no-op.
  s.framebuffer = s.renderbuffer = s.texture = 0;
}

void GlDevice::DestroySurface(SurfaceId id) {
  auto it = surfaces_.find(id);
  if (id == 0 || it == surfaces_.end()) return;
  ReleaseSurface(it->second);
  surfaces_.erase(it);
  const int slot = int(id & (kSurfaceSlots - 1));
  // The slot points at the erased entry, so it must be emptied, or Surface would keep answering
  // for this id.
  if (slot_id_[slot] == id) slot_id_[slot] = 0, slot_surface_[slot] = nullptr;
}

SurfaceDesc GlDevice::DescribeSurface(SurfaceId id) const {
  const GlSurface* s = Surface(id);
  return s ? s->desc : SurfaceDesc{};
}

// Returns the framebuffer name, or 0 if the colour surface has none. A missing depth surface, or
// one without a depth format, means drawing without depth.
uint32_t GlDevice::BindTarget(SurfaceId colour, SurfaceId depth) {
  GlSurface* c = Surface(colour);
  if (c == nullptr || c->framebuffer == 0) return 0;
  cache_.BindFb(GL_FRAMEBUFFER, c->framebuffer);
  const GlSurface* d = Surface(depth);
  if (d != nullptr && !IsDepthFormat(d->desc.format)) d = nullptr;
  const bool rb = d != nullptr && d->renderbuffer != 0;
  const uint32_t id = d ? (rb ? d->renderbuffer : d->texture) : 0;
  // Textures and renderbuffers have separate name spaces in GL: texture 7 and renderbuffer 7 are
  // different objects, so the kind is compared along with the number.
  if (id == c->attached_depth && uint8_t(rb) == c->attached_is_rb) return c->framebuffer;
  if (rb) {
    if (c->attached_depth != 0 && !c->attached_is_rb)
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, id);
  } else {
    // A renderbuffer was attached to both depth and stencil. Attaching a depth texture replaces
    // only the depth half, so both are detached first.
    if (c->attached_depth != 0 && c->attached_is_rb)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, id, 0);
  }
  c->attached_depth = id;
  c->attached_is_rb = uint8_t(rb);
  return c->framebuffer;
}

// Bit 0 of flags clears colour and bit 1 clears depth; stencil is left alone. Red is the lowest
// byte: 0x80FF0000 clears to blue 1.0 with alpha 128/255. Afterwards the scissor test stays off
// and the write masks used stay open.
void GlDevice::Clear(SurfaceId colour, SurfaceId depth, uint32_t rgba, float depth_value,
                     uint32_t flags) {
  GlSurface* c = Surface(colour);
  if (c == nullptr || c->framebuffer == 0) return;
  BindTarget(colour, depth);
  cache_.Disable(GL_SCISSOR_TEST);
  GLbitfield mask = 0;
  if (flags & 1) {
    cache_.ColorMask(true, true, true, true);
    glClearColor(float(rgba & 255) / 255.0f, float((rgba >> 8) & 255) / 255.0f,
                 float((rgba >> 16) & 255) / 255.0f, float(rgba >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  const GlSurface* d = Surface(depth);
  // A depth request is dropped when there is no usable depth surface, and if nothing else was
  // asked, no clear is issued or counted.
  if ((flags & 2) && d != nullptr && IsDepthFormat(d->desc.format)) {
    cache_.DepthMask(true);
    glClearDepth(depth_value);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask == 0) return;
  glClear(mask);
  CountWork();
}

void GlDevice::Upload(SurfaceId id, const Rect& rect, const void* pixels, size_t row_bytes) {
  GlSurface* s = Surface(id);
  if (s == nullptr || s->texture == 0 || pixels == nullptr || rect.width < 1 || rect.height < 1)
    return;
  const uint8_t f = s->desc.format;
  const size_t pixel_bytes = f == kSurfaceR8 ? 1 : 4;
  // Pixels come from the disc, mods and savestates: the rectangle stays inside the surface and
  // each row holds at least its own pixels.
  if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > int64_t(s->desc.width) ||
      int64_t(rect.y) + rect.height > int64_t(s->desc.height))
    return;
  // A row_bytes of 0 means tightly packed rows. Other values must be whole pixels, because GL
  // takes the row length in pixels.
  if (row_bytes != 0 && (row_bytes % pixel_bytes != 0 || row_bytes >= (1ull << 33) ||
                         row_bytes < size_t(rect.width) * pixel_bytes))
    return;
  // For RGBA8, 1024 bytes a row gives a length of 256; a rectangle 100 wide then reads 400 bytes
  // of each row and skips the rest.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(row_bytes / pixel_bytes));
  CensusAdd(g_gl_census.texture_uploads, 1);
  CensusAdd(g_gl_census.upload_bytes, uint64_t(rect.width) * uint64_t(rect.height) * pixel_bytes);
  cache_.BindTex2DUnit(GL_TEXTURE0, s->texture);
  const GLenum format = f == kSurfaceDepth32f ? GL_DEPTH_COMPONENT : f == kSurfaceR8 ? GL_RED
                                                                                      : GL_RGBA;
  const GLenum type = f == kSurfaceDepth32f ? GL_FLOAT : GL_UNSIGNED_BYTE;
  const bool whole = rect.x == 0 && rect.y == 0 && uint32_t(rect.width) == s->desc.width &&
                     uint32_t(rect.height) == s->desc.height;
  // Only a full-size upload may replace the storage, since anything outside the rectangle would be
  // lost. A partial upload leaves the flag set for a later full one.
  if (s->busy_pooled && f == kSurfaceRgba8 && whole) {
    // Fresh storage instead of waiting for the GPU to finish with the old contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rect.width, rect.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
    gpu_lifetime::Texture(s->texture, rect.width, rect.height, gpu_lifetime::kRedefined,
                          "a busy pooled storage refilled");
    s->busy_pooled = 0;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x, rect.y, rect.width, rect.height, format, type,
                    pixels);
    gpu_lifetime::Texture(s->texture, rect.width, rect.height, gpu_lifetime::kCpuWrite,
                          "a sub-image uploaded");
  }
  // Row length is context state; left set, it would skew UploadLevel and other uploads that expect
  // packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  cache_.BindTex2D(0);
}

// The id is returned even when pixels is null; the contents are then undefined until an upload.
SurfaceId GlDevice::CreateTextureWithData(const SurfaceDesc& desc, const void* pixels) {
  const SurfaceId id = CreateSurface(desc);
  if (id != 0 && pixels != nullptr)
    Upload(id, Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, pixels, 0);
  return id;
}

// Level 0 belongs to Upload. Each level should halve the one before, with a floor of 1, or
// mipmapped sampling finds the texture incomplete. FinishMipChain must follow to set the last
// level.
void GlDevice::UploadLevel(SurfaceId id, int32_t level, int32_t width, int32_t height,
                           const void* pixels) {
  GlSurface* s = Surface(id);
  if (s == nullptr || s->texture == 0 || level < 1 || width < 1 || height < 1) return;
  if (width > max_texture_side_ || height > max_texture_side_) return;
  cache_.BindTex2DUnit(GL_TEXTURE0, s->texture);
  glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels);
  cache_.BindTex2D(0);
}

// Closes a chain whose last supplied level is top and, if asked, extends it down to 1x1 on the
// CPU. The readback makes the CPU wait for pending GPU work on the texture.
void GlDevice::FinishMipChain(SurfaceId id, int32_t top, bool generate) {
  GlSurface* s = Surface(id);
  if (s == nullptr || s->texture == 0 || top < 1 || top > 255) return;
  cache_.BindTex2DUnit(GL_TEXTURE0, s->texture);
  int32_t generated = 0;
  if (generate) {
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, top, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, top, GL_TEXTURE_HEIGHT, &h);
    // GL reports size 0 for a level that was never defined, and then nothing is generated.
    if (w >= 1 && h >= 1) {
      std::vector<uint8_t> level(size_t(w) * size_t(h) * 4), next;
      GLuint fb = 0;
      glGenFramebuffers(1, &fb);
      cache_.BindFb(GL_READ_FRAMEBUFFER, fb);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture,
                             top);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      cache_.DeleteFramebuffers(1, &fb);
      // With sides halving to a floor of 1, a 16x4 level at top = 2 yields 8x2, 4x1, 2x1 and 1x1
      // as levels 3 to 6, so generated ends at 4.
      while (w > 1 || h > 1) {
        int32_t nw = 0, nh = 0;
        GlTexturePool::BoxHalve(level.data(), w, h, &next, &nw, &nh);
        ++generated;
        glTexImage2D(GL_TEXTURE_2D, top + generated, GL_RGBA8, nw, nh, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, next.data());
        // The new level becomes the next source, and the old buffer is reused for output.
        level.swap(next);
        w = nw, h = nh;
      }
    }
  }
  // Without this limit GL expects levels all the way to 1x1 and treats a shorter chain as
  // incomplete. In the example above it is 2 + 4 = 6.
  cache_.TexParami(GL_TEXTURE_MAX_LEVEL, top + generated);
  cache_.BindTex2D(0);
  // Stored in one byte, hence the refusal of top above 255. A nonzero value also makes
  // ReleaseSurface delete the texture unless it came from the pool.
  s->top_level = uint8_t(top);
  s->generated_levels = uint8_t(std::min(generated, 255));
}

// Before Init and after Shutdown there is no executor, and the default outcome is returned.
DrawOutcome GlDevice::Draw(const DrawIr& ir, const TextureSource& tex, const DrawParams& params) {
  return executor_ ? executor_->Draw(ir, tex, params) : DrawOutcome{};
}

bool GlDevice::DrawsRaw(const DrawIr&, const TextureSource&, const DrawParams&) const {
  return false;  // raw draws need GPU meshes, which the device keeps off
}

DrawOutcome GlDevice::DrawRaw(const DrawIr&, const TextureSource&, const DrawParams&,
                              const RawVertex*, size_t, const ScreenBox&) {
  return DrawOutcome{};
}

// Returns 0 without the native-mesh capability, and for fewer than three vertices, which cannot
// form a triangle.
uint32_t GlDevice::CreateMesh(const MeshVertex* vertices, size_t count) {
  if (!lib_.native_mesh || vertices == nullptr || count < 3) return 0;
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  if (m.vao == 0 || m.vbo == 0) return 0;
  cache_.BindVertexArray(m.vao);
  cache_.BindArrayBuffer(m.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * sizeof(MeshVertex)), vertices, GL_STATIC_DRAW);
  // Index, component count, type, normalised flag and byte offset. The offsets must follow the
  // layout of MeshVertex. Normalised bytes reach the shader as 0 to 1, so 255 becomes 1.0.
  const struct {
    GLuint index;
    GLint size;
    GLenum type;
    GLboolean normalised;
    size_t offset;
  } attributes[] = {{0, 3, GL_FLOAT, GL_FALSE, 0},          {1, 3, GL_FLOAT, GL_FALSE, 12},
                    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24}, {3, 1, GL_UNSIGNED_BYTE, GL_TRUE, 28},
                    {4, 3, GL_FLOAT, GL_FALSE, 32},        {5, 4, GL_UNSIGNED_BYTE, GL_TRUE, 44}};
  for (const auto& a : attributes) {
    glEnableVertexAttribArray(a.index);
    glVertexAttribPointer(a.index, a.size, a.type, a.normalised, sizeof(MeshVertex),
                          reinterpret_cast<void*>(a.offset));
  }
  cache_.BindVertexArray(0);
  m.vertex_count = count;
  const uint32_t id = next_mesh_++;
  meshes_.emplace(id, m);
  CensusAdd(g_gl_census.meshes_made, 1);
  CensusAdd(g_gl_census.mesh_bytes, count * sizeof(MeshVertex));
  CensusAdd(g_gl_census.meshes_live, 1);
  return id;
}

// Uses the same slot scheme as Surface, with census counts: each call is a lookup, and only a
// nonzero id not in its slot is a miss.
GlDevice::Mesh* GlDevice::FindMesh(uint32_t id) {
  CensusAdd(g_gl_census.mesh_lookups, 1);
  if (id == 0) return nullptr;
  const int slot = int(id & (kMeshSlots - 1));
  if (mesh_slot_id_[slot] == id) return mesh_slot_[slot];
  CensusAdd(g_gl_census.mesh_lookup_misses, 1);
  auto it = meshes_.find(id);
  if (it == meshes_.end()) return nullptr;
  mesh_slot_id_[slot] = id;
  mesh_slot_[slot] = &it->second;
  return mesh_slot_[slot];
}

void GlDevice::DestroyMesh(uint32_t id) {
  auto it = meshes_.find(id);
  if (id == 0 || it == meshes_.end()) return;
  const int slot = int(id & (kMeshSlots - 1));
  // Emptied before the erase below, so FindMesh cannot return a pointer to a removed mesh.
  if (mesh_slot_id_[slot] == id) mesh_slot_id_[slot] = 0, mesh_slot_[slot] = nullptr;
  gpu_lifetime::Buffer(it->second.vbo, it->second.vertex_count * sizeof(MeshVertex),
                       gpu_lifetime::kFreed, "a mesh destroyed");
  cache_.DeleteBuffers(1, &it->second.vbo);
  cache_.DeleteVertexArrays(1, &it->second.vao);
  meshes_.erase(it);
  const uint64_t live = g_gl_census.meshes_live.load(std::memory_order_relaxed);
  // The live count stops at 0 instead of wrapping round to a huge number.
  g_gl_census.meshes_live.store(live ? live - 1 : 0, std::memory_order_relaxed);
}

// GPU mesh draws run only with the library's native-mesh capability, which the device never
// switches on: no mesh exists, so these answer an empty outcome and the callers draw GS draws.
DrawOutcome GlDevice::DrawMesh(const DrawIr&, const TextureSource&, const DrawParams&,
                               uint32_t mesh, const MeshDrawParams&) {
  // Called for its census counts alone; the result is not used.
  FindMesh(mesh);
  return DrawOutcome{};
}

DrawOutcome GlDevice::DrawMeshAgain(uint32_t mesh, const MeshDrawParams&) {
  FindMesh(mesh);
  return DrawOutcome{};
}

DrawOutcome GlDevice::DrawMeshTexture(const DrawIr&, const TextureSource&, uint32_t mesh,
                                      const MeshDrawParams&) {
  FindMesh(mesh);
  return DrawOutcome{};
}

uint64_t GlDevice::TimerWork() const {
  // The relaxed load is enough for a plain running total, since no other data is ordered by it.
  return g_gl_census.draw_calls.load(std::memory_order_relaxed) + own_work_;
}

void GlDevice::NoteGpuFill(int32_t phase, double pixels, uint32_t count) {
  // Fill notes are dropped while GPU timers are off.
  if (GpuTimersOn()) timers_.AddFill(phase, pixels, count);
}

}  // namespace orvo::render
