// The views' child frame: always maximised, permanent frames, its menu with
// web-page pop-ups from connect.cfg, and the maximum size the frame allows.

#include "shared/TextConvert.h"
#include "shared/controls/ChildFrame.h"
#include "tests/support/TempFolder.h"
#include "tests/shared/controls/ControlTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Registers the two menus that frames load, 7 items under 128 and 9 under 550, and offers an MDI
// area to hold the frames. The menu test's expected counts build on those two numbers.
struct FrameFixture : ::testing::Test {
    void SetUp() override
    {
        CNewMenu::RegisterMenuResource(128, [](CNewMenu& m) {
            for (UINT id = 1; id <= 7; ++id)
                m.AppendMenu(CNewMenu::MF_STRING, 100 + id, "item");
        });
        CNewMenu::RegisterMenuResource(550, [](CNewMenu& m) {
            for (UINT id = 1; id <= 9; ++id)
                m.AppendMenu(CNewMenu::MF_STRING, 200 + id, "simple");
        });
        area.resize(640, 480);
        area.show();
    }
    // Delivers queued events, so that state changes a frame makes in answer to a request have
    // happened before they are checked.
    static void Settle() { QApplication::processEvents(); }
    QMdiArea area;
    OwnerWindow shell;
};

// Entry 1 is given an empty URL on purpose: the menu shows such an entry as a separator. With n of
// 0 the list keeps its title but has no entries.
WebPageList Pages(int n, const char* title = "券商网")
{
    WebPageList list{title, {}};
    for (int i = 0; i < n; ++i)
        list.entries.push_back({"page" + std::to_string(i), i == 1 ? "" : "http://example.invalid/" + std::to_string(i)});
    return list;
}

TEST_F(FrameFixture, StaysMaximisedAndPermanentFramesStay)
{
    auto* frame = new CChildFrame;
    CChildFrame::Settings s;
    ASSERT_TRUE(frame->Create(&area, new QWidget, s));
    Settle();
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowSystemMenuHint);
    // Both commands would take an ordinary window out of the maximised state; here they must leave
    // it as it was.
    for (UINT sc : {CChildFrame::SC_MINIMIZE, CChildFrame::SC_RESTORE}) {
        SendMessage(frame->GetSafeHwnd(), WM_SYSCOMMAND, sc, 0);
        Settle();
        EXPECT_TRUE(frame->isMaximized()) << sc;
    }
    // Even a direct request from the platform comes back maximised.
    frame->showNormal();
    Settle();
    EXPECT_TRUE(frame->isMaximized());

    // A permanent frame has to refuse the system command as well as a direct close(). The QPointer
    // turns null once the frame is destroyed, which makes survival testable.
    frame->SetPermanent(true);
    QPointer<CChildFrame> alive(frame);
    SendMessage(frame->GetSafeHwnd(), WM_SYSCOMMAND, CChildFrame::SC_CLOSE, 0);
    EXPECT_FALSE(frame->close());
    Settle();
    ASSERT_TRUE(alive);
    frame->SetPermanent(false);
    SendMessage(frame->GetSafeHwnd(), WM_SYSCOMMAND, CChildFrame::SC_CLOSE, 0);
    // Closing only schedules the deletion, so the deferred delete event is delivered by hand
    // before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST_F(FrameFixture, MenuWithWebPages)
{
    // Each non-empty list adds one pop-up ahead of the last two menu items. In normal mode 7 items
    // and two lists give 9, with the first pop-up at 5; in simple mode 9 items give 11, with the
    // first at 7.
    struct Case {
        bool simple;
        int first, second;
        int items;      // top-level items
        int firstAt;    // position of the first pop-up, -1 none
    } cases[] = {
        {false, 0, 3, 7, -1}, {false, 3, 0, 8, 5}, {false, 3, 2, 9, 5}, {true, 3, 2, 11, 7}, {false, 25, 0, 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.simple << " " << c.first << " " << c.second);
        auto* frame = new CChildFrame;
        CChildFrame::Settings s;
        s.simpleMode = c.simple;
        s.first = Pages(c.first);
        s.second = Pages(c.second, "second");
        s.commandTarget = shell.GetSafeHwnd();
        ASSERT_TRUE(frame->Create(&area, new QWidget, s));
        CNewMenu& m = frame->GetMenu();
        EXPECT_EQ(m.GetMenuItemCount(), c.items);
        if (c.firstAt < 0) {
            for (int i = 0; i < m.GetMenuItemCount(); ++i)
                EXPECT_EQ(m.GetSubMenu(i), nullptr);
        } else {
            CNewMenu* web = m.GetSubMenu(c.firstAt);
            ASSERT_NE(web, nullptr);
            EXPECT_EQ(m.GetMenuString(c.firstAt), std::string(ConvertText("券商网")));
            // A pop-up holds 20 pages at most, so the case with 25 entries shows 20.
            EXPECT_EQ(web->GetMenuItemCount(), std::min(c.first, 20));
            EXPECT_TRUE(web->IsSeparator(1));
            EXPECT_EQ(web->GetMenuItemID(0), CChildFrame::kFirstWebCommand);
            // Command ids follow the entry's index, and the separator at 1 uses up its number.
            // Entry 2 is therefore first command + 2, not + 1.
            EXPECT_EQ(web->GetMenuItemID(2), CChildFrame::kFirstWebCommand + 2);
            if (c.second > 0) {
                CNewMenu* second = m.GetSubMenu(c.firstAt + 1);
                ASSERT_NE(second, nullptr);
                EXPECT_EQ(second->GetMenuItemID(0), CChildFrame::kSecondWebCommand);
            }
            // Clearing the log first makes the count below cover this one choice. The queue is
            // pumped before counting, so a posted command is included.
            shell.messages.clear();
            web->Choose(2);
            plat::PumpMessages();
            ASSERT_EQ(shell.count(WM_COMMAND), 1);
            EXPECT_EQ(LOWORD(shell.messages.back().wParam), CChildFrame::kFirstWebCommand + 2);
        }
        frame->close();
    }
}

TEST_F(FrameFixture, WebPagesFromConnectCfg)
{
    qortest::TempFolder dir;
    const std::string cfg = dir.path().string() + "/connect.cfg";
    {
        std::ofstream f(cfg);
        // Both counts are out of range: 25 must be cut to 20 and -4 must give an empty list.
        f << "[Other]\nWebPageNum=25\nWebPageNum2=-4\n";
        for (int i = 0; i < 25; ++i)
            f << "WebPageStr" << (i < 10 ? "0" : "") << i << "=" << std::string(60, 'n') << "\nWebPageURL"
              << (i < 10 ? "0" : "") << i << "=" << (i == 3 ? "" : "http://example.invalid/") << "\n";
    }
    WebPageList first, second;
    LoadWebPageLists(cfg.c_str(), first, second);
    EXPECT_EQ(first.title, "券商网");
    ASSERT_EQ(first.entries.size(), 20u);
    // The 60-character name is cut to 48. Entry 3, with no address, keeps its place with an empty
    // URL instead of being dropped.
    EXPECT_EQ(first.entries[0].name.size(), 48u);
    EXPECT_TRUE(first.entries[3].url.empty());
    EXPECT_TRUE(second.entries.empty());
    // The list still holds 20 entries from the load above, so an empty result shows that a missing
    // file clears old content.
    LoadWebPageLists((dir.path().string() + "/missing.cfg").c_str(), first, second);
    EXPECT_TRUE(first.entries.empty());
    LoadWebPageLists(nullptr, first, second);
    EXPECT_TRUE(first.entries.empty());
}

TEST_F(FrameFixture, MaximumSizeFromTheMainFrame)
{
    for (bool simple : {false, true}) {
        auto* frame = new CChildFrame;
        CChildFrame::Settings s;
        s.simpleMode = simple;
        // Returning true tells the frame to use the size written into the argument. Simple mode
        // takes 20 off the height only, so 500 x 300 becomes 500 x 280.
        s.maxChildSize = [](QSize& size) {
            size = QSize(500, 300);
            return true;
        };
        ASSERT_TRUE(frame->Create(&area, new QWidget, s));
        EXPECT_EQ(frame->MaxTrackSize(), QSize(500, simple ? 280 : 300));
        EXPECT_EQ(frame->maximumSize(), QSize(500, simple ? 280 : 300));
        frame->close();
    }
    // With no callback in the settings there is no limit, reported as an empty size.
    auto* frame = new CChildFrame;
    ASSERT_TRUE(frame->Create(&area, new QWidget, {}));
    EXPECT_TRUE(frame->MaxTrackSize().isEmpty());
    EXPECT_FALSE(CChildFrame().Create(nullptr, nullptr, {}));
}

// A view that closes its frame from inside a resize.
class ClosingView : public QWidget {
protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The cast gives null while the view has no MDI frame as its parent, so early resizes do
        // nothing.
        if (auto* f = qobject_cast<QMdiSubWindow*>(parentWidget()))
            f->close();
    }
};

TEST_F(FrameFixture, ClosedDuringAResize)
{
    auto* frame = new CChildFrame;
    QPointer<CChildFrame> alive(frame);
    ASSERT_TRUE(frame->Create(&area, new QWidget, {}));
    // The closing view replaces the plain one only after Create has succeeded, so the close comes
    // from a resize and not from the creation itself.
    frame->setWidget(new ClosingView);
    area.resize(700, 500);
    frame->resize(300, 200);
    Settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    // The area lays out its windows once more after the frame is gone, which would show up a
    // leftover reference to it.
    area.resize(600, 400);
    Settle();
}

TEST_F(FrameFixture, Screenshot)
{
    auto* frame = new CChildFrame;
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    ASSERT_TRUE(frame->Create(&area, view, {}));
    frame->setWindowTitle(u"view"_qs);
    Settle();
    const QImage image = area.grab().toImage();
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    ASSERT_TRUE(image.save(root.filePath(u"gallery/child_frame.png"_qs), "PNG"));
    // A maximised frame fills the viewport exactly, with no border left around it.
    EXPECT_EQ(frame->geometry().size(), area.viewport()->size());
}

} // namespace
