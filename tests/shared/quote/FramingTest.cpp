// The framing on its own: request headers, and replies reassembled from a
// byte stream cut at every point, built by the test server's encoder.
#include "shared/quote/HqFraming.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

struct Reply {
    std::string header;
    std::string body;
};

// Feeds the stream in pieces cut at the given offsets; collects what would
// reach the reply areas.
struct Collector {
    CHqReplyAssembler assembler;
    std::vector<Reply> replies;
    int bad = 0;
    std::vector<uint8_t> header = std::vector<uint8_t>(kHqReplyHeaderSize);
    std::vector<uint8_t> body = std::vector<uint8_t>(kHqReplyBufferSize);

    static bool Sink(void* self, const uint8_t* m, int size)
    {
        auto* c = static_cast<Collector*>(self);
        if (UnpackHqReply(m, size, c->header.data(), c->body.data()) != HqUnpack::Delivered) {
            ++c->bad;
            return true;
        }
        c->replies.push_back({std::string(c->header.begin(), c->header.end()),
                              std::string(reinterpret_cast<char*>(c->body.data()), HqGet16(c->header.data() + 14))});
        return true;
    }
    void Feed(const std::string& s) { assembler.Feed(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()), Sink, this); }
    void FeedCut(const std::string& s, const std::vector<size_t>& cuts)
    {
        size_t at = 0;
        for (size_t c : cuts) {
            Feed(s.substr(at, c - at));
            at = c;
        }
        Feed(s.substr(at));
    }
};

std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed)) & 0xFF);
    return s;
}

const std::string kSync("\xB1\xCB\x74\x00", 4);

} // namespace

// The test server's doubling against a byte-by-byte doubling of the same
// messages: both settle the raised wire length first.
std::string DoubledByteByByte(const std::string& message)
{
    if (message.size() < 16)
        return message;
    auto count = [](const std::string& m) {
        int n = 0;
        for (size_t i = 4; i + 4 <= m.size();)
            if (m.compare(i, 4, kSync) == 0) {
                ++n;
                i += 4;
            } else {
                ++i;
            }
        return n;
    };
    const uint16_t length = HqGet16(reinterpret_cast<const uint8_t*>(message.data()) + 12);
    std::string m = message;
    int k = 0;
    for (int round = 0; round < 8; ++round) {
        HqPut16(reinterpret_cast<uint8_t*>(m.data()) + 12, uint16_t(length + 4 * k));
        const int n = count(m);
        if (n == k)
            break;
        k = n;
    }
    std::string out = m.substr(0, 4);
    for (size_t i = 4; i < m.size();)
        if (i + 4 <= m.size() && m.compare(i, 4, kSync) == 0) {
            out += kSync + kSync;
            i += 4;
        } else {
            out.push_back(m[i++]);
        }
    return out;
}

TEST(HqFraming, TestServerDoublesEverySyncWordOnce)
{
    const std::string partial("\xB1\xCB\x74", 3);
    const std::string cases[] = {
        "",
        "short",
        kSync + std::string(12, '\0'),
        kSync + std::string(12, '\0') + kSync,
        kSync + std::string(12, '\0') + kSync + kSync + "x" + kSync,
        kSync + std::string(12, '\0') + partial + kSync + partial + "\0" + partial,
        kSync + std::string(12, '\0') + Pattern(30000, 3) + kSync + Pattern(29996, 5),
        kSync + std::string(8, '\0') + std::string("\x74\x00", 2) + std::string("\0\0", 2) + "body",
        kSync + kSync + std::string(8, '\0') + kSync,
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.size());
        EXPECT_EQ(quotesrv::DoubleSyncWords(c), DoubledByteByByte(c));
    }
    // Every body of a long reply with sync words here and there.
    std::string body = Pattern(30004, 9);
    for (size_t at = 0; at + 4 <= body.size(); at += 997)
        body.replace(at, 4, kSync);
    const std::string plain = quotesrv::EncodeReply(0, 1, 50, 1, body, false);
    EXPECT_EQ(plain.size(), 16 + body.size() + 4 * (body.size() / 997 + 1));
    Collector c;
    c.Feed(plain);
    ASSERT_EQ(c.replies.size(), 1u);
    EXPECT_EQ(c.replies[0].body, body);
}

TEST(HqFraming, RequestHeaderBytes)
{
    uint8_t h[10];
    WriteHqRequestHeader(h, kHqKindExtended, 0x0402, 11, 1, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 10), std::string("\x01\x02\x04\x0B\x00\x01\x0A\x00\x0A\x00", 10));
    const HqRequestHeader r = ReadHqRequestHeader(h);
    EXPECT_EQ(int(r.tag), 0x0402);
    EXPECT_EQ(int(r.routing), 11);
    EXPECT_EQ(int(r.length2), 10);
}

// Every way of cutting two replies (one with sync words inside, one
// compressed) delivers both once, intact, in order.
TEST(HqFraming, RepliesCutAtEveryPointArriveOnceIntact)
{
    const std::string body1 = "ab" + kSync + "cd" + kSync + kSync + "e";
    const std::string body2 = Pattern(300, 3);
    const std::string stream = quotesrv::EncodeReply(0, 0x1234, 11, 1, body1, false) +
                               quotesrv::EncodeReply(0, 0x1235, 42, 2, body2, true);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        Collector c;
        c.FeedCut(stream, {cut});
        ASSERT_EQ(c.replies.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(c.replies[0].body, body1) << cut;
        EXPECT_EQ(HqGet16(reinterpret_cast<const uint8_t*>(c.replies[0].header.data()) + 12), body1.size()) << cut;
        EXPECT_EQ(c.replies[1].body, body2) << cut;
        const HqReplyHeader h = ReadHqReplyHeader(reinterpret_cast<const uint8_t*>(c.replies[1].header.data()));
        EXPECT_EQ(int(h.tag), 0x1235);
        EXPECT_EQ(int(h.routing), 42);
        EXPECT_EQ(int(h.mode), 2);
        EXPECT_EQ(size_t(h.bodyLength), body2.size());
    }
    // Byte by byte as well.
    Collector c;
    std::vector<size_t> cuts;
    for (size_t i = 1; i < stream.size(); ++i)
        cuts.push_back(i);
    c.FeedCut(stream, cuts);
    ASSERT_EQ(c.replies.size(), 2u);
    EXPECT_EQ(c.replies[0].body, body1);
}

// When a reply ends inside a read, it waits for the next reply's eighth byte.
TEST(HqFraming, EarlierReplyIsDeliveredAtTheNextOnesEighthByte)
{
    const std::string a = quotesrv::EncodeReply(0, 1, 50, 1, "first", false);
    const std::string b = quotesrv::EncodeReply(0, 2, 50, 1, "second", false);
    Collector c;
    c.Feed(a + b.substr(0, 7));
    EXPECT_EQ(c.replies.size(), 0u);
    c.Feed(b.substr(7, 1));
    ASSERT_EQ(c.replies.size(), 1u);
    EXPECT_EQ(c.replies[0].body, "first");
    c.Feed(b.substr(8));
    ASSERT_EQ(c.replies.size(), 2u);
    EXPECT_EQ(c.replies[1].body, "second");
}

TEST(HqFraming, BadStreamsDropOnlyWhatIsBad)
{
    const std::string good = quotesrv::EncodeReply(0, 7, 50, 1, "good reply", false);
    std::string wrongSync = quotesrv::EncodeReply(0, 8, 50, 1, "wrong sync", false);
    wrongSync[0] = char(0xB2);
    std::string badZip = quotesrv::EncodeReply(0x10, 9, 50, 1, "not zlib at all", false);
    const std::string empty = quotesrv::EncodeReply(0, 10, 50, 1, "", false);
    const std::string tooLong = quotesrv::EncodeReply(0, 11, 50, 1, Pattern(kHqMaxReplyBody + 1, 1), false);
    const std::string fits = quotesrv::EncodeReply(0, 12, 50, 1, Pattern(kHqMaxReplyBody, 2), false);
    // Compressed, claiming an inflated length beyond the body area.
    std::string bigInflate = quotesrv::EncodeReply(0, 13, 50, 1, Pattern(100, 1), true, 40000);
    // Compressed, claiming less than it inflates to.
    std::string shortInflate = quotesrv::EncodeReply(0, 14, 50, 1, Pattern(100, 1), true, 50);

    struct Case {
        const char* what;
        std::string stream;
        size_t delivered;
        int bad;
    };
    const std::vector<Case> cases = {
        {"junk before the first sync word", std::string("\x01\x02junk\xB1\xCB", 8) + good, 1, 0},
        {"wrong sync word", wrongSync + good, 1, 0},
        {"body that does not inflate", badZip + good, 1, 1},
        {"empty body", empty + good, 1, 0},
        {"longer than the buffers", tooLong + good, 1, 1},
        {"as long as the buffers hold", fits + good, 2, 0},
        {"inflates past the body area", bigInflate + good, 1, 1},
        {"inflates past its stated length", shortInflate + good, 1, 1},
        {"truncated reply", good.substr(0, 20), 0, 0},
        {"truncated, then a whole one", good.substr(0, 20) + good, 1, 0},
    };
    for (const Case& k : cases) {
        Collector c;
        c.Feed(k.stream);
        EXPECT_EQ(c.replies.size(), k.delivered) << k.what;
        EXPECT_EQ(c.bad, k.bad) << k.what;
        if (!c.replies.empty()) {
            EXPECT_EQ(c.replies.back().body, "good reply") << k.what;
        }
    }
}

// A bad reply leaves the areas with the reply before it.
TEST(HqFraming, BadReplyLeavesTheAreasAlone)
{
    std::vector<uint8_t> header(16, 0xEE), body(kHqReplyBufferSize, 0xEE);
    const std::string bad = quotesrv::EncodeReply(0x10, 9, 50, 1, "not zlib", false);
    EXPECT_EQ(UnpackHqReply(reinterpret_cast<const uint8_t*>(bad.data()), int(bad.size()), header.data(), body.data()),
              HqUnpack::BadReply);
    EXPECT_EQ(header[0], 0xEE);
    EXPECT_EQ(body[0], 0xEE);
    EXPECT_EQ(UnpackHqReply(nullptr, 0, header.data(), body.data()), HqUnpack::BadReply);
}

// A plain reply whose announced body length is more than arrived is as long
// as what arrived, so no parser reads what an earlier reply left behind.
TEST(HqFraming, PlainBodyLengthIsNeverMoreThanArrived)
{
    std::vector<uint8_t> header(16, 0), body(kHqReplyBufferSize, 0xEE);
    const std::string plain = quotesrv::EncodeReply(0, 9, 50, 1, "four", false, 1024);  // 1024 announced, 4 sent
    ASSERT_EQ(plain.size(), 20u);
    ASSERT_EQ(UnpackHqReply(reinterpret_cast<const uint8_t*>(plain.data()), int(plain.size()), header.data(),
                            body.data()),
              HqUnpack::Delivered);
    EXPECT_EQ(HqGet16(header.data() + 14), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), 4), "four");
}

// Replies full of sync words (single and doubled, some at the very end of a
// body), fed in pieces of random sizes, arrive exactly as fed byte by byte.
TEST(HqFraming, AnyPieceSizesDeliverWhatBytesDeliver)
{
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::string stream;
    for (int r = 0; r < 60; ++r) {
        std::string body;
        const uint32_t len = next(r % 7 == 0 ? 32000 : 400);
        while (body.size() < len) {
            const uint32_t pick = next(10);
            body += pick == 0 ? kSync : pick == 1 ? kSync + kSync : std::string(1, char(next(256)));
        }
        if (r % 5 == 0)
            body += kSync;
        stream += quotesrv::EncodeReply(0, uint16_t(r), 50, 1, body, r % 3 == 0);
    }
    Collector bytes;
    for (char ch : stream)
        bytes.Feed(std::string(1, ch));
    ASSERT_GT(bytes.replies.size(), 50u);
    for (int round = 0; round < 20; ++round) {
        Collector pieces;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = std::min<size_t>(stream.size() - at, 1 + next(round % 2 ? 9 : 40000));
            pieces.Feed(stream.substr(at, n));
            at += n;
        }
        ASSERT_EQ(pieces.replies.size(), bytes.replies.size()) << round;
        EXPECT_EQ(pieces.bad, bytes.bad);
        for (size_t i = 0; i < bytes.replies.size(); ++i) {
            EXPECT_EQ(pieces.replies[i].header, bytes.replies[i].header) << round << " " << i;
            EXPECT_EQ(pieces.replies[i].body, bytes.replies[i].body) << round << " " << i;
        }
    }
}

// What the link's reply deadline watches: bytes held that are part of a
// reply, begun with its sync word or the first bytes of one, and how many
// replies have begun.
TEST(HqFraming, HeldBytesArePartOfAReplyOnlyFromItsSyncWord)
{
    const std::string reply = quotesrv::EncodeReply(0, 7, 50, 1, Pattern(40, 3), false);
    struct Case {
        std::vector<std::string> pieces;
        bool inMessage;
        unsigned begun;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{reply}, false, 1},                     // whole: delivered, nothing held
        {{reply.substr(0, 1)}, true, 0},         // the first byte of a sync word
        {{reply.substr(0, 3)}, true, 0},
        {{reply.substr(0, 20)}, true, 1},        // header and part of the body
        {{reply + reply.substr(0, 9)}, true, 2}, // the first delivered at the second's start
        {{reply, "\x01\x02"}, false, 1},         // bytes after a reply that begin nothing
        {{reply, "\x05\xB1\xCB"}, true, 1},      // the start of a sync word after them
        {{std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9)}, false, 0},
    };
    for (const Case& c : cases) {
        Collector col;
        std::string all;
        for (const std::string& piece : c.pieces) {
            col.Feed(piece);
            all += piece;
        }
        EXPECT_EQ(col.assembler.InMessage(), c.inMessage) << quotesrv::ToHex(all);
        EXPECT_EQ(col.assembler.Begun(), c.begun) << quotesrv::ToHex(all);
    }
    // Fed a byte at a time, a reply is part of one from its first byte to
    // its last, and done then.
    Collector col;
    for (size_t i = 0; i + 1 < reply.size(); ++i) {
        col.Feed(reply.substr(i, 1));
        ASSERT_TRUE(col.assembler.InMessage()) << i;
    }
    col.Feed(reply.substr(reply.size() - 1));
    EXPECT_FALSE(col.assembler.InMessage());
    EXPECT_EQ(col.replies.size(), 1u);
}
