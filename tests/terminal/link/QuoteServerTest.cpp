// The generated market behind the scriptable test quote server: its framing
// (sync words doubled inside replies) and the protocol object meet.

#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/terminal/link/FramedPeer.h"

#include "terminal/market/RequestTag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts a generated market behind the quote server inside this process and reads it over TCP. The
// server hands a request to the market through a callback, the protocol object builds requests and
// decodes bodies, and the blocking client carries them. A table count, a file in chunks and an
// unknown request are tried in turn.
TEST(QuoteServerMarket, AnswersThroughTheScriptableServer)
{
    marketgen::Options o;
    o.szCount = 500;
    o.shCount = 400;
    o.extCount = 0;
    quotesrv::MarketHandlers market(o);
    std::string content(3000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    // The length is given because the sync word ends in a zero byte.
    content.replace(2040, 4, "\xB1\xCB\x74\x00", 4);
    market.files["hostbak.ini"] = content;
    quotesrv::QuoteServer server;
    // The callback holds the market by reference; the market is declared first and so outlives the
    // server.
    server.market = [&market](const std::string& request, std::string* reply) {
        return market.Answer(request, reply);
    };
    ASSERT_TRUE(server.Start(0));
    BlockingHqClient client;
    ASSERT_TRUE(client.Connect(server.port()));
    CHqProtocol proto;
    ASSERT_EQ(proto.Init(&client), 1);
    const QuoteRequest req{0x0401, 100, kRequestModeUser};

    ReceivedReply r;
    ASSERT_EQ(proto.ReqCodeTableChunk(req, 1, 20261216), 1);
    ASSERT_TRUE(client.Receive(&r));
    EXPECT_EQ(r.tag, 0x0401);
    EXPECT_EQ(CHqProtocol::GetReplyCount(reinterpret_cast<const uint8_t*>(r.body.data()), int(r.body.size())), 400);

    std::string rebuilt;
    for (int guard = 0; guard < 4; ++guard) {
        // The bytes held so far are the next offset. A chunk shorter than kFileChunkMax ends the
        // file, and the guard bounds the loop.
        ASSERT_EQ(proto.ReqFileChunk(req, static_cast<uint32_t>(rebuilt.size()), "hostbak.ini"), 1);
        ASSERT_TRUE(client.Receive(&r));
        uint8_t chunk[kFileChunkMax];
        const int n = proto.GetFileChunk(reinterpret_cast<const uint8_t*>(r.body.data()), int(r.body.size()), chunk,
                                         sizeof chunk);
        rebuilt.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        if (n < kFileChunkMax)
            break;
    }
    EXPECT_EQ(rebuilt, content);

    // Requests the market does not take are still echoed.
    const char unknown[4] = {0x39, 0x30, 1, 2};
    ASSERT_EQ(client.Send(req, unknown, 4), 0);
    ASSERT_TRUE(client.Receive(&r));
    EXPECT_EQ(r.body, std::string(unknown, 4));
    server.Stop();
}

} // namespace
