#pragma once
// The bank, balance, password and give-up forms against the test gateway
// over real TCP: a whole login first (dictionary, shareholders, banks),
// then the form made as the dispatcher makes it, its message boxes
// answered and recorded, and at the end a look for every typed password in
// the files of the test folder, in what was printed and in the request
// buffer.

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "tests/trading/link/TradeShellRecorder.h"
#include "trading/formkit/SecureForm.h"
#include "trading/account/WTChangePwdDlg.h"
#include "trading/bank/WTYhMoneyDlg.h"
#include "trading/bank/WTYhtoZqDlg.h"
#include "trading/bank/WTZqtoYhDlg.h"
#include "trading/link/TradeText.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/controls/TransferRiskDlg.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"

namespace banktest {

using selltest::g_answers;
using selltest::g_shown;

// The client's dictionary without one structure (the answer then cannot
// be opened).
inline void DropStructure(int structure)
{
    CWtDict copy;
    for (int i = 0; i < g_wtDict.GetStructNum(); ++i) {
        const int id = g_wtDict.GetStructID(i);
        const auto* fields = g_wtDict.StructFields(id);
        if (!fields)
            continue;
        std::vector<int> ids;
        for (uint16_t f : *fields) {
            if (const _FIELDINFO* info = g_wtDict.GetFieldInfo(f))
                copy.AddField(*info);
            ids.push_back(f);
        }
        if (id != structure)
            copy.AddStruct(id, ids);
    }
    g_wtDict = copy;
}

class BankForms : public selltest::SellForm {
protected:
    void SetUp() override
    {
        selltest::SellForm::SetUp();
        g_clientConfig.newmodemIni = folder.winPath() + "newmodem.ini";
        trees::g_treeLoginExtras = trees::TreeLoginExtras {};
        risks = 0;
        riskAnswer = IDOK;
        formtest::Dialogs().transferRisk = [this](CTransferRiskDlg&) {
            ++risks;
            return riskAnswer;
        };
        account.id = "1001";
        account.password = "123456";
        account.money = 100000;
        gateway.AddAccount(account);
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        const std::string printed = ::testing::internal::GetCapturedStderr();
        forms.clear();
        // No typed password anywhere: not in the folder's files, not in
        // what was printed, not left in the request buffer.
        for (const std::string& p : typed) {
            EXPECT_EQ(printed.find(p), std::string::npos) << "printed: " << p;
            for (const auto& f : std::filesystem::recursive_directory_iterator(folder.path())) {
                if (!f.is_regular_file())
                    continue;
                std::ifstream in(f.path(), std::ios::binary);
                const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(all.find(p), std::string::npos) << f.path() << ": " << p;
            }
            const std::string buffer(reinterpret_cast<const char*>(request.requestBuffer),
                                     size_t(CWtRequest::kRequestBufferSize));
            EXPECT_EQ(buffer.find(p), std::string::npos) << "request buffer: " << p;
        }
        formtest::Dialogs().transferRisk = nullptr;
        g_bankTable = BankTable {};
        selltest::SellForm::TearDown();
    }

    void LogIn(gw::LoginScript script = {})
    {
        gateway.AddAccount(account);
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
        typed.insert("123456");
    }
    // Makes a form as the dispatcher does: settings, initial update, shown.
    template <class F> F* Make(std::vector<std::pair<dispatch::FormSetting, int>> settings = {})
    {
        auto* f = new F;
        for (const auto& [s, v] : settings)
            f->SetSetting(s, v);
        f->OnInitialUpdate();
        f->show();
        f->activateWindow();
        forms.emplace_back(f);
        Pump();
        return f;
    }
    bool Settle(formkit::SecureForm* f, int ms = 20000)
    {
        Pump();
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && f->Idle() && formkit::FormIdle(); },
            ms);
    }
    // Types into a password edit key by key, as the customer would.
    void TypePassword(formkit::FormBase* f, int id, const std::string& text)
    {
        auto* e = dynamic_cast<CPwdEdit*>(f->item(id));
        ASSERT_NE(e, nullptr) << id;
        if (text.size() >= 4)
            typed.insert(text);
        for (char c : text)
            e->PutChar(c);
    }
    std::string LastText() const { return g_shown.empty() ? std::string() : g_shown.back().text; }
    static int Top(formkit::FormBase* f, int id) { return f->item(id) ? f->item(id)->y() : -1; }
    static void Save(QWidget* w, const char* name) { w->grab().save(QString::fromStdString(selltest::GalleryPath(name).string())); }
    std::string Ini(const char* section, const char* key)
    {
        char v[64] = {};
        ReadIniString(section, key, "", v, sizeof(v), g_clientConfig.newmodemIni.c_str());
        return v;
    }

    gw::Account account;
    // The blank view the forms go back to, counted.
    tradetest::TradeShellRecorder shell;
    std::vector<std::unique_ptr<QWidget>> forms;
    std::set<std::string> typed;
    int risks = 0;
    int riskAnswer = IDOK;
};

} // namespace banktest
