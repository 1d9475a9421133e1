// A program or test that provides none of the client's dialogs and openers:
// each caller answers as if the customer had cancelled and opens or starts
// nothing, never a modal dialog that nobody answers.

#include <gtest/gtest.h>

#include "platform/base/WinTypes.h"
#include "trading/account/AccountText.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormDialogs.h"
#include "trading/formkit/SecureForm.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/WtLogin.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/shell/DesktopOpeners.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/certs/CertListDlg.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/ListDialogs.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/login/LoginDialogs.h"

namespace {

// Five guards set the dialog and opener routes to null, then callers that would open a dialog, a
// program or a link run and must come back with their refusal value: false, IDCANCEL or -1. The
// guards have to be named locals, because an unnamed temporary would end with its own statement,
// before the calls below.
TEST(UnprovidedRoutes, CallersAnswerCancelledAndOpenNothing)
{
    plat::ScopedRoute<FormDialogs> noForms(nullptr);
    plat::ScopedRoute<LoginDialogs> noLogin(nullptr);
    plat::ScopedRoute<CertDialogs> noCerts(nullptr);
    plat::ScopedRoute<DesktopOpeners> noDesktop(nullptr);
    plat::ScopedRoute<ListDialogs> noLists(nullptr);
    // The settings are global, so the notice is put back at the end for later tests. Only EXPECT
    // checks stand in between: an ASSERT that failed would return early and leave "risk" behind.
    const std::string savedNotice = g_tradeSettings.riskNotice;
    g_tradeSettings.riskNotice = "risk";

    EXPECT_FALSE(formkit::AgreeTransferRisk(nullptr));
    CChoiceDlg choice;
    EXPECT_EQ(choice.Run(), IDCANCEL);
    CBatchHolderDlg holders;
    EXPECT_EQ(holders.Run(), IDCANCEL);
    BankTable banks {};
    // Here the refusal is -1, not the IDCANCEL of the dialogs around it.
    EXPECT_EQ(ChooseBank(banks, nullptr), -1);
    CChoiceListDlg conditions;
    EXPECT_EQ(CWTQueryDlg::RunSummaryDialog(conditions), IDCANCEL);
    EXPECT_EQ(ShowAuthTokenNotice(2, nullptr), IDCANCEL);
    CCertListDlg list;
    EXPECT_EQ(RunCertList(list), IDCANCEL);
    EXPECT_FALSE(wtshell::StartShellProgram("/bin/true", {}));
    EXPECT_FALSE(accounttext::OpenSettingsLink("https://www.havrik.com/"));

    g_tradeSettings.riskNotice = savedNotice;
}

} // namespace
