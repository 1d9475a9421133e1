// The personal settings dialog on real settings files: what OK and the
// defaults write and what the next start reads back, the refused values,
// the hot key field and the colour scheme's grey.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/gdi/SysColor.h"
#include "platform/hotkey/HotKey.h"
#include "platform/ini/Profile.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/frame/MainFrameModel.h"
#include "trading/shell/settings/PersonalSetDlg.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace {

// Texts of the trade boxes in the order they came up. SetUp empties the list for each test.
std::vector<std::string> g_boxes;
// The answer RecordBox gives to each box. A test changes it to IDCANCEL to play a customer who
// declines.
int g_boxAnswer = IDOK;
// A plain function has no object to store into, so the recorded texts and the answer are kept in
// globals.
int RecordBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return g_boxAnswer;
}

TEST(HotKeyField, KeysAloneOrWithCtrlAlt)
{
    // vk, modifier and mock go in; set is the expected return value. key and combo are compared
    // only when the press is accepted, silence in both cases. Letters and digits get combo 6,
    // which HotKeyText shows as "Ctrl + Alt + Q" for 'Q', while function keys and Return stand
    // alone with combo 0. F1 raises silence even where mock refuses it as a hot key.
    struct Case {
        UINT vk;
        bool modifier, mock;
        bool set;
        int key, combo;
        bool silence;
    } cases[] = {
        {'Q', false, false, true, 'Q', 6, false},
        {0x74, false, false, true, 0x74, 0, false}, // F5 alone
        {VK_RETURN, false, false, true, VK_RETURN, 0, false},
        {VK_F1, false, false, true, VK_F1, 0, true},
        {VK_F1, false, true, false, 0, 0, true},
        {'Q', true, false, false, 0, 0, false},
        {'Q', false, true, false, 0, 0, false},
        {VK_BACK, false, false, false, 0, 0, false},
        {VK_TAB, false, false, false, 0, 0, false},
        {VK_ESCAPE, false, false, false, 0, 0, false},
        {VK_SPACE, false, false, false, 0, 0, false},
        {VK_LWIN, false, false, false, 0, 0, false},
        {'7', false, false, true, '7', 6, false},
    };
    for (const Case& c : cases) {
        HotKeyChoice k;
        // Reset for each case, so a true left by an F1 row cannot carry over into the next one.
        bool silence = false;
        EXPECT_EQ(HotKeyFieldPress(c.vk, c.modifier, c.mock, k, silence), c.set) << c.vk;
        EXPECT_EQ(silence, c.silence) << c.vk;
        if (c.set) {
            EXPECT_EQ(k.virtualKey, c.key) << c.vk;
            EXPECT_EQ(k.comboKey, c.combo) << c.vk;
        }
    }
    EXPECT_EQ(HotKeyText({'Q', 6}), QStringLiteral("Ctrl + Alt + Q"));
    EXPECT_EQ(HotKeyText({0x74, 0}), QStringLiteral("F5"));
}

// Gives each test its own settings folder and starts the globals that the dialog reads and writes
// from known values. The tests then drive the dialog through Run and look at the file through Ini.
class PersonalSet : public ::testing::Test {
protected:
    // The box hooks go in first, so a box raised while loading is recorded and does not wait for a
    // user. LoadClientConfig has to come before the other loaders, because it points
    // g_clientConfig at the temporary folder. The account is set before the account switches are
    // read and before the section name is taken.
    void SetUp() override
    {
        g_boxes.clear();
        g_boxAnswer = IDOK;
        qortest::AnswerTradeBoxes(&RecordBox);
        // The hook captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            platformBoxes.push_back(text);
            return IDOK;
        });
        // When this fails, gtest skips the test body but still runs TearDown.
        ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
        g_wtSession.customerAccount = "10001";
        g_brokerSettings = BrokerSettings {};
        g_tradeColors = TradeColorTable {};
        LoadLinkTimeoutAndColors(GetSysColor(COLOR_BTNFACE));
        LoadTradeSettings();
        g_idleLockInterval = g_tradeSettings.lockMs;
        ReadAccountSwitches();
        section = AccountSectionName();
    }
    void TearDown() override
    {
        qortest::AnswerTradeBoxes(nullptr);
        plat::SetMessageBoxHook({});
        g_wtSession.customerAccount.clear();
        g_tradeColors = TradeColorTable {};
        g_linkState = WtLinkState {};
        ReleaseClientResources();
    }
    std::string Ini(const std::string& sec, const char* key) const
    {
        char out[64] = {};
        GetPrivateProfileStringA(sec.c_str(), key, "<none>", out, sizeof out, g_clientConfig.newmodemIni.c_str());
        return out;
    }
    // Runs the dialog; step acts inside it and then presses a button.
    int Run(CPersonalSetDlg& d, const std::function<void()>& step)
    {
        // The timer is started before DoModal and fires inside its event loop, since DoModal
        // blocks until the dialog closes. Capturing step by reference works because the call has
        // finished by the time Run returns. Closing a dialog that is still visible keeps a refused
        // OK from hanging the test; Run then returns something other than IDOK.
        QTimer::singleShot(0, &d, [&] {
            step();
            if (d.isVisible())
                d.done(QDialog::Rejected); // a step that left it open
        });
        return d.DoModal();
    }
    // Gives null when the id does not belong to a line edit. The callers use the result unchecked,
    // so pass only ids of edit fields.
    QLineEdit* Edit(CPersonalSetDlg& d, int id) { return qobject_cast<QLineEdit*>(d.item(id)); }

    qortest::TempFolder dir;
    // Name of the ini section that holds the settings of account 10001, filled in SetUp once the
    // account is set.
    std::string section;
    // Boxes that came through the platform message box hook, kept apart from the trade boxes in
    // g_boxes because the refusal cases count the two kinds separately.
    std::vector<QString> platformBoxes;
};

// Checks the same input three times: in the file, in the running globals and after a simulated
// restart.
TEST_F(PersonalSet, OkWritesAndTheNextStartReadsBack)
{
    CPersonalSetDlg d;
    const int r = Run(d, [&] {
        Edit(d, CPersonalSetDlg::IDC_IDLE)->setText(QStringLiteral("7"));
        Edit(d, CPersonalSetDlg::IDC_TIMEOUT)->setText(QStringLiteral("60"));
        Edit(d, CPersonalSetDlg::IDC_QUOTE)->setText(QStringLiteral("2"));
        d.CheckDlgButton(CPersonalSetDlg::IDC_FASTCHECK, 1);
        d.CheckDlgButton(CPersonalSetDlg::IDC_CDTS, 1);
        d.CheckDlgButton(CPersonalSetDlg::IDC_NOASK, 1);
        d.PressHotKey('Q', false);
        d.SelectRadio(2); // list background: slot 4
        d.SetSliders(RGB(10, 20, 30));
        d.SelectRadio(1); // button background: slot 0, grey stays grey
        d.SetSliders(RGB(192, 192, 192));
        d.OnOK();
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(Ini(section, "LOCKTIME"), "7");
    EXPECT_EQ(Ini(section, "CDTS"), "1");
    EXPECT_EQ(Ini(section, "FASTCHECK"), "1");
    EXPECT_EQ(Ini(section, "INFO"), "1");
    EXPECT_EQ(Ini(section, "VIRTKEY"), "81");
    // The two places hold different codes for the same key: the account section gets 4 and
    // [HOTKEY] gets 6. The restart below expects 6 in g_quickHideKey.
    EXPECT_EQ(Ini(section, "COMBOKEY"), "4");
    EXPECT_EQ(Ini("HOTKEY", "VexloVIRTKEY"), "81");
    EXPECT_EQ(Ini("HOTKEY", "VexloCOMBOKEY"), "6");
    EXPECT_EQ(Ini("OTHER", "TIMEOUT"), "60");
    EXPECT_EQ(Ini("HQUPDATE", "TIME"), "2");
    EXPECT_EQ(Ini("COLOR", "index"), "1");
    // A colour is stored as one decimal number with red in the lowest byte: 10 + 20 * 256 + 30 *
    // 65536 = 1971210.
    EXPECT_EQ(Ini("COLOR", "index4"), std::to_string(10 + 20 * 256 + 30 * 65536));
    // 192 * (1 + 256 + 65536) = 12632256, the plain grey. The file keeps it, while the active
    // table checked below shows the button face colour in its place.
    EXPECT_EQ(Ini("COLOR", "index0"), "12632256");
    // The field takes minutes and the interval is in milliseconds, so 7 becomes 420000.
    EXPECT_EQ(g_idleLockInterval, 7 * 60000);
    EXPECT_EQ(g_linkState.replyTimeout, 60);
    EXPECT_EQ(g_tradeSettings.quoteSeconds, 2); // used at once
    EXPECT_EQ(g_tradeColors.index, 1);
    EXPECT_EQ(g_tradeColors.Active()[4], RGB(10, 20, 30));
    EXPECT_EQ(g_tradeColors.Active()[0], GetSysColor(COLOR_BTNFACE));

    // The next start: the quick-hide key where the dialog wrote it, the
    // colours, and the start-up checks (2 s of quote refresh becomes 10).
    g_tradeColors = TradeColorTable {};
    // The table has just been emptied, so the colours expected below can only come from the file.
    LoadLinkTimeoutAndColors(GetSysColor(COLOR_BTNFACE));
    LoadTradeSettings();
    ReadAccountSwitches();
    EXPECT_EQ(g_quickHideKey.virtualKey, 'Q');
    EXPECT_EQ(g_quickHideKey.comboKey, 6);
    EXPECT_EQ(g_accountSwitches.fastCheck, 1);
    EXPECT_EQ(g_accountSwitches.info, 1);
    EXPECT_EQ(g_tradeColors.Active()[4], RGB(10, 20, 30));
    EXPECT_EQ(g_linkState.replyTimeout, 60);
    EXPECT_EQ(g_tradeSettings.quoteSeconds, 10);
    // The start-up check raises the value in memory only; the file still has the 2 the customer
    // entered.
    EXPECT_EQ(Ini("HQUPDATE", "TIME"), "2");
    EXPECT_EQ(g_tradeSettings.lockMinutes, 7);
}

// Each case types one or two values out of range and checks which box appears, that the dialog
// stays open and what was already written by then.
TEST_F(PersonalSet, RefusedValuesShowTheirBoxesAndKeepTheDialogOpen)
{
    // boxes lists the exact trade boxes and platformBoxes counts the others. A refused timeout
    // leaves the hot key unwritten, while a refused idle time or quote interval comes after it was
    // written. In the last case both 9 and 11 are out of range: the quote still raises its
    // platform box, but the only trade box is the one for the timeout.
    struct Case {
        const char *idle, *timeout, *quote;
        std::vector<std::string> boxes;
        int platformBoxes;
        bool hotKeyWritten;
    } cases[] = {
        {"5", "500", "5", {"委托查询超时时间请设置在 10 至 120 间."}, 0, false},
        {"1", "25", "5", {"请确定闲置几分钟后锁屏(不小于2分钟)"}, 0, true},
        {"5", "25", "11", {"请确定行情刷新间隔时间(不小于1秒,不大于10秒)"}, 1, true},
        {"5", "9", "11", {"委托查询超时时间请设置在 10 至 120 间."}, 1, false},
    };
    for (const Case& c : cases) {
        dir.write("V0002/newmodem.ini", "");
        g_boxes.clear();
        platformBoxes.clear();
        CPersonalSetDlg d;
        bool open = false;
        const int r = Run(d, [&] {
            Edit(d, CPersonalSetDlg::IDC_IDLE)->setText(QString::fromLatin1(c.idle));
            Edit(d, CPersonalSetDlg::IDC_TIMEOUT)->setText(QString::fromLatin1(c.timeout));
            Edit(d, CPersonalSetDlg::IDC_QUOTE)->setText(QString::fromLatin1(c.quote));
            d.OnOK();
            // Noted inside the step, because Run closes a dialog that is still open right
            // afterwards.
            open = d.isVisible();
        });
        EXPECT_TRUE(open) << c.timeout;
        EXPECT_NE(r, IDOK);
        EXPECT_EQ(g_boxes, c.boxes) << c.idle << " " << c.timeout << " " << c.quote;
        EXPECT_EQ(int(platformBoxes.size()), c.platformBoxes) << c.quote;
        EXPECT_EQ(Ini("HOTKEY", "VexloVIRTKEY") != "<none>", c.hotKeyWritten) << c.timeout;
        // Neither the timeout nor the colours reach the file in any of these cases, even where the
        // hot key did.
        EXPECT_EQ(Ini("OTHER", "TIMEOUT"), "<none>");
        EXPECT_EQ(Ini("COLOR", "index"), "<none>");
    }
    // 3 minutes are accepted here; the next start reads them as 5.
    CPersonalSetDlg d;
    Run(d, [&] {
        Edit(d, CPersonalSetDlg::IDC_IDLE)->setText(QStringLiteral("3"));
        d.OnOK();
    });
    // 3 * 60000 = 180000 ms applies to the running program; only LoadTradeSettings below lifts the
    // value to 5 minutes.
    EXPECT_EQ(g_idleLockInterval, 3 * 60000);
    LoadTradeSettings();
    EXPECT_EQ(g_tradeSettings.lockMinutes, 5);
}

TEST_F(PersonalSet, DefaultsAndTheGreyOfTheScheme)
{
    // First the customer declines the question, which must leave the file without a colour index.
    g_boxAnswer = IDCANCEL;
    {
        CPersonalSetDlg d;
        const int r = Run(d, [&] { d.OnDefaults(); });
        EXPECT_NE(r, IDOK);
        EXPECT_EQ(Ini("COLOR", "index"), "<none>");
    }
    g_boxAnswer = IDOK;
    // Starts from own colours: index=1 selects them and index3 holds one. The defaults must set
    // the selection back to 0 without touching the stored slot.
    dir.write("V0002/newmodem.ini", "[COLOR]\r\nindex=1\r\nindex3=255\r\n");
    g_tradeColors = TradeColorTable {};
    LoadLinkTimeoutAndColors(GetSysColor(COLOR_BTNFACE));
    CPersonalSetDlg d;
    EXPECT_EQ(Run(d, [&] { d.OnDefaults(); }), IDOK);
    EXPECT_EQ(g_boxes.back(), "确定使用缺省值吗?");
    EXPECT_EQ(Ini(section, "LOCKTIME"), "2");
    EXPECT_EQ(Ini("COLOR", "index"), "0");
    EXPECT_EQ(Ini("COLOR", "index3"), "255"); // the own colours stay
    EXPECT_EQ(Ini("OTHER", "MULTI"), "1");
    EXPECT_EQ(Ini("OTHER", "TIMEOUT"), "25");
    EXPECT_EQ(Ini("HQUPDATE", "TIME"), "10");
    EXPECT_EQ(Ini(section, "GPAUTOCONFIRM"), "1");
    // The default of 2 minutes written as LOCKTIME, in milliseconds.
    EXPECT_EQ(g_idleLockInterval, 120000);
    EXPECT_EQ(g_tradeColors.index, 0);
    // The built-in scheme with the button face in place of its grey.
    EXPECT_EQ(g_tradeColors.Active()[1], GetSysColor(COLOR_BTNFACE));
    // The shared brush colours are checked right after the dialog closes, with no reload in
    // between, so the defaults have to reach them at once.
    EXPECT_EQ(SharedDialogBrushColour(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(SharedEditBrushColour(), RGB(255, 255, 255));
    // Opened again, it shows the built-in colours; OK makes them the own ones.
    CPersonalSetDlg again;
    Run(again, [&] {
        EXPECT_EQ(again.SliderColour(), GetSysColor(COLOR_BTNFACE)); // radio 0: slot 1
        again.OnOK();
    });
    EXPECT_EQ(Ini("COLOR", "index"), "1");
    // The file had no index5 before, so this value was written by OK from the built-in scheme. As
    // a COLORREF, 0xA56D39 has red 0x39, green 0x6D and blue 0xA5, and it is stored in decimal as
    // 10841401.
    EXPECT_EQ(Ini("COLOR", "index5"), std::to_string(0xA56D39));
}

// A slot is taken only if its whole text is a number that fits a colour. Letters, a value too
// large for 32 bits, a negative number and digits followed by a letter each leave the built-in
// colour of that slot, and a bad slot does not stop the later ones: index6=255 is still read.
TEST_F(PersonalSet, ColourSlotsThatAreNoColourKeepTheBuiltInOnes)
{
    dir.write("V0002/newmodem.ini",
              "[COLOR]\r\nindex=1\r\nindex2=abc\r\nindex3=99999999999\r\nindex4=-3\r\nindex5=12x\r\nindex6=255\r\n");
    // Starts from a fresh table, so a slot that is refused shows the built-in colour and not one
    // left from SetUp.
    g_tradeColors = TradeColorTable {};
    LoadLinkTimeoutAndColors(GetSysColor(COLOR_BTNFACE));
    const COLORREF* a = g_tradeColors.Active();
    EXPECT_EQ(a[2], 0xFFFFFFu);
    EXPECT_EQ(a[3], 0x000000u);
    EXPECT_EQ(a[4], 0xFAFAFAu);
    EXPECT_EQ(a[5], 0xA56D39u);
    EXPECT_EQ(a[6], 255u);
}

TEST_F(PersonalSet, ColourEditsTakeDigitsOnly)
{
    CPersonalSetDlg d;
    Run(d, [&] {
        QLineEdit* red = Edit(d, CPersonalSetDlg::IDC_RED_EDIT);
        red->setText(QStringLiteral("12"));
        // QLineEdit sends textEdited only for typing, not for setText, so the test emits it by
        // hand to reach the dialog's handler.
        emit red->textEdited(red->text());
        red->setText(QStringLiteral("12a"));
        emit red->textEdited(red->text());
        // The letter is refused by putting back the last good text, and the slider keeps 12.
        EXPECT_EQ(red->text(), QStringLiteral("12"));
        EXPECT_EQ(GetRValue(d.SliderColour()), 12);
        red->setText(QStringLiteral("300"));
        emit red->textEdited(red->text());
        EXPECT_EQ(GetRValue(d.SliderColour()), 12); // above 255: the slider stays
        // A number above 255 is not removed but selected, so the next key typed replaces it.
        EXPECT_EQ(red->selectedText(), QStringLiteral("300"));
        d.OnCancel();
    });
}

// Walks the focus with real key events. Up and Down move through the chosen colour, the three
// sliders and their edits; Left and Right move between the nine colour buttons.
TEST_F(PersonalSet, ArrowKeysWalkTheColourControls)
{
    CPersonalSetDlg d;
    Run(d, [&] {
        d.activateWindow();
        // Activation arrives through the event loop. The loop gives it up to 200 rounds of at most
        // 10 ms, because QApplication::focusWidget() has nothing to report while no window of the
        // program is active.
        for (int i = 0; i < 200 && !d.isActiveWindow(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // If this fails, only the lambda ends, and Run then closes the dialog.
        ASSERT_TRUE(d.isActiveWindow());
        auto radio = [&](int i) { return d.item(CPersonalSetDlg::kRadioIds[i]); };
        QWidget* red = d.item(CPersonalSetDlg::IDC_RED);
        QWidget* redEdit = d.item(CPersonalSetDlg::IDC_RED_EDIT);
        QWidget* green = d.item(CPersonalSetDlg::IDC_GREEN);
        QWidget* greenEdit = d.item(CPersonalSetDlg::IDC_GREEN_EDIT);
        QWidget* blue = d.item(CPersonalSetDlg::IDC_BLUE);
        QWidget* blueEdit = d.item(CPersonalSetDlg::IDC_BLUE_EDIT);
        d.SelectRadio(2);
        radio(2)->setFocus();
        QApplication::processEvents();
        // A slider would normally change its value on an arrow key, so the colour is kept here and
        // compared after the walk.
        const COLORREF before = d.SliderColour();
        // One key press and the widget that must have the focus afterwards. Each step starts where
        // the previous one ended, so the order of the rows matters.
        struct Step {
            Qt::Key key;
            QWidget* focus;
        } steps[] = {
            {Qt::Key_Up, radio(2)},     // nothing above the colours
            {Qt::Key_Down, red},        {Qt::Key_Down, redEdit}, {Qt::Key_Down, green},
            {Qt::Key_Down, greenEdit},  {Qt::Key_Down, blue},    {Qt::Key_Down, blueEdit},
            {Qt::Key_Down, blueEdit},   // nothing below blue
            {Qt::Key_Up, blue},         {Qt::Key_Up, greenEdit}, {Qt::Key_Up, green},
            {Qt::Key_Up, redEdit},      {Qt::Key_Up, red},
            {Qt::Key_Up, radio(2)},     // the colour being edited
        };
        int n = 0;
        for (const Step& s : steps) {
            // Adds the step's index, counted from 0, to the failure message, since many steps
            // share the same key.
            SCOPED_TRACE(n++);
            QWidget* target = QApplication::focusWidget();
            ASSERT_TRUE(target);
            QKeyEvent down(QEvent::KeyPress, s.key, Qt::NoModifier);
            QApplication::sendEvent(target, &down);
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), s.focus);
        }
        // The sliders moved the focus, not their values.
        EXPECT_EQ(d.SliderColour(), before);

        // Left and Right choose the colours and stop at both ends.
        auto key = [&](Qt::Key k, int times) {
            for (int i = 0; i < times; ++i) {
                QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
                QApplication::sendEvent(QApplication::focusWidget(), &down);
                QApplication::processEvents();
            }
        };
        key(Qt::Key_Left, 1);
        EXPECT_EQ(d.CurrentRadio(), 1);
        EXPECT_EQ(QApplication::focusWidget(), radio(1));
        // The sliders follow the selection. Buttons and slots are numbered differently, button 1
        // editing slot 0, so kRadioSlot has to translate.
        EXPECT_EQ(d.SliderColour(), d.EditedColour(CPersonalSetDlg::kRadioSlot[1]));
        // From button 1 the first press reaches 0 and the other two must stay there.
        key(Qt::Key_Left, 3);
        EXPECT_EQ(d.CurrentRadio(), 0);
        EXPECT_EQ(QApplication::focusWidget(), radio(0));
        // Eight presses lead from 0 to 8; the remaining four must neither wrap round nor leave the
        // row.
        key(Qt::Key_Right, 12);
        EXPECT_EQ(d.CurrentRadio(), 8);
        EXPECT_EQ(QApplication::focusWidget(), radio(8));
        // Down from the last colour still goes to its red slider.
        key(Qt::Key_Down, 1);
        EXPECT_EQ(QApplication::focusWidget(), red);
        // Up from the red slider returns to the button selected now, 8, and not to button 2 where
        // the first walk began.
        key(Qt::Key_Up, 1);
        EXPECT_EQ(QApplication::focusWidget(), radio(8));
        d.OnCancel();
    });
}

} // namespace
