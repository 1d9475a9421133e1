// The trading client: everything it does starts from its application object.
#include <QApplication>

#include <string>

#include "trading/orders/WTBuyDlg.h"
#include "trading/account/WTChangePwdDlg.h"
#include "trading/bank/WTYhMoneyDlg.h"
#include "trading/bank/WTYhtoZqDlg.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/queries/WTQueryMoneyDlg.h"
#include "trading/queries/WtCQbzj.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/orders/QhBuy.h"
#include "trading/orders/WTSellDlg.h"
#include "trading/orders/JJBUY.h"
#include "trading/orders/Kzz.h"
#include "trading/orders/Etf.h"
#include "trading/orders/WTSellLots.h"
#include "trading/orders/FVQzjy.h"
#include "trading/account/AccountForms.h"
#include "trading/hosts/TradingHosts.h"
#include "trading/account/CallCenter.h"
#include "trading/account/ClientInfo.h"
#include "trading/account/FrameDialogs.h"
#include "trading/account/Mmfw.h"
#include "trading/account/PsStatus.h"
#include "trading/account/WarrantRiskDlg.h"
#include "trading/shell/app/PelwoApp.h"
#include "trading/orders/preorders/Maidan.h"
#include "apps/pelwo/FormDialogsBinding.h"
#include "apps/pelwo/LoginDialogsBinding.h"
#include "apps/pelwo/OpenersBinding.h"

namespace {

// The warrant service's risk disclosure over the window in front.
class WarrantRiskDialog final : public WarrantRiskPrompt {
public:
    bool Agree() override { return RunWarrantRiskDialog(QApplication::activeWindow()); }
};

} // namespace

// The forms, dialogs and hosts the program registers before its
// application object starts; the program guard test runs it too.
void BindProgram()
{
    // The browser, the editor and the programs the client starts.
    static CPelwoOpeners openers;
    DesktopOpeners::Provide(&openers);
    // The login's and the certificate manager's dialogs.
    static CPelwoLoginDialogs loginDialogs;
    LoginDialogs::Provide(&loginDialogs);
    CertDialogs::Provide(&loginDialogs);
    // The order and query forms the function tree opens.
    RegisterBuyForm();
    RegisterBuyLotsForm();
    RegisterFuturesForm();
    RegisterSellForm();
    RegisterKzzForm();
    RegisterFundForm();
    RegisterEtfForm();
    RegisterSellLotsForm();
    RegisterWarrantViewForm();
    RegisterQueryForm();
    RegisterCallCenterForm();
    RegisterClientInfoForm();
    RegisterMmfwForm();
    static WarrantRiskDialog warrantRisk;
    RegisterPsStatusForm(warrantRisk);
    RegisterMaidanForm();
    // The entry, shareholder, market choice and risk dialogs of the forms.
    static CPelwoFormDialogs formDialogs;
    FormDialogs::Provide(&formDialogs);
    static CPelwoListDialogs listDialogs;
    ListDialogs::Provide(&listDialogs);
    // The dialogs of the frame's commands, the verify-user dialog of the
    // security functions and the prompts of the trees.
    static CPelwoFrameDialogs frameDialogs;
    frameDialogs.Provide();
    RegisterQueryMoneyForm();
    RegisterFundSummaryForm();
    // The bank transfers, bank balance, password changes and give-up.
    RegisterBankTransferForms();
    RegisterBankBalanceForm();
    RegisterPasswordForms();
    // The shareholder and agreement pages, appointments, designations,
    // value-added services and the warrant risk dialog.
    RegisterAccountForms();
    // The trading modules, the portfolio plug-in and its download.
    static CTradingHosts tradingHosts;
    tradingHosts.Provide();
    RegisterTradingHostForms();
}

#ifndef QOR_PROGRAM_BINDING_ONLY
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    BindProgram();
    CPelwoApp pelwo;
    return pelwo.Run(commandLine);
}
#endif
