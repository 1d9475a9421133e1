// The query form's road: the request, the paging, the columns the
// dictionary gives, colours, filters, the ranking, the cached fund lists,
// the date checks and what refusals and empty answers show.
#include "tests/trading/queries/QueryFormFixture.h"

#include <QComboBox>

#include <cstdio>

namespace {

using namespace querytest;

// The order of these ids is the order of the list's columns, so the tests address cells by
// position here: index 0 is the code, index 5 is field 146, the contract number. Moving an id
// means changing the column numbers and titles expected below.
const std::vector<int> kOrderFields = {140, 141, 130, 145, 144, 146, 125, 123, 100};

// The form class has to be registered before MakeForm can build it. The slot 7 passed in comes
// back both as Slot and as FormTag, and the cast proves that the dispatcher built the query form
// and not some other form.
TEST(QueryFormFactory, TheDispatcherMakesOneFormPerSlot)
{
    RegisterQueryForm();
    std::unique_ptr<dispatch::CFunctionForm> f(dispatch::MakeForm(dispatch::FormClass::WTQueryDlg, 7, 0));
    auto* q = dynamic_cast<CWTQueryDlg*>(f.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Slot(), 7);
    EXPECT_EQ(q->FormTag(), 7);
}

// Five rows at two a part take three requests, with parts of 2, 2 and 1. Field 1207 of a request
// is the number of rows received so far, which gives 0, 2 and 4.
TEST_F(QueryForm, PagesAreFetchedByTheRowsReceivedAndListedWithDictionaryColumns)
{
    Define(1100, kOrderFields);
    // A hidden field gets no column and shows nowhere.
    gateway.Dictionary().AddField(150, 1, "内部", 20, 1);
    // The function is described again with hidden field 150 in the middle of the fields, not at
    // the end. A form that matched columns to fields by plain index would shift every column after
    // the second.
    gateway.AddQueryFunction(1100, {140, 141, 150, 130, 145, 144, 146, 125, 123, 100});
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i) {
        // The last row gets order kind 9 where the loop would give 4, so that the colour for kinds
        // above 8 is covered along with kinds 0 to 3.
        Row r = Order("60000" + std::to_string(i), "C" + std::to_string(i), i == 4 ? 9 : i);
        r[150] = "SECRET";
        rows.push_back(r);
    }
    gateway.SetFunctionRows(1100, rows, 2);
    Login();
    Make(1100);
    Start();
    EXPECT_TRUE(query->CheckMode());
    // The requests are kept in the order sent, so their starting rows can be checked one by one. A
    // form that counted parts would send 0, 1, 2 here, and one that assumed full parts would not
    // be caught until a part came back short.
    const auto sent = gateway.FunctionRequests(1100);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].at(1207), "0");
    EXPECT_EQ(sent[1].at(1207), "2");
    EXPECT_EQ(sent[2].at(1207), "4");
    EXPECT_EQ(sent[0].at(123), "0000000000");
    ASSERT_EQ(List()->GetItemCount(), 5);
    // The title 市场 is expected twice because fields 125 and 100 both carry it. Hidden field 150
    // adds no title between the second and third columns.
    EXPECT_EQ(Titles(), (std::vector<std::string> {"证券代码", "证券名称", "买卖", "价格", "数量", "合同号", "市场",
                                                     "股东代码", "市场"}));
    EXPECT_EQ(Column(5), (std::vector<std::string> {"C0", "C1", "C2", "C3", "C4"}));
    // The secret is searched for as a substring of every cell, so it would be found even if it
    // were joined to another value.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < List()->GetColumnCount(); ++c)
            EXPECT_EQ(List()->GetCellText(r, c).find("SECRET"), std::string::npos);
    // Order kinds 0 red, 1 blue, 2 black, 3 navy, above 8 navy.
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 0), RGB(0, 0, 128), RGB(0, 0, 128)};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(List()->GetRowTextColour(r), expected[r]) << r;
    // Row values point back at part and line.
    EXPECT_EQ(List()->GetRowValue(0), MakePartAndLine(0, 1));
    EXPECT_EQ(List()->GetRowValue(3), MakePartAndLine(1, 2));
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_STATUS), "总:5 ");
    Save("query_cancel_list.png");
}

// With this kind of answer the form asks the user before it fetches the next part. Six rows wait
// in three parts; Yes after the first part brings the second, No after the second stops, and the
// four rows already received are listed.
TEST_F(QueryForm, ReturnTwoAsksAfterEveryPartAndNoShowsWhatArrived)
{
    Define(1102, kOrderFields);
    std::vector<Row> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(Order("00000" + std::to_string(i), "K" + std::to_string(i), 1, "0"));
    gateway.SetFunctionRows(1102, rows, 2, false, true);
    Login();
    Make(1102);
    // The answers are used up in this order. With No first there would be one request and two
    // rows.
    g_answers = {IDYES, IDNO};
    Start();
    int asked = 0;
    // Boxes are counted by their exact text, so another message shown during the query cannot be
    // taken for the question.
    for (const auto& b : g_shown)
        asked += b.text == "记录太多,是否继续查询未完记录?";
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(gateway.FunctionRequests(1102).size(), 2u);
    EXPECT_EQ(List()->GetItemCount(), 4);
}

// The gateway holds six rows, but the second request is answered without lines. The form takes
// that as the end: it does not ask a third time, keeps the two rows it has, and shows no message.
// Without this stop the starting row would stay at 2 and the same request could repeat endlessly.
TEST_F(QueryForm, APartWithoutLinesEndsTheQuery)
{
    Define(1108, kOrderFields);
    std::vector<Row> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(Order("00000" + std::to_string(i), "K" + std::to_string(i), 1, "0"));
    gateway.SetFunctionRows(1108, rows, 2);
    gw::FunctionFault f;
    f.emptyPageAt = 2;
    gateway.SetFunctionFault(1108, f);
    Login();
    Make(1108);
    Start();
    EXPECT_EQ(gateway.FunctionRequests(1108).size(), 2u);
    EXPECT_EQ(List()->GetItemCount(), 2);
    EXPECT_TRUE(g_shown.empty());
}

// One form goes through all the cases in turn, so each start also shows that the failure before it
// left nothing behind that blocks a new query. An answer without rows is told to the user just as
// a refusal is, with exactly one box.
TEST_F(QueryForm, RefusalsAndEmptyAnswersSayWhy)
{
    struct Case {
        gw::FunctionFault fault;
        bool noRows;
        std::string shown;
    };
    const Case cases[] = {
        {selltest::GatewayError(-4), false, "你的帐号被冻结!"},
        {selltest::Refusal("柜台忙,请稍后"), false, "柜台忙,请稍后"},
        {selltest::Garbage(), false, "创建字典数据失败!"},
        {selltest::EmptyAnswer(), false, "没有相应的查询信息!"},
        {gw::FunctionFault {}, true, "没有相应的查询信息!"},
    };
    Define(1108, kOrderFields);
    Login();
    Make(1108);
    for (const Case& c : cases) {
        // The fault cases still have one good row waiting at the gateway, so their empty list
        // comes from the fault and not from missing data. Just the last case has no rows, and it
        // has no fault either.
        gateway.SetFunctionRows(1108, c.noRows ? std::vector<Row> {} : std::vector<Row> {Order("600000", "A", 0)}, 10);
        // Setting the fault anew in each round replaces that of the round before; the last case
        // relies on this, as it passes a default one.
        gateway.SetFunctionFault(1108, c.fault);
        // The boxes of the previous round must go first, or the count of one below would fail from
        // the second case on.
        g_shown.clear();
        Start();
        ASSERT_EQ(g_shown.size(), 1u) << c.shown;
        EXPECT_EQ(g_shown[0].text, c.shown);
        EXPECT_EQ(List()->GetItemCount(), 0);
        EXPECT_TRUE(formkit::FormIdle());
    }
}

// The limit is a number of months, each counted as thirty days whatever the calendar says. Refused
// spans are told in a box and send nothing.
TEST_F(QueryForm, TheDateSpanIsCheckedInMonthsOfThirtyDays)
{
    Define(1104, kOrderFields);
    gateway.SetFunctionRows(1104, {Order("600000", "A", 0)}, 10);
    Login();
    // Two months allow 2 * 30 = 60 days. From 20260101 to 20260302 is 30 + 28 + 2 = 60 days and
    // passes; one day more is refused.
    g_brokerSettings.MaxLSCXTime = 2;
    Make(1104);
    struct Case {
        int start, end;
        const char* refusal; // null: sent
    };
    // The last case is in the right order and spans a single day, so neither the order nor the
    // length can be the cause: the start date itself is refused.
    const Case cases[] = {
        {20260101, 20260303, "查询间隔不能大于2个月"}, // 61 days
        {20260101, 20260302, nullptr},                 // 60 days
        {20260302, 20260101, "日期输入不合法!"},
        {19891231, 19900101, "日期输入不合法!"},
    };
    // Counts the requests that should have gone out so far. Over the four cases it reads 0, 1, 1,
    // 1, so a refused case that still sent something would show at once.
    size_t sent = 0;
    for (const Case& c : cases) {
        g_shown.clear();
        query->SetDates(c.start, c.end);
        query->OnRefreshButton();
        ASSERT_TRUE(Wait());
        if (c.refusal) {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].text, c.refusal);
            EXPECT_EQ(gateway.FunctionRequests(1104).size(), sent);
        } else {
            // The counter is raised inside the assertion, which evaluates its arguments once, so
            // it moves by one for each accepted case.
            ASSERT_EQ(gateway.FunctionRequests(1104).size(), ++sent);
            EXPECT_EQ(gateway.FunctionRequests(1104).back().at(126), "20260101");
            EXPECT_EQ(gateway.FunctionRequests(1104).back().at(127), "20260302");
        }
        EXPECT_TRUE(formkit::FormIdle());
    }
}

// Function 1118 shows a currency box, and its choice then decides which lines are listed in place
// of the market passed to FillList. The choices 0 to 2 match the values of field 132, and 3 lists
// all currencies.
TEST_F(QueryForm, TheCurrencyChoiceReplacesTheMarketFilterAndTheCodeBoxComesFirst)
{
    Define(1118, {140, 141, 132, 303});
    gateway.SetFunctionRows(1118, {{{140, "600000"}, {132, "0"}, {303, "10"}},
                                   {{140, "900901"}, {132, "1"}, {303, "-5"}},
                                   {{140, "000001"}, {132, "1"}, {303, "0"}},
                                   {{140, "200002"}, {132, "2"}, {303, "1"}}},
                           10);
    Login();
    Make(1118);
    Start();
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_CURRENCY));
    ASSERT_EQ(List()->GetItemCount(), 4);
    EXPECT_EQ(List()->GetRowTextColour(1), RGB(0, 0, 255));
    // "美元" whatever the market filter says.
    query->SetCurrencyChoice(1);
    // Two of the four lines have "1" in field 132. The same two must come back for each market
    // value, including -1, which elsewhere means no market filter.
    for (int market : {-1, 0, 1}) {
        query->FillList(market, 1);
        EXPECT_EQ(Column(0), (std::vector<std::string> {"900901", "000001"})) << market;
    }
    // The last choice lifts the currency filter. Passing market 1 along with it shows that the
    // market filter does not come back when the currency filter is off.
    query->SetCurrencyChoice(3);
    query->FillList(1, 1);
    EXPECT_EQ(List()->GetItemCount(), 4);
    // Its names are shown as the client's other texts are, converted.
    auto* choice = qobject_cast<QComboBox*>(query->item(CWTQueryDlg::IDC_CURRENCY));
    ASSERT_NE(choice, nullptr);
    QStringList names;
    for (int i = 0; i < choice->count(); ++i)
        names << choice->itemText(i);
    EXPECT_EQ(names, (QStringList {u"人民幣"_qs, u"美元"_qs, u"港幣"_qs, u"所有幣種"_qs}));
    // The currency choice still stands at all currencies, so the cut from four lines to one comes
    // from the typed code alone.
    codeBox = "000001";
    query->FillList(-1, 1);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"000001"}));
}

// Function 1108 has no currency box, so the market argument counts: 1 keeps the line of that
// market and -1 keeps both. FillList returns the number of rows it listed.
TEST_F(QueryForm, WithoutTheCurrencyChoiceTheMarketFilterApplies)
{
    Define(1108, kOrderFields);
    gateway.SetFunctionRows(1108, {Order("600000", "A", 0), Order("000001", "B", 1, "0")}, 10);
    Login();
    Make(1108);
    Start();
    EXPECT_FALSE(query->ItemShown(CWTQueryDlg::IDC_CURRENCY));
    EXPECT_EQ(query->FillList(1, 1), 1);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"600000"}));
    EXPECT_EQ(query->FillList(-1, 1), 2);
}

// Lets sqlite3 work out the ranks, as a check that shares no code with the form. The ranks come
// back by falling value, not in the order of the input, so the caller must compare them with a
// list sorted the same way. For 10, 9, 9, 8 the result is 1, 2, 2, 3. If the tool cannot run or
// values is empty, the result is empty and a comparison with real ranks fails.
std::vector<int> DenseRanks(const std::vector<int>& values)
{
    std::string sql = "WITH t(v) AS (VALUES ";
    for (size_t i = 0; i < values.size(); ++i)
        sql += (i ? ",(" : "(") + std::to_string(values[i]) + ")";
    sql += ") SELECT dense_rank() OVER (ORDER BY v DESC) FROM t ORDER BY v DESC;";
    // The statement travels through the shell inside double quotes, so it must not contain any
    // itself. Just integers are put into it.
    const std::string command = "sqlite3 :memory: \"" + sql + "\"";
    std::vector<int> ranks;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[32];
        // The tool prints one rank a line; atoi stops at the line break, so the text needs no
        // trimming.
        while (std::fgets(line, sizeof(line), p))
            ranks.push_back(std::atoi(line));
        pclose(p);
    }
    return ranks;
}

// In mock mode function 5000 gets a rank column that no field of the answer supplies. Lines with
// the same value share a rank and the next value takes the next number: after 2, 2 comes 3, not 4.
TEST_F(QueryForm, MockRankingGivesTiesOneRankWithoutSkipping)
{
    // Numeric fields: the list sorts them as numbers.
    gateway.Dictionary().AddField(351, 5, "总资产", 20);
    gateway.Dictionary().AddField(352, 5, "收益率", 20);
    Define(5000, {141, 351, 352, 204});
    // The lines arrive as 9, 10, 8, 9, so neither the order nor the ranks can be right unless the
    // form sorts them itself.
    gateway.SetFunctionRows(5000, {{{141, "乙"}, {351, "9"}, {352, "3"}, {204, "1"}},
                                   {{141, "甲"}, {351, "10"}, {352, "1"}, {204, "-1"}},
                                   {{141, "丁"}, {351, "8"}, {352, "2"}, {204, "0"}},
                                   {{141, "丙"}, {351, "9"}, {352, "3"}, {204, "2"}}},
                           10);
    Login();
    g_brokerSettings.MOCK = 1;
    Make(5000);
    Start();
    ASSERT_EQ(Titles()[0], "名次");
    ASSERT_EQ(List()->GetItemCount(), 4);
    // The rank column pushes the fields one to the right, so column 2 is field 351. Compared as
    // text, "10" would fall behind "9" and "8".
    EXPECT_EQ(Column(2), (std::vector<std::string> {"10", "9", "9", "8"}));
    std::vector<int> ranks;
    for (const std::string& r : Column(0))
        ranks.push_back(std::atoi(r.c_str()));
    EXPECT_EQ(ranks, (std::vector<int> {1, 2, 2, 3}));
    EXPECT_EQ(ranks, DenseRanks({10, 9, 9, 8}));
}

// Five fields make six columns, because the form puts its own give-up column at index 3. What
// stood there, field 200, moves to index 4, so code that finds cells by field order has to allow
// for the shift.
TEST_F(QueryForm, AllotmentsShowTheGiveUpColumnAtThree)
{
    Define(1126, {140, 141, 123, 200, 172});
    gateway.SetFunctionRows(1126, {{{140, "002001"}, {141, "新股"}, {123, "0000000000"}, {200, "D200"}, {172, "500"}}},
                           10);
    Login();
    Make(1126);
    Start();
    const SummaryConditionBlock& b = query->ColumnBlock();
    ASSERT_EQ(b.count, 6);
    EXPECT_EQ(b.fieldIds[3], CWTQueryDlg::kGiveUpColumnId);
    EXPECT_STREQ(b.names[3], "放弃数量");
    EXPECT_EQ(b.fieldIds[4], 200);
    ASSERT_EQ(List()->GetItemCount(), 1);
    // The inserted column shows the 500 of field 172, although that field comes last in the
    // answer.
    EXPECT_EQ(List()->GetCellText(0, 3), "500");
    EXPECT_EQ(List()->GetCellText(0, 4), "D200");
    // The row tag holds the same quantity as a number, beside the text in the cell.
    EXPECT_EQ(List()->GetRowTag(0), 500);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_ACTION), "放弃中签");
}

// A column block takes at most thirty columns. The fields run from 3200 to 3230, so the last one
// kept is 3229 at index 29, and 3230 is dropped without a failure. The saved block has the same
// limit.
TEST_F(QueryForm, ThirtyOneVisibleFieldsStopAtThirtyColumns)
{
    std::vector<int> fields;
    for (int i = 0; i < 31; ++i)
        fields.push_back(3200 + i);
    Define(1502, fields);
    Row row;
    for (int id : fields)
        row[id] = "v" + std::to_string(id);
    gateway.SetFunctionRows(1502, {row}, 10);
    Login();
    Make(1502);
    Start();
    EXPECT_EQ(query->ColumnBlock().count, 30);
    EXPECT_EQ(List()->GetColumnCount(), 30);
    EXPECT_EQ(List()->GetCellText(0, 29), "v3229");
    EXPECT_EQ(query->SavedColumnBlock().count, 30);
}

// The second start must fill the list again from the parts kept by the first. The request count
// staying at 1 and the two codes still being listed have to hold together: either one alone could
// also come from a start that did nothing or one that asked again.
TEST_F(QueryForm, ASecondStartOfACachedFundListSendsNothing)
{
    Define(2116, {402, 141});
    gateway.SetFunctionRows(2116, {{{402, "110001"}, {141, "基金甲"}}, {{402, "110002"}, {141, "基金乙"}}}, 10);
    Login();
    Make(2116, 51);
    Start();
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(gateway.FunctionRequests(2116).size(), 1u);
    PostMessage(query->GetSafeHwnd(), 0x5547, 0, 0);
    Start();
    EXPECT_EQ(gateway.FunctionRequests(2116).size(), 1u);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"110001", "110002"}));
}

// The two fund lists keep their answers in separate globals. Function 2134 fills its own and
// leaves the one beside it null; if they shared one, opening either list could show the funds of
// the other.
TEST_F(QueryForm, TheListedFundListFillsItsOwnCache)
{
    Define(2134, {402, 141});
    gateway.SetFunctionRows(2134, {{{402, "510050"}, {141, "上证50"}}}, 10);
    Login();
    Make(2134, 52);
    Start();
    EXPECT_EQ(gateway.FunctionRequests(2134).size(), 1u);
    EXPECT_EQ(gateway.FunctionRequests(2116).size(), 0u);
    EXPECT_NE(g_listedFundListParts.payload, nullptr);
    EXPECT_EQ(g_fundListParts.payload, nullptr);
    EXPECT_EQ(Column(0), (std::vector<std::string> {"510050"}));
}

// This answer is paged without a row count, so the form learns that more is waiting by asking
// again. Three companies at two a part take two requests, and both parts must end up in one table.
TEST_F(QueryForm, FundCompaniesFillTheCompanyTableWithoutRowCount)
{
    Define(2124, {426, 401});
    std::vector<Row> rows;
    // Each code is 3 + 30 = 33 characters, longer than the table keeps.
    for (int i = 0; i < 3; ++i)
        rows.push_back({{426, "CO" + std::to_string(i) + std::string(30, 'X')}, {401, "公司" + std::to_string(i)}});
    gateway.SetFunctionRows(2124, rows, 2);
    Login();
    Make(2124, 53);
    Start();
    // Two parts: the same request again brings the rest.
    EXPECT_EQ(gateway.FunctionRequests(2124).size(), 2u);
    ASSERT_EQ(g_fundCompanyTable.count, 3);
    // The code is cut to its first 3 + 16 = 19 characters.
    EXPECT_EQ(std::string(g_fundCompanyTable.entries[0].code), "CO0" + std::string(16, 'X'));
    EXPECT_STREQ(g_fundCompanyTable.entries[2].name, "公司2");
    ASSERT_EQ(g_fundCompanyCodes.size(), 3u);
    // The code list runs parallel to the table and holds the cut code, so an index into one is
    // valid for the other.
    EXPECT_EQ(g_fundCompanyCodes[1], std::string(g_fundCompanyTable.entries[1].code));
}

// The sell button goes through three states: no row selected, a summary row, and a holding. The
// first two show a box and must not jump; the third hands over the code and the shareholder of the
// selected row.
TEST_F(QueryForm, HoldingsListAndTheSellJump)
{
    Login();
    Make(1114, 2);
    Start();
    JumpsFake jumps;
    ASSERT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_ACTION), "卖出股票");
    Save("query_holdings_list.png");
    // Nothing selected, then a summary row.
    query->OnActionButton();
    List()->SelectRow(1);
    // A row value of -1 marks a summary row. The real value is kept and put back afterwards, since
    // the last press needs the row to be a holding again.
    const int kept = List()->GetRowValue(1);
    List()->SetRowValue(1, -1);
    query->OnActionButton();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "请选择要卖出的股票!");
    EXPECT_EQ(g_shown[1].text, "请选择要卖出的股票!,当前是汇总行!");
    EXPECT_TRUE(jumps.sells.empty());
    List()->SetRowValue(1, kept);
    query->OnActionButton();
    ASSERT_EQ(jumps.sells.size(), 1u);
    EXPECT_TRUE(jumps.sells[0].stock);
    // The jump must carry the texts of the selected row 1, columns 0 and 2, and not those of the
    // first row.
    EXPECT_EQ(jumps.sells[0].code, List()->GetCellText(1, 0));
    EXPECT_EQ(jumps.sells[0].shareholder, List()->GetCellText(1, 2));
    EXPECT_TRUE(formkit::FormIdle());
}

// Typing alone starts this query, without the button. Five digits send nothing; the sixth sends
// one request with the whole code in field 601.
TEST_F(QueryForm, TheSixthDigitStartsTheQuery)
{
    Define(3012, {140, 141, 200, 949});
    gateway.SetFunctionRows(3012, {{{140, "600000"}, {141, "浦发"}, {200, "100"}, {949, "9.5"}}}, 10);
    Login();
    Make(3012, 101);
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_CODE));
    query->SetItemText(CWTQueryDlg::IDC_CODE, "51005");
    // Waiting here gives a wrongly started query time to reach the gateway before the count of
    // zero is read.
    ASSERT_TRUE(Wait());
    EXPECT_EQ(gateway.FunctionRequests(3012).size(), 0u);
    query->SetItemText(CWTQueryDlg::IDC_CODE, "510050");
    ASSERT_TRUE(Wait());
    ASSERT_EQ(gateway.FunctionRequests(3012).size(), 1u);
    EXPECT_EQ(gateway.FunctionRequests(3012)[0].at(601), "510050");
    EXPECT_EQ(List()->GetItemCount(), 1);
}

// Transfer records are asked for one bank and one date. The row colour follows field 132: 0 red, 1
// blue, 2 black, and 5 navy.
TEST_F(QueryForm, TransferRecordsAskForABankAndColourByCurrency)
{
    // A remark longer than a cell holds.
    gateway.Dictionary().AddField(3300, 1, "备注", 0);
    Define(902, {1101, 132, 3300});
    const std::string remark(300, 'R');
    gateway.SetFunctionRows(902, {{{1101, "B0"}, {132, "0"}, {3300, remark}},
                                  {{1101, "B0"}, {132, "1"}},
                                  {{1101, "B0"}, {132, "2"}},
                                  {{1101, "B0"}, {132, "5"}}},
                           10);
    Login();
    // The table is cut down to one known bank before the form is made, because the form's bank box
    // is read straight after Make and must show that bank.
    g_bankTable = BankTable {};
    std::strcpy(g_bankTable.banks[0].code, "B0");
    std::strcpy(g_bankTable.banks[0].name, "测试银行");
    g_bankTable.count = 1;
    Make(902);
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_BANK));
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_END));
    EXPECT_FALSE(query->ItemShown(CWTQueryDlg::IDC_START));
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_END_LABEL), "转帐日期:");
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_BANK), "B0 测试银行");
    // Only the end date counts: a start after the end is no fault here.
    query->SetDates(20260301, 20260101);
    Start();
    ASSERT_EQ(gateway.FunctionRequests(902).size(), 1u);
    // The box shows code and name together, but the request carries the bare code.
    EXPECT_EQ(gateway.FunctionRequests(902)[0].at(1101), "B0");
    ASSERT_EQ(List()->GetItemCount(), 4);
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 0), RGB(0, 0, 128)};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(List()->GetRowTextColour(r), expected[r]) << r;
    // The 300 characters do not fit into a cell. The exact cut is left open: the text must be a
    // non-empty beginning of the remark and no longer than kMaxText.
    const std::string cell = List()->GetCellText(0, 2);
    EXPECT_FALSE(cell.empty());
    EXPECT_LE(cell.size(), size_t(CWtReportCell::kMaxText));
    EXPECT_EQ(cell, remark.substr(0, cell.size()));
}

// What a form shows depends on broker settings as well as on the function, so the form is made
// anew after each change. The same function 1104 shows its date boxes with kind 0 and hides them
// with kind 1.
TEST_F(QueryForm, InputsFollowTheBrokerKindOfTheFunction)
{
    Define(1104, kOrderFields);
    gw::LoginScript script;
    Login();
    // WTGN kind 1 shows no inputs even for a date-range function.
    g_brokerSettings.wtgnCount = 1;
    g_brokerSettings.wtgnId[0] = 1104;
    g_brokerSettings.wtgnValue[0] = 1;
    Make(1104);
    EXPECT_FALSE(query->ItemShown(CWTQueryDlg::IDC_START));
    g_brokerSettings.wtgnValue[0] = 0;
    Make(1104);
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_START));
    EXPECT_TRUE(query->ItemShown(CWTQueryDlg::IDC_END));
    EXPECT_FALSE(query->ItemShown(CWTQueryDlg::IDC_ACTION));
    // Broker kind 4 starts these lists by the button only.
    g_brokerSettings.wtgnCount = 0;
    g_brokerSettings.QSUID = 4;
    Make(1110);
    EXPECT_EQ(query->ItemText(CWTQueryDlg::IDC_REFRESH), "开始查询");
    EXPECT_FALSE(query->ItemShown(CWTQueryDlg::IDC_COST));
}

} // namespace
