/*
 * Lets programs of one user find each other's top-level windows and send them messages, over one
 * local socket per process. A program that registers a window gets a socket named after its
 * process id; others find it by listing the runtime folder. Requests travel as length-prefixed
 * frames that Exchange sends and that Serve and Handle answer on the GUI thread, so the receiving
 * program must be running its event loop. A window of another program is known by a handle that
 * holds both its process id and its local handle, and the calls for remote messages take it apart
 * again.
 */
#include "platform/wnd/ProgramWindows.h"

#include "platform/base/ByteOrder.h"

#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/LastError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Frame: u32 length of what follows, u8 kind, then the kind's fields.
enum KindIpc : uint8_t { kBroadcast = 1, kFind = 2, kFindReply = 3, kSend = 4, kSendReply = 5, kPost = 6 };
// Room for the largest payload and the fields around it. A send frame needs at most 300 bytes
// besides its payload: the kind, the numbers, the lengths and a name of up to 255 bytes.
constexpr uint32_t kMaxFrame = kMaxCopyData + 1024;
// The top bit marks a handle of another program, so no local handle may have it set.
constexpr uintptr_t kRemoteBit = uintptr_t(1) << 63;

void PutU32(QByteArray& b, uint32_t v)
{
    char le[4];
    plat::PutLe32(le, v);
    b.append(le, 4);
}
void PutU64(QByteArray& b, uint64_t v)
{
    char le[8];
    plat::PutLe64(le, v);
    b.append(le, 8);
}
// The length goes first, in bytes and without a closing zero: "abc" takes 7 bytes.
void PutText(QByteArray& b, const std::string& s)
{
    PutU32(b, static_cast<uint32_t>(s.size()));
    b.append(s.data(), static_cast<qsizetype>(s.size()));
}

// Takes the fields of a frame in the order they were put in. Once a read fails, ok stays false and
// later reads give 0 or an empty string, so a caller may read all fields and test ok once at the
// end. It refers to the array without copying it, so the array must outlive it.
struct Reader {
    const QByteArray& b;
    qsizetype pos = 0;
    bool ok = true;
    bool need(qsizetype n)
    {
        // Compares with what is left instead of adding n to pos, so a huge n cannot overflow the
        // sum.
        if (!ok || n < 0 || b.size() - pos < n)
            ok = false;
        return ok;
    }
    uint64_t u(int bytes)
    {
        if (!need(bytes))
            return 0;
        uint64_t v = 0;
        // Lowest byte first, to match PutU32 and PutU64: the bytes 2, 1, 0, 0 give 258.
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(b[pos + i])) << (8 * i);
        pos += bytes;
        return v;
    }
    std::string text(uint32_t max)
    {
        const uint32_t n = static_cast<uint32_t>(u(4));
        // The length comes from the other side, so it is checked against the caller's limit and
        // the bytes at hand before a string is built.
        if (n > max || !need(n)) {
            ok = false;
            return {};
        }
        std::string s(b.constData() + pos, n);
        pos += n;
        return s;
    }
};

// The length counts the kind byte but not itself: a find reply has a body of 8 bytes, a length of
// 9 and 13 bytes in all.
QByteArray Frame(KindIpc kind, const QByteArray& body)
{
    QByteArray f;
    PutU32(f, static_cast<uint32_t>(body.size() + 1));
    f.append(static_cast<char>(kind));
    f.append(body);
    return f;
}

struct TopLevel {
    std::string program;
    std::string title;
};

struct State {
    std::mutex lock;
    std::map<uintptr_t, TopLevel> windows; // local handle -> names
    QLocalServer* server = nullptr;
    std::string serverPath;
};

State& state()
{
    // Never deleted, so that the handler run at exit can still read serverPath whatever the order
    // in which statics are destroyed.
    static State* s = new State;
    return *s;
}

// Compares without regard to case, and the whole name must match, not just its beginning. A null b
// matches nothing.
bool SameNameIpc(const std::string& a, const char* b)
{
    return b && a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Bit 63 is the mark, the bits from 32 up hold the process id and the low 32 bits the local
// handle. Process 1234 (0x4D2) with local handle 5 gives 0x800004D200000005. A local handle has to
// fit in 32 bits, for the rest is cut off.
HWND MakeRemote(uint32_t pid, uint64_t local)
{
    return reinterpret_cast<HWND>(kRemoteBit | (static_cast<uintptr_t>(pid) << 32) | (local & 0xFFFFFFFFu));
}
uint32_t RemotePid(HWND h) { return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(h) >> 32) & 0x7FFFFFFF); }
HWND RemoteLocal(HWND h) { return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu); }

std::string SocketPath(uint32_t pid) { return RuntimeFolder() + "/wnd-" + std::to_string(pid) + ".sock"; }

std::vector<uint32_t> PeerPids()
{
    std::vector<uint32_t> pids;
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return pids;
    // Qt counts sockets among the system files, so without QDir::System the list would lack them.
    const QStringList names = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("wnd-*.sock")}, QDir::System | QDir::Files);
    for (const QString& n : names) {
        bool ok = false;
        // Drops the 4 characters of "wnd-" and the 5 of ".sock": "wnd-123.sock" has 12, which
        // leaves the 3 of "123". Names without a number between them are skipped.
        const uint pid = n.mid(4, n.size() - 9).toUInt(&ok);
        if (ok && pid != static_cast<uint>(getpid()))
            pids.push_back(pid);
    }
    return pids;
}

// The user id comes from the kernel's record of the connection, not from anything the peer wrote.
bool PeerIsSameUser(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Posts a registered message, by its local number, to the top-level windows here.
void PostToTopLevels(UINT message, WPARAM w, LPARAM l)
{
    // The handles are copied under the lock and the messages posted after it is released, so that
    // PostMessage never runs with the lock held.
    std::vector<uintptr_t> targets;
    {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        for (const auto& [h, tl] : s.windows)
            targets.push_back(h);
    }
    for (uintptr_t h : targets)
        PostMessage(reinterpret_cast<HWND>(h), message, w, l);
}

// One exchange with a peer: send the frame, and wait for a reply frame when asked.
bool Exchange(uint32_t pid, const QByteArray& frame, QByteArray* reply, int timeoutMs)
{
    QLocalSocket sock;
    sock.connectToServer(QString::fromStdString(SocketPath(pid)));
    // Connecting gets a second at most, even if the caller allows longer. After that timeoutMs
    // applies to each single wait, so a whole exchange can take longer than that.
    if (!sock.waitForConnected(std::min(timeoutMs, 1000))) {
        // Signal 0 only asks whether the process exists. The socket file is removed just when it
        // does not, so a running program that refuses a connection keeps its own.
        if (sock.error() == QLocalSocket::ConnectionRefusedError || sock.error() == QLocalSocket::ServerNotFoundError) {
            // The program has gone and left its socket behind.
            if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                ::unlink(SocketPath(pid).c_str());
        }
        return false;
    }
    sock.write(frame);
    if (!sock.waitForBytesWritten(timeoutMs))
        return false;
    // Without a reply wanted, true means that the frame was written, not that the peer has handled
    // it.
    if (!reply) {
        sock.disconnectFromServer();
        return true;
    }
    QByteArray in;
    while (true) {
        // A reply may arrive in pieces, so they are gathered until the announced length is there.
        // The length itself is cut off, and the caller's reply begins with the kind byte.
        if (in.size() >= 4) {
            Reader r{in};
            const uint32_t len = static_cast<uint32_t>(r.u(4));
            if (len == 0 || len > kMaxFrame)
                return false;
            if (static_cast<uint32_t>(in.size() - 4) >= len) {
                *reply = in.mid(4, len);
                return true;
            }
        }
        if (!sock.waitForReadyRead(timeoutMs))
            return false;
        in.append(sock.readAll());
    }
}

QByteArray Handle(const QByteArray& frame);

// Reads frames off one accepted connection, on the GUI thread.
void Serve(QLocalSocket* sock)
{
    // Shared with the handler below, which keeps it alive between reads. One read may bring part
    // of a frame or several frames at once.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(sock, &QLocalSocket::readyRead, sock, [sock, buffer] {
        buffer->append(sock->readAll());
        while (buffer->size() >= 4) {
            Reader r{*buffer};
            const uint32_t len = static_cast<uint32_t>(r.u(4));
            // A length outside the limits means that the start of the next frame can no longer be
            // found, so the connection is dropped.
            if (len == 0 || len > kMaxFrame) {
                sock->abort();
                return;
            }
            if (static_cast<uint32_t>(buffer->size() - 4) < len)
                return;
            const QByteArray frame = buffer->mid(4, len);
            buffer->remove(0, 4 + len);
            const QByteArray answer = Handle(frame);
            if (!answer.isEmpty())
                sock->write(answer);
        }
    });
    QObject::connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
}

// Carries out one request and returns the frame to send back, or an empty array when the kind has
// no answer. The fields must be read in the order in which MessageBody, FindProgramWindow and
// BroadcastRegisteredMessage write them.
QByteArray Handle(const QByteArray& frame)
{
    Reader r{frame};
    const KindIpc kind = static_cast<KindIpc>(r.u(1));
    switch (kind) {
    case kBroadcast: {
        const std::string name = r.text(255);
        const uint64_t w = r.u(8), l = r.u(8);
        // A name nobody here registered has no listener here.
        const UINT number = r.ok ? FindRegisteredMessage(name.c_str()) : 0;
        if (number)
            PostToTopLevels(number, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
        return {};
    }
    case kFind: {
        const std::string program = r.text(255), title = r.text(1024);
        if (!r.ok)
            return {};
        QByteArray body;
        // Stays 0 when no window matches, which the asking program takes as not found and then
        // asks the next one. An empty title matches any window of the program.
        uint64_t found = 0;
        {
            State& s = state();
            std::lock_guard<std::mutex> g(s.lock);
            for (const auto& [h, tl] : s.windows)
                if (SameNameIpc(tl.program, program.c_str()) && (title.empty() || tl.title == title)) {
                    found = h;
                    break;
                }
        }
        PutU64(body, found);
        return Frame(kFindReply, body);
    }
    case kSend:
    case kPost: {
        const uint64_t target = r.u(8);
        const uint32_t pid = static_cast<uint32_t>(r.u(4));
        const uint64_t sender = r.u(8);
        const std::string name = r.text(255);
        const uint64_t wOrData = r.u(8), l = r.u(8);
        const std::string payload = r.text(kMaxCopyData);
        LRESULT result = 0;
        if (r.ok) {
            const HWND to = reinterpret_cast<HWND>(static_cast<uintptr_t>(target));
            // Only the top-level windows that were made reachable take messages from outside.
            bool reachable;
            {
                State& s = state();
                std::lock_guard<std::mutex> g(s.lock);
                reachable = s.windows.count(static_cast<uintptr_t>(target)) != 0;
            }
            // The sender's handle means something only in its own program. Packed with its process
            // id it becomes one the receiver can answer to.
            const HWND from = sender ? MakeRemote(pid, sender) : nullptr;
            if (!reachable) {
            } else if (name.empty()) {
                // An empty name stands for WM_COPYDATA. The data points into payload, which lasts
                // only until this function returns.
                COPYDATASTRUCT cds{static_cast<ULONG_PTR>(wOrData), static_cast<DWORD>(payload.size()),
                                   payload.empty() ? nullptr : const_cast<char*>(payload.data())};
                result = SendMessage(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
            } else if (const UINT number = FindRegisteredMessage(name.c_str())) {
                if (kind == kPost)
                    PostMessage(to, number, static_cast<WPARAM>(wOrData), static_cast<LPARAM>(l));
                else
                    result = SendMessage(to, number, static_cast<WPARAM>(wOrData), static_cast<LPARAM>(l));
            }
        }
        // A send is answered even if it was malformed or its window is not reachable, with result
        // 0, so that the sender need not wait for its timeout. A post gets no answer.
        if (kind == kPost)
            return {};
        QByteArray body;
        PutU64(body, static_cast<uint64_t>(result));
        return Frame(kSendReply, body);
    }
    default:
        return {};
    }
}

// Opens this program's socket once; later calls return at once. It is created on the GUI thread
// only. After a failure the next registration tries again.
bool EnsureServer()
{
    State& s = state();
    if (s.server)
        return true;
    if (!IsGuiThread())
        return false;
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return false;
    // An earlier process with the same id may have left its file behind, and listening on that
    // path would then fail.
    const std::string path = SocketPath(static_cast<uint32_t>(getpid()));
    ::unlink(path.c_str());
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(path))) {
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* sock = server->nextPendingConnection()) {
            if (!PeerIsSameUser(sock->socketDescriptor())) {
                sock->abort();
                sock->deleteLater();
                continue;
            }
            Serve(sock);
        }
    });
    s.server = server;
    s.serverPath = path;
    // The static makes sure that the exit handler is registered only once.
    static bool cleanup = [] {
        std::atexit([] {
            const std::string p = state().serverPath;
            if (!p.empty())
                ::unlink(p.c_str());
        });
        return true;
    }();
    (void)cleanup;
    return true;
}

// Builds the fields shared by a send and a post: target, own process id, sender, message name, two
// numbers and payload. Sets ok to false for a message that has no meaning in another program.
QByteArray MessageBody(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& ok)
{
    ok = true;
    QByteArray body;
    PutU64(body, reinterpret_cast<uintptr_t>(RemoteLocal(hwnd)));
    PutU32(body, static_cast<uint32_t>(getpid()));
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!cds || cds->cbData > kMaxCopyData || (cds->cbData && !cds->lpData)) {
            ok = false;
            return {};
        }
        const HWND from = reinterpret_cast<HWND>(wParam);
        // Only a window of this program may be named as sender, since the receiver joins the
        // number with this process id. Any other handle is sent as 0.
        PutU64(body, FromHandle(from) ? reinterpret_cast<uintptr_t>(from) : 0);
        PutText(body, std::string());
        PutU64(body, cds->dwData);
        PutU64(body, 0);
        PutText(body, std::string(static_cast<const char*>(cds->lpData) ? static_cast<const char*>(cds->lpData) : "", cds->cbData));
        return body;
    }
    // The number of a registered message may differ from program to program, so its name travels
    // and the receiver looks up its own number.
    const std::string name = RegisteredMessageName(message);
    if (name.empty()) {
        // Other numbers mean nothing in another program.
        ok = false;
        return {};
    }
    PutU64(body, 0);
    PutText(body, name);
    PutU64(body, wParam);
    PutU64(body, static_cast<uint64_t>(lParam));
    PutText(body, std::string());
    return body;
}

} // namespace

// The window is entered before the socket is opened. If that fails the result is false, yet
// FindProgramWindow still finds the window within this program. Registering it again replaces its
// names.
bool RegisterTopLevelWindow(Wnd* window, const char* program, const char* title)
{
    if (!window || !program || !*program)
        return false;
    {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        s.windows[reinterpret_cast<uintptr_t>(window->GetSafeHwnd())] = TopLevel{program, title ? title : ""};
    }
    return EnsureServer();
}

// The entry is found by the window's handle, so call this while the window still has it.
void UnregisterTopLevelWindow(Wnd* window)
{
    if (!window)
        return;
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.windows.erase(reinterpret_cast<uintptr_t>(window->GetSafeHwnd()));
}

// Looks among this program's own windows first and returns a plain local handle for them. Only if
// none fits are the other programs asked in turn, and the first hit comes back as a remote handle.
HWND FindProgramWindow(const char* program, const char* title)
{
    if (!program || !*program)
        return nullptr;
    {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        for (auto it = s.windows.begin(); it != s.windows.end();) {
            // Entries whose window no longer exists are dropped on the way. erase returns the next
            // entry, so the iterator is not advanced a second time.
            if (!FromHandle(reinterpret_cast<HWND>(it->first))) {
                it = s.windows.erase(it);
                continue;
            }
            if (SameNameIpc(it->second.program, program) && (!title || !*title || it->second.title == title))
                return reinterpret_cast<HWND>(it->first);
            ++it;
        }
    }
    QByteArray body;
    PutText(body, program);
    PutText(body, title ? title : "");
    const QByteArray frame = Frame(kFind, body);
    for (uint32_t pid : PeerPids()) {
        QByteArray reply;
        // A program that does not answer in time is passed over and the search goes on with the
        // next.
        if (!Exchange(pid, frame, &reply, 2000))
            continue;
        Reader r{reply};
        if (r.u(1) != kFindReply)
            continue;
        const uint64_t h = r.u(8);
        if (r.ok && h)
            return MakeRemote(pid, h);
    }
    return nullptr;
}

// Windows here get the message by number, other programs by name. The result tells only whether
// the message is a registered one; a program that could not be reached does not change it.
bool BroadcastRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::string name = RegisteredMessageName(message);
    if (name.empty())
        return false;
    PostToTopLevels(message, wParam, lParam);
    QByteArray body;
    PutText(body, name);
    PutU64(body, wParam);
    PutU64(body, static_cast<uint64_t>(lParam));
    const QByteArray frame = Frame(kBroadcast, body);
    for (uint32_t pid : PeerPids())
        Exchange(pid, frame, nullptr, 1000);
    return true;
}

bool IsRemoteHandle(HWND hwnd) { return (reinterpret_cast<uintptr_t>(hwnd) & kRemoteBit) != 0; }

// Waits for the receiver's result. 0 is also returned for a local handle, a message that cannot
// travel, a timeout or a bad reply, so it cannot be told from a real result of 0.
LRESULT SendRemoteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs)
{
    if (!IsRemoteHandle(hwnd))
        return 0;
    bool ok;
    const QByteArray body = MessageBody(hwnd, message, wParam, lParam, ok);
    if (!ok)
        return 0;
    QByteArray reply;
    if (!Exchange(RemotePid(hwnd), Frame(kSend, body), &reply, timeoutMs))
        return 0;
    Reader r{reply};
    if (r.u(1) != kSendReply)
        return 0;
    const uint64_t v = r.u(8);
    return r.ok ? static_cast<LRESULT>(v) : 0;
}

bool PostRemoteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_COPYDATA lends its data only for the length of a send, so it cannot be posted.
    if (!IsRemoteHandle(hwnd) || message == WM_COPYDATA)
        return false;
    bool ok;
    const QByteArray body = MessageBody(hwnd, message, wParam, lParam, ok);
    return ok && Exchange(RemotePid(hwnd), Frame(kPost, body), nullptr, 1000);
}

} // namespace plat
