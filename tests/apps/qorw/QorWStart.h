#pragma once
// The terminal as it starts: its own bindings (apps/qorw), the application
// object logged in as a guest against the test quote server over TCP in a
// temporary program folder, the first screen open.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/frame/MainFrame.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>
#include <memory>
#include <string>

void BindProgram(CQorWApp& theApp);

namespace qorwstart {

class QorWStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        marketgen::Options options;
        options.szCount = 120;
        options.shCount = 120;
        options.extCount = 0;
        market = std::make_unique<quotesrv::MarketHandlers>(options);
        server.market = [this](const std::string& q, std::string* reply) { return market->Answer(q, reply); };
        server.log = [this](const std::string& line) {
            if (line.rfind("req ", 0) != 0)
                return;
            const std::string bytes = quotesrv::FromHex(line.substr(4));
            if (bytes.size() >= 12) {
                std::lock_guard<std::mutex> hold(requestLock);
                requests.push_back(uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8);
            }
        };
        ASSERT_TRUE(server.Start(0));
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            return plat::DefaultMessageBoxAnswer(type);
        });
    }
    void TearDown() override
    {
        if (frame) {
            frame->close();
            QApplication::processEvents();
        }
        app.ExitInstance();
        plat::SetMessageBoxHook({});
        server.Stop();
    }
    // connect.cfg with `other` in [Other], then the start; false with a
    // test failure when the frame is not up.
    bool Start(const std::string& other = "")
    {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "[HQHOST]\r\nHostNum=1\r\nPrimaryHost=0\r\nHostName01=LocalQuote\r\nIPAddress01=127.0.0.1\r\n"
                      "Port01=%d\r\n[Other]\r\nPreName=QorW\r\nTitleName=QorW\r\nHintSwitch=0\r\nLogoTimeOut=5\r\n"
                      "HasUserHost=0\r\nNoAutoup=1\r\n%s[UserHost]\r\nQSID=%s\r\nGuestLogin=1\r\nRegisterLogin=1\r\n",
                      server.port(), other.c_str(), market->passText.c_str());
        program.write("connect.cfg", text);
        if (!program.exists("V0002/user.ini"))
            program.write("V0002/user.ini", "[Other]\r\nLastLoginType=0\r\n");
        BindProgram(app);
        app.currentFolder = program.winPath();
        app.runLogin = [](CHqLoginDlg& dlg) {
            // A login that cannot finish ends the dialog instead of the test.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(IDCANCEL); });
            guard.start(30000);
            return dlg.DoModal();
        };
        EXPECT_TRUE(app.InitInstance("connect"));
        frame = app.MainFrame();
        EXPECT_NE(frame, nullptr);
        QApplication::processEvents();
        return frame != nullptr;
    }

    std::unique_ptr<quotesrv::MarketHandlers> market;
    quotesrv::QuoteServer server;
    qortest::TempFolder program;
    CQorWApp app;
    CMainFrame* frame = nullptr;
    // Requests of one function the server received.
    size_t Requests(int function)
    {
        std::lock_guard<std::mutex> hold(requestLock);
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), function));
    }

    std::vector<QString> boxes;
    std::mutex requestLock;
    std::vector<int> requests;
};

} // namespace qorwstart
