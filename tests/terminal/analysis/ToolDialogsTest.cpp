/*
 * Checks the small analysis dialogs without running them modally: a test calls OnInitDialog, sets
 * a control or member, calls the button's handler, and then reads the process-wide settings or
 * records. Whether the window is still visible tells whether the handler accepted the input. Plain
 * mapping functions behind the dialogs are called directly with tables of values. The bar window
 * takes its texts from a callback and reports its closing to an owner window by message.
 */
#include "tests/terminal/analysis/AnalysisTestSupport.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/analysis/BarDataDlg.h"
#include "terminal/analysis/IndicatorPickDlg.h"
#include "terminal/analysis/ToolDialogs.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class ToolDialogsTest : public zsttest::MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text.toStdString());
            return IDOK;
        });
    }
    std::vector<std::string> messages;
};

TEST_F(ToolDialogsTest, IntervalDaysStayWithinRange)
{
    CIntervalDaysDlg dlg;
    dlg.OnInitDialog();
    auto* edit = static_cast<QLineEdit*>(dlg.item(CIntervalDaysDlg::IDC_EDIT));
    ASSERT_NE(edit, nullptr);
    // The range is 1 to 299. Text that is not a number counts as 1, and 99999999999, too large for
    // a 32-bit int, still ends at 299 instead of wrapping.
    struct Case {
        const char* typed;
        int kept;
    } cases[] = {{"500", 299}, {"0", 1}, {"-7", 1}, {"299", 299}, {"1", 1}, {"abc", 1}, {"99999999999", 299}, {"42", 42}};
    for (const Case& c : cases) {
        edit->setText(QString::fromLatin1(c.typed));
        dlg.OnLeaveEdit(0);
        EXPECT_EQ(dlg.days[0], c.kept) << c.typed;
        EXPECT_EQ(edit->text().toInt(), c.kept) << c.typed;
    }
    // A spin step subtracts its delta, within the range too.
    dlg.OnSpin(0, -1);
    EXPECT_EQ(dlg.days[0], 43);
    edit->setText(u"299"_qs);
    // The step starts from the text, not from the stored 43: 299 - (-1) = 300, held at 299.
    dlg.OnSpin(0, -1);
    EXPECT_EQ(dlg.days[0], 299);
    dlg.OnDefaults();
    EXPECT_EQ(dlg.days, (std::array<int, 5>{3, 5, 10, 20, 60}));
    static_cast<QLineEdit*>(dlg.item(CIntervalDaysDlg::IDC_EDIT + 4))->setText(u"0"_qs);
    // OK applies the same limits to a field that was never left, so the 0 in the fifth becomes 1.
    dlg.OnOK();
    EXPECT_EQ(UserSettings().QRParam, (std::array<int, 5>{3, 5, 10, 20, 1}));
}

TEST_F(ToolDialogsTest, FixedAdjustRefusesDatesOutsideItsRange)
{
    struct Case {
        int date;
        bool valid;
    } cases[] = {{19891231, false}, {19900101, true}, {20261216, true}, {20261217, false}, {20270101, false}};
    // Today is a parameter, so both ends of the range, 1990-01-01 and today itself, can be tested
    // with fixed dates; the dialog below goes by the real clock.
    for (const Case& c : cases)
        EXPECT_EQ(FixedAdjustDateValid(c.date, 20261216), c.valid) << c.date;
    CFixedAdjustDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    // A date after today: the message, the dialog stays open.
    dlg.SetPickedDate(QDate::currentDate().addDays(30).year() * 10000 + QDate::currentDate().addDays(30).month() * 100 +
                      QDate::currentDate().addDays(30).day());
    dlg.OnOK();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], analysistest::U8(u"時間設置不合理!請檢查!"));
    EXPECT_TRUE(dlg.isVisible());
    static_cast<QRadioButton*>(dlg.item(CFixedAdjustDlg::IDC_BACKWARD))->setChecked(true);
    dlg.SetPickedDate(20100105);
    dlg.OnOK();
    EXPECT_EQ(FixedAdjust().startDate, 20100105);
    EXPECT_EQ(FixedAdjust().direction, 1);
    EXPECT_EQ(HistoryConfig().tqStart, 20100105);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ToolDialogsTest, AMarkTextMustNotBeBlank)
{
    StockRecord* r = Stock("600000", 1);
    ASSERT_NE(r, nullptr);
    CMarkTextDlg dlg(r);
    dlg.OnInitDialog();
    dlg.show();
    for (const char16_t* blank : {u"", u"   ", u" \n\t "}) {
        dlg.Edit()->setPlainText(QString::fromUtf16(blank));
        dlg.OnOK();
        EXPECT_TRUE(dlg.isVisible());
    }
    // Blanks at both ends are cut before the text is stored, which the tip below shows.
    dlg.Edit()->setPlainText(u"  watch it  "_qs);
    dlg.OnOK();
    EXPECT_FALSE(dlg.isVisible());
    std::string tip;
    GetStockMarkTip(tip, r, 0);
    EXPECT_EQ(tip, "watch it");
    EXPECT_NE(r->mark, 0);
    // More than 999 characters are cut.
    CMarkTextDlg longer(r);
    longer.OnInitDialog();
    EXPECT_EQ(longer.Edit()->toPlainText(), u"watch it"_qs);
    longer.Edit()->setPlainText(QString(1200, QChar(u'x')));
    // The cut happens as the text is set, before a button is pressed.
    EXPECT_EQ(longer.Edit()->toPlainText().size(), CMarkTextDlg::kMaxText);
    longer.OnDelete();
    EXPECT_EQ(r->mark, 0);
}

TEST_F(ToolDialogsTest, PickListsEndOnlyWithASelection)
{
    CLoginUserPickDlg none;
    none.show();
    none.OnInitDialog();
    // With no users there is no row to select, so OK has to leave the window open.
    none.OnOK();
    EXPECT_TRUE(none.isVisible());
    CLoginUserPickDlg users;
    users.users = {"alice", "bob", std::string(80, 'c')};
    users.show();
    users.OnInitDialog();
    users.List()->setCurrentRow(2);
    users.OnOK();
    EXPECT_FALSE(users.isVisible());
    // The 80-character name comes back with its first 50.
    EXPECT_EQ(users.chosen, std::string(50, 'c'));
}

TEST_F(ToolDialogsTest, WeightingAndPeriodsAndBarColours)
{
    UserSettings().GridHZType = 1;
    CStatWeightDlg w;
    w.OnInitDialog();
    EXPECT_TRUE(static_cast<QRadioButton*>(w.item(CStatWeightDlg::IDC_TRADABLE))->isChecked());
    static_cast<QRadioButton*>(w.item(CStatWeightDlg::IDC_TOTAL))->setChecked(true);
    w.OnOK();
    // Setting 1 is the tradable weighting and 2 the total one.
    EXPECT_EQ(UserSettings().GridHZType, 2);
    EXPECT_TRUE(w.Changed());
    // The period list's codes: the hidden day entry gives 4.
    const int codes[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    // Row 0 gives 7, rows 1 to 7 give their number less one, and from row 8 on row and code agree.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(IndicatorPeriodCode(i), codes[i]);
    EXPECT_EQ(IndicatorPeriodCode(5), 4);
    // The bar window: keys on to the view, prices against the reference.
    EXPECT_EQ(BarDataRedirectKey(0x60), 0x30);
    EXPECT_EQ(BarDataRedirectKey('7'), '7');
    EXPECT_EQ(BarDataRedirectKey('Q'), 'Q');
    // Digits and letters go on to the view, the keypad's 0 (0x60) as '0' (0x30); Escape and the
    // left arrow give -1 and are not passed on.
    EXPECT_EQ(BarDataRedirectKey(0x1B), -1);
    EXPECT_EQ(BarDataRedirectKey(0x25), -1);
    EXPECT_EQ(BarDataPriceSlot(10.1f, 10.0f, true), 26);
    EXPECT_EQ(BarDataPriceSlot(9.9f, 10.0f, true), 27);
    // Slot 26 is above the reference, 27 below, 28 equal or without a reference. A difference of
    // 0.00005 counts as equal, and in the next case 11.0 has no reference to be above.
    EXPECT_EQ(BarDataPriceSlot(10.00005f, 10.0f, true), 28);
    EXPECT_EQ(BarDataPriceSlot(11.0f, 10.0f, false), 28);
    int closed = 0;
    // A local struct cannot use the function's variables, so the result goes out through a
    // pointer.
    struct Owner : plat::Wnd {
        int* closed;
        LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == CBarDataDlg::kMsgClosed && w == 0)
                *closed = static_cast<int>(l);
            return plat::Wnd::OnMessage(m, w, l);
        }
    } owner;
    owner.closed = &closed;
    CBarDataDlg bar(owner.GetSafeHwnd(), 3, [](BarDataTexts* t) {
        t->time = "20261215";
        t->open = 10.1f;
        t->close = 9.8f;
        t->high = 10.2f;
        t->low = 9.7f;
        t->reference = 10.0f;
        t->hasReference = true;
        t->openInterest = "1200";
        t->change = "-0.20";
        t->changePercent = "-2.00%";
        return true;
    });
    bar.OnInitDialog();
    EXPECT_EQ(bar.RowSlot(2), 26);
    EXPECT_EQ(bar.RowSlot(5), 27);
    EXPECT_EQ(bar.RowText(7), u"1200"_qs);
    EXPECT_EQ(bar.AmountCaption(), QString::fromUtf16(u"持倉量"));
    EXPECT_EQ(bar.RowSlot(8), 27);
    // With 1 as wParam the rows are emptied, although the callback could still supply them.
    SendMessage(bar.GetSafeHwnd(), CBarDataDlg::kMsgRefresh, 1, 0);
    EXPECT_TRUE(bar.RowText(0).isEmpty());
    bar.OnCancel();
    QApplication::processEvents();
    // The notice may be queued, so the queues are run before the check; the 3 given to the
    // constructor comes back as 4.
    plat::PumpMessages();
    EXPECT_EQ(closed, 4);
}

} // namespace
