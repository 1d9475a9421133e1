/*
 * Prepares the account-form tests on top of the sell-form fixture. SetUp points the process-wide
 * client settings at the test's own folder, and TearDown puts the earlier settings back before the
 * base fixture ends. A test logs in first, then sets the shareholders and broker entries it needs,
 * opens a form and waits with Quiet before it looks at requests or boxes. Shown boxes gather in
 * the shared g_shown list, which LogIn empties.
 */
#pragma once
// The account-service forms against the test gateway over real TCP: a
// whole login first, the program folder, order log and settings files in
// the test's folder, the boxes answered and recorded, windows saved for
// the gallery.

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/formkit/FormState.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "trading/link/login/WtLogin.h"

namespace accounttest {

using selltest::g_answers;
using selltest::g_shown;

struct Holder {
    const char* name;
    const char* code;
    int market;
    int flag;
};

class AccountForm : public selltest::SellForm {
protected:
    void SetUp() override
    {
        selltest::SellForm::SetUp();
        // Copied after the base SetUp, so whatever that put into the settings is kept and comes
        // back in TearDown.
        saved = g_clientConfig;
        g_clientConfig.programFolder = folder.winPath();
        g_clientConfig.brokerSettings = folder.winPath() + "Pelwo.ini";
        g_clientConfig.connectCfg = folder.winPath() + "connect.cfg";
        g_clientConfig.newmodemIni = folder.winPath() + "newmodem.ini";
        SetTextFileKey("");
        SetOrderLogKey("");
    }
    void TearDown() override
    {
        g_clientConfig = saved;
        g_shareholderDefaults.Clear();
        selltest::SellForm::TearDown();
    }
    void LogIn()
    {
        // An ASSERT leaves only LogIn, not the calling test, which runs on after a failed login.
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
    }
    static void SetHolders(const std::vector<Holder>& holders)
    {
        // The login may have filled the list, so it is emptied first and holds just the given
        // entries in their order.
        g_wtSession.ClearShareholders();
        for (const Holder& h : holders)
            g_wtSession.AddShareholder(h.name, h.code, h.market, h.flag);
    }
    // Waits until no request is out and the forms are idle again.
    bool Quiet(const std::function<bool()>& ready = [] { return true; }, int ms = 20000)
    {
        // Queued events run before the first check, or a request still waiting to start would look
        // like an idle form.
        Pump();
        return logintest::SpinUntil(
            [&] {
                Pump();
                return !g_linkState.requestBusy && !g_linkState.receiveBusy && formkit::FormIdle() && ready();
            },
            ms);
    }
    void WriteBroker(const char* section, const char* key, const std::string& value)
    {
        // The value is a string and so never null, which means this can write an entry but not
        // delete one.
        WritePrivateProfileStringA(section, key, value.c_str(), g_clientConfig.brokerSettings.c_str());
    }
    static void Save(QWidget* w, const char* name)
    {
        Pump();
        QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull());
        image.save(QString::fromStdString(selltest::GalleryPath(name).string()));
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> t;
        for (const auto& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    ClientConfig saved;
};

} // namespace accounttest
