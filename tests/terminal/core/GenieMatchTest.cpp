// The keyboard genie's security candidates and their order.

#include "terminal/core/GenieMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

StockRecord Rec(const char* code, const char* spell, const char* name = "")
{
    StockRecord r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.code, code, sizeof r.code - 1);
    std::strncpy(r.spell, spell, sizeof r.spell - 1);
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

std::vector<int32_t> Candidates(const std::vector<StockRecord>& recs, const char* text, int max = 100, int cap = 100)
{
    std::vector<int32_t> out(cap + 1, -7);
    const int n = MatchGenieSecurities(text, recs.data(), int(recs.size()), max, out.data(), cap);
    EXPECT_EQ(out[cap], -7); // nothing past the table
    out.resize(n);
    return out;
}

TEST(GenieMatch, OrderingsOfTheTypedText)
{
    const std::vector<StockRecord> recs = {
        Rec("000600", "JTGF"),   // 0
        Rec("600000", "PFYH"),   // 1
        Rec("600600", "QDPJ"),   // 2
        Rec("006000", "CSHY"),   // 3
        Rec("001234", "STAB"),   // 4
        Rec("601234", "*STCD"),  // 5
        Rec("000002", "NKA"),    // 6
        Rec("600036", "ZSYH"),   // 7
    };
    struct Case {
        const char* text;
        std::vector<int32_t> want;
    };
    const std::vector<Case> cases = {
        {"600", {2, 0, 1, 3, 7}},   // 600600 first, then every code holding 600
        {"60", {0, 1, 2, 3, 5, 7}}, // two digits form no code
        {"1234", {4, 5}},           // 001234 first, then 601234
        {"6", {0, 1, 2, 3, 5, 7}},
        {"PFYH", {1}},
        {"ST", {4, 5}},             // "ST" itself and "*ST"
        {"st", {}},                 // the spell tests are case-exact
        {"*ST", {5}},
        {"KA", {}},
        {"NKA", {6}},
        {"LKA", {6}},               // N and L are heard alike
        {"CSYH", {7}},              // Z and C likewise
        {"ZSHY", {3}},
        {"", {}},
        {"ABCDEFGHIJKLMNOPQ", {}},  // longer than any field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Candidates(recs, c.text), c.want);
    }
}

TEST(GenieMatch, StopsAtTheMaximumAndTheTable)
{
    std::vector<StockRecord> recs;
    for (int i = 0; i < 50; ++i)
        recs.push_back(Rec(i % 2 ? "600001" : "000001", i % 3 ? "STXX" : "*STXX"));
    EXPECT_EQ(Candidates(recs, "600", 10).size(), 10u);
    EXPECT_EQ(Candidates(recs, "0000", 100, 7).size(), 7u);
    // Both "*ST" and "ST" candidates count against the table.
    EXPECT_EQ(Candidates(recs, "ST", 100, 5).size(), 5u);
    EXPECT_EQ(Candidates(recs, "ST", 0).size(), 0u);
    // Records without terminators are read within their fields.
    StockRecord full;
    std::memset(&full, 'A', sizeof full);
    EXPECT_EQ(Candidates({full}, "AAAA"), (std::vector<int32_t>{0}));
    EXPECT_EQ(MatchGenieSecurities("ST", nullptr, 5, 10, nullptr, 10), 0);
    EXPECT_EQ(MatchGenieSecurities(nullptr, recs.data(), 5, 10, nullptr, 10), 0);
}

} // namespace
