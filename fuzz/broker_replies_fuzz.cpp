// Arbitrary bytes from a broker server as the download link takes them: the
// user list replies (6001) read on the GUI thread, then every user's
// holdings (6003) and journal (6004) replies, over a connected socket pair
// whose far end sent the input and closed. The first byte picks the limit
// of users the list may hold in one reply read (for the cut paths). The
// download runs on a link worker, kept for the process as in the plug-in,
// so an input starts no thread.
#include "account_plugin/net/BrokerReplies.h"
#include "account_plugin/net/UserDataIO.h"

#include "fuzz/FuzzScratch.h"
#include "platform/net/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FuzzQuietMarket : public FigureMarket {
public:
    QuoteInfo HeldQuote(const char*, int) override { return QuoteInfo{}; }
    std::vector<KLineBar> DayBars(int, const char*) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 150000)
        return 0;
    static const std::string folder = fuzzscratch::MakeFolder("broker_replies_fuzz-");
    static const std::string root = plat::ToWinPath(folder) + "\\";
    // The data root and its folder of users are made once and dated in the
    // past, so that the look-ups in them trust what they listed.
    static const std::string userFolders = [] {
        const std::string f = folder + "/Broker";
        std::error_code ec;
        std::filesystem::create_directories(f, ec);
        fuzzscratch::DateFolder(f);
        fuzzscratch::DateFolder(folder);
        return f;
    }();
    static FuzzQuietMarket market;

    // The pure reader first, on the bytes as one body.
    std::vector<UserRecord> users;
    const broker_wire::UserListPage page = broker_wire::ReadUserList(data + 1, size - 1, data[0], &users);
    if (users.size() > data[0] || page.added != int(users.size())
        || (!users.empty() && users.size() * broker_wire::kUserItemSize + 4 > size - 1))
        std::abort();
    if (size >= 1 + broker_wire::kRecordReplyHeaderSize)
        (void)broker_wire::RecordByteCount(data + 1);

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    // The whole input waits in the link's receive queue, then the end.
    int room = 1 << 20;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < size - 1) {
        const ssize_t r = ::send(pair[1], data + 1 + sent, size - 1 - sent, MSG_DONTWAIT);
        if (r <= 0)
            break;
        sent += size_t(r);
    }
    ::shutdown(pair[1], SHUT_WR);
    // Requests beyond the far end's queue fail instead of waiting.
    plat::net::SetNonBlocking(pair[0], true);
    {
        CUserDataIO io(root, market);
        io.SetTradingCalendar({20260105, 20260106, 20260107});
        io.replyWaitSeconds = 1; // never waited for: the input and its end are there
        io.UseSocket(pair[0]);
        io.Start();
        io.WaitDownload(-1);
        if (io.UserCount() < 0 || !io.ReplyBufferClear())
            std::abort();
        for (const UserRecord& u : io.Users())
            if (std::memchr(u.nickname, 0, sizeof u.nickname) == nullptr)
                std::abort();
    }
    ::close(pair[1]);
    // The next input starts from an empty folder of users: no user's files
    // of an earlier input stand in for its own, and the folder does not grow
    // with every id met.
    std::error_code ec;
    std::vector<std::filesystem::path> made;
    for (const auto& e : std::filesystem::directory_iterator(userFolders, ec))
        made.push_back(e.path());
    for (const auto& p : made)
        std::filesystem::remove_all(p, ec);
    if (!made.empty())
        fuzzscratch::DateFolder(userFolders);
    return 0;
}
