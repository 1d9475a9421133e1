// The big-menu page and its pop-up offscreen: the menu tables, one or two
// columns, the keys, clicks and the history, with a picture of the page.

#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "shared/TextConvert.h"
#include "platform/hotkey/HotKey.h"
#include "terminal/shell/bigmenu/BigMenu.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class BigMenuPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        BigMenuHistoryState() = BigMenuHistory{};
        chosen.clear();
        CBigMenuView::ActionHandler() = [this](int kind, int number) { chosen.push_back({kind, number}); };
        CBigMenuPopup::InfoCountSource() = [] { return 3; };
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        CBigMenuView::ActionHandler() = nullptr;
        CBigMenuPopup::InfoCountSource() = nullptr;
    }
    CBigMenuPopup& Popup() { return view.Popup(); }
    void Key(UINT vk) { Popup().ProcessMsg(256, vk, 0); }
    void Paint()
    {
        QImage img(view.size(), QImage::Format_RGB32);
        QPainter p(&img);
        Popup().ProcessMsg(15, reinterpret_cast<WPARAM>(&p), 0);
        last = img;
    }
    void Click(int item, UINT message = 513)
    {
        const QPoint c = Popup().ItemRect(item).center();
        Popup().ProcessMsg(message, static_cast<WPARAM>(c.x() | (c.y() << 16)), 0);
    }

    CBigMenuView view;
    std::vector<std::pair<int, int>> chosen;
    QImage last;
};

TEST(BigMenuTables, SeventeenMenusOverTwoHundredSevenRows)
{
    int rows = 0;
    for (int m = 0; m < kBigMenuCount; ++m) {
        EXPECT_EQ(BigMenus[m].first, rows) << m;
        rows += BigMenus[m].count;
    }
    EXPECT_EQ(rows, kBigMenuRows);
    const int counts[kBigMenuCount] = {11, 19, 6, 8, 12, 22, 26, 6, 20, 14, 13, 14, 14, 9, 4, 5, 4};
    for (int m = 0; m < kBigMenuCount; ++m)
        EXPECT_EQ(BigMenus[m].count, counts[m]) << m;
    EXPECT_STREQ(BigMenuItems[0].text, "1、大盘分析");
    EXPECT_STREQ(BigMenuItems[9].text, "10.系统工具");
    EXPECT_EQ(BigMenuItems[7].kind, 30);
    EXPECT_EQ(BigMenuItems[7].number, 4000);
    EXPECT_EQ(BigMenuItems[6].number, -1);
    EXPECT_EQ(BigMenuItems[BigMenus[6].first + 25].number, 27);
    EXPECT_EQ(BigMenuInfoCount(17, true, true, true), 20);
    EXPECT_EQ(BigMenuInfoCount(40, false, false, false), 17);
}

TEST_F(BigMenuPage, ColumnsKeysAndClicks)
{
    // Menu 10 has 13 items: one column. Menu 9 has 14: two, the 14th on
    // top of the second.
    Popup().SetMenuIndex(10);
    Popup().ProcessMsg(kMsgBigMenuLayout, 0, 0);
    Paint();
    EXPECT_EQ(Popup().Columns(), 1);
    Popup().SetMenuIndex(9);
    Popup().ProcessMsg(kMsgBigMenuLayout, 0, 0);
    Paint();
    ASSERT_EQ(Popup().Columns(), 2);
    EXPECT_EQ(Popup().ItemRect(13).top(), 60);
    EXPECT_GT(Popup().ItemRect(13).left(), Popup().ItemRect(0).right());
    struct Step {
        int from;
        UINT key;
        int to;
    } const steps[] = {{0, kVkRight, 13}, {1, kVkRight, 1}, {13, kVkLeft, 0}, {5, kVkLeft, 5},
                       {0, kVkUp, 13},    {13, kVkDown, 0}, {3, kVkDown, 4}};
    for (const Step& s : steps) {
        Popup().SetCurSel(s.from);
        Key(s.key);
        EXPECT_EQ(Popup().CurSel(), s.to) << s.from << " " << s.key;
    }
    // A click on another item only moves; on the selected one it chooses.
    Popup().SetCurSel(0);
    Click(2);
    EXPECT_EQ(Popup().CurSel(), 2);
    EXPECT_TRUE(chosen.empty());
    Click(2);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], std::make_pair(30, 4119));
    // An action leaves the history; a double click chooses at once.
    EXPECT_EQ(BigMenuHistoryState().used, 0);
    Click(12, 515);
    EXPECT_EQ(chosen.back(), std::make_pair(30, 4106));
    // Resizing lays the items out from the new width.
    const int before = Popup().ItemRect(0).left();
    view.resize(1200, 600);
    QApplication::processEvents();
    Paint();
    EXPECT_GT(Popup().ItemRect(0).left(), before);
}

TEST_F(BigMenuPage, SubMenusKeepAHistoryOfTenPairs)
{
    Popup().SetMenuIndex(0);
    Popup().ProcessMsg(kMsgBigMenuLayout, 0, 0);
    Paint();
    // Enter on 技术分析 opens menu 4.
    Popup().SetCurSel(3);
    Key(VK_RETURN);
    EXPECT_EQ(Popup().Menu(), 4);
    EXPECT_EQ(BigMenuHistoryState().used, 2);
    // A period keeps its number; menu 5 comes next.
    Paint();
    Popup().SetCurSel(1);
    Key(VK_RETURN);
    EXPECT_EQ(view.keptNumber, 5);
    // Ten pairs at most: only the first eight of these fit after the first two.
    for (int i = 0; i < 12; ++i)
        PushBigMenuHistory(1, i);
    EXPECT_EQ(BigMenuHistoryState().used, 20);
    // Escape pops the last pair: that menu with that selection.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &esc);
    EXPECT_EQ(Popup().Menu(), 1);
    EXPECT_EQ(Popup().CurSel(), 7);
    EXPECT_EQ(BigMenuHistoryState().used, 18);
    // Menu 8 counts the configured information entries.
    CBigMenuPopup::InfoCountSource() = [] { return BigMenuInfoCount(17, true, true, true); };
    Popup().SetMenuIndex(8);
    EXPECT_EQ(Popup().Count(), 20);
    EXPECT_EQ(Popup().Columns(), 2);
    SendMessage(view.GetSafeHwnd(), kMsgBigMenuReset, 0, 0);
    EXPECT_EQ(Popup().Menu(), 0);
    EXPECT_EQ(BigMenuHistoryState().used, 0);
    Paint();
    const char* build = std::getenv("QOR_BUILD_DIR");
    QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    root.mkpath(u"gallery"_qs);
    last.save(root.filePath(u"gallery/big_menu.png"_qs));
    Popup().SetMenuIndex(6);
    Popup().ProcessMsg(kMsgBigMenuLayout, 0, 0);
    Paint();
    last.save(root.filePath(u"gallery/big_menu_two_columns.png"_qs));
}

} // namespace

namespace {

// Menu 8 names the configured information menus, then the information tree,
// the service and the plug-in information where they are on.
TEST(BigMenuInformation, TheRowsNameWhatTheMenuHolds)
{
    ProgramFolderSettings& ps = ProgramSettings();
    const ProgramFolderSettings saved = ps;
    ps.infoMenuCount = 3; // two configured and the urgent entry
    ps.infoMenu[0].title = "公司公告";
    ps.infoMenu[1].title = "券商研究";
    Shell().connect.hasInfo = 1;
    Shell().connect.hasWebInfo = 0;
    Shell().connect.webInfoUrl.clear();
    UserSettings().EXTERNINFO = 1;
    CBigMenuView view;
    CBigMenuPopup& popup = view.Popup();
    popup.SetMenuIndex(8);
    ASSERT_EQ(popup.Count(), 4);
    const int first = BigMenus[8].first;
    const char* want[] = {"1、公司公告", "2、券商研究", "3、财经资讯树", "4、外挂资讯"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(BigMenuItems[first + i].text, want[i]) << i;
    ps = saved;
    Shell().connect = ConnectConfig{};
    UserSettings().EXTERNINFO = 0;
}

} // namespace

namespace {

// Under QOR_UI_LOG the page writes its items where the screen shows them,
// the selected one marked "*", again when the selection or the page
// changes: the end-to-end sweep clicks the items it reads there.
TEST(BigMenuUiLog, TheItemsOfEachPageWhereTheScreenShowsThem)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const QString path = logs.filePath(u"ui.log"_qs);
    setenv("QOR_UI_LOG", path.toLocal8Bit().constData(), 1);
    plat::InstallUiLog();
    BigMenuHistoryState() = BigMenuHistory{};
    CBigMenuPopup::InfoCountSource() = [] { return 3; };
    const auto lastItems = [&] {
        QFile f(path);
        QStringList last;
        if (f.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
                if (line.startsWith(u"items\tCBigMenuPopup\t"_qs))
                    last = line.split(u'\t');
        return last;
    };
    const auto settle = [&](const QStringList& before) {
        for (int i = 0; i < 50 && lastItems() == before; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return lastItems();
    };
    {
        CBigMenuView view;
        view.resize(800, 600);
        view.show();
        const auto place = [&](int i) {
            const QRect r = view.Popup().ItemRect(i);
            const QPoint at = view.mapToGlobal(r.topLeft());
            return u"%1,%2,%3,%4"_qs.arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
        };
        const auto shown = [](int row) { return plat::DecodeText(950, ConvertText(BigMenuItems[row].text)); };
        QStringList fields = settle({});
        ASSERT_EQ(fields.size(), 4 + BigMenus[0].count);
        EXPECT_EQ(fields[2], plat::DecodeText(950, ConvertText(BigMenuTitles[0])));
        EXPECT_EQ(fields[4], u"*"_qs + shown(0) + u"@"_qs + place(0));
        EXPECT_EQ(fields[5], shown(1) + u"@"_qs + place(1));
        // Down moves the mark; Enter opens 报价分析.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&view, &down);
        fields = settle(fields);
        EXPECT_EQ(fields[4], shown(0) + u"@"_qs + place(0));
        EXPECT_EQ(fields[5], u"*"_qs + shown(1) + u"@"_qs + place(1));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        fields = settle(fields);
        ASSERT_EQ(fields.size(), 4 + BigMenus[2].count);
        EXPECT_EQ(fields[2], plat::DecodeText(950, ConvertText(BigMenuTitles[2])));
        EXPECT_EQ(fields[4], u"*"_qs + shown(BigMenus[2].first) + u"@"_qs + place(0));
    }
    CBigMenuPopup::InfoCountSource() = nullptr;
    BigMenuHistoryState() = BigMenuHistory{};
    unsetenv("QOR_UI_LOG");
}

} // namespace
