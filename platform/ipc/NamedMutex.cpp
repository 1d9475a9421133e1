/*
 * Holds an exclusive flock on a file in the user's private folder, so the first holder of a name
 * keeps it until its object is destroyed. Without a usable folder, name or file the object neither
 * owns the mutex nor reports it as existing.
 */
#include "platform/ipc/NamedMutex.h"

#include "platform/sys/LastError.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string RuntimeFolder()
{
    std::string path;
    if (const char* own = std::getenv("QOR_RUNTIME_DIR"); own && *own)
        path = own;
    else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        path = std::string(xdg) + "/qor";
    else
        path = "/tmp/qor-" + std::to_string(getuid());
    ::mkdir(path.c_str(), 0700);
    // An already existing folder makes mkdir fail, so its result is ignored and this check
    // decides.
    struct stat st{};
    // Ours alone, and no link planted in its place.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return path;
}

NamedMutex::NamedMutex(const char* name)
{
    const std::string folder = RuntimeFolder();
    if (folder.empty() || !name || !*name)
        return;
    // The name may hold a path: keep only safe characters, and a hash so that
    // names differing in the dropped ones still differ.
    std::string safe;
    // Every byte enters the hash, even those dropped below: "a/b" and "ab" both shorten to "ab"
    // but hash differently.
    uint64_t hash = 1469598103934665603ull;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        hash = (hash ^ c) * 1099511628211ull;
        if (std::isalnum(c) && safe.size() < 64)
            safe += static_cast<char>(c);
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string path = folder + "/mutex-" + safe + "-" + hex + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    // LOCK_NB returns at once instead of waiting for the holder.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_owned = true;
        SetLastError(0);
    } else {
        m_exists = true;
        SetLastError(static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
}

// The file stays on disk: unlinking it could let two processes lock different files under one
// name.
NamedMutex::~NamedMutex()
{
    if (m_fd >= 0) {
        if (m_owned)
            ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace plat
