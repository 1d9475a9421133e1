#pragma once
// A critical section that the owning thread may enter again (as Windows
// allows), and a lock that leaves it at the end of a scope.

#include <mutex>

namespace plat {

class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }
    // Lockable names, for std::lock_guard and friends.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

class CsLock {
public:
    explicit CsLock(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CsLock() { m_cs.Leave(); }
    CsLock(const CsLock&) = delete;
    CsLock& operator=(const CsLock&) = delete;

private:
    CriticalSection& m_cs;
};

} // namespace plat

using CRITICAL_SECTION = plat::CriticalSection;
inline void InitializeCriticalSection(plat::CriticalSection*) {}
inline void DeleteCriticalSection(plat::CriticalSection*) {}
inline void EnterCriticalSection(plat::CriticalSection* cs) { cs->Enter(); }
inline void LeaveCriticalSection(plat::CriticalSection* cs) { cs->Leave(); }
