// The updater's own inputs: byte 0 picks the reader. 0, the install
// journal a dead run left in the program folder, rolled back over a small
// installation with a backup; 1, the quote host's replies to the file
// download, read from a local socket whose peer has said everything and
// closed (byte 1 picks the expected size: none, or the bytes that follow);
// 2, the updater's connect.cfg. The rest is the input.
#include "fuzz/FuzzSocket.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateState.h"

#include "fuzz/FuzzScratch.h"

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

struct UpdateInstallSetup {
    std::string native = fuzzscratch::MakeFolder("update_install");
    std::string program = plat::ToWinPath(native) + "\\";
    // The installation as every input finds it: relative native names and contents.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "new a"},
        {"sub/b.txt", "new b"},
        {"Update/bak/a.txt", "old a"},
        {"Update/bak/sub/b.txt", "old b"},
    };
    std::set<std::string> keep;
    UpdateInstallSetup()
    {
        for (const auto& f : files) {
            for (size_t i = 0; i < f.first.size(); ++i)
                if (f.first[i] == '/')
                    keep.insert(f.first.substr(0, i));
            keep.insert(f.first);
        }
        keep.insert("Update/install.journal");
        keep.insert("download");
        Restore();
    }
    void Restore()
    {
        std::error_code ec;
        for (const auto& f : files) {
            const std::string path = native + "/" + f.first;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            fuzzscratch::WriteBytes(path, f.second);
        }
        // What the roll-back made of names it was given goes, so that no
        // input finds the files of another.
        std::vector<std::filesystem::path> extra;
        for (auto it = std::filesystem::recursive_directory_iterator(native, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const std::string rel = it->path().string().substr(native.size() + 1);
            if (!keep.count(rel))
                extra.push_back(it->path());
        }
        for (const auto& p : extra)
            std::filesystem::remove_all(p, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static UpdateInstallSetup setup;
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t* d = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: {
        fuzzscratch::WriteWinFile(InstallJournalPath(setup.program), d, n);
        RecoverInterruptedInstall(setup.program);
        ::unlink(plat::ToNativePath(InstallJournalPath(setup.program)).c_str());
        setup.Restore();
        break;
    }
    case 1: {
        if (n < 1)
            break;
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            break;
        // Room for the whole input and the requests, so nobody waits.
        const int room = 1 << 20;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        FuzzFeedSocket(fds[1], d + 1, n - 1);
        static UpdateState state;
        std::string error;
        const int64_t expected = (d[0] & 1) ? int64_t(n - 1) : -1;
        ReceiveHqFile(state, fds[0], "Update\\list.txt", setup.native + "/download", error, expected, 1 << 20);
        ::close(fds[0]);
        ::close(fds[1]);
        ::unlink((setup.native + "/download").c_str());
        break;
    }
    case 2: {
        const std::string cfg = setup.program + "connect.cfg";
        fuzzscratch::WriteWinFile(cfg, d, n);
        ProxySettings proxy;
        static UpdaterHostList hosts;
        hosts = UpdaterHostList {};
        ReadConnectCfg(&proxy, &hosts, cfg.c_str());
        ::unlink(plat::ToNativePath(cfg).c_str());
        break;
    }
    }
    return 0;
}
