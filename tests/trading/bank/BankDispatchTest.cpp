// The function ids of the bank, balance, password and give-up items open
// the real forms through the dispatcher after a login against the gateway:
// the right class and mode, the sub-tag, the activation, and the same
// instance again on a second opening.
#include "tests/trading/shell/PaneSiteFake.h"
#include "tests/trading/bank/BankFormFixture.h"

#include <QSplitter>

#include "trading/account/WTChangeBankPwdDlg.h"
#include "trading/account/WTChangeZjMm.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/link/BrokerSettings.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"
#include "trading/shell/trees/PaneSwitch.h"

namespace {

using namespace banktest;

// Opens forms by function id through the dispatcher, with a splitter standing in for the pane of
// the main window. SetUp registers the forms and supplies a pane site that shows a view in the
// splitter and hides the one before it. Open calls the dispatcher, lets pending events run and
// returns the instance kept for that id. One test walks a fixed table of ids, the other takes its
// ids from the function tree built from a broker's ini file. Both log in first.
class BankDispatch : public BankForms {
protected:
    void SetUp() override
    {
        BankForms::SetUp();
        RegisterBankTransferForms();
        RegisterBankBalanceForm();
        RegisterPasswordForms();
        splitter = new QSplitter;
        splitter->resize(700, 420);
        splitter->show();
        shelltest::SetPaneSite({[this](QWidget* old, QWidget* view, bool) {
                                // On a second opening the old and the new view can be the same
                                // widget, which must not be hidden.
                                if (old && old != view)
                                    old->hide();
                                if (view) {
                                    // Adding a widget the splitter already holds would move it to
                                    // the end, so only a new view is added.
                                    if (view->parentWidget() != splitter)
                                        splitter->addWidget(view);
                                    view->show();
                                }
                            },
                            nullptr, [this] { return static_cast<QWidget*>(splitter); }, nullptr, nullptr});
        // Clears a view pointer an earlier test may have left, whose widget would be gone by now.
        trees::SetCurrentPaneView(false, nullptr);
        // This runs after the registrations and leaves them in force: the items still open
        // afterwards.
        dispatch::ClearFormTables();
    }
    void TearDown() override
    {
        // The forms are children of the splitter, and Qt deletes children with their parent.
        // Destroying them through the dispatcher first keeps it from holding pointers to deleted
        // forms.
        dispatch::DestroyFormInstances();
        delete splitter;
        // The site's functions capture this fixture, so they must not outlast it.
        shelltest::SetPaneSite({});
        trees::SetCurrentPaneView(false, nullptr);
        BankForms::TearDown();
    }
    dispatch::CFunctionForm* Open(int id)
    {
        dispatch::OpenFunctionForm(id, "T", nullptr);
        Pump();
        return dispatch::FormOf(id);
    }
    QSplitter* splitter = nullptr;
};

TEST_F(BankDispatch, EveryItemOpensItsForm)
{
    LogIn();
    g_tradeSettings.riskNotice = "转帐有风险";
    // An id with a function in its high 16 bits uses the low part as its tag, so (904 << 16) | 5
    // expects 5. A plain id such as 3005 is its own tag.
    struct Case {
        int id;
        int tag;
        bool transfer;
    } cases[] = {
        {900 << 16, 0, true},  {(900 << 16) | 1, 1, true}, {(904 << 16) | 5, 5, false},
        {(906 << 16) | 6, 6, false}, {3005, 3005, false},     {3011, 3011, false},
        {3047, 3047, false},
    };
    // Counts the risk notices expected so far. Each of the two transfers adds one at the first
    // opening and one at the second, so the count reaches 4 and then stays there for the other
    // items.
    int notices = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dispatch::CFunctionForm* f = Open(c.id);
        auto* form = dynamic_cast<formkit::SecureForm*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->FormTag(), c.tag);
        EXPECT_TRUE(form->isVisible());
        // The transfers show the risk notice at every activation.
        if (c.transfer)
            ++notices;
        EXPECT_EQ(risks, notices);
        // A second opening reuses the form and activates it again.
        EXPECT_EQ(Open(c.id), f);
        if (c.transfer)
            ++notices;
        EXPECT_EQ(risks, notices);
    }
    EXPECT_NE(dynamic_cast<CWTZqtoYhDlg*>(dispatch::FormOf((900 << 16) | 1)), nullptr);
    EXPECT_NE(dynamic_cast<CWTYhMoneyDlg*>(dispatch::FormOf((904 << 16) | 5)), nullptr);
    EXPECT_NE(dynamic_cast<CWTChangeBankPwdDlg*>(dispatch::FormOf((906 << 16) | 6)), nullptr);
    EXPECT_NE(dynamic_cast<CWTChangeZjMm*>(dispatch::FormOf(3011)), nullptr);
    auto* giveUp = dynamic_cast<CWTChangePwdDlg*>(dispatch::FormOf(3047));
    auto* trade = dynamic_cast<CWTChangePwdDlg*>(dispatch::FormOf(3005));
    ASSERT_TRUE(giveUp && trade);
    // Both ids use the same class, so the dispatcher must keep one instance per id. A shared one
    // would carry the mode of only one of them.
    EXPECT_NE(giveUp, trade);
    EXPECT_EQ(giveUp->Mode(), 1);
    EXPECT_EQ(trade->Mode(), 0);
}

TEST_F(BankDispatch, TheStockTreeOffersTheItemsTheBrokerLists)
{
    // The broker's list as the demo gateway names it.
    LogIn();
    const std::string ini = "[TOTAL]\r\nWTGN=5\r\nWTGN_01=1102,当日委托,0\r\nWTGN_02=1108,当日成交,0\r\n"
                            "WTGN_03=900,银证转帐,0\r\nWTGN_04=904,银行余额,0\r\nWTGN_05=906,修改银行密码,0\r\n"
                            "[OTHER]\r\nfqzq=1\r\n";
    std::ofstream(folder.path() / "Pelwo.ini", std::ios::binary) << ini;
    // Applied after the login and before the tree is built, because the tree takes its inputs from
    // the global settings.
    ApplyBrokerSettings((folder.winPath() + "Pelwo.ini").c_str(), g_clientConfig.newmodemIni.c_str());
    const trees::TreeBuild tree = trees::BuildFunctionTreeRows(trees::kStockPage, trees::TreeInputsFromGlobals());
    std::vector<int> ids;
    for (const trees::TreeRow& r : tree.rows) {
        // The shift recovers the function from a combined id. For 3005 or 3047 it gives 0, so
        // those are compared whole.
        const int fn = r.id >> 16;
        if (fn == 900 || fn == 904 || fn == 906 || r.id == 3005 || r.id == 3047)
            ids.push_back(r.id);
    }
    // Six rows come from five kinds of id, so at least one kind has more than one row.
    ASSERT_EQ(ids.size(), 6u);
    for (int id : ids) {
        SCOPED_TRACE(id);
        // The tree's ids go to the dispatcher unchanged, which shows that both sides build them
        // the same way.
        EXPECT_NE(dynamic_cast<formkit::SecureForm*>(Open(id)), nullptr);
    }
}

} // namespace
