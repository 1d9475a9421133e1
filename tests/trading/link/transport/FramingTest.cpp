// The pure steps of the trading wire: flags of message codes, finding the
// reply start, undoubling sync words, and collecting frames from pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtReceivePath.h"

namespace {

// Lays the words end to end as bytes, each through WtPut32, so the tables can be written in words
// while the code under test sees a byte stream.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        uint8_t b[4];
        WtPut32(b, w);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// Inside a payload a sync word is sent twice, so S, S on the wire stands for one S in the data,
// and a lone S may mark the start of a reply.
constexpr uint32_t S = kWtSyncWord;

} // namespace

TEST(WtFraming, FlagsOfMessageCodes)
{
    // The flag values differ only in bit 0x20. Code 1490 has it without a relay and loses it with
    // one, while 1651 keeps it through a relay, so the relay alone does not decide.
    struct Case {
        uint16_t code;
        bool relay;
        uint8_t flags;
    } cases[] = {{1461, false, 0x0C}, {1650, false, 0x2C}, {1490, true, 0x0C}, {1490, false, 0x2C},
                 {19, false, 0x0C},   {2701, false, 0x0C}, {1705, false, 0x0C}, {1651, true, 0x2C}};
    for (const Case& c : cases)
        EXPECT_EQ(TransportFlagsFor(c.code, c.relay), c.flags) << c.code;
    EXPECT_TRUE(IsPasswordMessageCode(1464));
    EXPECT_FALSE(IsPasswordMessageCode(1650));
}

TEST(WtFraming, UnknownSockTypesTakeHttp)
{
    EXPECT_EQ(ProxyKindOfSockType(0), WtProxyKind::Socks4);
    EXPECT_EQ(ProxyKindOfSockType(1), WtProxyKind::Socks5);
    // Anything but 0 and 1 falls to HTTP, negative numbers included, so a damaged setting still
    // yields a defined proxy kind.
    for (int t : {2, -1, 3, 99})
        EXPECT_EQ(ProxyKindOfSockType(t), WtProxyKind::Http) << t;
}

TEST(WtFraming, CollapsesEveryDoubledSyncWord)
{
    // Pairs are taken from left to right and a collapsed word is not paired again: four sync words
    // in a row give two, not one. In "pairs apart" 24 bytes shrink to 16.
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    } cases[] = {
        {"last pair", Words({1, S, S}), Words({1, S})},
        {"only a pair", Words({S, S}), Words({S})},
        {"adjacent pairs", Words({S, S, S, S}), Words({S, S})},
        {"pairs apart", Words({S, S, 5, S, S, 6}), Words({S, 5, S, 6})},
        {"single word stays", Words({7, S, 8}), Words({7, S, 8})},
        {"short payload", Words({S}), Words({S})},
    };
    for (Case& c : cases) {
        // The payload is shortened in place and the new length returned. The bytes after it are
        // leftovers, so the vector is cut before comparing.
        const int n = CollapseEscapedSync(c.in.data(), int(c.in.size()));
        c.in.resize(size_t(n));
        EXPECT_EQ(c.in, c.out) << c.name;
    }
    // Unaligned pair.
    std::vector<uint8_t> v = {9};
    auto pair = Words({S, S});
    v.insert(v.end(), pair.begin(), pair.end());
    // One byte and a pair make 9 bytes, which collapse to 1 + 4 = 5. The pair starts at offset 1,
    // so a scan in steps of four would miss it.
    EXPECT_EQ(CollapseEscapedSync(v.data(), int(v.size())), 5);
}

TEST(WtFraming, FindsTheReplyStartBehindJunk)
{
    std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6};
    auto tail = Words({S, 0x20});
    junk.insert(junk.end(), tail.begin(), tail.end());
    // A value the search would not produce, so the later checks on keep prove that it was written.
    int keep = -5;
    EXPECT_EQ(FindReplyStart(junk.data(), int(junk.size()), &keep), 6);
    // The sync words lie at offsets 4 and 8. The one at 4 is followed by another and so is no
    // start; the one at 8 is followed by 0x20 and is.
    auto twice = Words({9, S, S, 0x20});
    EXPECT_EQ(FindReplyStart(twice.data(), int(twice.size()), &keep), 8);
    auto ending = Words({9, S, S});
    EXPECT_EQ(FindReplyStart(ending.data(), int(ending.size()), &keep), kWtNeedMore);
    // keep is the offset from which bytes must be held for the next read. The sync word at 8 ends
    // the data, and only the word after it can tell whether it starts a reply.
    EXPECT_EQ(keep, 8);
    std::vector<uint8_t> none(20, 0x11);
    EXPECT_EQ(FindReplyStart(none.data(), int(none.size()), &keep), kWtNeedMore);
    // Of 20 bytes without a sync word the last three are held, because they could be the beginning
    // of one that is cut off: 20 - 3 = 17.
    EXPECT_EQ(keep, 17);
}

TEST(WtReceivePath, AssemblesFramesFedByteByByteBehindJunk)
{
    std::vector<uint8_t> stream = {'x', 'y', 0xb1, 0xcb, 0x74};
    for (int r = 0; r < 2; ++r) {
        uint8_t h[16];
        // Both lengths are 3, as the payload is neither compressed nor enciphered. With the 16
        // header bytes a frame is 19 bytes long, and the two frames carry tags 802 and 803.
        WriteReplyHeader(h, WtReplyHeader {kWtSyncWord, 0, uint16_t(802 + r), 7, 0, 0, 3, 3});
        stream.insert(stream.end(), h, h + 16);
        stream.insert(stream.end(), {uint8_t('a' + r), 'b', 'c'});
    }
    for (bool resync : {true}) {
        CWtReplyAssembler a;
        // Resync lets the assembler pass over the five leading bytes, which belong to no frame.
        a.SetResync(resync);
        std::vector<uint16_t> tags;
        for (uint8_t b : stream) {
            ASSERT_EQ(a.Feed(&b, 1), 1);
            // A single piece can complete a frame at any byte, so the queue is emptied after each
            // one. Frame() is read before PopFrame takes the frame away.
            while (a.HasFrame()) {
                ASSERT_EQ(a.FrameLength(), 19);
                tags.push_back(WtGet16(a.Frame() + 5));
                // The tag has just been added, so size() - 1 is the number of this frame: 'a' for
                // the first and 'b' for the second.
                EXPECT_EQ(a.Frame()[16], 'a' + (tags.size() - 1));
                a.PopFrame();
            }
        }
        EXPECT_EQ(tags, (std::vector<uint16_t> {802, 803}));
        // No byte may be left over, neither from the junk nor from a frame already taken out.
        EXPECT_EQ(a.Held(), 0);
    }
}

TEST(WtReceivePath, OpensBadFramesWithoutHarm)
{
    // A reply whose data cannot be used is still delivered, but with a plain length of 0, so the
    // waiting form gets an answer without content. Only the enciphered frame without a key counts
    // as a digest failure.
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t plain;
        std::vector<uint8_t> payload;
        WtReplyOutcome outcome;
        uint16_t plainAfter;
    } cases[] = {
        {"invalid zlib", kWtFlagZlib, 50, {0x78, 0x9c, 1, 2, 3}, WtReplyOutcome::Delivered, 0},
        {"plain length past the data", 0, 60, {1, 2, 3}, WtReplyOutcome::Delivered, 0},
        {"cipher without a key", kWtFlagCipher, 3, {1, 2, 3}, WtReplyOutcome::DigestFailure, 3},
        {"compressed, empty", kWtFlagZlib, 0, {1}, WtReplyOutcome::Delivered, 0},
        {"keep-alive", 0, 0, {}, WtReplyOutcome::KeepAlive, 0},
    };
    for (const Case& c : cases) {
        // The buffer has the full reply size because the frame is opened in place. Its capacity is
        // passed separately from the frame length.
        std::vector<uint8_t> buf(kWtReplyBufferSize);
        const uint16_t tag = c.outcome == WtReplyOutcome::KeepAlive ? kWtKeepAliveTag : 802;
        WriteReplyHeader(buf.data(), WtReplyHeader {kWtSyncWord, c.flags, tag, 1, 0, 0,
                                                    uint16_t(c.payload.size()), c.plain});
        if (!c.payload.empty())
            std::memcpy(buf.data() + 16, c.payload.data(), c.payload.size());
        WtReplyHeader h {};
        WtReplyContext ctx;
        const auto outcome = OpenReplyFrame(buf.data(), 16 + int(c.payload.size()), int(buf.size()), h, ctx);
        EXPECT_EQ(outcome, c.outcome) << c.name;
        if (outcome == WtReplyOutcome::Delivered) {
            EXPECT_EQ(h.plainLength, c.plainAfter) << c.name;
        }
    }
    // A frame shorter than its header, and a header that claims more than
    // the frame holds.
    uint8_t small[10] = {};
    WtReplyHeader h {};
    // Ten bytes cannot hold the 16-byte header, so the frame is dropped before any header field is
    // used.
    EXPECT_EQ(OpenReplyFrame(small, 10, 10, h, WtReplyContext {}), WtReplyOutcome::Dropped);
    std::vector<uint8_t> buf(64);
    WriteReplyHeader(buf.data(), WtReplyHeader {kWtSyncWord, 0, 802, 1, 0, 0, 40000, 40000});
    EXPECT_EQ(OpenReplyFrame(buf.data(), 20, 64, h, WtReplyContext {}), WtReplyOutcome::Delivered);
    // The frame has 20 bytes, so 20 - 16 = 4 remain for the payload whatever the header claims.
    // The claimed plain length of 40000 does not fit into those 4 and becomes 0.
    EXPECT_EQ(h.payloadLength, 4);
    EXPECT_EQ(h.plainLength, 0);
}
