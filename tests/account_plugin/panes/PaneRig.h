#pragma once
// What the table pane tests share: a host view that hands every message to
// the plug-in, a quote server answering the security list (4053) with the
// rows a test gives, the account files written by the Python record writer,
// a grid that paints on an image, and a modal dialog script.

#include "shared/BrokerExports.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/panes/TablePane.h"

#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/peers/quote_server/SecurityListAnswer.h"
#include "tests/support/TempFolder.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEngine>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace panetest {

class HostView : public plat::WndWidget {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kHostDownloadMessage)
            return 0;
        return BROKER_ProcessMsg(GetSafeHwnd(), message, wParam, lParam);
    }
    void OnPaint(CDC*) override { BROKER_ProcessMsg(GetSafeHwnd(), WM_PAINT, 0, 0); }
};

// The security list the quote server gives, over real TCP.
struct ListPeer {
    explicit ListPeer(std::vector<quotesrv::SecurityListItemRow> listed) : rows(std::move(listed))
    {
        server.market = [this](const std::string& q, std::string* r) {
            if (q.size() < 10 || uint8_t(q[0]) != (4053 & 0xFF) || uint8_t(q[1]) != (4053 >> 8))
                return false;
            *r = quotesrv::SecurityListBody(rows, q, quotesrv::SecurityListOptions{});
            return true;
        };
        EXPECT_TRUE(server.Start(0));
    }
    std::vector<quotesrv::SecurityListItemRow> rows;
    quotesrv::QuoteServer server;
};

inline std::string ScriptPath() { return PANE_RECORDS_PY; }

// The Python writer's output (its stdout) for the arguments.
inline std::string RunRecords(const std::vector<std::string>& args)
{
    std::string command = "python3 '" + ScriptPath() + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Acts on every modal dialog as it opens, by its id; one nobody expects is
// cancelled, so a test cannot hang.
class ModalScript {
public:
    using Step = std::function<void(plat::Dialog*)>;
    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    void On(int id, Step step) { m_steps[id].push_back(std::move(step)); }
    std::vector<int> opened;
    std::vector<int> unexpected;

private:
    void Poll()
    {
        auto* d = dynamic_cast<plat::Dialog*>(QApplication::activeModalWidget());
        if (!d || d->property("qorScripted").toBool() || !d->isVisible())
            return;
        d->setProperty("qorScripted", true);
        const int id = d->objectName().toInt();
        opened.push_back(id);
        auto& queue = m_steps[id];
        if (queue.empty()) {
            unexpected.push_back(id);
            QTimer::singleShot(0, d, [d] { d->OnCancel(); });
            return;
        }
        Step step = std::move(queue.front());
        queue.pop_front();
        QTimer::singleShot(0, d, [d, step] { step(d); });
    }
    QTimer m_timer;
    std::map<int, std::deque<Step>> m_steps;
};

// The plug-in in account mode inside an 800 x 600 host view: the host's
// account with the rows the Python writer makes, prices from the list.
class AccountPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMoxavelApp::InitInstance();
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        view.resize(800, 600);
    }
    void TearDown() override
    {
        BROKER_Exit(nullptr);
        Module().state = 0;
        plat::SetMessageBoxHook({});
        CMoxavelApp::ExitInstance();
    }
    // Holdings and journal rows in the writer's form (see pane_records.py).
    void Open(const std::vector<quotesrv::SecurityListItemRow>& listed, const std::vector<std::string>& holdings,
              const std::vector<std::string>& journal = {}, int days = 20)
    {
        peer = std::make_unique<ListPeer>(listed);
        std::string calendar;
        for (int d = 0; d < days; ++d) {
            uint8_t r[32] = {};
            const int32_t date = 20260105 + d; // only the order of the dates counts here
            std::memcpy(r, &date, 4);
            calendar.append(reinterpret_cast<const char*>(r), 32);
        }
        folder.write("vipdoc/sh/lday/sh999999.day", calendar);
        folder.write("connect.cfg", "[HqHost]\r\nHostNum=1\r\nPrimaryHost=0\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                        std::to_string(peer->server.port()) + "\r\n");
        const std::string root = folder.winPath(), config = root + "connect.cfg";
        BROKER_SetLoginName("张三", 0, 0);
        BROKER_Init(&view, 0, root.c_str(), root.c_str(), config.c_str(), "", 0, 0);
        ASSERT_TRUE(Module().data->MarketLink().WaitFinished(20000));
        view.OnMessage(WM_SIZE, 0, MAKELPARAM(800, 600));
        BROKER_ShowFunc(&view);
        ASSERT_EQ(BROKER_SetZjzh("", "0001", "12345678", 0), 1);
        const UserPathSet& paths = Module().data->GetUserPaths()->at(0);
        std::vector<std::string> h{"holdings", plat::ToNativePath(paths.holdings)};
        h.insert(h.end(), holdings.begin(), holdings.end());
        RunRecords(h);
        std::vector<std::string> j{"journal", plat::ToNativePath(paths.journal)};
        j.insert(j.end(), journal.begin(), journal.end());
        RunRecords(j);
        ASSERT_EQ(int64_t(holdings.size() * 44), plat::GetFileSize(paths.holdings)) << paths.holdings;
        Manager().Reload();
    }
    CLiCaiManager& Manager() { return *Module().controller; }
    HWND Host() { return view.GetSafeHwnd(); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return BROKER_ProcessMsg(Host(), message, wParam, lParam);
    }
    void Tick() { Send(WM_TIMER, kRefreshTimer, 0); }
    template <class Pane> Pane* Show(int kind, int viewMode = 0)
    {
        Manager().ShowPane(Host(), kind, viewMode, 0);
        return dynamic_cast<Pane*>(Manager().Pane(kind));
    }
    // The view's face as the panes left it.
    QImage Face() { return view.surface().copy(); }

    qortest::TempFolder folder;
    HostView view;
    std::unique_ptr<ListPeer> peer;
};

} // namespace panetest
