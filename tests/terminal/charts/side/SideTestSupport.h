#pragma once
// The side units on the test quote server: the minute chart's fixture (a
// generated market, a real link, a host window over an image), units made
// over the host, the requests the server saw, pictures and a Python runner.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/view/units/Unit.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace sidetest {

class SideFixture : public zsttest::MinuteFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A unit over the host in slot 0, placed at (0, 0) width x height and
    // bound to a security (-1: none).
    template <class U>
    std::unique_ptr<U> Make(int16_t number, int style, int width, int height, int ownerValue = 0x20100)
    {
        UnitCreateInfo info;
        info.ownerView = host.get();
        info.ownerValue = ownerValue;
        info.style = style;
        auto unit = std::make_unique<U>(&info);
        unit->ProcessMsg(5, 0, static_cast<uint32_t>(width | height << 16));
        if (number >= 0)
            unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(static_cast<uint16_t>(number)), 0);
        host->units[0] = unit.get();
        return unit;
    }
    std::vector<zsttest::SeenRequest> Seen(uint16_t function);
    bool Replies(int n);
    QImage Shot(const CUnit& unit) const;
    // Paints on a cleared host and saves the unit's picture.
    void Save(CUnit& unit, const char* name);
    // Runs a Python script of this folder with the arguments; its output.
    std::string Python(const char* script, const std::vector<std::string>& args);
    // A Shenzhen share (not an index) of the generated market.
    StockRecord* Share(int skip = 0) const;
    // Pixels of the picture in a colour (0x00BBGGRR).
    static int CountColour(const QImage& image, unsigned long colour);
};

// The protocol's two links as captures: a test answers each request with
// the market's own handlers.
class CaptureSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void* body, int length) override
    {
        last.assign(static_cast<const char*>(body), static_cast<size_t>(length));
        ++sent;
        return 0;
    }
    std::string last;
    int sent = 0;
};

// The side fixture with the extended login over captured links.
class ExtLoginFixture : public SideFixture {
protected:
    void TearDown() override;
    // The extended login over the captured link 1, with the host's text.
    void LogInExtended(const char* hostText);
    std::string AnswerLink1();
    CaptureSender link0, link1;
    CHqProtocol captured;
};

} // namespace sidetest
