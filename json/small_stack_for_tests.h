// Runs test code on a thread with a small stack, so that code recursing once
// per nesting level fails visibly (by crashing) instead of passing on the
// main thread's roomy default stack.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace viravi::json::testing {

/// Stack for work that must not grow with nesting depth: ample for the
/// iterative code, far too small for 10000 levels of recursion.
inline constexpr std::size_t kSmallStackBytes = 256 * 1024;

/// Runs work to completion on a thread whose stack holds kSmallStackBytes;
/// false when no such thread could be started.
[[nodiscard]] inline bool runOnSmallStack(std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kSmallStackBytes) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* task) -> void* {
                             (*static_cast<std::function<void()>*>(task))();
                             return nullptr;
                           },
                           &work) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace viravi::json::testing
