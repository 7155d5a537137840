// Fences and queries of the GPU behind one small interface, so the parts that poll them (texture
// pool, vertex ring, GPU timers, lifetime census) can be driven by a source the tests control:
// whether a fence has passed or a query result is ready is the driver's timing.
// Render thread only.
#pragma once

#include <cstdint>

namespace orvo::render {

using GpuFence = void*;  // a GL sync object; null is none

enum class QueryKind { kTimeElapsed, kSamplesPassed };

class GpuSync {
 public:
  virtual ~GpuSync() = default;
  // A fence after the commands issued so far.
  virtual GpuFence InsertFence() = 0;
  // Whether the fence has passed, without waiting.
  virtual bool FencePassed(GpuFence fence) = 0;
  // Waits (flushing) until the fence passes or the timeout runs out.
  virtual void WaitFence(GpuFence fence, uint64_t timeout_ns) = 0;
  virtual void DeleteFence(GpuFence fence) = 0;
  virtual uint32_t NewQuery() = 0;
  virtual void BeginQuery(QueryKind kind, uint32_t name) = 0;
  virtual void EndQuery(QueryKind kind) = 0;
  // Whether the query's result is available, without waiting.
  virtual bool QueryReady(uint32_t name) = 0;
  // The result: nanoseconds or samples.
  virtual uint64_t QueryValue(uint32_t name) = 0;
};

// The GL implementation, on the current context.
GpuSync& GlGpuSync();

}  // namespace orvo::render
