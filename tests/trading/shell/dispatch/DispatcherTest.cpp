// The function dispatcher over placeholder forms in a real splitter: one
// case per table row (class, instance, creation settings, reuse, kind and
// start), the shared instances, the dictionary ids and the failure paths.

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/PaneSiteFake.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/dispatch/FunctionHost.h"
#include "tests/trading/shell/ShellDialogsFake.h"

#include "outside/ordicom/WtDict.h"
#include "platform/wnd/Wnd.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/certs/AuthCA.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/trees/PaneSwitch.h"
#include "tests/trading/shell/controls/ShellTestSupport.h"

#include <QSplitter>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dispatch;

namespace {

// The main frame and the quick list as they hear the dispatcher.
class RecordingWnd : public shelltest::RecordingWnd {
public:
    // Counts the messages with this number and wParam; lParam is left out of the comparison.
    int Count(UINT message, WPARAM w) const
    {
        int n = 0;
        for (const shelltest::Msg& m : messages)
            n += m.message == message && m.wParam == w;
        return n;
    }
};

// The texts of the message boxes shown during a test, in order. It is a global so that the
// answering function, which captures nothing, can reach it.
std::vector<std::string> g_boxes;

// The dispatcher works on global state: the link, broker and login records, the dictionary, the
// current pane view and the tables of made forms. SetUp gives each test a known start for these,
// and TearDown releases what points into the fixture before its members are gone.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        // Each box is recorded and answered with OK at once, so a refused function cannot stop the
        // test in a modal loop.
        qortest::AnswerTradeBoxes([](const char* text, const char*, int, int) {
            g_boxes.push_back(text);
            return IDOK;
        });
        splitter = new QSplitter;
        splitter->resize(600, 400);
        shelltest::SetPaneSite({[this](QWidget* old, QWidget* view, bool) {
                                if (old && old != view)
                                    old->hide();
                                if (view) {
                                    if (view->parentWidget() != splitter)
                                        splitter->addWidget(view);
                                    view->show();
                                }
                            },
                            nullptr, [this] { return static_cast<QWidget*>(splitter); }, nullptr, nullptr});
        // With no current view, Shown() gives null until a test opens something.
        trees::SetCurrentPaneView(false, nullptr);
        // What the dispatcher sends to the main frame lands in frame.messages.
        g_linkState.mainFrame = frame.GetSafeHwnd();
        // Two groups make 3611 and 3612 valid and put 3621 and 3625 past the end.
        SetCustomGroupCount(2);
        g_brokerSettings = BrokerSettings {};
        g_loginFacts = LoginFacts {};
        g_loginPress = LoginPressFacts {};
        g_tradeSettings.warnTips = 1;
        g_wtDict.Clear();
        g_wtDict.AddField(1, 1, "f");
        // The functions a packed id may name, each with the one field added above. A function that
        // is missing here is refused with a message box, apart from those the dispatcher maps to
        // another one, such as 3010.
        for (int fn : {104, 122, 900, 904, 906, 908, 2000, 1110, 1118, 1114, 2106, 1108, 3004})
            g_wtDict.AddStruct(fn, {1});
        ClearFormTables();
    }
    void TearDown() override
    {
        // The forms go before the splitter. They are its children, so deleting it first would
        // delete them too and leave the form tables with dangling pointers.
        DestroyFormInstances();
        delete splitter;
        // The pane functions hold a pointer to this fixture and use its splitter, so they must not
        // stay set after it.
        shelltest::SetPaneSite({});
        trees::SetCurrentPaneView(false, nullptr);
        // The frame is a member of the fixture, and its handle must not outlive it.
        g_linkState.mainFrame = nullptr;
        g_wtDict.Clear();
        SetCustomGroupCount(0);
        qortest::AnswerTradeBoxes(nullptr);
        wtshell::SetRightPaneBlank(1);
    }
    // Opens and delivers what was posted.
    void Open(int id, const std::string& text = "T")
    {
        // The start messages to a form and the notice to the main frame may still be queued when
        // the call returns; the pump delivers them, so tests can check logs and counts straight
        // away.
        OpenFunctionForm(id, text, nullptr);
        plat::PumpMessages();
    }
    // Null has two meanings: the pane is empty, or it shows a view that is no placeholder, such as
    // CAuthCA.
    CPlaceholderForm* Shown() const { return dynamic_cast<CPlaceholderForm*>(trees::CurrentPaneView(false)); }
    static std::vector<std::string> Since(const CPlaceholderForm* p, size_t from)
    {
        // The log from entry "from" to its end. The index must not be past the log's size: tests
        // pass 1 to skip the "new ..." entry, or a size noted earlier to get what a later opening
        // added.
        return std::vector<std::string>(p->log().begin() + long(from), p->log().end());
    }

    // The hosts as the tests set them: the plug-in bound, no download
    // asked, every module page there unless pageExists says otherwise; the
    // quick list hears the opened functions.
    struct Host final : FunctionHost {
        explicit Host(RecordingWnd& quick) : quick(quick) {}
        void InitPortfolio(QWidget* callerView) override
        {
            // A test that sets no init gets an opening without it.
            if (init)
                init(callerView);
        }
        bool PortfolioBound() override { return true; }
        bool DownloadAsked() override { return downloadAsked; }
        // With no function set every page exists as far as the host is concerned, so a refusal
        // then comes from the dispatcher's own limit.
        bool ModulePageExists(int m, int p) override { return !pageExists || pageExists(m, p); }
        // The quick list's window is given as the custom page view, so quick.messages shows which
        // functions it was told about.
        HWND CustomPageView() override { return quick.GetSafeHwnd(); }
        RecordingWnd& quick;
        std::function<void(QWidget*)> init;
        std::function<bool(int, int)> pageExists;
        bool downloadAsked = false;
    };

    QSplitter* splitter = nullptr;
    RecordingWnd frame;
    RecordingWnd quick;
    // The host refers to quick, and the route to the host, so they are declared in that order and
    // destroyed in the reverse one.
    Host host {quick};
    plat::ScopedRoute<FunctionHost> route {&host};
};

using Log = std::vector<std::string>;

// What one id must do on its first and second opening. Both logs are compared whole, so the order
// of the entries counts as much as their content.
struct RowCase {
    int id;
    const char* cls;
    Log create; // after "new ...": settings, init and calls of the first opening
    Log reuse;  // the second opening
    int kind;
};

// The titles are compared as converted text, so the conversion is applied to the expected values
// as well. The three constants stand above kRows because its rows copy them while the file's
// globals are set up in order; below it they would still be empty.
const std::string kTitleOpening = std::string("set Title=") + ConvertToBig5Text("基金资金帐户开户");
const std::string kTitleRegistration = std::string("set Title=") + ConvertToBig5Text("基金资金帐户注册");
const std::string kTitleChange = std::string("set Title=") + ConvertToBig5Text("基金资金帐户修改");

// An id of 65536 or more packs a function and a slot: (104 << 16) | 7 = 6815744 + 7 = 6815751,
// with slot 7. Most such forms get the whole id as FunctionId, but function 2000 passes just its
// low part, 6. On reuse the creation settings are normally not repeated; CEtf is the exception,
// which gets FunctionId and Slot again. An empty reuse list, as for 3021, means the second opening
// must add nothing to the log.
const RowCase kRows[] = {
    {3000, "CWTBuyDlg", {"set FunctionId=3000", "init", "msg 0x5543(0,0)"}, {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3036, "CWTBuyDlg", {"set FunctionId=3036", "init", "msg 0x5543(0,0)"}, {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3066, "CWTBuyDlg", {"set FunctionId=3066", "set RememberShareholder=1", "init", "msg 0x5543(0,0)"},
     {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3001, "CWTSellDlg", {"set FunctionId=3001", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3002, "CWTBuyLots", {"set FunctionId=3002", "init", "msg 0x5543(0,0)"}, {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3003, "CWTSellLots", {"set FunctionId=3003", "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "msg 0x5540(0,0)"}, 1},
    {3004, "CMaidan", {"set FunctionId=3004", "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, -2},
    {3005, "CWTChangePwdDlg", {"set FunctionId=3005", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {3006, "CWTSelectGDDlg", {"set FunctionId=3006", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, -2},
    {3008, "CCallCenter", {"set FunctionId=3008", "init", "msg 0x5543(0,0)"}, {"call ClearAppointment", "msg 0x5543(0,0)"}, 0},
    {3011, "CWTChangeZjMm", {"set FunctionId=3011", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {3012, "CQueryCall", {"set FunctionId=3012", "init", "msg 0x5543(0,0)"}, {"msg 0x5547(0,0)", "msg 0x5543(0,0)"}, 1},
    {3013, "CWTSelectGDDlg", {"set ShareholderList=0", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, -2},
    {3015, "JJBUY", {"set FunctionId=3015", "set SecondFunctionId=3015", "set Title=T", "init", "call ActivateForm"},
     {"call ClearEntry(0,1)", "call ActivateForm", "msg 0x5542(0,0)"}, 0},
    {3017, "JJBUY", {"set FunctionId=3017", "set SecondFunctionId=3017", "set Title=T", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "call ClearEntry(0,1)", "call ActivateForm", "msg 0x5542(0,0)"}, 1},
    {3019, "JJBUY", {"set FunctionId=3019", "set SecondFunctionId=3019", "set Title=T", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "call ClearEntry(0,1)", "call ActivateForm", "msg 0x5542(0,0)"}, 1},
    {3022, "CClientInfo", {"set FunctionId=3022", "init", "msg 0x5540(0,0)"}, {"call ClearTexts", "msg 0x5540(0,0)"}, 1},
    {3023, "CClientInfo", {"set FunctionId=3023", "set ModeFlagA=1", "init", "msg 0x5540(0,0)"}, {"call ClearTexts", "msg 0x5540(0,0)"}, 1},
    {3025, "JJBUY", {"set FunctionId=3025", "set SecondFunctionId=3025", "set DividendFlag=1", "set Title=T", "init", "msg 0x5543(0,0)"},
     {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3026, "JJBUY", {"set FunctionId=3026", "set SecondFunctionId=3026", "set ConversionFlag=1", "set Title=T", "init", "msg 0x5540(0,0)"},
     {"call ClearEntry(0,1)", "msg 0x5540(0,0)"}, 1},
    {3028, "CClientInfo", {"set FunctionId=3028", "set ModeFlagB=1", "init", "msg 0x5540(0,0)"}, {"call ClearTexts", "msg 0x5540(0,0)"}, 1},
    {3029, "CSpecTrade", {"set FunctionId=3029", "init", "msg 0x5540(0,0)"}, {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, -2},
    {3030, "CSpecTrade", {"set FunctionId=3030", "set RepoFlag=1", "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, -2},
    {3031, "CKzz", {"set FunctionId=3031", "set Mode=0", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3032, "CKzz", {"set FunctionId=3032", "set Mode=1", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3033, "JJBUY", {"set FunctionId=3033", "set SecondFunctionId=3033", "set RequestFunction=2118", "set SecondRequestFunction=2119",
                     "set AccountMode=0", kTitleOpening, "init", "call ActivateForm"},
     {"call ClearEntry(0,1)", "call ActivateForm"}, 0},
    {3034, "CQhBuy", {"set FunctionId=3034", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3035, "CQhBuy", {"set FunctionId=3035", "set CloseFlag=1", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3038, "CWTSelectGDDlg", {"set FunctionId=3038", "set ViewMode=1", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, 0},
    {3039, "JJBUY", {"set FunctionId=3039", "set RequestFunction=2120", "set SecondRequestFunction=2121", "set AccountMode=3",
                     kTitleRegistration, "init", "call ActivateForm"},
     {"call ClearEntry(0,1)", "call ActivateForm"}, 0},
    {3040, "JJBUY", {"set FunctionId=3040", "set RequestFunction=2120", "set SecondRequestFunction=2121", "set AccountMode=4",
                     kTitleChange, "init", "call ActivateForm"},
     {"call ClearEntry(0,1)", "call ActivateForm"}, 0},
    {3043, "CXlClientInfo", {"set FunctionId=3043", "set ServiceFunction=4102", "init"}, {"call ResetForm"}, 0},
    {3044, "CXlClientInfo", {"set FunctionId=3044", "set ServiceFunction=4106", "init"}, {"call ResetForm"}, 0},
    {3045, "CXlClientInfo", {"set FunctionId=3045", "set ServiceFunction=4110", "init"}, {"call ResetForm"}, 0},
    {3046, "CXlClientInfo", {"set FunctionId=3046", "set ServiceFunction=4100", "init"}, {"call ResetForm"}, 0},
    {3047, "CWTChangePwdDlg", {"set FunctionId=3047", "set GiveUp=1", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {3048, "CEtf", {"set FunctionId=3048", "set Slot=0", "init", "call FillHolderCombo", "msg 0x5543(0,0)"},
     {"set FunctionId=3048", "set Slot=0", "call FillHolderCombo", "call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3054, "CEtf", {"set FunctionId=3054", "set Slot=2", "set SellSide=1", "init", "call FillHolderCombo", "call ActivateForm"},
     {"msg 0x5547(0,0)", "set FunctionId=3054", "set Slot=2", "call FillHolderCombo", "call ClearEntry(0,1)", "call ActivateForm",
      "msg 0x5542(0,0)"}, 1},
    {3067, "CEtf", {"set FunctionId=3067", "set Slot=0", "init", "call FillHolderCombo", "call QueryHoldings", "msg 0x5543(0,0)"},
     {"set FunctionId=3067", "set Slot=0", "call FillHolderCombo", "call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3076, "CEtf", {"set FunctionId=3076", "set Slot=5", "set SellSide=1", "init", "call FillHolderCombo", "call ActivateForm"},
     {"set FunctionId=3076", "set Slot=5", "call FillHolderCombo", "call ClearEntry(0,1)", "call ActivateForm"}, 0},
    {3055, "CMmfw", {"set FunctionId=3055", "init"}, {"call ClearEntries"}, 0},
    {3058, "CWTSellDlg", {"set FunctionId=3058", "init", "call ActivateForm"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "call ClearEntry(0,1)", "call ActivateForm"}, 1},
    {3069, "CWTBuyDlg", {"set FunctionId=3069", "init", "msg 0x5543(0,0)"}, {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3079, "CFVQzjy", {"set FunctionId=3079", "init", "msg 0x5543(0,0)"}, {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}, 0},
    {3070, "CPsStatus", {"set FunctionId=3070", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, 0},
    {3072, "CWTSelectGDDlg", {"set FunctionId=3072", "set ViewMode=2", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, 0},
    {3021, "CInvest", {"init"}, {}, 0},
    {(104 << 16) | 7, "CWTQueryMoneyDlg", {"set FunctionId=6815751", "set Slot=7", "init", "msg 0x5540(0,0)"}, {"call ResetForm", "msg 0x5540(0,0)"}, 2},
    {(122 << 16) | 8, "CWTQueryMoneyDlg", {"set FunctionId=7995400", "set Slot=8", "set StatementFlag=1", "init"}, {"call ResetForm"}, 2},
    {900 << 16, "CWTYhtoZqDlg", {"set FunctionId=58982400", "set Direction=0", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {(900 << 16) | 1, "CWTZqtoYhDlg", {"set FunctionId=58982401", "set Direction=1", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {(904 << 16) | 9, "CWTYhMoneyDlg", {"set FunctionId=59244553", "set Slot=9", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 2},
    {(906 << 16) | 9, "CWTChangeBankPwdDlg", {"set FunctionId=59375625", "set Slot=9", "init", "msg 0x5543(0,0)"}, {"call ResetForm", "msg 0x5543(0,0)"}, 0},
    {(2000 << 16) | 6, "CPsStatus", {"set FunctionId=6", "init", "msg 0x5543(0,0)"}, {"msg 0x5543(0,0)"}, 0},
    {(1110 << 16) | 5, "CWTQueryDlg", {"set FunctionId=72744965", "set Slot=5", "set ListIndex=0", "set FunctionNumber=1110",
                                       "set RequestFunction=1110", "set Title=T", "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, 1},
    {(1108 << 16) | 52, "CWTQueryDlg", {"set FunctionId=72613940", "set Slot=52", "set ListIndex=0", "set FundQuery=1",
                                        "set FunctionNumber=1108", "set RequestFunction=1108", "set Title=T", "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, 1},
    {(3004 << 16) | 100, "CWTQueryDlg", {"set FunctionId=196870244", "set Slot=100", "set ListIndex=0", "set EtfQuery=1",
                                         "set EtfCancel=1", "set FunctionNumber=3004", "set RequestFunction=3004", "set Title=T",
                                         "init", "msg 0x5540(0,0)"},
     {"msg 0x5547(0,0)", "msg 0x5542(0,0)", "msg 0x5540(0,0)"}, 1},
};

} // namespace

TEST_F(DispatcherTest, EveryTableRow)
{
    g_brokerSettings.Invest = 1;
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(c.id);
        // Rows share instances: with the form of 3000 left over, 3036 would find the buy form
        // already made and show no creation log.
        ClearFormTables();
        // Cleared so that the count of shown notices below covers this row alone.
        frame.messages.clear();
        Open(c.id);
        CPlaceholderForm* p = Shown();
        // An assertion, because the lines below use the form.
        ASSERT_TRUE(p);
        EXPECT_STREQ(FormClassName(p->formClass()), c.cls);
        // Entry 0 is the "new ..." line, which the table leaves out.
        EXPECT_EQ(Since(p, 1), c.create);
        EXPECT_EQ(CurrentFormKind(), c.kind);
        // For a packed id the current function is its high part: (904 << 16) | 9 is reported as
        // 904, while 3000 stays 3000. The notice to the main frame carries the same number.
        EXPECT_EQ(wtshell::CurrentFunctionId(), c.id >= 65536 ? c.id >> 16 : c.id);
        EXPECT_EQ(frame.Count(kFunctionShownMessage, WPARAM(c.id >= 65536 ? c.id >> 16 : c.id)), 1);
        EXPECT_EQ(wtshell::RightPaneBlank(), 0);
        // Another form takes the pane, so that the second opening is a real change of view. The
        // row for 3005 needs a different one, hence 3006.
        Open(c.id == 3005 ? 3006 : 3005); // another form in between
        // Noted after the form in between, so that only the entries of the second opening are
        // compared.
        const size_t mark = p->log().size();
        Open(c.id);
        EXPECT_EQ(Shown(), p) << "the form is made once";
        EXPECT_EQ(Since(p, mark), c.reuse);
        EXPECT_EQ(CurrentFormKind(), c.kind);
        // The next row must make its form anew.
        DestroyFormInstances();
    }
}

// Ids that share an instance: the second opening reuses the first's form.
TEST_F(DispatcherTest, SharedInstances)
{
    // Pairs with the same id twice check plain reuse. In the last pair the function differs, 2106
    // and 1108, but the slot is 51 in both, and the form is shared.
    const std::pair<int, int> pairs[] = {{3048, 3067}, {3049, 3068}, {3001, 3001}, {3016, 3016}, {3041, 3078},
                                         {(2106 << 16) | 51, (1108 << 16) | 51}};
    for (auto [first, second] : pairs) {
        SCOPED_TRACE(first);
        Open(first);
        CPlaceholderForm* a = Shown();
        // Opening 3005 in between makes sure the form is found again and has not simply stayed in
        // the pane.
        Open(3005);
        Open(second);
        EXPECT_EQ(Shown(), a);
    }
    // 3000 and 3036 share the buy form, which keeps its first id; 3066 has its own.
    Open(3000);
    CPlaceholderForm* buy = Shown();
    Open(3036);
    EXPECT_EQ(Shown(), buy);
    // The buy form is not told of 3036: the settings given when it was made remain.
    EXPECT_EQ(buy->setting(FormSetting::FunctionId), 3000);
    Open(3066);
    // The class is CWTBuyDlg for 3066 too, but it is created with RememberShareholder set, so it
    // cannot stand in for the common buy form.
    EXPECT_NE(Shown(), buy);
    // Distinct instances of one class.
    Open(3001);
    // 3001 and 3058 both show a CWTSellDlg, and 3034 and 3035 below both a CQhBuy, so the pointers
    // have to be compared and not the class.
    CPlaceholderForm* sell = Shown();
    Open(3058);
    EXPECT_NE(Shown(), sell);
    Open(3034);
    CPlaceholderForm* open = Shown();
    Open(3035);
    EXPECT_NE(Shown(), open);
    // 3049 then 3068: the sell-side flag and the holdings query stay as made.
    CFunctionForm* etf = FormOf(3068);
    // FormOf finds the form by its id, although the pane shows the one of 3035 at this point.
    ASSERT_TRUE(etf);
    auto* p = dynamic_cast<CPlaceholderForm*>(etf);
    EXPECT_EQ(p->setting(FormSetting::SellSide), 0);
    // Unlike the buy form, this one takes the id of the last opening, as the CEtf rows of the
    // table show.
    EXPECT_EQ(p->setting(FormSetting::FunctionId), 3068);
    // 3041 and 3078 share fund slot 5: the form follows the opened function.
    auto* fund = dynamic_cast<CPlaceholderForm*>(FormOf(3078));
    EXPECT_EQ(fund->setting(FormSetting::FunctionId), 3078);
    // The second id has to follow as well, or the two settings would name different functions.
    EXPECT_EQ(fund->setting(FormSetting::SecondFunctionId), 3078);
}

TEST_F(DispatcherTest, BuySellBuyReusesTheFirstBuyForm)
{
    Open(3000);
    CPlaceholderForm* buy = Shown();
    Open(3001);
    // The buy form's log is marked while the sell form is shown, so what comes after belongs to
    // the return to it.
    const size_t mark = buy->log().size();
    Open(3000);
    EXPECT_EQ(Shown(), buy);
    EXPECT_EQ(Since(buy, mark), (Log {"call ClearEntry(0,1)", "msg 0x5543(0,0)"}));
    // Counting the live forms of the class also catches a second buy form that was made but not
    // shown.
    int made = 0;
    for (CPlaceholderForm* f : CPlaceholderForm::Live())
        made += f->formClass() == FormClass::WTBuyDlg;
    EXPECT_EQ(made, 1);
}

TEST_F(DispatcherTest, DictionaryIdsAndFailures)
{
    g_wtDict.Clear(); // nothing but what the dictionary lacks
    g_wtDict.AddField(1, 1, "f");
    g_wtDict.AddStruct(122, {1});
    Open((3010 << 16) | 2);
    CPlaceholderForm* funds = Shown();
    ASSERT_TRUE(funds);
    // 3010 is not in the dictionary, yet it opens: its requests go out as 1114, while the form and
    // the current function keep the number 3010.
    EXPECT_EQ(funds->setting(FormSetting::RequestFunction), 1114);
    EXPECT_EQ(funds->setting(FormSetting::FunctionNumber), 3010);
    EXPECT_EQ(wtshell::CurrentFunctionId(), 3010);

    Open((122 << 16) | 3);
    EXPECT_EQ(Shown()->messageCount(kStartMessage), 0) << "the statement waits for the user";

    // Remembered to show that a refused function leaves the pane as it was.
    QWidget* before = trees::CurrentPaneView(false);
    Open((1110 << 16) | 9);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "字典不支持该功能!");
    EXPECT_EQ(trees::CurrentPaneView(false), before);
    // The current function also stays at the last one that did open, 122.
    EXPECT_EQ(wtshell::CurrentFunctionId(), 122);
    // The shift binds tighter than the |, so this is function 3070 with slot 1. As a plain id 3070
    // opens a status form; packed, it has to be in the dictionary and is refused.
    Open(3070 << 16 | 1); // fn 3070 is no dictionary function either
    EXPECT_EQ(g_boxes.size(), 2u);

    // Broker 4: the order and trade queries wait for the user.
    g_wtDict.AddStruct(1110, {1});
    // The structure for 1110 was added first, so the form opens and the missing start message
    // comes from the broker number and not from a refusal.
    g_brokerSettings.QSUID = 4;
    Open((1110 << 16) | 9);
    EXPECT_EQ(Shown()->messageCount(kStartMessage), 0);
}

TEST_F(DispatcherTest, HeadingsExitAndCustomPages)
{
    // The pane is empty at the start, so a view that is still null shows that none of these ids
    // opened a form. The frame must not hear of them either.
    for (int id : {2000, 2015, 3042, 3071, 3074, 3100, 3600, 3700}) {
        Open(id);
        EXPECT_EQ(trees::CurrentPaneView(false), nullptr) << id;
    }
    EXPECT_TRUE(frame.messages.empty());

    Open(3009);
    // Leaving is asked of the main frame as a command; no form is made for it.
    EXPECT_EQ(frame.Count(WM_COMMAND, kExitCommand), 1);
    EXPECT_EQ(trees::CurrentPaneView(false), nullptr);

    // Custom groups: the group's form shows the sub-function.
    Open(3612);
    CPlaceholderForm* g2 = Shown();
    ASSERT_TRUE(g2);
    // 3612 splits by its digits: the tens digit 1 is the second group, so GroupNumber is 2, and
    // the last digit is SubFunction 2.
    EXPECT_EQ(g2->setting(FormSetting::ViewMode), 3);
    EXPECT_EQ(g2->setting(FormSetting::GroupNumber), 2);
    EXPECT_EQ(g2->setting(FormSetting::SubFunction), 2);
    Open(3611);
    // One form serves the whole group and is switched to the other sub-function, so the setting
    // changes while the pointer does not.
    EXPECT_EQ(Shown(), g2);
    EXPECT_EQ(g2->setting(FormSetting::SubFunction), 1);
    // A heading shows nothing new but tells the frame.
    frame.messages.clear();
    Open(3610);
    EXPECT_EQ(Shown(), g2);
    // 3610 is the group's heading. The frame hears of it once, in contrast to the headings at the
    // start of this test.
    EXPECT_EQ(frame.Count(kFunctionShownMessage, 3610), 1);
    // A group past the count opens nothing.
    Open(3625);
    // 3625 would be group 3, and SetUp allows two.
    EXPECT_EQ(Shown(), g2);
}

TEST_F(DispatcherTest, ModulePagesStayInsideTheTable)
{
    // Module 1 has the pages 0 to 2, and no other module has any.
    host.pageExists = [](int m, int p) { return m == 1 && p < 3; };
    // Each module has a block of a hundred ids and its pages start at 1 in it: 3101 is module 0,
    // page 0, so 3203 is module 1, page 2.
    Open(3201 + 2);
    CPlaceholderForm* page = Shown();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->log().front(), "new CVessel(1,2)");
    EXPECT_EQ(frame.Count(kFunctionShownMessage, 3203), 0) << "module pages tell the frame nothing";
    // 3204 is page 3 of module 1, one past the last; 3101 and 3150 belong to module 0 and 3599 to
    // module 4, for which the host has no pages.
    for (int id : {3204, 3101, 3150, 3599}) {
        Open(id);
        EXPECT_EQ(Shown(), page) << id;
    }
    // Now the host agrees to every page, so the refusal of 3121 comes from the dispatcher's limit.
    // The last openable page of the module is 19, id 3120.
    host.pageExists = nullptr;
    Open(3121); // page 20 lies past the host's table
    EXPECT_EQ(Shown(), page);
    EXPECT_FALSE(IsOpenableFunctionId(3121));
    EXPECT_TRUE(IsOpenableFunctionId(3120));
}

TEST_F(DispatcherTest, PortfolioAndDownload)
{
    int inits = 0;
    // Counts how often the host is asked to set up the portfolio over all the openings below.
    host.init = [&](QWidget*) { ++inits; };
    Open(3020);
    CPlaceholderForm* download = Shown();
    // The form opens without a download message, because the host says that none was asked for.
    EXPECT_EQ(download->messageCount(kDownloadMessage), 0);
    frame.messages.clear();
    Open(3020); // already shown: nothing at all
    EXPECT_TRUE(frame.messages.empty());
    // Takes 3020 out of the pane; otherwise the next opening of it would do nothing, as just
    // shown.
    Open(3021);
    host.downloadAsked = true;
    Open(3020);
    EXPECT_EQ(download->messageCount(kDownloadMessage), 1);
    // Four openings over two ids ask for the setup once.
    EXPECT_EQ(inits, 1);
    // The forms above opened with Invest at 0; this check of an id is what looks at the setting.
    EXPECT_FALSE(IsOpenableFunctionId(3020)); // Invest is off
    g_brokerSettings.Invest = 1;
    EXPECT_TRUE(IsOpenableFunctionId(3021));
}

TEST_F(DispatcherTest, BrokerFourteenShowsPlacementStatus)
{
    // With this broker number 3022 and 3025 show the status form, where the table has CClientInfo
    // and JJBUY.
    g_brokerSettings.QSUID = 14;
    Open(3022);
    EXPECT_EQ(Shown()->formClass(), FormClass::PsStatus);
    Open(3025);
    CPlaceholderForm* third = Shown();
    EXPECT_EQ(third->formClass(), FormClass::PsStatus);
    Open(3070);
    // 3070 shows the same class but must have an instance of its own, so that the two do not
    // overwrite each other's settings.
    EXPECT_NE(Shown(), third);
}

TEST_F(DispatcherTest, PageStartForms)
{
    // Opens the form a page starts with; the quick list is told once, with the opened id in
    // lParam.
    OpenPageStartForm(kPageFund);
    plat::PumpMessages();
    ASSERT_EQ(quick.messages.size(), 1u);
    EXPECT_EQ(quick.messages[0].message, kOpenedMessage);
    // This is (2106 << 16) | 51: 138018816 + 51. The slot and the request function below are its
    // two halves.
    EXPECT_EQ(quick.messages[0].lParam, 138018867);
    CPlaceholderForm* shares = Shown();
    EXPECT_EQ(shares->setting(FormSetting::Slot), 51);
    EXPECT_EQ(shares->setting(FormSetting::RequestFunction), 2106);
    EXPECT_EQ(shares->messageCount(kStartMessage), 1);
    EXPECT_EQ(CurrentFormKind(), 1);

    // Cleared so that index 0 below is the message of the next opening.
    quick.messages.clear();
    OpenPageStartForm(kPageStock);
    plat::PumpMessages();
    // This is (3010 << 16) | 2, which requests through 1114 as in DictionaryIdsAndFailures.
    EXPECT_EQ(quick.messages[0].lParam, 197263362);
    EXPECT_EQ(Shown()->setting(FormSetting::RequestFunction), 1114);

    // A weak password opens the password form with the prompt.
    g_loginPress.weakPassword = 1;
    std::vector<std::string> prompts;
    shelltest::FakeShellDialogs dialogs;
    // Keeps the mode in front of the text, and a null text counts as empty. The check below reads
    // just the first character, which is the mode, 0.
    dialogs.tradePrompt = [&](int mode, const char* text) {
        prompts.push_back(std::to_string(mode) + (text ? text : ""));
        return IDOK;
    };
    ShellDialogs::Provide(&dialogs);
    OpenPageStartForm(kPageFutures);
    plat::PumpMessages();
    EXPECT_EQ(Shown()->formClass(), FormClass::WTChangePwdDlg);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].substr(0, 1), "0");
    ShellDialogs::Provide(nullptr);

    // A pending upgrade opens the security view instead.
    g_loginPress.securityUpgrade = 1;
    // weakPassword is still 1 here, so this also shows that a pending upgrade goes before the
    // password form.
    quick.messages.clear();
    OpenPageStartForm(kPageEtf);
    plat::PumpMessages();
    // CAuthCA is not a placeholder, so the view is checked directly; Shown() would give null.
    EXPECT_TRUE(dynamic_cast<CAuthCA*>(trees::CurrentPaneView(false)));
    EXPECT_EQ(quick.messages[0].lParam, 3007);
    // Both flags are cleared, or the page below would be checked under a forced start.
    g_loginPress = LoginPressFacts {};

    // Other pages have no forced start.
    QWidget* shown = trees::CurrentPaneView(false);
    OpenPageStartForm(kPageModule);
    EXPECT_EQ(trees::CurrentPaneView(false), shown);
}

TEST_F(DispatcherTest, QuoteTimersAndOpenableIds)
{
    Open(3000);
    CPlaceholderForm* buy = Shown();
    // The interval is 100 seconds, so the timer is still pending when KillQuoteTimers is called.
    buy->SetTimer(80, 100000);
    Open(3001);
    Shown()->SetTimer(80, 100000);
    Open(3079);
    CPlaceholderForm* warrant = Shown();
    warrant->SetTimer(80, 100000);
    KillQuoteTimers();
    // KillTimer gives false for a timer that is not running, which is how the test sees that it
    // was stopped before.
    EXPECT_FALSE(buy->KillTimer(80)) << "already killed";
    EXPECT_FALSE(warrant->KillTimer(80)) << "already killed";
    EXPECT_TRUE(IsOpenableFunctionId(3079));

    EXPECT_TRUE(IsOpenableFunctionId(3000));
    EXPECT_TRUE(IsOpenableFunctionId((3010 << 16) | 2));
    // The low half may be large: the answer depends on the function, 104, which is in the
    // dictionary, while 5000 below is not.
    EXPECT_TRUE(IsOpenableFunctionId((104 << 16) | 60000));
    EXPECT_FALSE(IsOpenableFunctionId((5000 << 16) | 1));
    // 3014 lies among the plain ids but has no form, and a negative id must be turned down too.
    EXPECT_FALSE(IsOpenableFunctionId(3014));
    EXPECT_FALSE(IsOpenableFunctionId(-5));
    EXPECT_TRUE(IsOpenableFunctionId(3611));
    EXPECT_FALSE(IsOpenableFunctionId(3621)); // two custom groups
    // A group heading does not count as openable, although opening it tells the main frame.
    EXPECT_FALSE(IsOpenableFunctionId(3610));
}
