#pragma once
// The per-user runtime folder the suite's programs meet in, and mutexes
// named across the user's processes (single-instance checks).

#include <string>

namespace plat {

// The per-user runtime folder ($QOR_RUNTIME_DIR, else $XDG_RUNTIME_DIR/qor,
// else /tmp/qor-<uid>), made on first use; empty when it cannot be made safely.
std::string RuntimeFolder();

// A mutex named across the user's processes (a locked file in the runtime
// folder). AlreadyExists() is true when another holder had it first; the
// last error is then ERROR_ALREADY_EXISTS, as the single-instance checks test.
class NamedMutex {
public:
    explicit NamedMutex(const char* name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    bool Owned() const { return m_fd >= 0 && m_owned; }
    bool AlreadyExists() const { return m_exists; }

private:
    int m_fd = -1;
    bool m_owned = false;
    bool m_exists = false;
};

} // namespace plat
