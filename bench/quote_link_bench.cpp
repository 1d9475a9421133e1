// Replies through the quote link over loopback (receive thread, assembly,
// inflation, hand-over to the GUI thread with 4045) beside the same bytes
// read from a plain socket in the same run.
//
// The reference of the link is the bare read on a reading thread followed
// by the link's own unframing (its reply assembler) and unpacking into reply
// areas (inflating compressed bodies), and one blocking hand-over to the GUI
// thread per reply. The hand-over stays one per reply: a link has one
// header area and one body area, and the reply must sit in them while the
// GUI thread handles its 4045, so replies that arrived together cannot be
// handed over in one go. The bare reads are reported beside them.
//
// check: BM_LinkSmallReplies BM_BareReadUnframeSmall <= 2
// check: BM_LinkCompressedReplies BM_BareReadUnframeCompressed <= 2
#include "bench/BenchSupport.h"
#include "bench/InterleavedMain.h"
#include "terminal/link/BlockingSocketIo.h"
#include "platform/net/Socket.h"
#include "platform/wnd/Wnd.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// Times three ways of taking the same reply streams from a loopback peer: through CHqLink, by bare
// socket reads, and by reads on a thread that unframes and hands over each reply. Reply frames one
// message, Streams joins them into two long byte strings, and Peer sends one of these whole for
// each request. The link and the unframing run both end in the Counter window, whose count is
// advanced by messages, so the GUI thread has to keep processing events while it waits. The rig,
// peers and sockets are local statics, reused when a benchmark function is called again.
std::string Reply(uint16_t tag, const std::string& body, bool compress)
{
    std::string wire = body;
    if (compress) {
        uLongf n = compressBound(uLong(body.size()));
        wire.assign(n, '\0');
        // n goes in as the room available, the worst case from compressBound, and comes back as
        // the length really written; the resize below cuts the string to it.
        compress2(reinterpret_cast<Bytef*>(wire.data()), &n, reinterpret_cast<const Bytef*>(body.data()),
                  uLong(body.size()), Z_DEFAULT_COMPRESSION);
        wire.resize(n);
    }
    std::string m(16, '\0');
    auto* p = reinterpret_cast<uint8_t*>(m.data());
    HqPut32(p, kHqSyncWord);
    p[4] = compress ? kHqReplyCompressed : 0;
    HqPut16(p + 5, tag);
    HqPut16(p + 7, 50);
    p[9] = 1;
    // Both lengths are 16-bit fields, first the bytes on the wire, then the unpacked size, so a
    // body must stay below 65,536 bytes; the largest here is 30,000.
    HqPut16(p + 12, uint16_t(wire.size()));
    HqPut16(p + 14, uint16_t(body.size()));
    return m + wire;
}

struct Streams {
    std::string small;
    std::string compressed;
    Streams()
    {
        // Each reply is 34 bytes: 16 of header and 18 of text, such as "quote reply 100000". The
        // stream is 136,000 bytes in all.
        for (int i = 0; i < 4000; ++i)
            small += Reply(uint16_t(i), "quote reply " + std::to_string(100000 + i), false);
        std::string text;
        for (int i = 0; i < 30000; ++i)
            text.push_back("600000 10.25 10.30 10.20 "[i % 25]);
        for (int i = 0; i < 200; ++i)
            compressed += Reply(uint16_t(i), text, true);
    }
};
const Streams& TheStreams()
{
    // Reached from the peer threads as well as the GUI thread; the language constructs a local
    // static once even if they arrive together.
    static Streams s;
    return s;
}

// Answers each 10-byte request with the whole stream its first body byte names.
class Peer {
public:
    Peer()
    {
        // Port 0 lets the system choose a free port, which is stored in m_port before the thread
        // starts and before port() can be asked.
        m_listener = plat::net::ListenTcp("127.0.0.1", 0, 4, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        m_stop = true;
        // The thread may still be waiting on the listener, so it is joined before the listener is
        // closed. Its waits last 100 ms at a time, so it soon sees m_stop.
        if (m_thread.joinable())
            m_thread.join();
        plat::net::CloseSocket(m_listener);
    }
    uint16_t port() const { return m_port; }

private:
    void Run()
    {
        SOCKET s = INVALID_SOCKET;
        // One connection is accepted for the peer's whole life, which is why the link, the plain
        // read and the unframing read each have a peer of their own.
        while (!m_stop && s == INVALID_SOCKET)
            s = plat::net::Accept(m_listener, 100);
        char request[11];
        while (!m_stop) {
            if (plat::net::WaitReadable(s, 100) != 1)
                continue;
            // A request is 11 bytes, ten of header and one of body, and TCP may deliver it in
            // pieces, so it is gathered in full before byte 10 picks the stream.
            int got = 0;
            while (got < 11) {
                const int r = plat::net::Recv(s, request + got, 11 - got);
                if (r <= 0) {
                    plat::net::CloseSocket(s);
                    return;
                }
                got += r;
            }
            const std::string& out = request[10] == 'c' ? TheStreams().compressed : TheStreams().small;
            SendAll(s, out.data(), int(out.size()));
        }
        plat::net::CloseSocket(s);
    }
    SOCKET m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class Counter : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM w, LPARAM l) override
    {
        if (message == kMsgHqReply) {
            ++replies;
            return 0;
        }
        if (message == kMsgHqConnectResult) {
            result = int(w);
            return 0;
        }
        return plat::Wnd::OnMessage(message, w, l);
    }
    long replies = 0;
    // Negative until the connect result arrives; LinkRig waits on that.
    int result = -1;
};

struct LinkRig {
    // Declared first, so the peer is already listening when the link connects and is destroyed
    // after the link.
    Peer peer;
    Counter counter;
    CHqLink link{0};
    bool up = false;
    LinkRig()
    {
        TheHqLinkShell().replyWindow = counter.GetSafeHwnd();
        TheHqLinkShell().loginDialog = counter.GetSafeHwnd();
        link.SetHost("127.0.0.1", peer.port());
        if (!link.Connect())
            return;
        QElapsedTimer t;
        t.start();
        // The result comes as a window message, so events must be processed for it to arrive.
        // After five seconds without one the result is still -1 and the rig stays down.
        while (counter.result < 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        up = counter.result >= 0 && link.CompleteConnect(unsigned(counter.result)) == 1;
    }
};

LinkRig& Rig()
{
    static LinkRig rig;
    return rig;
}

void RunLink(benchmark::State& state, char which, long count)
{
    LinkRig& rig = Rig();
    if (!rig.up) {
        state.SkipWithError("link did not connect");
        return;
    }
    for (auto _ : state) {
        // Cleared before the request goes out, so that the count covers this pass's replies alone.
        rig.counter.replies = 0;
        rig.link.SetReadyAndIdle();
        const char body[1] = {which};
        if (rig.link.Send(QuoteRequest{1, 50, 1}, body, 1) != 0) {
            state.SkipWithError("send failed");
            return;
        }
        while (rig.counter.replies < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void RunPlain(benchmark::State& state, char which, size_t bytes)
{
    // The peer is initialised before the socket, which needs its port. Both outlive the call,
    // since the peer would not accept a second connection.
    static Peer peer;
    static SOCKET s = plat::net::ConnectTcp("127.0.0.1", peer.port(), 5000);
    std::unique_ptr<char[]> buffer(new char[kHqReplyBufferSize]);
    for (auto _ : state) {
        char request[11] = {};
        request[10] = which;
        plat::net::Send(s, request, 11);
        size_t got = 0;
        // The peer sends exactly this many bytes per request, so the socket is drained when the
        // loop ends and the next pass starts on its own stream.
        while (got < bytes) {
            const int r = plat::net::Recv(s, buffer.get(), kHqReplyBufferSize);
            if (r <= 0) {
                state.SkipWithError("peer closed");
                return;
            }
            got += size_t(r);
        }
    }
}

// The plain socket read on a thread that feeds the link's reply assembler;
// each message is unpacked into reply areas (inflated when compressed) and
// handed to the GUI thread with one blocking message.
struct Unframed {
    LinkRig* rig;
    // Both areas belong to RunBareUnframe and are overwritten by each message.
    uint8_t* header;
    uint8_t* body;
    // The counts are written on the reader thread and read by the GUI thread only after the join,
    // so they need no atomics.
    long handed = 0;
    long bad = 0;
};

bool HandOver(void* context, const uint8_t* message, int size)
{
    auto* u = static_cast<Unframed*>(context);
    if (UnpackHqReply(message, size, u->header, u->body) != HqUnpack::Delivered) {
        ++u->bad;
        return true;
    }
    ++u->handed;
    // Blocks until the window has handled the reply; only then may the next message overwrite the
    // header and body areas.
    SendMessage(u->rig->counter.GetSafeHwnd(), kMsgHqReply, 0, 0);
    return true;
}

void RunBareUnframe(benchmark::State& state, char which, size_t bytes, long count)
{
    static Peer peer;
    static SOCKET s = plat::net::ConnectTcp("127.0.0.1", peer.port(), 5000);
    LinkRig& rig = Rig();
    std::unique_ptr<uint8_t[]> header(new uint8_t[64]), body(new uint8_t[kHqReplyBufferSize]);
    CHqReplyAssembler assembler;
    for (auto _ : state) {
        rig.counter.replies = 0;
        // Drops anything a previous pass left half assembled.
        assembler.Reset();
        Unframed u{&rig, header.get(), body.get()};
        std::atomic<bool> done{false};
        std::thread reader([&] {
            char request[11] = {};
            request[10] = which;
            plat::net::Send(s, request, 11);
            std::unique_ptr<char[]> buffer(new char[kHqReplyBufferSize]);
            size_t got = 0;
            while (got < bytes) {
                const int r = plat::net::Recv(s, buffer.get(), kHqReplyBufferSize);
                // Leaving early still sets done, so the GUI thread stops waiting; the short count
                // is then reported below.
                if (r <= 0)
                    break;
                got += size_t(r);
                // A read can end in the middle of a reply; the assembler carries the piece over
                // and calls HandOver once per whole message.
                assembler.Feed(reinterpret_cast<const uint8_t*>(buffer.get()), r, &HandOver, &u);
            }
            done = true;
        });
        // Joining straight away would deadlock: the reader sits in SendMessage until this thread
        // processes the message.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        reader.join();
        if (u.handed != count || u.bad != 0) {
            state.SkipWithError("the bare read did not unframe every reply");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_BareReadUnframeSmall(benchmark::State& state)
{
    RunBareUnframe(state, 's', TheStreams().small.size(), 4000);
}
void BM_BareReadUnframeCompressed(benchmark::State& state)
{
    RunBareUnframe(state, 'c', TheStreams().compressed.size(), 200);
}

// The counts here and above must match the loops in Streams, 4,000 small and 200 compressed
// replies, because the runs wait for or check exactly that many.
void BM_LinkSmallReplies(benchmark::State& state) { RunLink(state, 's', 4000); }
void BM_PlainSocketSmall(benchmark::State& state) { RunPlain(state, 's', TheStreams().small.size()); }
void BM_LinkCompressedReplies(benchmark::State& state) { RunLink(state, 'c', 200); }
void BM_PlainSocketCompressed(benchmark::State& state) { RunPlain(state, 'c', TheStreams().compressed.size()); }

BENCHMARK(BM_LinkSmallReplies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCompressedReplies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSocketCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadUnframeSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadUnframeCompressed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TheProxySettings() = ProxySettings{};
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchsupport::RunInterleaved(argc, argv);
    // Disconnects while the QApplication still exists; the static rig itself is destroyed after
    // main returns.
    Rig().link.Disconnect();
    return rc;
}
