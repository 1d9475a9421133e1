// The trading client: everything it does starts from its application object.
#include <QApplication>

#include <string>

#include "trading/forms/WTBuyDlg.h"
#include "trading/forms/WTChangePwdDlg.h"
#include "trading/forms/WTYhMoneyDlg.h"
#include "trading/forms/WTYhtoZqDlg.h"
#include "trading/forms/WTQueryDlg.h"
#include "trading/forms/WTQueryMoneyDlg.h"
#include "trading/forms/WtCQbzj.h"
#include "trading/forms/WTBuyLots.h"
#include "trading/forms/QhBuy.h"
#include "trading/forms/WTSellDlg.h"
#include "trading/forms/FundView.h"
#include "trading/forms/Kzz.h"
#include "trading/forms/Etf.h"
#include "trading/forms/WTSellLots.h"
#include "trading/forms/WarrantView.h"
#include "trading/forms/account/AccountForms.h"
#include "trading/hosts/TradingHosts.h"
#include "trading/notices/BranchNoticeDlg.h"
#include "trading/notices/CallCenter.h"
#include "trading/notices/ClientInfo.h"
#include "trading/notices/Mmfw.h"
#include "trading/notices/PsStatus.h"
#include "trading/notices/TradeConfig.h"
#include "trading/shell/app/PelwoApp.h"
#include "trading/preorders/Maidan.h"

// The forms, dialogs and hosts the program registers before its
// application object starts; the program guard test runs it too.
void BindProgram()
{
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
    RegisterPsStatusForm();
    RegisterMaidanForm();
    // The verify-user and branch notice dialogs the frame opens.
    InstallNoticeRunners();
    InstallBranchNoticeRunner();
    InstallTradeConfigRunners();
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
    InstallTradingHosts();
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
