/*
 * Appends vertex data to one GL buffer used as a ring. An upload rounds the write offset up to a
 * whole element, copies the bytes in and returns the element index that a draw starts from. Init
 * makes the names and the attribute layout; the storage comes with the first upload that has data.
 * Uploads act on the buffer bound to GL_ARRAY_BUFFER, so BindForDraw has to come before them. When
 * the rest of the ring is too short, fresh storage replaces the old and a fence limits the CPU's
 * lead.
 */
#include "engine/gl/gl_vertex_stream.h"

#include <cstring>

#include "engine/gl/gl_api.h"
#include "engine/gl/gpu_lifetime.h"
#include "engine/render/gl_census.h"

namespace orvo::render {
namespace {

// One second in nanoseconds, the longest a wrap waits. WaitFence returns nothing, so the upload
// goes on after a timeout too.
constexpr uint64_t kFenceWaitNs = 1000000000ull;

}  // namespace

bool GlVertexStream::Init(GlStateCache& cache) {
  GLuint vao = 0, buffer = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &buffer);
  vao_ = vao;
  buffer_ = buffer;
  // A name that was made stays in its member on failure, and Shutdown deletes whichever is
  // non-zero.
  if (vao_ == 0 || buffer_ == 0) return false;
  // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER in the bound vertex array,
  // so both binds must precede the attribute calls.
  cache.BindVertexArray(vao_);
  cache.BindArrayBuffer(buffer_);
  // The offsets below are written by hand and must follow GpuVertex: three floats end at byte 12,
  // three more at 24, four bytes at 28, then one byte. GL_TRUE maps byte values 0 to 255 onto 0.0
  // to 1.0.
  constexpr GLsizei kStride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(24));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(28));
  cache.BindVertexArray(0);
  offset_ = 0;
  allocated_ = false;
  return true;
}

void GlVertexStream::Shutdown(GlStateCache& cache) {
  if (fence_ != nullptr) Sync().DeleteFence(fence_);
  fence_ = nullptr;
  if (buffer_ != 0) cache.DeleteBuffers(1, &buffer_);
  const uint32_t arrays[2] = {vao_, raw_vao_};
  for (uint32_t a : arrays)
    if (a != 0) cache.DeleteVertexArrays(1, &a);
  buffer_ = vao_ = raw_vao_ = 0;
  allocated_ = false;
  offset_ = 0;
  run_open_ = false;
}

void GlVertexStream::BindForDraw(GlStateCache& cache) {
  cache.BindVertexArray(vao_);
  cache.BindArrayBuffer(buffer_);
}

void GlVertexStream::BindRawForDraw(GlStateCache& cache) {
  cache.BindVertexArray(raw_vao_);
  cache.BindArrayBuffer(buffer_);
}

uint64_t GlVertexStream::Upload(const GpuVertex* vertices, size_t count) {
  return UploadRaw(vertices, uint64_t(count) * sizeof(GpuVertex), sizeof(GpuVertex));
}

void GlVertexStream::Reallocate(uint64_t bytes, const void* data) {
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
  // The buffer name stays the same over a reallocation, so this counter is what shows that the
  // storage behind it changed.
  ++generation_;
  CensusAdd(g_gl_census.ring_allocations, 1);
  CensusAdd(g_gl_census.ring_allocated_bytes, bytes);
}

uint64_t GlVertexStream::UploadRaw(const void* bytes, uint64_t length, uint32_t stride) {
  if (length == 0) return 0;
  CensusAdd(g_gl_census.ring_streamed_bytes, length);
  // The buffer becomes exactly as long as this draw. Clearing allocated_ makes the next non-empty
  // upload that fits the ring restore the ring's size first.
  if (length > kRingBytes) {
    gpu_lifetime::Buffer(buffer_, length, gpu_lifetime::kRedefined,
                         "the vertex ring given one larger draw");
    Reallocate(length, bytes);
    allocated_ = false;
    offset_ = 0;
    return 0;
  }
  if (!allocated_) {
    gpu_lifetime::Buffer(buffer_, kRingBytes, gpu_lifetime::kRedefined, "the vertex ring made");
    Reallocate(kRingBytes, nullptr);
    allocated_ = true;
    offset_ = 0;
  }
  // Division rather than a bit mask, so strides that are no power of two work: offset 100 with
  // stride 32 gives 131 / 32 * 32 = 128, and index 4 is returned.
  uint64_t at = stride ? (offset_ + stride - 1) / stride * stride : 0;
  // A draw that ends exactly at kRingBytes still fits. The fence waited for here was set at the
  // previous wrap, so the first wrap has none.
  if (at + length > kRingBytes) {
    if (fence_ != nullptr) {
      Sync().WaitFence(fence_, kFenceWaitNs);
      Sync().DeleteFence(fence_);
    }
    gpu_lifetime::Buffer(buffer_, kRingBytes, gpu_lifetime::kRedefined,
                         "the vertex ring wrapped");
    // Fresh storage: the old one stays with the GPU until it has drawn from it.
    Reallocate(kRingBytes, nullptr);
    fence_ = Sync().InsertFence();
    at = 0;
  }
  // Unsynchronised writing relies on the offset moving only forward within one storage: earlier
  // draws read bytes below it.
  void* map = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(length),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                   GL_MAP_FLUSH_EXPLICIT_BIT);
  if (map != nullptr) {
    std::memcpy(map, bytes, size_t(length));
    // With explicit flushing, GL takes over just the flushed range. The offset counts from the
    // start of the mapping, hence 0 and not the ring offset.
    glFlushMappedBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(length));
    glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(length), bytes);
  }
  offset_ = at + length;
  return stride ? at / stride : 0;
}

void GlVertexStream::EndDrawRun(GlStateCache& cache) {
  if (!run_open_) return;
  cache.BindVertexArray(0);
  cache.UseProgram(0);
  run_open_ = false;
}

}  // namespace orvo::render
