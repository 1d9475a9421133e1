#pragma once
// The comprehensive ranking over the side units' fixture: quotes of our own
// making for a market choice, a Python runner for this folder's oracle and
// the request headers the server saw (tag, routing, mode).

#include "tests/terminal/charts/side/SideTestSupport.h"

#include "terminal/charts/rank/ZhSortUnit.h"

#include <mutex>
#include <string>
#include <vector>

namespace ranktest {

struct SeenHeader {
    uint16_t function = 0;
    uint16_t tag = 0;
    int16_t routing = 0;
    uint8_t mode = 0;
    std::string body;
};

class RankFixture : public sidetest::SideFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Quotes for every security of the list, ties and missing values on
    // purpose; the volume-ratio base of each share is set too.
    void FillQuotes(const std::vector<int16_t>& list);
    // Connects and records each request header.
    void ConnectRecording();
    std::vector<SeenHeader> Headers(uint16_t function);
    std::string RankPython(const std::vector<std::string>& args);
    std::unique_ptr<CZhSortUnit> MakeRankUnit(int width, int height);

    std::mutex headerMutex;
    std::vector<SeenHeader> headers;
};

} // namespace ranktest
