/*
 * Sets up a logged-in account and drives one view through window messages and direct calls, while
 * the account's record file serves as input and as evidence. A test calls Store to write
 * enciphered records, Open to make and start the view, then Tick and Settle around a send. Plain
 * deciphers the file again for comparison. Settings and link state are globals, so SetUp must have
 * run before a view is opened.
 */
#pragma once
// The pre-entered orders view against the test gateway over real TCP: a
// whole login (three shareholder codes: 0000000000 Shenzhen, A000000001
// Shanghai, 0000000002 Shenzhen), the program folder a temporary one, the
// view made as the dispatcher makes it, its message boxes answered and
// recorded.

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "tests/trading/orders/preorders/MaidanFixture.h"
#include "trading/orders/preorders/Maidan.h"

namespace maidantest {

using selltest::g_answers;
using selltest::g_shown;

// The view, counting the entry dialog's close notices.
class CountingMaidan : public CMaidan {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgMaidanClosed)
            ++closed;
        return CMaidan::OnMessage(message, wParam, lParam);
    }
    int closed = 0;
};

class MaidanView : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        selltest::ResetOrderFormState(folder.winPath());
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        gateway.AddAccount(a);
        gateway.SetRunningContracts(true);
        // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body.
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
        g_clientConfig.programFolder = folder.winPath();
        g_clientConfig.connectCfg = folder.winPath() + "connect.cfg";
        g_tradeSettings.preOrderFile = AccountSectionName() + ".dat";
        // The key is built from the file name, so the name must be set first; Store and Plain both
        // use this key.
        key = maidan::BuildFileKey(g_tradeSettings.preOrderFile, maidan::DefaultKeyTexts());
    }
    void TearDown() override
    {
        // The view goes while the login fixture still stands. The dialog handlers are cleared
        // because they may capture a finished test's locals.
        view.reset();
        formtest::Dialogs().entry = nullptr;
        formtest::Dialogs().choice = nullptr;
        logintest::Login::TearDown();
    }
    std::string Native() const { return (folder.path() / g_tradeSettings.preOrderFile).string(); }
    // Records are 40 bytes, five cipher blocks each, so whole records leave no plain tail: three
    // make 120 bytes, 15 blocks.
    void Store(const std::vector<uint8_t>& plain) { WriteBytes(Native(), OpenSslCipher(plain, key, true)); }
    // A missing file reads as empty, just like an emptied one.
    std::vector<uint8_t> Plain() const { return OpenSslCipher(ReadBytes(Native()), key, false); }

    // Makes the view as the dispatcher does and starts it.
    void Open()
    {
        view = std::make_unique<CountingMaidan>();
        view->resize(760, 420);
        view->SetSetting(dispatch::FormSetting::FunctionId, 3004);
        view->OnInitialUpdate();
        view->show();
        SendMessage(view->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
        Pump();
    }
    static void Pump()
    {
        // Five rounds sleep at least 10 ms in total; no condition is checked, so longer work needs
        // Settle.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Until the send is over and no request is out.
    bool Settle(int ms = 30000)
    {
        Pump();
        // Without a view this cannot succeed and runs into the timeout.
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && view && !view->Sending(); }, ms);
    }
    int Rows() const { return view->List()->GetItemCount(); }
    std::string Cell(int row, int column) const { return view->Cell(row, column); }
    void Tick(std::initializer_list<int> rows)
    {
        // Clearing every row first leaves exactly the given rows ticked.
        for (int r = 0; r < Rows(); ++r)
            view->List()->SetCellCheck(r, 0, 0);
        for (int r : rows)
            view->List()->SetCellCheck(r, 0, 1);
    }
    std::vector<int> Ticked() const
    {
        std::vector<int> t;
        for (int r = 0; r < Rows(); ++r)
            if (view->List()->GetCellCheck(r, 0) == 1)
                t.push_back(r);
        return t;
    }
    void Save(const char* name)
    {
        QCoreApplication::processEvents();
        view->grab().save(QString::fromStdString(selltest::GalleryPath(name).string()));
    }

    std::string key;
    std::unique_ptr<CountingMaidan> view;
};

} // namespace maidantest
