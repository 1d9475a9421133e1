/*
 * Shows a message box, dialogs, a menu and a main window with the UI log switched on, then reads
 * the log file back and compares its tab-separated lines. The fixture gives each test its own
 * temporary folder, names a file there through QOR_UI_LOG and installs the log. The box hook and
 * the variable belong to the whole process, so teardown takes both away. Lines that Qt triggers
 * later, from its event loop, are polled for with a time limit instead of being read at once.
 */
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiLog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// A file that does not exist yet gives an empty list, so a test may poll before the first line is
// written. Empty parts are skipped, so the newline at the end adds no entry to the counts below.
QStringList LogLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

class UiLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ui.log"));
        // NothingIsWrittenWithoutTheVariable takes the variable away after the install and still
        // expects silence, so the log has to look at it later than InstallUiLog.
        setenv("QOR_UI_LOG", path.toLocal8Bit().constData(), 1);
        plat::InstallUiLog();
    }
    void TearDown() override
    {
        // An empty hook replaces the lambda a test left behind, which would otherwise answer the
        // boxes of later tests.
        plat::SetMessageBoxHook({});
        unsetenv("QOR_UI_LOG");
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(UiLogTest, BoxesWindowsAndMenusWriteTheirTexts)
{
    // Answers the box in place of a person, so MessageBoxA returns without a click.
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    // Big5 bytes of the caption and the body, as the programs pass them.
    MessageBoxA(nullptr, "\xb3\x73\xb1\xb5\xa5\xa2\xb1\xd1\n\xad\xab\xb8\xd5", "QorW", MB_OK);

    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("條件選股"));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("選股周期"), &dlg));
    layout->addWidget(new QPushButton(QStringLiteral("執行選股"), &dlg));
    // Hidden before the dialog is shown: its text must be missing from the window line, which ends
    // with the two visible texts.
    auto* hiddenLabel = new QLabel(QStringLiteral("看不見"), &dlg);
    layout->addWidget(hiddenLabel);
    hiddenLabel->hide();
    dlg.show();
    // A title changed while the window is shown gets a line of its own, and the hidden line after
    // it carries the new title.
    dlg.setWindowTitle(QStringLiteral("條件選股 - 1"));
    dlg.hide();

    QMenu menu(QStringLiteral("功能"));
    menu.addAction(QStringLiteral("打開"));
    menu.addSeparator();
    menu.addMenu(QStringLiteral("分類股票"));
    menu.addAction(QStringLiteral("刪除"))->setEnabled(false);
    // popup returns at once, where exec would block, so the places can be read while the menu is
    // open.
    menu.popup(QPoint(10, 10));
    const QRect placed = menu.geometry();
    QStringList places;
    // Works out the expected places from the menu itself, in screen coordinates, one per action
    // with the separator included. A disabled action at 12,80 that is 90 wide and 20 high gives
    // "!12,80,90,20".
    for (QAction* a : menu.actions()) {
        const QRect r = menu.actionGeometry(a);
        const QPoint at = menu.mapToGlobal(r.topLeft());
        places << QStringLiteral("%1%2,%3,%4,%5").arg(a->isEnabled() ? QString() : QStringLiteral("!"))
                      .arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
    }
    menu.hide();

    const QStringList lines = LogLines(path);
    // Box, window, title, hidden and menu make five; hiding the menu adds none. The check is fatal
    // because the lines are indexed below.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    // The newline in the body comes out as a space, which keeps the entry on one line.
    EXPECT_EQ(lines[0], QStringLiteral("box\tQorW\t連接失敗 重試"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("window\tQDialog\t條件選股\t"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t選股周期 | 執行選股"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("title\tQDialog\t條件選股 - 1"));
    EXPECT_EQ(lines[3], QStringLiteral("hidden\tQDialog\t條件選股 - 1"));
    // A separator is written as "-" and a submenu with ">" before its text. The disabled item
    // shows only in its place, not in its text.
    EXPECT_EQ(lines[4], QStringLiteral("menu\t功能\t打開 | - | >分類股票 | 刪除\t%1,%2,%3,%4\t")
                            .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height()) +
                            places.join(QStringLiteral(" | ")));
    EXPECT_TRUE(places.last().startsWith(u'!'));
}

// What a test clicks: a toolbar's buttons and a tree's items by their
// places in the window, written when shown and again when a scroll moves
// them; and the texts of a form shown in a marked pane, combo items too.
TEST_F(UiLogTest, PlacesOfToolbarsAndTreesAndTheTextsOfPanes)
{
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("網上交易"));
    auto* bar = frame.addToolBar(QStringLiteral("bar"));
    bar->addAction(QStringLiteral("刷新"))->setToolTip(QStringLiteral("刷新"));
    auto* panes = new QWidget;
    // Marks the container whose children are logged as panes; the form's texts are expected on a
    // "pane" line because it sits in here.
    panes->setProperty(plat::kUiLogPanes, true);
    auto* layout = new QHBoxLayout(panes);
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    // Forty rows are meant to overflow a window 300 pixels high, so that the scroll below has
    // somewhere to go.
    for (int i = 0; i < 40; ++i)
        new QTreeWidgetItem(tree, {QStringLiteral("項目%1").arg(i)});
    layout->addWidget(tree);
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->addWidget(new QLabel(QStringLiteral("幣種:")));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("人民幣"), QStringLiteral("美元")});
    formLayout->addWidget(combo);
    // Hidden now and shown after the frame, so the pane line comes from the form's own show.
    form->hide();
    layout->addWidget(form);
    frame.setCentralWidget(panes);
    frame.resize(400, 300);
    frame.show();
    form->show();
    auto lines = [&] { return LogLines(path); };
    // Reads the file anew on each call, which makes it fit for polling. Both texts must be found
    // in the same line.
    auto has = [&](const QString& start, const QString& part) {
        for (const QString& l : lines())
            if (l.startsWith(start) && l.contains(part))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(u"places\tQToolBar"_qs, u"刷新@"_qs); }, 5000))
        << lines().join(u'\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(u"places\tQTreeWidget\t網上交易"_qs, u"項目39@"_qs); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(u"pane\tQWidget\t網上交易"_qs, u"幣種: | 人民幣 / 美元"_qs); }, 5000))
        << lines().join(u'\n').toStdString();
    // A scroll writes the items' new places.
    const qsizetype before = lines().size();
    // The count was taken just before, so only lines written because of the scroll can end the
    // wait.
    tree->scrollToBottom();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines().size() > before; }, 5000));
    EXPECT_TRUE(lines().last().startsWith(u"places\tQTreeWidget"_qs));
}

TEST_F(UiLogTest, NothingIsWrittenWithoutTheVariable)
{
    unsetenv("QOR_UI_LOG");
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    MessageBoxA(nullptr, "x", "QorW", MB_OK);
    QDialog dlg;
    dlg.show();
    dlg.hide();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
