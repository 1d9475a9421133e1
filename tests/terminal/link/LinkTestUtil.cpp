/*
 * Runs a quote server as a child process, talks to it line by line over two pipes, and pumps Qt
 * events while a recorder window collects the link's messages. A reader thread sorts the server's
 * output into requests and answers under one mutex, and callers wait on a condition variable for
 * either. The link helpers run on the caller's thread: the shell's windows are pointed at the
 * recorder first, then a connection is started and events are spun until its result message is
 * recorded.
 */
#include "tests/terminal/link/LinkTestUtil.h"

#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace linktest {

ServerProcess::~ServerProcess()
{
    if (m_in >= 0)
        ::close(m_in); // the server ends at the end of its input
    if (m_pid > 0) {
        int status = 0;
        // Up to 300 polls of 10 ms give the child about three seconds to exit. Once it is reaped
        // here, the next waitpid returns -1, so the kill is skipped.
        for (int i = 0; i < 300 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    // The read ends when the last write end of the pipe closes, so the child must be gone before
    // the join. The descriptor is closed after it, so the thread cannot read a reused number.
    if (m_reader.joinable())
        m_reader.join();
    if (m_out >= 0)
        ::close(m_out);
}

bool ServerProcess::Start(const std::vector<std::string>& args)
{
    const std::string path = (qortest::BuildDir() / "bin" / "quote_server").string();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return false;
    std::vector<std::string> argv = {path, "--port", "0", "--limit", "120"};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        // The pointers refer to the strings in argv, which must stay unchanged until execv; the
        // list has to end in a null.
        std::vector<char*> v;
        for (std::string& a : argv)
            v.push_back(a.data());
        v.push_back(nullptr);
        ::execv(path.c_str(), v.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    m_reader = std::thread([this] { Read(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_answers.empty(); });
    if (m_answers.empty() || m_answers.front().rfind("port ", 0) != 0)
        return false;
    // "port 5123" gives 5123. Popping the line keeps the first Command from taking it as its
    // answer.
    m_port = uint16_t(std::stoi(m_answers.front().substr(5)));
    m_answers.pop_front();
    return m_port != 0;
}

void ServerProcess::Read()
{
    // A read may end inside a line, so the rest waits here: "req 0a" followed by "ff\n" is stored
    // as the one request "0aff".
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0)
            break;
        pending.append(buf, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (line.rfind("req ", 0) == 0)
                m_requests.push_back(line.substr(4));
            else
                m_answers.push_back(line);
            m_changed.notify_all();
        }
    }
}

std::string ServerProcess::Command(const std::string& line)
{
    // Answers are matched to commands by order alone, so one command must finish before the next
    // is sent. A short write also gives "".
    const std::string text = line + "\n";
    if (::write(m_in, text.data(), text.size()) != ssize_t(text.size()))
        return "";
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return !m_answers.empty(); });
    if (m_answers.empty())
        return "";
    std::string a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::vector<std::string> ServerProcess::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool ServerProcess::WaitRequests(size_t n, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Requests are never removed, so n counts from the start of the server, not from this call.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= n; });
}

LRESULT Recorder::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Received r{message, wParam, lParam, {}, {}};
    if (message == kMsgHqReply && wParam < 2 && links[wParam]) {
        const CHqLink* l = links[wParam];
        r.header.assign(reinterpret_cast<const char*>(l->headerArea()), kHqReplyHeaderSize);
        r.body.assign(reinterpret_cast<const char*>(l->bodyArea()), HqGet16(l->headerArea() + 14));
    }
    // Stored before the callback runs, so onReply already finds this reply in the record.
    all.push_back(r);
    if (message == kMsgHqReply && onReply)
        onReply(r);
    return 0;
}

std::vector<Received> Recorder::Of(UINT message) const
{
    std::vector<Received> out;
    for (const Received& r : all)
        if (r.message == message)
            out.push_back(r);
    return out;
}

bool Spin(const std::function<bool()>& until, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // handling an event.
    while (!until()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        ::usleep(500);
    }
    return true;
}

void UseRecorder(Recorder& r, bool loginPhase)
{
    HqLinkShell& s = TheHqLinkShell();
    s.replyWindow = r.GetSafeHwnd();
    s.loginDialog = r.GetSafeHwnd();
    s.mainWindow = r.GetSafeHwnd();
    s.loginPhase = loginPhase;
    s.mainFrameUp = !loginPhase;
    s.reconnecting[0] = s.reconnecting[1] = false;
}

void ClearShell()
{
    HqLinkShell& s = TheHqLinkShell();
    s.replyWindow = nullptr;
    s.loginDialog = nullptr;
    s.mainWindow = nullptr;
    s.loginPhase = false;
    s.mainFrameUp = false;
}

bool ConnectLink(CHqLink& link, Recorder& r, uint16_t port)
{
    link.SetHost("127.0.0.1", port);
    // Earlier results stay recorded, so only a count above this one proves that the new attempt
    // has finished.
    const size_t before = r.Count(kMsgHqConnectResult);
    if (!link.Connect())
        return false;
    if (!Spin([&] { return r.Count(kMsgHqConnectResult) > before; }))
        return false;
    const Received c = r.Of(kMsgHqConnectResult).back();
    return link.CompleteConnect(unsigned(c.wParam)) == 1;
}

std::string BodyOf(const Received& r) { return r.body; }

std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up do not index below the table; 0xa7 becomes "a7".
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

} // namespace linktest
