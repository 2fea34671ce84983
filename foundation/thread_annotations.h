#pragma once

// Which lock guards what, said so that Clang's -Wthread-safety checks it: capability attributes
// as macros, and a mutex with a scoped lock that carry them.

#include <mutex>
#include <utility>

// Clang knows the attributes; other compilers read the macros as nothing.
#if defined(__has_attribute)
#if __has_attribute(capability)
#define TREVALON_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef TREVALON_THREAD_ANNOTATION
#define TREVALON_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TREVALON_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TREVALON_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TREVALON_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TREVALON_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRE(...) TREVALON_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TREVALON_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define REQUIRES(...) TREVALON_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TREVALON_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TRY_ACQUIRE(...) TREVALON_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TREVALON_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TREVALON_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace trevalon {

// A std::mutex the analysis knows as a capability.
class CAPABILITY("mutex") Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() ACQUIRE() { mutex_.lock(); }
    void Unlock() RELEASE() { mutex_.unlock(); }

  private:
    friend class MutexLock;

    std::mutex mutex_;
};

// Holds a Mutex for its scope. It may be let go and taken again within the scope, and it waits
// on condition variables: each wait lets the mutex go and has it again when it returns, so the
// analysis rightly counts it held throughout. A wait's predicate is a lambda of its own to the
// analysis: give it REQUIRES(the mutex).
class SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void Lock() ACQUIRE() { lock_.lock(); }
    void Unlock() RELEASE() { lock_.unlock(); }

    // The waits of std::condition_variable and std::condition_variable_any, on this lock.
    template <class Condition, class... Arguments>
    decltype(auto) Wait(Condition& condition, Arguments&&... arguments) {
        return condition.wait(lock_, std::forward<Arguments>(arguments)...);
    }
    template <class Condition, class... Arguments>
    decltype(auto) WaitFor(Condition& condition, Arguments&&... arguments) {
        return condition.wait_for(lock_, std::forward<Arguments>(arguments)...);
    }
    template <class Condition, class... Arguments>
    decltype(auto) WaitUntil(Condition& condition, Arguments&&... arguments) {
        return condition.wait_until(lock_, std::forward<Arguments>(arguments)...);
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace trevalon
