/*
 * Gathers what tests of side units share: it filters the server's logged requests, waits for
 * replies, cuts a unit's picture out of the host image and reads files' worth of script output.
 * Pictures go through the one host image, which Save clears and repaints before Shot crops it. The
 * extended login swaps in a global protocol object that TearDown must take out again.
 */
#include "tests/terminal/charts/side/SideTestSupport.h"

#include "tests/support/TempFolder.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <QProcess>

#include <cstring>

namespace sidetest {

void SideFixture::SetUp() { MinuteFixture::SetUp(); }

void SideFixture::TearDown() { MinuteFixture::TearDown(); }

std::vector<zsttest::SeenRequest> SideFixture::Seen(uint16_t function)
{
    std::vector<zsttest::SeenRequest> out;
    for (const zsttest::SeenRequest& r : Requests())
        if (r.function == function)
            out.push_back(r);
    return out;
}

bool SideFixture::Replies(int n)
{
    // The target counts from the call, so replies that came in earlier do not satisfy the wait.
    const int target = host->replies + n;
    return Spin([&] { return host->replies >= target; });
}

QImage SideFixture::Shot(const CUnit& unit) const
{
    return host->image.copy(unit.rect.left, unit.rect.top, unit.rect.right - unit.rect.left,
                            unit.rect.bottom - unit.rect.top);
}

void SideFixture::Save(CUnit& unit, const char* name)
{
    host->image.fill(Qt::black);
    unit.ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_TRUE(SaveImage(Shot(unit), name));
}

std::string SideFixture::Python(const char* script, const std::vector<std::string>& args)
{
    QStringList list{QString::fromStdString((qortest::SourceDir() / "tests/terminal/charts/side" / script).string())};
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    QProcess python;
    python.start(QStringLiteral("python3"), list);
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().toStdString();
}

StockRecord* SideFixture::Share(int skip) const
{
    for (int i = 0; i < store->Count(0); ++i) {
        StockRecord* r = store->GetStock(static_cast<int16_t>(i));
        // skip-- runs only when the other tests pass, so it counts matching shares: skip 1 returns
        // the second one. Too few matches give null.
        if (r && std::strncmp(r->code, "00", 2) == 0 && !IsIndexStock(r) && skip-- == 0)
            return r;
    }
    return nullptr;
}

int SideFixture::CountColour(const QImage& image, unsigned long colour)
{
    // Red sits in the low byte: 0x0000FF becomes qRgb(255, 0, 0). The comparison masks off alpha.
    const QRgb want = qRgb(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                           static_cast<int>(colour >> 16 & 0xFF));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF))
                ++n;
    return n;
}

void ExtLoginFixture::TearDown()
{
    // The global pointer refers to a member of this fixture and must not outlive it.
    SetHqProtocol(nullptr);
    SideFixture::TearDown();
}

void ExtLoginFixture::LogInExtended(const char* hostText)
{
    ASSERT_EQ(captured.Init(&link0, &link1), 1);
    SetHqProtocol(&captured);
    TableState().online = true;
    market.dsHostText = hostText;
    ASSERT_EQ(captured.ReqDsLogin({}, "tester", "secret"), 1);
    std::string reply;
    ASSERT_TRUE(market.Answer(link1.last, &reply));
    char reason[64];
    // No link delivers replies here, so the market's answer is handed to the protocol directly.
    ASSERT_EQ(captured.GetDsLoginReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()),
                                       reason, sizeof reason),
              1);
    ASSERT_EQ(CHqProtocol::DsServerText(), hostText);
}

std::string ExtLoginFixture::AnswerLink1()
{
    // Only the latest send is kept, so answer each request before the next one.
    std::string reply;
    EXPECT_TRUE(market.Answer(link1.last, &reply));
    return reply;
}

} // namespace sidetest
