// The real QorW binary, in a program folder laid out by scripts/lib/layout-qorw
// for the test quote server on port 0: "QorW connect" logs in as a guest
// and shows its main window, which the other programs then find by name.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include "platform/wnd/ProgramWindows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(QorWStart, AGuestLoginShowsTheMainWindow)
{
    marketgen::Options o;
    o.szCount = 150;
    o.shCount = 150;
    o.extCount = 0;
    quotesrv::MarketHandlers market(o);
    quotesrv::QuoteServer server;
    server.market = [&market](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
    ASSERT_TRUE(server.Start(0));

    qortest::TempFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    const QString script = QString::fromStdString((qortest::SourceDir() / "scripts/lib/layout-qorw").string());
    const QString port = QString::number(server.port());
    // No extended-market or verification server runs here: their ports
    // name nothing, and the guest login does not need them.
    ASSERT_EQ(QProcess::execute(u"bash"_qs, {script, dir, port, u"1"_qs, u"1"_qs}), 0);
    ASSERT_TRUE(folder.exists("connect.cfg"));
    ASSERT_TRUE(folder.exists("V0002/user.ini"));
    // The extended market is not served: the test runs without it.
    std::string cfg = folder.read("connect.cfg");
    const size_t at = cfg.find("HasDS=1");
    ASSERT_NE(at, std::string::npos);
    cfg.replace(at, 7, "HasDS=0");
    folder.write("connect.cfg", cfg);

    QProcess qorw;
    qorw.setWorkingDirectory(dir);
    qorw.setProcessChannelMode(QProcess::MergedChannels);
    qorw.start(QString::fromStdString((qortest::BuildDir() / "bin/QorW").string()), {u"connect"_qs});
    ASSERT_TRUE(qorw.waitForStarted(10000));

    // The main window registers once the login is through and the frame is up.
    HWND window = nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!window && clock.elapsed() < 60000 && qorw.state() == QProcess::Running) {
        window = plat::FindProgramWindow("QorW");
        if (!window) {
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
    }
    EXPECT_NE(window, nullptr) << qorw.readAll().toStdString();
    EXPECT_EQ(qorw.state(), QProcess::Running);
    // The login took the code tables and the frame's start-up wrote its folders.
    EXPECT_TRUE(folder.exists("V0002/hq_cache/szex.tnf"));
    EXPECT_TRUE(folder.exists("Vipdoc/sz/lday"));

    qorw.terminate();
    if (!qorw.waitForFinished(10000)) {
        qorw.kill();
        qorw.waitForFinished(5000);
    }
    server.Stop();
}

} // namespace
