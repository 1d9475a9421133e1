/*
 * Tests the index contribution dialog against the generated market of the minute fixture. SetUp
 * gives the Shanghai shares known share counts, and a test then sets quotes with Quote, creates
 * the dialog, calls OnInitDialog and reads its rows. The quotes have to be in place before that
 * call. Expected values are worked out here from the same records rather than taken from the
 * dialog. Two tests need no dialog and check the share base and membership rules on a record made
 * by hand.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/analysis/IndexContribDlg.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/lists/GenieKeyWnd.h"

#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The special block table is global, so it is emptied both before and after a test; otherwise a
// block made by one test would show up in the next. questions collects the message box texts and
// answer is what the boxes return.
class ContribTest : public zsttest::MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        // Answers message boxes from the test itself, so that none waits for a user.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            questions.push_back(text.toStdString());
            return answer;
        });
        SpecialBlocks() = SpecialBlockTable{};
        // Every Shanghai share takes part with its own figures.
        for (int i = 0; i < store->Count(1); ++i) {
            StockRecord* r = store->GetStockInMarket(1, static_cast<int16_t>(i));
            if (!r || IsIndexStock(r))
                continue;
            r->listingDate = 19990101;
            // The total grows with the row, so nearly all shares differ in weight and a mix-up of
            // members changes the sums. Row 5 with a "6" code gets 1050 total and 405 tradable
            // shares; a "9" code also gets 200 B shares, which are its whole base on tab 0.
            r->finance[FIN_ZGB] = 1000.0f + 10 * i;
            r->finance[FIN_HG] = 0;
            r->finance[FIN_BG] = r->code[0] == '9' ? 200.0f : 0.0f;
            r->tradableShares = 400.0f + i;
        }
    }
    void TearDown() override
    {
        SpecialBlocks() = SpecialBlockTable{};
        MinuteFixture::TearDown();
    }
    void Quote(StockRecord* r, float prevClose, float last)
    {
        QuoteSnapshot q{};
        // Reads the present quote first so that only the two prices change and its other fields
        // are kept.
        store->GetQuote(r, &q);
        q.prevClose = prevClose;
        q.last = last;
        store->SetQuote(r->market, r->position, q);
    }
    // Shanghai shares with a "6" or "90" code (the members of tab 0).
    std::vector<StockRecord*> ShanghaiShares()
    {
        // Repeats the membership rule of tab 0 without asking the dialog. The listing date needs
        // no check here because SetUp sets an old one, and the index 999999 drops out because it
        // starts with "99".
        std::vector<StockRecord*> out;
        for (int i = 0; i < store->Count(1); ++i) {
            StockRecord* r = store->GetStockInMarket(1, static_cast<int16_t>(i));
            if (r && (r->code[0] == '6' || std::strncmp(r->code, "90", 2) == 0) && r->name[0] != 'N')
                out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> questions;
    int answer = IDOK;
};

TEST_F(ContribTest, FreeFloatBands)
{
    struct Case {
        float ratio, band;
    } cases[] = {{0.05f, 0.05f}, {0.1f, 0.1f}, {0.1001f, 0.2f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.35f, 0.4f},
                 {0.55f, 0.6f},  {0.7f, 0.7f}, {0.75f, 1.0f},   {1.0f, 1.0f}};
    // The upper end belongs to its band: 0.1 stays 0.1 while 0.1001 goes up to 0.2. Up to 0.1 the
    // ratio is kept as it is, and 0.75 already counts in full.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(BandedFreeFloatRatio(c.ratio), c.band) << c.ratio;
    // Tab 2's share base: total less H and B shares times the band.
    StockRecord r{};
    // 120 - 15 - 5 leaves 100 shares, so the tradable shares read directly as a percentage: 35
    // gives 0.35, band 0.4, base 40; 5 stays 5; 75 gives the full 100.
    r.finance[FIN_ZGB] = 120;
    r.finance[FIN_HG] = 15;
    r.finance[FIN_BG] = 5;
    for (auto [tradable, base] : {std::pair{35.0f, 40.0f}, {5.0f, 5.0f}, {75.0f, 100.0f}}) {
        r.tradableShares = tradable;
        EXPECT_FLOAT_EQ(CIndexContribDlg::ShareBase(2, r), base) << tradable;
    }
    // Tab 0: "6" total less H and B, "90" the B shares.
    std::memcpy(r.code, "600001", 7);
    EXPECT_FLOAT_EQ(CIndexContribDlg::ShareBase(0, r), 100);
    std::memcpy(r.code, "900901", 7);
    EXPECT_FLOAT_EQ(CIndexContribDlg::ShareBase(0, r), 5);
}

TEST_F(ContribTest, ListingDateAndNewNamesDecideTabZero)
{
    StockRecord r{};
    r.market = 1;
    std::memcpy(r.code, "600010", 7);
    std::memcpy(r.name, "TEST", 5);
    const int dataDate = 20261216;
    // The two dates only enclose the limit: ten days is too new, fourteen is old enough. The days
    // between are left open.
    r.listingDate = 20261206; // ten days before the data date
    EXPECT_FALSE(CIndexContribDlg::IsMember(0, r, dataDate));
    r.listingDate = 20261202; // fourteen days
    EXPECT_TRUE(CIndexContribDlg::IsMember(0, r, dataDate));
    r.listingDate = 19990615;
    EXPECT_TRUE(CIndexContribDlg::IsMember(0, r, dataDate));
    // The listing date is still the old one of 1999, so the name alone shuts the share out. The
    // name is restored before the market is changed, so that each refusal has one cause.
    r.name[0] = 'N';
    EXPECT_FALSE(CIndexContribDlg::IsMember(0, r, dataDate));
    std::memcpy(r.name, "TEST", 5);
    r.market = 0;
    EXPECT_FALSE(CIndexContribDlg::IsMember(0, r, dataDate));
    std::memcpy(r.code, "002010", 7);
    EXPECT_TRUE(CIndexContribDlg::IsMember(3, r, dataDate));
}

TEST_F(ContribTest, ContributionsAddUpToTheIndexChangeOfTheWeights)
{
    StockRecord* index = Stock("999999", 1);
    ASSERT_NE(index, nullptr);
    const float i0 = 3000.0f;
    Quote(index, i0, 3010.0f);
    const std::vector<StockRecord*> members = ShanghaiShares();
    // The fifth member is the first to rise by 2 percent; with fewer that case would be missing.
    ASSERT_GE(members.size(), 5u);
    double sumBase = 0, sumNow = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        StockRecord* r = members[i];
        const float p0 = 5.0f + static_cast<float>(i % 7);
        // One member without a trade today, two with the same rise.
        const float p = i == 0 ? 0.0f : p0 * (1.0f + 0.01f * static_cast<float>(static_cast<int>(i % 5) - 2));
        // p0 runs from 5 to 11 and the change from -2 to +2 percent. i % 5 is cast to int before 2
        // is taken off, since an unsigned value would wrap below zero.
        Quote(r, p0, p);
        const double s = r->code[0] == '9' ? r->finance[FIN_BG] : r->finance[FIN_ZGB] - r->finance[FIN_HG] - r->finance[FIN_BG];
        sumBase += p0 * s;
        // An untraded share enters at its previous close, so it adds the same amount to both sums.
        sumNow += (i == 0 ? p0 : p) * s;
    }
    CIndexContribDlg dlg(nullptr);
    dlg.OnInitDialog();
    int count = 0;
    const IndexStockEntry* entries = dlg.MemberList(0).GetEntries(&count);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(count, static_cast<int>(members.size()));
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += entries[i].contribution;
    // The untraded member counts as unchanged (contribution 0).
    const double expected = i0 * (sumNow / sumBase - 1);
    // Allows one part in a thousand, plus a fixed 0.001 for the case where the expected change is
    // close to zero. The index's own last price of 3010 plays no part: the sum follows from the
    // weights.
    EXPECT_NEAR(sum, expected, std::fabs(expected) * 1e-3 + 1e-3);
    // Ranked, largest first, equal contributions by code; the untraded one 0.00.
    const std::vector<ListRow>& rows = dlg.Rows();
    ASSERT_EQ(rows.size(), members.size());
    for (size_t i = 1; i < rows.size(); ++i) {
        // Compares the displayed texts, so contributions that round to the same figure count as
        // equal.
        const double a = std::atof(rows[i - 1].cells[2].c_str()), b = std::atof(rows[i].cells[2].c_str());
        EXPECT_GE(a, b);
        EXPECT_EQ(rows[i].cells[5], std::to_string(i + 1));
    }
    // Starts as false, so the check also fails if the untraded share is not listed at all.
    bool zeroSeen = false;
    for (const ListRow& r : rows)
        if (r.cells[0] == std::string(members[0]->code, 6))
            zeroSeen = r.cells[2] == "0.00";
    EXPECT_TRUE(zeroSeen);
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(analysistest::SaveWindowShot(&dlg, "analysis_index_contribution"));
    // Two clicks on the contribution column: ascending, then descending; the
    // previous close column starts ascending.
    EXPECT_EQ(dlg.Sort().column, 2);
    EXPECT_TRUE(dlg.Sort().descending);
    dlg.OnColumnClick(2);
    EXPECT_FALSE(dlg.Sort().descending);
    EXPECT_LE(std::atof(dlg.Rows().front().cells[2].c_str()), std::atof(dlg.Rows().back().cells[2].c_str()));
    dlg.OnColumnClick(2);
    EXPECT_TRUE(dlg.Sort().descending);
    dlg.OnColumnClick(3);
    EXPECT_EQ(dlg.Sort().column, 3);
    EXPECT_FALSE(dlg.Sort().descending);
    // Names sort as texts: the order is the byte order of the names.
    dlg.OnColumnClick(1);
    for (size_t i = 1; i < dlg.Rows().size(); ++i)
        EXPECT_LE(std::strcmp(dlg.Rows()[i - 1].cells[1].c_str(), dlg.Rows()[i].cells[1].c_str()), 0);
}

TEST_F(ContribTest, TabsWithoutAnIndexQuoteOrBlockStayEmptyAndBadTabsAreIgnored)
{
    Quote(Stock("999999", 1), 3000.0f, 3010.0f);
    for (StockRecord* r : ShanghaiShares())
        Quote(r, 10.0f, 10.1f);
    // 深证成指 has no block here, 沪深300 no quote of its index.
    SpecialBlockTable& t = SpecialBlocks();
    t.count = 1;
    // Seven bytes are the name in GBK without a terminator; the bytes behind it come from the
    // table that SetUp reset.
    std::memcpy(t.entries[0].name, "沪深300", 7);
    const std::vector<StockRecord*> members = ShanghaiShares();
    t.entries[0].count = static_cast<int16_t>(std::min<size_t>(members.size(), 20));
    for (int i = 0; i < t.entries[0].count; ++i)
        t.entries[0].members[i] = store->GetNumberOf(members[size_t(i)]);
    // A previous close of zero stands for an index without a quote. If the table lacks the index
    // there is no quote either, so the test holds both ways.
    if (StockRecord* hs = Stock("000300", 1))
        Quote(hs, 0.0f, 0.0f);
    CIndexContribDlg dlg(nullptr);
    dlg.OnInitDialog();
    // Tab 0 must have rows first; only then do empty rows after the switch show that the list was
    // really replaced.
    EXPECT_FALSE(dlg.Rows().empty());
    for (int tab : {1, 2}) {
        SendMessage(dlg.GetSafeHwnd(), CIndexContribDlg::kMsgSelectTab, static_cast<WPARAM>(tab), 0);
        EXPECT_EQ(dlg.CurrentTab(), tab);
        EXPECT_TRUE(dlg.Rows().empty()) << tab;
    }
    // 4 is just past tab 3, and -1 becomes a huge number as a WPARAM. The dialog must stay on tab
    // 2, where the loop above left it.
    for (intptr_t bad : {4, -1, 1000}) {
        SendMessage(dlg.GetSafeHwnd(), CIndexContribDlg::kMsgSelectTab, static_cast<WPARAM>(bad), 0);
        EXPECT_EQ(dlg.CurrentTab(), 2) << bad;
    }
}

TEST_F(ContribTest, ExportWritesTheListAndAsksOnlyAfterAWrittenFile)
{
    Quote(Stock("999999", 1), 3000.0f, 3010.0f);
    for (StockRecord* r : ShanghaiShares())
        Quote(r, 10.0f, 10.2f);
    CIndexContribDlg dlg(nullptr);
    dlg.OnInitDialog();
    std::string opened;
    dlg.openFile = [&](const std::string& p) { opened = p; };
    const std::string path = folder.winPath() + "contrib.txt";
    // Stands in for the file dialog and also checks the suggested name.
    dlg.chooseFile = [&](const std::string& name, std::string* out) {
        EXPECT_EQ(name, "贡献度.txt");
        *out = path;
        return true;
    };
    dlg.OnExport();
    ASSERT_EQ(questions.size(), 1u);
    // The file is opened because the hook answered the question with IDOK.
    EXPECT_EQ(opened, path);
    std::ifstream in(plat::ToNativePath(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    EXPECT_NE(body.find(std::string(ShanghaiShares().front()->code, 6)), std::string::npos);
    // One line end per row, so an added heading line or a missing last line end would fail.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), static_cast<long>(dlg.Rows().size()));
    // A folder that is not there: nothing written, nothing asked.
    questions.clear();
    opened.clear();
    dlg.chooseFile = [&](const std::string&, std::string* out) {
        *out = folder.winPath() + "missing\\contrib.txt";
        // Returns true as if a name had been chosen, so what is tested is the failed write and not
        // a cancelled choice.
        return true;
    };
    dlg.OnExport();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(opened.empty());
}

} // namespace
