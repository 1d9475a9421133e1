// The trading-module host: which files load (the relay's approval of the
// exact bytes, five at most, all six exports), the module groups in the
// trees, the page view a module paints into, and the callback's request
// types against the test gateway, through the module's own call.

#include <QImage>

#include <chrono>
#include <cstring>

#include "tests/trading/hosts/HostsFixture.h"
#include "trading/hosts/TradeModuleHost.h"
#include "trading/hosts/TradingHosts.h"
#include "trading/hosts/Vessel.h"
#include "trading/link/ReplyText.h"
#include "trading/shell/app/TradeModules.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"
#include "trading/shell/trees/PelwoView.h"

namespace {

using namespace hosttest;

using CallFn = int (*)(int type, void* request, ModuleResult* result, void** out);
using LogFn = const char* (*)();

// Fixture for the module host. It places copies of the test module in the folder, has them
// accepted, and looks inside the loaded libraries through two exports of the test module: one
// makes requests the way a module would, the other returns the log of the calls the module
// received.
class ModuleHost : public Hosts {
protected:
    void TearDown() override
    {
        // The libraries go before the base fixture is taken down, so no module is still loaded
        // while the things it was set up with disappear.
        hosts::FreeTradeModules();
        Hosts::TearDown();
    }
    // n accepted copies of the test module, module_1.dll ...
    void PlaceModules(int n, int first = 1)
    {
        // Numbers run from first to first + n - 1: PlaceModules(6, 1) makes module_1.dll to
        // module_6.dll. Each file is written before it is accepted, because the approval holds for
        // the bytes on disk.
        for (int i = first; i < first + n; ++i) {
            const std::string name = "module_" + std::to_string(i) + ".dll";
            Place(TEST_MODULE, name);
            Accept(name);
        }
    }
    // Null when no module sits at index m or the export is not found. The pointer leads into the
    // loaded library, so it must not be kept past FreeTradeModules.
    CallFn Call(int m = 0) const
    {
        const hosts::TradeModuleRecord* rec = hosts::TradeModuleAt(m);
        return rec ? reinterpret_cast<CallFn>(GetProcAddress(rec->module, "TestModule_Call")) : nullptr;
    }
    // Returns a copy, which stays valid after the module is freed. A missing module gives an empty
    // string, so a search in it fails instead of crashing.
    std::string ModuleLog(int m = 0) const
    {
        const hosts::TradeModuleRecord* rec = hosts::TradeModuleAt(m);
        auto log = rec ? reinterpret_cast<LogFn>(GetProcAddress(rec->module, "TestModule_Log")) : nullptr;
        return log ? log() : std::string();
    }
};

TEST_F(ModuleHost, LoadsOnlyAcceptedModulesWithAllExportsAtMostFive)
{
    // A copy lacking ExitModule, six good ones, one the relay never saw
    // and one changed after its check.
    Place(TEST_MODULE_NOEXIT, "module_0.dll");
    Accept("module_0.dll");
    PlaceModules(6, 1);
    Place(TEST_MODULE, "module_unchecked.dll");
    // Eight files lie in the folder: module_0 fails for its missing export, the unchecked one for
    // its missing approval, and of the six good ones the limit lets five in. Which five is left
    // open; the loop only demands that neither bad file is among them.
    EXPECT_EQ(hosts::LoadTradeModules(folder.winPath()), 5);
    for (const hosts::TradeModuleRecord& rec : hosts::TradeModuleRecords()) {
        EXPECT_NE(rec.path, folder.winPath() + "module_0.dll");
        EXPECT_NE(rec.path, folder.winPath() + "module_unchecked.dll");
        EXPECT_NE(GetProcAddress(rec.module, "ExitModule"), nullptr);
        EXPECT_EQ(rec.Title(), "测试模块");
        EXPECT_EQ(rec.PageCount(), 2);
        EXPECT_EQ(rec.PageName(1), "模块查询");
        // The record's index comes from its distance to the first one, so the records must lie in
        // one contiguous array. The single search string also demands that RegisterCallBack
        // follows GetModuleInfo directly.
        EXPECT_NE(ModuleLog(int(&rec - &hosts::TradeModuleRecords()[0])).find("GetModuleInfo\nRegisterCallBack\n"),
                  std::string::npos);
    }

    // A module file changed after the relay checked it does not load.
    hosts::FreeTradeModules();
    // The folder and the list of approvals both start empty again, so the result below depends on
    // module_1.dll alone.
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    g_checkedModules.clear();
    PlaceModules(1);
    {
        // Appending leaves the library's own content as it was, so the refusal comes from the
        // bytes differing from the approved ones. The temporary stream closes at the end of the
        // statement, which puts the addition on disk before loading.
        std::ofstream(folder.path() / "module_1.dll", std::ios::binary | std::ios::app) << "changed";
    }
    EXPECT_EQ(hosts::LoadTradeModules(folder.winPath()), 0);
}

TEST_F(ModuleHost, LoadsTheFileThatWasCheckedNotALibraryOfASimilarName)
{
    // "libmodule_1.so" would be found first by a load by name; it lacks an
    // export, so loading it would refuse the module.
    PlaceModules(1);
    Place(TEST_MODULE_NOEXIT, "libmodule_1.so");
    ASSERT_EQ(hosts::LoadTradeModules(folder.winPath()), 1);
    // The count alone would not tell which file was opened; only the accepted one exports
    // ExitModule.
    EXPECT_NE(GetProcAddress(hosts::TradeModuleAt(0)->module, "ExitModule"), nullptr);
}

TEST_F(ModuleHost, PagesOfAModuleSitInTheTreeOfItsTypeAndOpenInAVessel)
{
    PlaceModules(2);
    // The variable does not hide the namespace of the same name: a name in front of :: is looked
    // up among namespaces and types only, so hosts::ModulePageExists still works below.
    CTradingHosts hosts;
    hosts.Provide();
    LoadTradeModules(folder.winPath());
    ASSERT_EQ(LoadedTradeModules().size(), 2u);
    trees::TreeInputs in = trees::TreeInputsFromGlobals();
    const trees::TreeBuild stock = trees::BuildFunctionTreeRows(trees::kStockPage, in);
    std::vector<int> ids;
    for (const trees::TreeRow& r : stock.rows)
        if (r.id >= 3100 && r.id < 3600)
            ids.push_back(r.id);
    // Module m takes the block from 3100 + 100 * m: the block's first id is the group, the next
    // ones its pages. The second page of the second module is therefore 3100 + 100 + 2 = 3202. The
    // filter's range holds five such blocks, as many as modules can load.
    EXPECT_EQ(ids, (std::vector<int> {3100, 3101, 3102, 3200, 3201, 3202}));
    // Both arguments count from zero. With two modules of two pages each, (1, 1) is the last page
    // there is; (1, 2) is one page too far and (2, 0) one module too far.
    EXPECT_TRUE(hosts::ModulePageExists(1, 1));
    EXPECT_FALSE(hosts::ModulePageExists(1, 2));
    EXPECT_FALSE(hosts::ModulePageExists(2, 0));

    {
    CVessel vessel(1, 0);
    vessel.resize(600, 300);
    vessel.OnInitialUpdate();
    vessel.show();
    Spin([&] { return vessel.isVisible(); }, 2000);
    // The size differs from the first one, so the ArrangeWnd line with 640 and 320 can only stem
    // from this resize, made while the page is already showing.
    vessel.resize(640, 320);
    QCoreApplication::processEvents();
    const std::string log = ModuleLog(1);
    EXPECT_NE(log.find("ShowModule(0,0)"), std::string::npos) << log;
    EXPECT_NE(log.find("ArrangeWnd(0,640,320)"), std::string::npos) << log;
    EXPECT_TRUE(vessel.Shown());
    const QImage image = vessel.grab().toImage();
    image.save(QString::fromStdString(selltest::GalleryPath("trading_module_vessel.png").string()));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0x20, 0x60, 0xC0));
    }
    // The module's windows are gone with the page views before the module.
    FreeTradeModules();
    EXPECT_TRUE(hosts::TradeModuleRecords().empty());
}

TEST_F(ModuleHost, EveryTreeViewInitialisesTheModulesOnce)
{
    PlaceModules(1);
    CTradingHosts hosts;
    hosts.Provide();
    LoadTradeModules(folder.winPath());
    {
        CPelwoView stock(trees::kStockPage);
        stock.OnInitialUpdate();
        stock.OnInitialUpdate();
        CPelwoView fund(trees::kFundPage);
        fund.OnInitialUpdate();
    }
    const std::string line = "InitModule(" + folder.winPath() + "," + folder.winPath() + "V0002\\,0)\n";
    // Three calls of OnInitialUpdate on two views must give two lines: the repeated call on the
    // stock view adds none, while the fund view adds its own.
    EXPECT_EQ(Count(ModuleLog(), line), 2) << ModuleLog();
}

TEST_F(ModuleHost, ADescriptionPastItsBoundsIsCutToItsFields)
{
    PlaceModules(1);
    setenv("TEST_MODULE_OVERFULL", "1", 1);
    const int loaded = hosts::LoadTradeModules(folder.winPath());
    // The variable is removed before the assertion, because a failed ASSERT leaves the test at
    // once and would otherwise pass the overfull description on to later tests in the process.
    unsetenv("TEST_MODULE_OVERFULL");
    ASSERT_EQ(loaded, 1);
    const hosts::TradeModuleRecord& rec = *hosts::TradeModuleAt(0);
    EXPECT_EQ(rec.PageCount(), 20);
    EXPECT_EQ(rec.TabName(), std::string(20, 'T'));
    EXPECT_EQ(rec.Title(), std::string(86, 'N'));
    // Twenty pages means indexes 0 to 19, so 19 is the last name, cut to 41 characters. Index 20
    // gives an empty name and no page rather than a read past the table.
    EXPECT_EQ(rec.PageName(19), std::string(41, 'P'));
    EXPECT_EQ(rec.PageName(20), "");
    EXPECT_FALSE(hosts::ModulePageExists(0, 20));
}

// Fixture for the callback: one loaded module, a logged-in link and a zeroed result buffer.
// Requests go out through the module's own call and come back in that buffer, which the calls of a
// test share, so an answer needed later has to be copied out before the next request.
class ModuleCalls : public ModuleHost {
protected:
    void SetUp() override
    {
        ModuleHost::SetUp();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        gateway.AddAccount(a);
        gateway.AddQueryFunction(104, {132, 300, 301});
        // One row per currency, 0 to 2. The funds test reads field 300 back as the available
        // amount and field 301 as the balance.
        gateway.SetFunctionRows(104, {{{132, "0"}, {300, "1000.50"}, {301, "1200.25"}},
                                      {{132, "1"}, {300, "20.5"}, {301, "30"}},
                                      {{132, "2"}, {300, "7"}, {301, "8"}}},
                                100);
        gateway.AddQueryFunction(200, {146});
        gateway.SetFunctionRows(200, {{{146, "H0001"}}}, 100);
        std::vector<int> lines;
        // Seventy fields, 5001 to 5070, so that a request can name twenty more than the fifty
        // lines that are passed on.
        for (int i = 0; i < 70; ++i)
            lines.push_back(5001 + i);
        gateway.AddQueryFunction(7777, {1}, lines);
        big.resize(65500);
        // The pattern starts 3, 10, 17 and wraps at 256 (byte 36 is 255, byte 37 is 6). It repeats
        // only after 256 bytes, so an answer copied from a slightly wrong offset would not compare
        // equal.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = uint8_t(i * 7 + 3);
        gateway.SetRawAnswer(7777, big);
        PlaceModules(1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use Call()
        // without a null pointer.
        ASSERT_EQ(hosts::LoadTradeModules(folder.winPath()), 1);
        LoginNow();
        result.assign(kModuleGenericResultSize, 0);
    }
    ModuleResult* R() { return reinterpret_cast<ModuleResult*>(result.data()); }
    std::string Message() { return std::string(R()->message); }
    std::string TextAt(int offset) { return std::string(reinterpret_cast<const char*>(result.data() + offset)); }
    // The return value only says whether the type is known: 1 also comes back for a request that
    // failed, and the reason is then in the status and message. The out pointer is dropped here,
    // so the test of type 3101 uses Call() directly.
    int Invoke(int type, void* request)
    {
        void* out = nullptr;
        return Call()(type, request, R(), &out);
    }
    ModuleOrderRequest Order()
    {
        ModuleOrderRequest q {};
        q.market = 1;
        std::strcpy(q.shareholder, "A000000001");
        q.kind = 0;
        std::strcpy(q.code, "600000");
        q.quantity = 100;
        q.price = 10.0f;
        q.value133 = 0;
        return q;
    }
    // Builds the head and the lines in one zeroed block, since the lines follow the head directly.
    // lineCount has to match the space allocated. Line i carries field 5001 + i with the value "v"
    // and i + 1, so the first is 5001 with "v1".
    std::vector<uint8_t> GenericRequest(int function, int lines)
    {
        std::vector<uint8_t> req(kModuleGenericHead + sizeof(ModuleFieldLine) * size_t(lines), 0);
        auto* g = reinterpret_cast<ModuleGenericRequest*>(req.data());
        g->function = int16_t(function);
        g->answerTag = 900;
        g->answerSubTag = 3200;
        g->lineCount = uint16_t(lines);
        for (int i = 0; i < lines; ++i) {
            ModuleFieldLine& l = g->lines[i];
            l.field = int16_t(5001 + i);
            std::snprintf(l.value, sizeof(l.value), "v%d", i + 1);
        }
        return req;
    }
    std::vector<uint8_t> big;
    std::vector<uint8_t> result;
};

TEST_F(ModuleCalls, OrderCancelFundsAndQuoteGoThroughTheLoggedInLink)
{
    ASSERT_NE(Call(), nullptr);
    void* dict = nullptr;
    EXPECT_EQ(Call()(3101, nullptr, R(), &dict), 1);
    // The module receives the address of the client's own dictionary, not a copy.
    EXPECT_EQ(dict, static_cast<void*>(&g_wtDict));

    ModuleOrderRequest order = Order();
    ASSERT_EQ(Invoke(3102, &order), 1);
    EXPECT_EQ(R()->status, 0) << Message();
    EXPECT_EQ(Message(), "");
    // The type's own part of the result starts at offset 204. The contract number is copied out
    // here because the cancel request below needs it after the buffer has been used again.
    const std::string contract = TextAt(204);
    EXPECT_FALSE(contract.empty());
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(orders.back().at(140), "600000");
    EXPECT_EQ(orders.back().at(123), "A000000001");
    EXPECT_EQ(orders.back().at(144), "100");
    EXPECT_EQ(orders.back().at(145), "10.00");
    EXPECT_EQ(orders.back().at(130), "0");

    ModuleCancelRequest cancel {};
    std::vector<uint8_t> cancelBytes(kModuleCancelFixed + 8, 0);
    auto* c = reinterpret_cast<ModuleCancelRequest*>(cancelBytes.data());
    // The market is the character '1' in a cancel request, but the number 1 in an order.
    c->market = '1';
    std::strcpy(c->shareholder, "A000000001");
    std::strcpy(c->code, "600000");
    // Copying one byte less than the field holds keeps the closing zero of the zeroed buffer, even
    // for a contract number that fills it.
    std::strncpy(c->contract, contract.c_str(), sizeof(c->contract) - 1);
    std::strcpy(c->value100, "1");
    (void)cancel;
    ASSERT_EQ(Invoke(3103, c), 1);
    EXPECT_EQ(R()->status, 0) << Message();
    EXPECT_EQ(Message(), "撤单成功!");
    const auto cancels = gateway.FunctionRequests(200);
    ASSERT_FALSE(cancels.empty());
    EXPECT_EQ(cancels.back().at(146), contract);

    ASSERT_EQ(Invoke(3104, nullptr), 1);
    EXPECT_EQ(R()->status, 0) << Message();
    uint16_t lines = 0;
    std::memcpy(&lines, result.data() + 204, 2);
    ASSERT_EQ(lines, 3);
    ModuleFundsEntry e[3];
    // The entries start at offset 206, behind the two-byte count, where a double is not aligned;
    // they are copied out instead of read in place. The assertion on the count comes first, so
    // three entries are really there.
    std::memcpy(e, result.data() + 206, sizeof(e));
    EXPECT_EQ(e[0].currency, 0);
    EXPECT_DOUBLE_EQ(e[0].available, 1000.50);
    EXPECT_DOUBLE_EQ(e[0].balance, 1200.25);
    EXPECT_EQ(e[2].currency, 2);
    EXPECT_DOUBLE_EQ(e[2].balance, 8);

    // The code starts at offset 2. Nine bytes hold the two in front, six digits and the closing
    // zero at index 8.
    std::vector<uint8_t> quote(2 + 7, 0);
    quote[0] = 1;
    std::memcpy(quote.data() + 2, "600000", 6);
    ASSERT_EQ(Invoke(3105, quote.data()), 1);
    EXPECT_EQ(R()->status, 0) << Message();
    ModuleQuoteResult q {};
    std::memcpy(&q, result.data() + 204, sizeof(q));
    EXPECT_FLOAT_EQ(q.last, 10.05f);
    EXPECT_FLOAT_EQ(q.close, 10.00f);
    EXPECT_FLOAT_EQ(q.bid[0], 10.04f);
    EXPECT_EQ(q.askVolume[1], 300);
}

TEST_F(ModuleCalls, GenericRequestSendsFiftyLinesAndCutsTheAnswer)
{
    std::vector<uint8_t> req = GenericRequest(7777, 70);
    ASSERT_EQ(Invoke(3200, req.data()), 1);
    EXPECT_EQ(R()->status, 0) << Message();
    int32_t length = 0;
    std::memcpy(&length, result.data() + 204, 4);
    // The gateway answers with 65500 bytes; the module gets the first kModuleMaxAnswer of them.
    // The length stands at 204 as four bytes and the data begins at 208.
    EXPECT_EQ(length, kModuleMaxAnswer);
    EXPECT_EQ(std::memcmp(result.data() + 208, big.data(), size_t(kModuleMaxAnswer)), 0);
    const auto sent = gateway.FunctionRequests(7777);
    ASSERT_EQ(sent.size(), 1u);
    for (int i = 0; i < 70; ++i) {
        const auto it = sent[0].find(5001 + i);
        const std::string v = it == sent[0].end() ? "" : it->second;
        // The cut falls between i = 49 and i = 50: field 5050 still arrives with "v50", while 5051
        // to 5070 must be missing from the request.
        EXPECT_EQ(v, i < 50 ? "v" + std::to_string(i + 1) : "") << 5001 + i;
    }
    // A function the dictionary lacks is never sent.
    std::vector<uint8_t> unknown = GenericRequest(7000, 1);
    ASSERT_EQ(Invoke(3200, unknown.data()), 1);
    EXPECT_EQ(R()->status, 1);
    EXPECT_EQ(Message(), "dovevo类创建失败!");
}

TEST_F(ModuleCalls, UnknownTypeLeavesTheResultAlone)
{
    // A zeroed buffer would hide a callback that clears the result; with 0xAB in each byte such a
    // write shows too. The types tried are the direct neighbours of 3101 to 3105.
    std::fill(result.begin(), result.end(), uint8_t(0xAB));
    ModuleOrderRequest order = Order();
    EXPECT_EQ(Invoke(3106, &order), 0);
    EXPECT_EQ(Invoke(3100, &order), 0);
    EXPECT_TRUE(std::all_of(result.begin(), result.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST_F(ModuleCalls, FailuresComeBackInTheResult)
{
    // A gateway error on the funds query.
    gateway.SetFunctionFault(104, selltest::GatewayError(3));
    ASSERT_EQ(Invoke(3104, nullptr), 1);
    // A gateway error keeps its own number as the status, whereas a refusal by the broker and a
    // lost answer both give 1.
    EXPECT_EQ(R()->status, 3);
    EXPECT_EQ(Message(), GetGatewayErrorText(3));
    gateway.SetFunctionFault(104, {});

    // The broker refuses an order: status 1 and its reason.
    gateway.SetFunctionFault(202, selltest::Refusal("资金不足"));
    ModuleOrderRequest order = Order();
    ASSERT_EQ(Invoke(3102, &order), 1);
    EXPECT_EQ(R()->status, 1);
    EXPECT_EQ(Message(), "资金不足");
    gateway.SetFunctionFault(202, {});

    // No answer within the reply limit: the send gives up.
    g_linkState.replyTimeout = 1;
    // The fault is not taken back before the following request, which must nevertheless be
    // answered: the silence costs one request, not the link.
    gateway.SetFaults(gw::kSilent);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Invoke(3104, nullptr), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(R()->status, 1);
    EXPECT_EQ(Message(), "网络通讯故障!");
    // Both marks have to be back at 0 after the timeout, as after a normal answer, so that the
    // failed request does not leave the link occupied.
    EXPECT_EQ(g_linkState.moduleSync, 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    // The next request is answered again.
    ASSERT_EQ(Invoke(3104, nullptr), 1);
    EXPECT_EQ(R()->status, 0) << Message();

    // Without a connection: each type's refusal text.
    SetCurrentWtConnection(nullptr);
    // The global pointer is cleared before the object is destroyed, so it does not point at a
    // connection that is gone.
    conn.reset();
    const struct {
        int type;
        const char* text;
    } refusals[] = {{3102, "系统调用买卖操作失败!"},
                    {3103, "系统调用 委托撤单操作 失败!"},
                    {3104, "系统调用 资金查询 失败!"},
                    {3105, "系统调用 行情刷新 失败!"},
                    {3200, "网络通讯故障!"}};
    // One buffer serves the four fixed types, as the missing connection decides the outcome and
    // not the content. Type 3200 gets a proper request of its own, whose line count agrees with
    // its size.
    std::vector<uint8_t> any(kModuleGenericHead + 2 * sizeof(ModuleFieldLine), 0);
    std::memcpy(any.data(), &order, sizeof(order));
    std::vector<uint8_t> generic = GenericRequest(7777, 2);
    for (const auto& r : refusals) {
        ASSERT_EQ(Invoke(r.type, r.type == 3200 ? generic.data() : any.data()), 1);
        EXPECT_EQ(R()->status, 1) << r.type;
        EXPECT_EQ(Message(), r.text) << r.type;
    }
}

} // namespace
