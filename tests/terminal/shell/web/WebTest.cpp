// The web links: how a link of webinfo.ini becomes an address, the "服务"
// tree as the file builds it, and a link opened from the running frame
// reaching a real HTTP server (python3 -m http.server logs what it was
// asked) in the web view, with the view's keys and the link dialog.

#include "tests/support/TempFolder.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/options/ExternPage.h"
#include "terminal/shell/trees/WebTree.h"
#include "terminal/shell/web/IEBrowserView.h"
#include "terminal/shell/web/WebBrowser2.h"
#include "terminal/shell/web/WebLinkDlg.h"
#include "terminal/shell/web/WebLinks.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The widgets have no meta-object of their own: found by their C++ class.
template <class T>
std::vector<T*> ChildrenOf(QWidget* root)
{
    std::vector<T*> found;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            found.push_back(t);
    return found;
}

QString ShownWeb(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

TEST(WebLinks, FillOnlyTheFirstCodeAndThePasswordOnlyIntoHttps)
{
    struct Case {
        const char* link;
        const char* code;
        const char* expected;
    } cases[] = {
        {"http://h/q?code=xxxxxx", "600000", "http://h/q?code=600000"},
        {"http://h/q?a=xxxxxx&b=xxxxxx", "600000", "http://h/q?a=600000&b=xxxxxx"},
        {"http://h/plain.html", "600000", "http://h/plain.html"},
        {"http://h/q?code=xxxxxx", "", "http://h/q?code=xxxxxx"},
        {"http://h/u?n=qor_username&p=qor_password", "600000", "http://h/u?n=demo&p="},
        {"https://h/u?n=qor_username&p=qor_password", "600000", "https://h/u?n=demo&p=secret"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillWebLink(c.link, c.code, "demo", "secret", false), c.expected) << c.link;
    EXPECT_EQ(FillWebLink("http://h/u?p=qor_password", "", "demo", "secret", true), "http://h/u?p=secret");
}

TEST(WebLinks, LongAddressesAreCutOnACharacterBoundary)
{
    const std::string ascii(300, 'a');
    EXPECT_EQ(CutToWebSlot(ascii).size(), 254u);
    // 253 bytes, then a double-byte character that would end at 255.
    const std::string mixed = std::string(253, 'a') + "中文";
    EXPECT_EQ(CutToWebSlot(mixed), std::string(253, 'a'));
    EXPECT_EQ(CutToWebSlot(std::string(252, 'a') + "中文"), std::string(252, 'a') + "中");
}

class WebTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFrameGlobals(program); }
    qortest::TempFolder program;
};

// Nodes read their children from "S*i"; a missing section gives children
// with empty texts; images follow the kind of link; only the first root
// with children is expanded.
TEST_F(WebTreeTest, LinksFollowTheSectionsOfTheFile)
{
    program.write("webinfo.ini", "[root]\r\ncount=3\r\n"
                                 "[0]\r\ntext0=Stock\r\nnode0=2\r\ntext1=Missing\r\nnode1=2\r\n"
                                 "text2=Plain\r\nurl2=http://h/plain.html\r\n"
                                 "[0*0]\r\ntext0=Code\r\nurl0=http://h/q?code=xxxxxx\r\n"
                                 "text1=News\r\nurl1=http://h/news\r\n");
    CWebTree tree;
    tree.LoadLinks();
    QTreeWidget* t = tree.Tree();
    ASSERT_EQ(t->topLevelItemCount(), 3);
    QTreeWidgetItem* stock = t->topLevelItem(0);
    ASSERT_EQ(stock->childCount(), 2);
    EXPECT_EQ(stock->child(0)->text(0), u"Code"_qs);
    EXPECT_EQ(stock->child(1)->text(0), u"News"_qs);
    QTreeWidgetItem* missing = t->topLevelItem(1);
    ASSERT_EQ(missing->childCount(), 2);
    EXPECT_EQ(missing->child(0)->text(0), QString());
    EXPECT_TRUE(stock->isExpanded());
    EXPECT_FALSE(missing->isExpanded());
    auto image = [](QTreeWidgetItem* i) { return i->data(0, Qt::UserRole + 3).toInt(); };
    // Reading order: Stock, Code, News, Missing, its two, Plain.
    EXPECT_EQ(tree.Links().size(), 7u);
    EXPECT_EQ(CTreePanel::ItemData(stock->child(0)), 1u);
    EXPECT_EQ(CTreePanel::ItemData(t->topLevelItem(2)), 6u);
    EXPECT_EQ(image(stock), 0);
    EXPECT_EQ(image(missing), 0);
    EXPECT_EQ(image(stock->child(0)), 1);
    EXPECT_EQ(image(stock->child(1)), 2);
    EXPECT_EQ(image(t->topLevelItem(2)), 2);
    EXPECT_EQ(tree.Links()[1], "http://h/q?code=xxxxxx");
}

// More than 1,000 links: the rest are ignored, so no item's data reaches the
// frame's numbered actions.
TEST_F(WebTreeTest, AThousandLinksAtMost)
{
    std::string ini = "[root]\r\ncount=1200\r\n[0]\r\n";
    for (int i = 0; i < 1200; ++i)
        ini += "text" + std::to_string(i) + "=L" + std::to_string(i) + "\r\nurl" + std::to_string(i) + "=http://h/" +
               std::to_string(i) + "\r\n";
    program.write("webinfo.ini", ini);
    CWebTree tree;
    tree.LoadLinks();
    EXPECT_EQ(tree.Links().size(), 1000u);
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 1000);
    EXPECT_EQ(CTreePanel::ItemData(tree.Tree()->topLevelItem(999)), 999u);
}

// A view of the test that shows one security (or none).
class CStockView : public QWidget, public plat::Wnd, public CTerminalView {
public:
    CStockView() { ViewRegistry().AddView("chart", this); }
    ~CStockView() override { ViewRegistry().RemoveView(this); }
    QWidget* widget() override { return this; }
    ViewClass GetViewClass() const override { return ViewClass::Com; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    void ActivateFrame(int) override { ActivateChildFrameOf(this); }
    int GetCurrentStock() override { return stock; }
    int stock = -1;
};

// python3's HTTP server on 127.0.0.1; every request it logs is kept.
class HttpLog {
public:
    bool Start(const QString& folder)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(u"python3"_qs, {u"-u"_qs, u"-m"_qs, u"http.server"_qs, u"0"_qs, u"--bind"_qs,
                                        u"127.0.0.1"_qs, u"--directory"_qs, folder});
        if (!m_process.waitForStarted(10000))
            return false;
        static const QRegularExpression port(u"port (\\d+)"_qs);
        return SpinUntil([&] {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            const auto m = port.match(m_out);
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
            return m_port > 0;
        }, 30000); // python's start can be slow on a loaded machine
    }
    ~HttpLog()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_port; }
    // Waits until a request line with the path arrives.
    bool Asked(const QString& path)
    {
        return SpinUntil([&] {
            m_err += QString::fromUtf8(m_process.readAllStandardError());
            return m_err.contains(u"\"GET "_qs + path + u" HTTP"_qs);
        });
    }
    QString Log() const { return m_err; }

private:
    QProcess m_process;
    QString m_out, m_err;
    int m_port = 0;
};

class WebFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        QDir().mkpath(QString::fromStdString((program.path() / "site").string()));
        program.write("site/page1.html", "<html><body><h1>Page one</h1></body></html>");
        program.write("site/page2.html", "<html><body><h1>Page two</h1></body></html>");
        ASSERT_TRUE(http.Start(QString::fromStdString((program.path() / "site").string())));
        const std::string base = "http://127.0.0.1:" + std::to_string(http.Port());
        program.write("webinfo.ini", "[root]\r\ncount=1\r\n[0]\r\ntext0=Links\r\nnode0=3\r\n[0*0]\r\n"
                                     "text0=Quote\r\nurl0=" + base + "/q?code=xxxxxx\r\n"
                                     "text1=Twice\r\nurl1=" + base + "/t?a=xxxxxx&b=xxxxxx\r\n"
                                     "text2=Page\r\nurl2=" + base + "/page1.html\r\n");
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer, [](CMainFrame& f) {
            Shell().connect.hasWebInfo = 1;
            RegisterPlaceholderViewKinds(&f);
        }));
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        ASSERT_EQ(ChildrenOf<CWebTree>(frame.get()).size(), 1u);
        tree = ChildrenOf<CWebTree>(frame.get())[0];
    }
    void TearDown() override
    {
        frame.reset();
        peer.reset();
        plat::SetMessageBoxHook({});
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
    }
    void Select(int child)
    {
        ASSERT_EQ(tree->Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* item = tree->Tree()->topLevelItem(0)->child(child);
        tree->Tree()->setCurrentItem(nullptr);
        tree->Tree()->setCurrentItem(item);
        QApplication::processEvents();
    }
    CIEBrowserView* WebView() const
    {
        const auto views = ChildrenOf<CIEBrowserView>(frame.get());
        return views.empty() ? nullptr : views[0];
    }

    qortest::TempFolder program;
    HttpLog http;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    CWebTree* tree = nullptr;
};

// A link "...code=xxxxxx" reaches the server as code=600000 while a chart of
// 600000 is active, and with the previous code when no security is; a link
// with two "xxxxxx" has only the first replaced.
TEST_F(WebFrame, ALinkCarriesTheActiveSecuritysCode)
{
    auto* chart = new CStockView;
    chart->stock = peer->store->GetNumberByCodeInMarket("600000", 1);
    ASSERT_GE(chart->stock, 0);
    ASSERT_NE(frame->CreateChildFrame(chart), nullptr);
    QApplication::processEvents();
    ASSERT_EQ(ViewRegistry().m_currentView, chart);

    Select(0);
    EXPECT_TRUE(http.Asked(u"/q?code=600000"_qs)) << http.Log().toStdString();
    CIEBrowserView* view = WebView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ViewRegistry().m_currentView, view);
    EXPECT_EQ(frame->CurrentToolBarSet(), 11);

    // A view without a security: the code of the previous link.
    chart->stock = -1;
    chart->ActivateFrame(-1);
    QApplication::processEvents();
    ASSERT_EQ(ViewRegistry().m_currentView, chart);
    Select(1);
    EXPECT_TRUE(http.Asked(u"/t?a=600000&b=xxxxxx"_qs)) << http.Log().toStdString();
    EXPECT_EQ(ChildrenOf<CIEBrowserView>(frame.get()).size(), 1u);
}

// The page shows; Backspace goes back, Shift+Backspace forward, the frame's
// back and forward commands reach the view; right clicks are swallowed.
TEST_F(WebFrame, TheWebViewShowsPagesAndMovesInItsHistory)
{
    Select(2);
    ASSERT_TRUE(http.Asked(u"/page1.html"_qs));
    CIEBrowserView* view = WebView();
    ASSERT_NE(view, nullptr);
    CWebBrowser2* browser = view->Browser();
    ASSERT_TRUE(SpinUntil([&] { return browser->PagesShown() == 1; }));
    EXPECT_TRUE(browser->toPlainText().contains(u"Page one"_qs));
    CurrentWebAddress() = "http://127.0.0.1:" + std::to_string(http.Port()) + "/page2.html";
    SendMessage(view->GetSafeHwnd(), CIEBrowserView::kMsgShowAddress, 0, 0);
    ASSERT_TRUE(SpinUntil([&] { return browser->PagesShown() == 2; }));
    EXPECT_TRUE(browser->toPlainText().contains(u"Page two"_qs));
    if (const char* build = std::getenv("QOR_BUILD_DIR")) {
        QDir().mkpath(QString::fromLatin1(build) + u"/gallery"_qs);
        frame->grab().save(QString::fromLatin1(build) + u"/gallery/web_view.png"_qs);
    }

    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(browser, &back);
    ASSERT_TRUE(SpinUntil([&] { return browser->PagesShown() == 3; }));
    EXPECT_NE(browser->LocationURL().find("page1.html"), std::string::npos);
    QKeyEvent forward(QEvent::KeyPress, Qt::Key_Backspace, Qt::ShiftModifier);
    QApplication::sendEvent(browser, &forward);
    ASSERT_TRUE(SpinUntil([&] { return browser->PagesShown() == 4; }));
    EXPECT_NE(browser->LocationURL().find("page2.html"), std::string::npos);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, CIEBrowserView::kCmdBack, 0);
    ASSERT_TRUE(SpinUntil([&] { return browser->PagesShown() == 5; }));
    EXPECT_NE(browser->LocationURL().find("page1.html"), std::string::npos);

    QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    EXPECT_TRUE(view->PreTranslate(browser->viewport(), &right));
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_FALSE(view->PreTranslate(browser->viewport(), &left));
}

// A local page is shown only from the folder its owner allows; anything
// but a web address or such a page is not fetched.
TEST(WebBrowser2, OnlyWebAddressesAndTheAllowedFolder)
{
    qortest::TempFolder folder;
    folder.write("cache/ad.html", "<p>Advert</p>");
    folder.write("secret.html", "<p>Secret</p>");
    CWebBrowser2 browser;
    browser.localRoot = (folder.path() / "cache").string();
    browser.Navigate(QUrl::fromLocalFile(QString::fromStdString((folder.path() / "secret.html").string()))
                         .toString()
                         .toStdString());
    EXPECT_EQ(browser.PagesShown(), 0);
    browser.Navigate("javascript:alert(1)");
    browser.Navigate("ftp://127.0.0.1/x");
    EXPECT_FALSE(browser.Busy());
    browser.Navigate(QUrl::fromLocalFile(QString::fromStdString((folder.path() / "cache" / "ad.html").string()))
                         .toString()
                         .toStdString());
    EXPECT_EQ(browser.PagesShown(), 1);
    EXPECT_TRUE(browser.toPlainText().contains(u"Advert"_qs));
}

// The link dialog: at most 8 characters of description; blank fields are
// refused with "请填写完整!" and the dialog stays open.
TEST(WebLinkDlg, BothFieldsAreNeeded)
{
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    CWebLinkDlg dlg;
    dlg.caption = "添加个股相关网站链接";
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), ShownWeb("添加个股相关网站链接"));
    auto* description = static_cast<QLineEdit*>(dlg.item(CWebLinkDlg::IDC_DESCRIPTION));
    auto* address = static_cast<QLineEdit*>(dlg.item(CWebLinkDlg::IDC_ADDRESS));
    EXPECT_EQ(description->maxLength(), 8);
    description->setText(u"    "_qs);
    address->setText(u" http://h/q?code=xxxxxx "_qs);
    dlg.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ShownWeb("请填写完整!"));
    EXPECT_EQ(address->text(), u"http://h/q?code=xxxxxx"_qs);
    description->setText(u"F10"_qs);
    dlg.OnOK();
    EXPECT_EQ(dlg.description, "F10");
    EXPECT_EQ(dlg.address, "http://h/q?code=xxxxxx");
    EXPECT_EQ(boxes.size(), 1u);
    plat::SetMessageBoxHook({});
}

} // namespace

namespace {

// The settings page's "add link" runs the link dialog: what is typed there
// becomes the page's new link.
TEST(WebLinkDlg, TheSettingsPageAddsALinkThroughIt)
{
    qortest::TempFolder program;
    ResetFrameGlobals(program);
    CExternPage page;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = dynamic_cast<CWebLinkDlg*>(QApplication::activeModalWidget());
        if (!dlg || seen)
            return;
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), ShownWeb("添加个股相关网站链接"));
        static_cast<QLineEdit*>(dlg->item(CWebLinkDlg::IDC_DESCRIPTION))->setText(u"F10"_qs);
        static_cast<QLineEdit*>(dlg->item(CWebLinkDlg::IDC_ADDRESS))->setText(u"http://h/!!xxxxxx.html"_qs);
        dlg->OnOK();
    });
    poll.start(10);
    page.OnAddLink();
    EXPECT_TRUE(seen);
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].first, "F10");
    EXPECT_EQ(page.links[0].second, "http://h/!!xxxxxx.html");
}

} // namespace
