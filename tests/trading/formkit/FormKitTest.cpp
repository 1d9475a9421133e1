// The form kit: the answer filter and refusal texts of the form base, the
// Escape rule, the dictionary list (columns, pages, fill, revaluation),
// request series, the shareholder combo and the two-choice dialog.
#include "tests/trading/formkit/FormKitSupport.h"
#include "tests/trading/link/TradeShellRecorder.h"

#include <QApplication>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/support/TempFolder.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/HolderCombo.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/settings/PersonalSettings.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/frame/StatusBarXP.h"

namespace {

using namespace kittest;

// ---- the form base ----

TEST(FormBase, AnswersOfAnotherFormOrTagOnlyFreeTheSlot)
{
    // g_linkState only borrows this local request, which is why the state is reset at the end of
    // the test, while the request still exists.
    CWtRequest request;
    ASSERT_TRUE(request.AllocBuffers());
    g_linkState.request = &request;
    formkit::FormBase form(1594);
    form.SetFormTag(3001);
    struct Case {
        const char* name;
        uint16_t tag, subTag;
        bool taken;
    } cases[] = {{"its own", 808, 3001, true}, {"another form", 808, 3061, false}, {"an unknown tag", 916, 3001, false}};
    // An answer is taken when its tag is in the caller's list and its subTag equals the form's
    // tag. 3061 fails the second check, 916 the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WtReplyHeader h {};
        h.answerTag = c.tag;
        h.subTag = c.subTag;
        h.plainLength = 40;
        WriteReplyHeader(g_linkState.lastReplyHeader, h);
        // Both flags start set so that a release can be seen: a refused answer brings requestBusy
        // to 0, while a taken one leaves it at 1 when TakeReply returns.
        g_linkState.requestBusy = 1;
        g_linkState.receiveBusy = 1;
        formkit::FormReply r;
        EXPECT_EQ(form.TakeReply({803, 808}, r), c.taken);
        EXPECT_EQ(g_linkState.requestBusy, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(r.data, request.replyBuffer);
            EXPECT_EQ(r.length, 40);
        }
    }
    // Removes the pointer to the request that is about to be destroyed.
    g_linkState = WtLinkState {};
}

TEST(FormBase, RefusalReasonIsCutAtAWholeCharacter)
{
    InstallOrderDictionary();
    auto repeat = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "拒";
        return s;
    };
    // The sizes count two bytes to a Chinese character, so four make 8. The limit is 198 bytes, or
    // 99 characters. After a leading one-byte letter, 98 characters end at byte 197 and the next
    // would end at 199, so it is dropped whole instead of being split.
    struct Case {
        const char* name;
        std::string reason;
        size_t bytes;
    } cases[] = {
        {"short", "资金不足", 8},
        {"300 characters", repeat(300), 198},
        {"a character across the limit", "a" + repeat(150), 197},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No rows, return number 1 and the reason as error text: this is a refusal that still
        // opens as a valid structure.
        const std::vector<uint8_t> rows = Pack(1115, {}, 0, 1, c.reason);
        Answer a(rows);
        COrdicom o(&g_wtDict);
        ASSERT_TRUE(a.reply.Open(o, 1115));
        const std::string cut = formkit::RefusalReason(o);
        EXPECT_EQ(cut.size(), c.bytes);
        // The cut text has to be a prefix of the reason, so nothing is replaced or appended while
        // shortening.
        EXPECT_EQ(c.reason.compare(0, cut.size(), cut), 0);
        g_brokerSettings.QSUID = 0;
        // BrokerJoint takes its first text for QSUID 0 and its second for 5, so the same refusal
        // is joined with a line break or with a bare comma.
        EXPECT_EQ(formkit::RefusalText("以股东代码 A1进行交易", formkit::BrokerJoint(",原因:\r\n", ","), o),
                  "以股东代码 A1进行交易,原因:\r\n" + cut);
        g_brokerSettings.QSUID = 5;
        EXPECT_EQ(formkit::RefusalText("X", formkit::BrokerJoint(",原因:\r\n", ","), o), "X," + cut);
        // The broker setting is global, so the value 5 must not reach the tests that follow.
        g_brokerSettings.QSUID = 0;
    }
}

TEST(FormBase, ShortAndDamagedAnswersOpenNothing)
{
    InstallOrderDictionary();
    const std::vector<uint8_t> rows = Pack(1115, {{{140, "600000"}}});
    Answer whole(rows);
    COrdicom o(&g_wtDict);
    EXPECT_TRUE(whole.reply.Open(o, 1115));
    // A payload length beyond the reply is bounded by the reply.
    Answer lying(rows);
    // Offset 23 holds the payload length, low byte first. Two bytes of 0xFF claim 65535, more than
    // the 60000 bytes Pack can produce.
    lying.buffer[23] = 0xFF;
    lying.buffer[24] = 0xFF;
    EXPECT_EQ(lying.reply.PayloadLength(), int(rows.size()));
    // The header is built for these ten bytes, so its length is truthful. The refusal has to come
    // from the packed structure being incomplete, not from the length check.
    Answer cut(std::vector<uint8_t>(rows.begin(), rows.begin() + 10));
    EXPECT_FALSE(cut.reply.Open(o, 1115));
    // A reply without data also reports gateway error 0, so a zero error alone does not prove that
    // an answer is there; HasPayload has to be asked as well.
    formkit::FormReply none;
    EXPECT_FALSE(none.HasPayload());
    EXPECT_EQ(none.GatewayError(), 0);
    EXPECT_FALSE(none.Open(o, 1115));
}

TEST(FormBase, EscapeLeavesOnlyWhenNothingRuns)
{
    tradetest::TradeShellRecorder shell;
    g_blankViewBlocked = 0;
    formkit::FormBase form(1594);
    // The key is sent to a control placed on the form, not to the form itself, so the form has to
    // get Escape by way of its child.
    auto* edit = form.Place(1581, new QLineEdit, 0, 0, 80, 20);
    // After the idle case, each row disturbs exactly one of the four conditions, which shows that
    // any one of them is enough to keep the form open.
    struct Case {
        const char* name;
        int idle, busy, receiving, reconnecting;
        int leaves;
    } cases[] = {
        {"idle", 1, 0, 0, 0, 1},          {"a query runs", 0, 0, 0, 0, 0}, {"a request is out", 1, 1, 0, 0, 0},
        {"an answer arrives", 1, 0, 1, 0, 0}, {"a reconnection runs", 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder counts over its whole life, so the count is cleared for each case.
        shell.blankViews = 0;
        formkit::SetFormIdle(c.idle);
        g_linkState.requestBusy = c.busy;
        g_linkState.receiveBusy = c.receiving;
        g_linkState.reconnecting = c.reconnecting;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(edit, &escape);
        EXPECT_EQ(shell.blankViews, c.leaves);
    }
    g_linkState = WtLinkState {};
    // The idle flag belongs to no single form; it is left at rest for later tests.
    formkit::SetFormIdle(1);
}

// ---- the dictionary list ----

TEST(DictList, ColumnsSkipHiddenFieldsTakeTheirKindAndStopAtTheCap)
{
    InstallOrderDictionary();
    CWtReportCtrl list;
    formkit::DictList holdings(&list, 1115);
    // The structure has ten fields. 1210 is added with the hidden flag, which leaves nine columns
    // and no column number for it.
    EXPECT_EQ(holdings.BuildColumns(), 9);
    EXPECT_EQ(holdings.ColumnOfField(1210), -1);
    // Columns follow the order of the structure: 0 is field 140, 3 is 200, 5 is 203 and 7 is 205.
    // Dictionary types 5 and 6 both become decimal columns.
    EXPECT_EQ(holdings.Columns()[0].kind, 2); // text
    EXPECT_EQ(holdings.Columns()[3].kind, 1); // integer
    EXPECT_EQ(holdings.Columns()[5].kind, 3); // decimal
    EXPECT_EQ(holdings.Columns()[7].kind, 3);
    EXPECT_GT(holdings.Columns()[0].headerWidth, 0);

    // An answer structure of 101 visible fields shows 100 columns.
    std::vector<int> ids;
    // The ids run from 5000 to 5100. The hundredth column is 5099, so 5100 is the one beyond the
    // cap, and looking it up gives -1 as for a hidden field.
    for (int i = 0; i < 101; ++i) {
        g_wtDict.AddField(5000 + i, 1, "列", 8);
        ids.push_back(5000 + i);
    }
    g_wtDict.AddStruct(4999, ids);
    CWtReportCtrl wide;
    formkit::DictList many(&wide, 4999);
    EXPECT_EQ(many.BuildColumns(), 100);
    EXPECT_EQ(wide.GetColumnCount(), 100);
    EXPECT_EQ(many.ColumnOfField(5100), -1);
}

TEST(DictList, PagesAreKeptUntilAllRowsAreIn)
{
    InstallOrderDictionary();
    // The pages hang on this local head node instead of the shared list. The list does not release
    // them, so the test frees them at the end.
    ReplyPartNode parts;
    CWtReportCtrl list;
    list.SetKeepText(1);
    formkit::DictList holdings(&list, 1115);
    holdings.SetParts(&parts);
    holdings.BuildColumns();
    auto row = [](const char* code, const char* profit) {
        return Row {{140, code}, {123, "A1"}, {200, "100"}, {201, "100"}, {204, profit}, {205, "1000"}};
    };
    holdings.BeginPaging();
    using Page = formkit::DictList::Page;
    // Two rows of an announced five have come, so more are expected.
    EXPECT_EQ(holdings.TakePage(Answer(Pack(1115, {row("600000", "5"), row("000001", "-5")}, 5)).reply), Page::More);
    EXPECT_EQ(holdings.RowsReceived(), 2);
    EXPECT_EQ(holdings.TotalRows(), 5);
    // 2 says more rows follow, as 0 does.
    EXPECT_EQ(holdings.TakePage(Answer(Pack(1115, {row("510050", "0"), row("600001", "1")}, 5, 2)).reply),
              Page::More);
    // A refusal, a gateway error and damaged rows keep what is stored.
    EXPECT_EQ(holdings.TakePage(Answer(Pack(1115, {row("1", "1")}, 5, 3, "失败")).reply), Page::Failed);
    // The rows here are sound and the return number is 0; the error -5 in the application header
    // is enough to refuse the page.
    EXPECT_EQ(holdings.TakePage(Answer(Pack(1115, {row("1", "1")}, 5), -5).reply), Page::Failed);
    EXPECT_EQ(holdings.TakePage(Answer({1, 2, 3, 4}).reply), Page::Failed);
    EXPECT_EQ(holdings.RowsReceived(), 4);
    // An empty part ends the paging.
    EXPECT_EQ(holdings.TakePage(Answer(Pack(1115, {}, 5)).reply), Page::Done);
    // A reply without data ends the paging like an empty part, although only four of the five
    // announced rows arrived.
    EXPECT_EQ(holdings.TakePage(formkit::FormReply {}), Page::Done);
    // Only the two pages that brought rows are stored. The three failed ones, the empty part and
    // the missing reply add nothing.
    EXPECT_EQ(CountReplyParts(parts), 2);

    // Fill: a filter, colours by profit, row values of part and line.
    EXPECT_EQ(holdings.Fill({}, RGB(250, 250, 250)), 4);
    // Row 2 is the first row of the second page. Parts count from 0 and lines from 1, hence 1 and
    // 1.
    EXPECT_EQ(list.GetRowValue(2), MakePartAndLine(1, 1));
    // The profits are 5, -5 and 0, which give red, blue and black.
    EXPECT_EQ(list.GetRowTextColour(0), RGB(255, 0, 0));
    EXPECT_EQ(list.GetRowTextColour(1), RGB(0, 0, 255));
    EXPECT_EQ(list.GetRowTextColour(2), RGB(0, 0, 0));
    // Filling again replaces the rows shown but leaves the pages alone. Of the four stored rows,
    // 600000 and 600001 pass.
    EXPECT_EQ(holdings.Fill([](const COrdicom& l) { return formkit::DictList::Field(l, 140)[0] == '6'; },
                            RGB(250, 250, 250)),
              2);
    EXPECT_EQ(list.GetCellText(1, holdings.ColumnOfField(140)), "600001");
    COrdicom line(&g_wtDict);
    // Shown row 1 is now the second line of the second page. OpenRow has to go by the part and
    // line kept in the row, since the position on screen no longer matches the order of arrival.
    ASSERT_TRUE(holdings.OpenRow(1, line));
    EXPECT_EQ(formkit::DictList::Field(line, 140), "600001");
    EXPECT_FALSE(holdings.OpenRow(7, line));
    FreeReplyParts(parts);
}

TEST(DictList, RevaluationWritesTheColumnsOfTheList)
{
    InstallOrderDictionary();
    // This list is given no parts of its own, so its pages go to the shared list, which is emptied
    // first to keep out rows of earlier tests.
    FreeReplyPartList();
    CWtReportCtrl list;
    list.SetKeepText(1);
    formkit::DictList holdings(&list, 1115);
    holdings.BuildColumns();
    holdings.BeginPaging();
    // 1000 held, 400 available today: the whole holding is valued.
    const Row r = {{140, "600000"}, {200, "1000"}, {201, "400"}, {203, "10.00"}, {204, "500"}, {205, "10000"}};
    holdings.TakePage(Answer(Pack(1115, {r}, 1)).reply);
    holdings.Fill({}, RGB(250, 250, 250));
    // The new value is 1000 x 10.5 = 10500. It is 500 above the old value of 10000, and that
    // difference is added to the old profit of 500, giving 1000. Valuing the 400 available would
    // have given 4200.
    ASSERT_TRUE(holdings.RevalueRow(0, 10.5));
    EXPECT_EQ(list.GetCellText(0, holdings.ColumnOfField(203)), "10.50");
    EXPECT_EQ(list.GetCellText(0, holdings.ColumnOfField(205)), "10500.00");
    EXPECT_EQ(list.GetCellText(0, holdings.ColumnOfField(204)), "1000.00");
    EXPECT_FALSE(holdings.RevalueRow(3, 10.5));
    FreeReplyPartList();
    // The row is still on screen, but revaluation reads the stored page, so it fails once the
    // pages are freed.
    EXPECT_FALSE(holdings.RevalueRow(0, 10.5));
}

// ---- request series ----

TEST(RequestSeries, EndsExactlyOnceAndFailedSendsCount)
{
    CStatusBarXP bar;
    // The series finds the bar through this route. The bar is declared first so that it is
    // destroyed after the route that points to it.
    const plat::ScopedRoute<formkit::StatusProgress> progress(&bar);
    formkit::RequestSeries s;
    ASSERT_TRUE(s.Begin(3));
    EXPECT_EQ(formkit::BatchRunning(), 1);
    EXPECT_TRUE(bar.ProgressShown());
    EXPECT_EQ(bar.ProgressTotal(), 3);
    EXPECT_FALSE(s.Begin(2)) << "a second series shares the counters";
    s.Sent();
    s.Succeeded();
    s.Sent();
    s.NotSent(); // the last two sends fail
    s.NotSent();
    // One success and two failures already account for all three, yet the series stays open until
    // AllSent says that no further send follows.
    EXPECT_FALSE(s.TryEnd());
    s.AllSent();
    EXPECT_EQ(bar.ProgressPos(), 3);
    EXPECT_TRUE(s.TryEnd());
    // Only the first call reports the end, so a caller that does its closing work on true does it
    // once.
    EXPECT_FALSE(s.TryEnd());
    EXPECT_FALSE(bar.ProgressShown());
    EXPECT_EQ(formkit::BatchRunning(), 0);
    // The counts can still be read after the end, which a closing message needs.
    EXPECT_EQ(s.FailedCount(), 2);

    // An answer that will not come: the rest count as failed.
    ASSERT_TRUE(s.Begin(4));
    s.Sent();
    s.Succeeded();
    s.Sent();
    // One of four succeeded. The remaining three fail together: the one sent without an answer and
    // the two never sent.
    EXPECT_TRUE(s.Abandon());
    EXPECT_EQ(s.FailedCount(), 3);
    EXPECT_FALSE(s.Running());
    EXPECT_EQ(formkit::BatchRunning(), 0);
    // With no series running there is nothing to give up, so the call reports false and a late
    // timeout has no second effect.
    EXPECT_FALSE(s.Abandon());

    // A send loop's step: counted as it went, and whether to go on.
    ASSERT_TRUE(s.Begin(2));
    EXPECT_TRUE(s.Went(true));
    // A failed send is counted but still returns true, so the loop goes on to the next item.
    EXPECT_TRUE(s.Went(false));
    EXPECT_EQ(s.SentCount(), 1);
    EXPECT_EQ(s.FailedCount(), 1);
    // Ends the open series, because the running state is shared and would make the next Begin
    // fail.
    EXPECT_TRUE(s.Abandon());
}

// ---- the shareholder combo ----

TEST(HolderCombo, RowsFormatsDefaultAndRememberedEntry)
{
    // Entries are numbered by their place in this table, from 0 to 7, with the blank one at 6.
    // Rows of the combo are numbered separately, since some entries are not listed.
    g_wtSession.ClearShareholders();
    g_wtSession.AddShareholder("甲", "0000000001", 0, 0);
    g_wtSession.AddShareholder("甲", "A000000001", 1, 0);
    g_wtSession.AddShareholder("甲", "F1", 8, 0);   // funds account: not listed
    g_wtSession.AddShareholder("甲", "Q1", 4, 0);   // futures: not listed
    g_wtSession.AddShareholder("甲", "2000000001", 2, 0);
    g_wtSession.AddShareholder("甲", "R1", 17, 0);
    g_wtSession.AddShareholder("甲", "", 1, 0);     // the table ends here
    g_wtSession.AddShareholder("甲", "A000000009", 1, 0);
    g_defaultShareholders.Clear();
    g_shareholderDefaults.Clear();
    g_shareholderDefaults.set[1] = true;
    std::strcpy(g_shareholderDefaults.code[1], "A000000001");
    // Carries the default code set for market 1 over into the slot that the forms read.
    formkit::SyncDefaultShareholders();
    EXPECT_STREQ(g_defaultShareholders.slot[kDefaultShA].code, "A000000001");
    g_loginParams.accountType = 1;
    formkit::Shell() = formkit::FormShellState {};
    QComboBox box;
    formkit::HolderCombo combo(&box);
    // Entries 0, 1, 4 and 5 are listed. Row 2 is therefore entry 4 and row 3 is entry 5, while the
    // account behind the blank entry is not reached.
    EXPECT_EQ(combo.Fill(false), 4);
    EXPECT_EQ(box.itemText(0), wtshell::DisplayText("深A 0000000001"));
    EXPECT_EQ(box.itemText(2), wtshell::DisplayText("深B 2000000001"));
    EXPECT_EQ(box.itemText(3), wtshell::DisplayText("沪回购 R1"));
    // The login's default of its market type is chosen and remembered.
    EXPECT_EQ(combo.SelectedEntry(), 1);
    EXPECT_EQ(formkit::Shell().rememberedEntry, 1);
    // A remembering form takes the remembered entry instead.
    formkit::Shell().rememberedEntry = 4;
    // Without the remembered 4 the login's default would choose entry 1 again. SelectedEntry gives
    // the number in the table, not the row, which is 2 here.
    EXPECT_EQ(combo.Fill(true), 4);
    EXPECT_EQ(combo.SelectedEntry(), 4);
    // By market, only the handed-over code when one is given; else the first row.
    EXPECT_EQ(combo.SelectByMarket(0, ""), 0);
    EXPECT_EQ(combo.SelectByMarket(1, "A000000001"), 1);
    // Market 1 has a listed entry, but a code that matches none of its accounts does not fall back
    // to it; the choice goes to the first row.
    EXPECT_EQ(combo.SelectByMarket(1, "nobody"), 0);
    // Entry 2 has market 8 but is not listed, so there is no row to select.
    EXPECT_EQ(combo.SelectByMarket(8, ""), 0);
    // A market without a row format gives a null pointer, which has to be tested before the format
    // is used.
    EXPECT_EQ(formkit::HolderRowFormat(8), nullptr);
    // The account's entries end at the blank one, or pass over it.
    auto indexes = [](bool skipBlank) {
        std::vector<int> out;
        for (const formkit::HeldEntry& held : formkit::AccountEntries(skipBlank))
            out.push_back(held.index);
        return out;
    };
    // Unlike the combo, this walk includes the funds and futures entries 2 and 3.
    EXPECT_EQ(indexes(false), (std::vector<int> {0, 1, 2, 3, 4, 5}));
    // The blank entry is passed over but not closed up: the account behind it keeps its table
    // number 7.
    EXPECT_EQ(indexes(true), (std::vector<int> {0, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(formkit::AccountEntries(true).back().code, "A000000009");
    // The shareholder table and the account type are global and would change what later tests
    // list.
    g_wtSession.ClearShareholders();
    g_loginParams.accountType = 0;
}

TEST(HolderCombo, TypedCodesOnTheirWayToALookUp)
{
    struct Case {
        const char* typed;
        formkit::TypedCode kind;
        const char* code; // afterwards
    };
    // A full code such as 600000 passes unchanged, and the short form 0001 is filled up to 000001.
    // 0003 is not expanded, in line with 000003, which is not looked up either. Five digits are
    // incomplete, and letters make the code unknown.
    const Case cases[] = {
        {"", formkit::TypedCode::None, ""},
        {"60000", formkit::TypedCode::None, "60000"},
        {"000000", formkit::TypedCode::None, "000000"},
        {"000003", formkit::TypedCode::None, "000003"},
        {"0003", formkit::TypedCode::None, "0003"},
        {"600000", formkit::TypedCode::Typed, "600000"},
        {"0001", formkit::TypedCode::Expanded, "000001"},
        {"12ab", formkit::TypedCode::Unknown, "12ab"},
    };
    for (const Case& c : cases) {
        // The code is passed by reference and may be rewritten, so each case works on its own
        // copy. Only the expanded one comes back changed.
        std::string code = c.typed;
        EXPECT_EQ(formkit::TakeTypedCode(code), c.kind) << c.typed;
        EXPECT_EQ(code, c.code) << c.typed;
    }
}

// ---- the two-choice dialog ----

TEST(ChoiceDlg, MarketAndRedemptionModes)
{
    struct Case {
        const char* name;
        int redemption;
        int button; // 0 none (closed), 991, 992
        int result;
        short chosen;
    } cases[] = {
        {"Shenzhen", 0, 991, IDOK, 0},          {"Shanghai", 0, 992, IDOK, 1},
        {"closed", 0, 0, IDCANCEL, 0},          {"fund redemption", 1, 991, IDOK, 0},
        {"pre-arranged redemption", 1, 992, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChoiceDlg d;
        // Set before DoModal, so that the mode is known when the dialog is initialised and run.
        d.m_redemptionMode = c.redemption;
        // DoModal does not return until the dialog closes, so the click has to come from a timer
        // that fires inside its event loop. Tying the timer to the dialog cancels it if the dialog
        // is destroyed first.
        QTimer::singleShot(50, &d, [&] {
            EXPECT_EQ(d.focusWidget(), d.item(991));
            if (c.button)
                qobject_cast<QPushButton*>(d.item(c.button))->click();
            else
                d.reject();
        });
        EXPECT_EQ(d.DoModal(), c.result);
        // A chosen value of 0 is ambiguous: it stands for the first button and for a closed dialog
        // alike. Callers have to check for IDOK before they read it. In redemption mode the second
        // button also ends with IDCANCEL and leaves 0.
        EXPECT_EQ(d.m_result, c.chosen);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf16(u"請選擇"));
        const QString text = qobject_cast<QPushButton*>(d.item(991))->text();
        EXPECT_EQ(text, c.redemption ? wtshell::DisplayText("基金赎回") : QString::fromUtf16(u"深圳股票"));
    }
    EXPECT_EQ(IsTimeBefore(10, 11), 1);
    // The comparison is strict, so equal times do not count as before.
    EXPECT_EQ(IsTimeBefore(11, 11), 0);
    EXPECT_EQ(IsTimeBefore(12, 11), 0);
}


TEST(ChoiceDlg, KeysCloseBoxAndTheShellsClose)
{
    struct Case {
        const char* name;
        // Runs inside the modal loop and has to close the dialog in its own way, or DoModal would
        // not return.
        std::function<void(CChoiceDlg&)> act;
        int result;
        short chosen;
    } cases[] = {
        // Enter right after opening presses the first button: Shenzhen.
        {"Enter", [](CChoiceDlg& d) {
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(d.focusWidget(), &enter);
         }, IDOK, 0},
        {"992", [](CChoiceDlg& d) { qobject_cast<QPushButton*>(d.item(992))->click(); }, IDOK, 1},
        {"Escape", [](CChoiceDlg& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d.focusWidget(), &escape);
         }, IDCANCEL, 0},
        {"close box", [](CChoiceDlg& d) { d.close(); }, IDCANCEL, 0},
        {"0x5532", [](CChoiceDlg& d) { SendMessage(d.GetSafeHwnd(), CChoiceDlg::kMsgCloseModal, 0, 0); }, IDCANCEL,
         0},
    };
    std::optional<tradetest::TradeShellRecorder> shell;
    // The recorder has to be in place before the first dialog runs, as it counts the restarts
    // caused by the buttons.
    shell.emplace();
    // Of the five cases only Enter and 992 press a button, which makes the two restarts expected
    // after the loop; the three ways of cancelling add none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChoiceDlg d;
        QTimer::singleShot(50, &d, [&] {
            ASSERT_EQ(d.focusWidget(), d.item(991));
            c.act(d);
        });
        EXPECT_EQ(d.DoModal(), c.result);
        EXPECT_EQ(d.m_result, c.chosen);
    }
    // Both buttons restart the idle timer.
    EXPECT_EQ(shell->idleRestarts, 2);
    shell.reset();
    // The buttons are the client's own drawn ones; the picture of the dialog.
    CChoiceDlg d;
    EXPECT_NE(dynamic_cast<CDlgButton*>(d.item(991)), nullptr);
    EXPECT_NE(dynamic_cast<CDlgButton*>(d.item(992)), nullptr);
    // The dialog is shown without DoModal here, so its initialisation has to be called by hand
    // before it is shown.
    d.OnInitDialog();
    d.show();
    // Lets the pending show and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const std::filesystem::path dir = qortest::BuildDir() / "gallery";
    std::filesystem::create_directories(dir);
    d.grab().save(QString::fromStdString((dir / "choice_dialog.png").string()));
}

} // namespace

// The order forms stop polling quotes while the client is hidden by its
// quick-hide key, and go on once it is back.
TEST(FormState, TheQuickHideKeyPausesTheFormsPolling)
{
    EXPECT_FALSE(formkit::ClientHiddenOrLocked()); // no frame yet
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    // A frame that was never shown is not visible either, yet it does not count as hidden. The
    // forms therefore cannot go by visibility alone.
    EXPECT_FALSE(formkit::ClientHiddenOrLocked()); // made, not shown yet
    frame.show();
    EXPECT_FALSE(formkit::ClientHiddenOrLocked());
    // The switches are global; the copy is put back at the end so that the changed value stays
    // within this test.
    const auto switches = g_accountSwitches;
    g_accountSwitches.info = 1; // no question before hiding
    // The handler is called directly, without a real key press. The same id toggles: the first
    // call hides the frame and the second brings it back.
    frame.OnHotKey(CMainFrame::kHotKeyId);
    EXPECT_TRUE(frame.isHidden());
    EXPECT_TRUE(formkit::ClientHiddenOrLocked());
    frame.OnHotKey(CMainFrame::kHotKeyId);
    EXPECT_FALSE(formkit::ClientHiddenOrLocked());
    g_accountSwitches = switches;
}
