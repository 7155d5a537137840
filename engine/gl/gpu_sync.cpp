/*
 * Implements GpuSync with GL sync objects and query objects. The class holds no state: GlGpuSync
 * returns one shared instance, and its calls act on the context current on the calling thread.
 */
#include "engine/gl/gpu_sync.h"

#include "engine/gl/gl_api.h"

namespace orvo::render {
namespace {

GLenum Target(QueryKind kind) {
  return kind == QueryKind::kTimeElapsed ? GL_TIME_ELAPSED : GL_SAMPLES_PASSED;
}

class GlSync final : public GpuSync {
 public:
  GpuFence InsertFence() override { return glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0); }
  bool FencePassed(GpuFence fence) override {
    // A zero timeout makes this a poll. A timeout or an error reads as not passed.
    const GLenum r = glClientWaitSync(static_cast<GLsync>(fence), 0, 0);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
  }
  // The flush bit sends the fence to the GPU; an unflushed one might not signal before the
  // timeout. The caller is not told which of the two ended the wait.
  void WaitFence(GpuFence fence, uint64_t timeout_ns) override {
    (void)glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, timeout_ns);
  }
  void DeleteFence(GpuFence fence) override {
    if (fence != nullptr) glDeleteSync(static_cast<GLsync>(fence));
  }
  uint32_t NewQuery() override {
    GLuint name = 0;
    glGenQueries(1, &name);
    return name;
  }
  void BeginQuery(QueryKind kind, uint32_t name) override { glBeginQuery(Target(kind), name); }
  void EndQuery(QueryKind kind) override { glEndQuery(Target(kind)); }
  bool QueryReady(uint32_t name) override {
    GLuint ready = 0;
    glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != 0;
  }
  // Reading the result blocks until the GPU has it, so poll QueryReady first. Sixty-four bits
  // matter for times: 32 bits of nanoseconds overflow after about 4.3 seconds.
  uint64_t QueryValue(uint32_t name) override {
    GLuint64 value = 0;
    glGetQueryObjectui64v(name, GL_QUERY_RESULT, &value);
    return value;
  }
};

}  // namespace

GpuSync& GlGpuSync() {
  static GlSync sync;
  return sync;
}

}  // namespace orvo::render
