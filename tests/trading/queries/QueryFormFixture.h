#pragma once
// The query form against the test gateway over real TCP: the dictionary
// gets the query functions the test needs, a whole login runs, then the
// form is made as the dispatcher makes it (slot, function numbers, flags)
// and its boxes are answered and recorded.

#include "tests/trading/orders/SellFormFixture.h"
#include "trading/queries/QueryCodeBox.h"
#include "trading/queries/QueryJumps.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/link/FundCaches.h"

namespace querytest {

using Row = std::map<int, std::string>;
using selltest::g_answers;
using selltest::g_shown;

// An order row of the cancellable-orders list.
inline Row Order(const std::string& code, const std::string& contract, int kind, const std::string& market = "1")
{
    return {{140, code}, {141, "名称" + code}, {130, std::to_string(kind)}, {145, "10.00"}, {144, "100"},
            {146, contract}, {125, market}, {123, market == "1" ? "A000000001" : "0000000000"}, {100, market}};
}

// The client's jumps to the sell and redemption forms: each records the
// code it was handed.
struct JumpsFake final : QueryJumps {
    std::vector<dispatch::HandedCode> sells, redemptions;
    plat::ScopedRoute<QueryJumps> route {this};

    void OpenSellForm(const dispatch::HandedCode& handed) override { sells.push_back(handed); }
    void OpenRedemptionForm(const dispatch::HandedCode& handed) override { redemptions.push_back(handed); }
};

// The main frame's code box as the test types it.
struct CodeBoxFake final : QueryCodeBox {
    explicit CodeBoxFake(const std::string* typed) : typed(typed) {}
    std::string CodeBoxText() override { return *typed; }
    const std::string* typed;
    plat::ScopedRoute<QueryCodeBox> route {this};
};

class QueryForm : public selltest::SellForm {
protected:
    void SetUp() override
    {
        selltest::SellForm::SetUp();
        ClearAllCaches();
    }
    void TearDown() override
    {
        query.reset();
        ClearAllCaches();
        selltest::SellForm::TearDown();
    }
    static void ClearAllCaches()
    {
        for (int f : {2116, 2134, 2124, 2126})
            FreeReplyParts(*FundCacheOf(f));
        ClearFundCompanies();
    }
    // A query function with its reply fields (the cancels too).
    void Define(int function, const std::vector<int>& fields) { gateway.AddQueryFunction(function, fields); }
    void Login()
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
    }
    // Makes the form of (function << 16) | slot as the dispatcher does.
    void Make(int function, int slot = 3, int request = 0)
    {
        query = std::make_unique<CWTQueryDlg>(slot);
        query->resize(820, 420);
        query->SetSetting(dispatch::FormSetting::FunctionId, (function << 16) | slot);
        query->SetSetting(dispatch::FormSetting::Slot, slot);
        if (slot >= 50 && slot <= 99) {
            query->SetSetting(dispatch::FormSetting::FundQuery, 1);
            if (slot == 50)
                query->SetSetting(dispatch::FormSetting::FundCancel, 1);
        }
        if (slot >= 100 && slot <= 149) {
            query->SetSetting(dispatch::FormSetting::EtfQuery, 1);
            if (slot == 100 || slot == 105)
                query->SetSetting(dispatch::FormSetting::EtfCancel, 1);
        }
        query->SetSetting(dispatch::FormSetting::FunctionNumber, function);
        query->SetSetting(dispatch::FormSetting::RequestFunction, request ? request : function);
        query->SetSettingText(dispatch::FormSetting::Title, "查询");
        query->OnInitialUpdate();
        query->show();
    }
    // Posts the start as the dispatcher does and waits for the end.
    void Start()
    {
        PostMessage(query->GetSafeHwnd(), 0x5540, 0, 0);
        ASSERT_TRUE(Wait());
    }
    bool Wait(int ms = 20000)
    {
        Pump();
        return logintest::SpinUntil(
            [&] {
                Pump();
                return !g_linkState.requestBusy && !g_linkState.receiveBusy && !query->Waiting() &&
                       formkit::FormIdle();
            },
            ms);
    }
    CWtReportCtrl* List() const { return query->List(); }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> v;
        for (int r = 0; r < List()->GetItemCount(); ++r)
            v.push_back(List()->GetCellText(r, column));
        return v;
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> v;
        const SummaryConditionBlock& b = query->ColumnBlock();
        for (int i = 0; i < b.count; ++i)
            v.push_back(b.names[i]);
        return v;
    }
    void Save(const char* name)
    {
        Pump();
        QImage image = query->grab().toImage();
        ASSERT_FALSE(image.isNull());
        image.save(QString::fromStdString(selltest::GalleryPath(name).string()));
    }

    std::string codeBox;
    CodeBoxFake codeBoxFake {&codeBox};
    std::unique_ptr<CWTQueryDlg> query;
};

} // namespace querytest
