/*
 * Gives tests a throw-away folder, a cap on file growth and the roots of the source and build
 * trees. Both classes change something outside themselves when built and undo it in the
 * destructor, so an object's scope is the span of its change. The file helpers join a relative
 * name to the folder's path and go to the disk anew at each call.
 */
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qortest {

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit old {};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    m_oldCurrent = old.rlim_cur;
    m_oldMaximum = old.rlim_max;
    // Without this the first write past the limit would end the program.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = old;
    // Just the soft limit moves: an unprivileged process may raise it again up to the hard limit,
    // which the destructor relies on.
    now.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &now) == 0;
    if (!m_active)
        std::signal(SIGXFSZ, m_oldHandler);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_active)
        return;
    const rlimit old {m_oldCurrent, m_oldMaximum};
    // The limit goes back first, so no write can meet it with the old handler in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

TempFolder::TempFolder()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "qortest-" << getpid() << '-' << std::hex << rd();
        fs::path p = fs::temp_directory_path() / name.str();
        std::error_code ec;
        // False for a name already taken as well as for an error; both lead to another random
        // name.
        if (fs::create_directory(p, ec)) {
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

std::string TempFolder::winPath() const
{
    std::string s = m_path.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    if (s.empty() || s.back() != '\\')
        s += '\\';
    return s;
}

void TempFolder::write(const std::string& relative, const std::string& bytes) const
{
    // An absolute `relative` would replace m_path in the join and leave the folder.
    fs::path p = m_path / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::read(const std::string& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempFolder::exists(const std::string& relative) const
{
    return fs::exists(m_path / relative);
}

static fs::path EnvPath(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset.
    return fs::path(v && *v ? v : fallback);
}

fs::path SourceDir() { return EnvPath("QOR_SOURCE_DIR", QOR_SOURCE_DIR_DEFAULT); }
fs::path BuildDir() { return EnvPath("QOR_BUILD_DIR", QOR_BUILD_DIR_DEFAULT); }

} // namespace qortest
