// Pressing the order button of the sell form against the test gateway:
// the checks and their texts, the confirmation of each kind of order, the
// WT 202 fields at the gateway, the answers (contract number, refusals,
// faults), the order log, a double press, the revaluation of the holdings
// and a picture of the form.
#include "tests/trading/orders/SellFormFixture.h"

#include <QPainter>

#include <cstdio>
#include <fstream>

namespace {

using namespace selltest;

// Gives the local date as eight digits, 5 January 2027 being 20270105. Mock orders are expected to
// carry this form in field 127, and the order log record holds it at offset 40.
std::string Today()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    // Each of the three numbers is an int, so even at its longest it prints 11 characters; 33 and
    // the terminator fit in 40 without truncation.
    char d[40];
    std::snprintf(d, sizeof(d), "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return d;
}

// Stands in for the %h mark in the expected confirmations below. The two line breaks at its end
// belong to the text, since the comparison there is exact.
const char* kHint = "(如果股东代码错误，请选择正确的股东.)\r\n\r\n";

// All rows run on one open form, each with a single unacceptable field, so the text shown tells
// which check stopped the press. A refusal must be the only box: no confirmation follows it and no
// WT 202 request goes out. The last part turns the guard off and shows that a price refused before
// now gets as far as the confirmation.
TEST_F(SellForm, ChecksRefuseTheEntryWithTheirTexts)
{
    struct Case {
        const char* name;
        const char* code;
        const char* price;
        const char* quantity;
        // Switches the limit checks through guardOn. The rows for the lower price limit, the
        // largest quantity and the validity date need it at 1; the plain empty and invalid entries
        // are refused with it at 0.
        int guard;
        // The largest quantity allowed while the guard is on. The row that tests it lowers it to
        // 1000 and enters 2000; the other rows keep it at 100000, out of their way.
        int buySum;
        bool early;
        const char* text;
        // Windows message box icons: 64 is information, 48 is warning. An empty field gets 64 and
        // a filled but unacceptable one 48; the validity date is the exception and gets 64.
        int icon;
    } cases[] = {
        {"no code", "", "10.50", "100", 0, 100000, false, "请输入证券代码!", 64},
        {"five characters", "60000", "10.50", "100", 0, 100000, false, "输入的证券代码无效!", 48},
        {"no price", "600000", "", "100", 0, 100000, false, "请输入交易价格!", 64},
        {"price 0", "600000", "0", "100", 0, 100000, false, "输入的交易价格无效!", 48},
        {"price of points only", "600000", ".", "100", 0, 100000, false, "输入的交易价格无效!", 48},
        {"no quantity", "600000", "10.50", "", 0, 100000, false, "请输入交易数量!", 64},
        {"quantity 0", "600000", "10.50", "0", 0, 100000, false, "输入的交易数量无效!", 48},
        {"below the lower limit", "600000", "9.40", "100", 1, 100000, false,
         "卖出价格低于卖出下限!\r\n卖出下限是 9.50", 48},
        {"above the largest quantity", "600000", "10.50", "2000", 1, 1000, false,
         "卖出数量大于交易上限!\r\n交易上限是 1000", 48},
        {"validity date before the form's time", "600000", "10.50", "100", 0, 100000, true, "请输入下单有效日期!",
         64},
    };
    g_brokerSettings.MOCK = 1;
    g_wtSession.mockTrading = 1;
    Open();
    LookUp("600000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes pile up in g_shown, so it is emptied for each row; otherwise the count of one
        // below would include the refusals of earlier rows.
        g_shown.clear();
        g_tradeSettings.guardOn = c.guard;
        g_tradeSettings.buySum = c.buySum;
        // The early row sets a date 86400 seconds, one day, before the form's reference time. The
        // other rows use exactly the reference time, which must not be refused.
        form->SetValidityDate(c.early ? form->ReferenceTime() - 86400 : form->ReferenceTime());
        // The code is typed instead of looked up, so the empty and the five character codes reach
        // the check as they stand.
        Type(CWTSellDlg::IDC_CODE, c.code);
        Sell(c.price, c.quantity);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, c.text);
        EXPECT_EQ(g_shown[0].icon, c.icon);
        EXPECT_EQ(g_shown[0].caption, "提示");
        EXPECT_FALSE(form->Busy());
        // This count is not reset between rows, so zero here also covers the rows before.
        EXPECT_EQ(Requests(202), 0u);
    }
    // With the checks off the same entries pass to the confirmation.
    g_tradeSettings.guardOn = 0;
    form->SetValidityDate(form->ReferenceTime());
    g_shown.clear();
    // Answers the confirmation with 2, the Windows value for Cancel. The form must then be ready
    // again without having sent an order.
    g_answers = {2};
    Type(CWTSellDlg::IDC_CODE, "600000");
    Sell("9.40", "2000");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].caption, "交易确认");
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(Requests(202), 0u);
}

// Each row gets a fresh fixture, its own broker settings and one sale that is confirmed. The test
// then compares the confirmation text, the fields of the WT 202 request, the fee query where there
// is one, and the box with the contract number. Request counts are compared with baselines taken
// earlier in the same row.
TEST_F(SellForm, ConfirmationAndOrderFieldsOfEachKind)
{
    struct Case {
        const char* name;
        const char* code;
        const char* price;
        const char* quantity;
        // Go into QSUID, SHGZDW, GZLXXS and, for mock, into both MOCK and mockTrading.
        int qsuid, lots, settlement, mock;
        // The full text of the first box. %h marks the place of the hint; the row of broker 5 has
        // no mark because no hint is expected there.
        const char* confirmation;
        const char* sentPrice;
        // Can differ from the quantity typed: with lots on, 5 lots of the bond go out as 50, while
        // without it the same 5 goes out as 5. The confirmation still shows the number as typed.
        const char* sentQuantity;
        // Expected in field 133: 2 in both bond rows, with or without lots, and 0 for the share
        // and the fund.
        const char* unit;
    } cases[] = {
        {"plain", "600000", "10.50", "100", 0, 0, 0, 0,
         "你确定要以股东代码 A000000001 卖出 '600000  浦发银行' 吗?\r\n价格: 10.50\r\n数量: 100股.\r\n\r\n%h", "10.50",
         "100", "0"},
        {"three decimals", "510050", "2.345", "300", 0, 0, 0, 0,
         "你确定要以股东代码 A000000001 卖出 '510050  50ETF' 吗?\r\n价格: 2.345\r\n数量: 300股.\r\n\r\n%h", "2.345",
         "300", "0"},
        {"bond in lots", "010107", "101.20", "5", 0, 1, 0, 0,
         "你确定要以股东代码 A000000001 卖出 '010107  国债0107' 吗?\r\n价格: 101.20\r\n数量: 5手.\r\n\r\n%h",
         "101.20", "50", "2"},
        {"net price with the settlement", "010107", "101.20", "5", 0, 0, 1, 0,
         "你确定要以股东代码 A000000001 卖出 '010107  国债0107' 吗?\r\n价格: 101.20\r\n结算价: 102.43\r\n数量: "
         "5张.\r\n\r\n%h",
         "101.20", "5", "2"},
        {"broker 5 without the hint", "600000", "10.50", "100", 5, 0, 0, 0,
         "你确定要以股东代码 A000000001 卖出 '600000  浦发银行' 吗?\r\n价格: 10.50\r\n数量: 100股.\r\n\r\n", "10.50",
         "100", "0"},
        {"broker 7 asks the fees first", "600000", "10.50", "100", 7, 0, 0, 0,
         "你确定要以股东代码 A000000001 卖出 '600000  浦发银行' 吗?\r\n价格: 10.50\r\n数量: 100股\r\n委托费用: "
         "5.00\r\n成交费用: 1.05.\r\n\r\n%h",
         "10.50", "100", "0"},
        {"mock trading sends the date", "600000", "10.50", "100", 0, 0, 0, 1,
         "你确定要以股东代码 A000000001 卖出 '600000  浦发银行' 吗?\r\n价格: 10.50\r\n数量: 100股.\r\n\r\n%h", "10.50",
         "100", "0"},
    };
    // The interest of 1.23 makes the settlement row work out: a net price of 101.20 plus 1.23
    // gives the 102.43 in its confirmation.
    gw::Quote bond;
    bond.code = "010107";
    bond.name = "国债0107";
    bond.close = 101.0;
    bond.last = 101.2;
    bond.interest = 1.23;
    bond.bid[0] = 101.2;
    bond.bidVolume[0] = 10;
    gw::Quote fund;
    fund.code = "510050";
    fund.name = "50ETF";
    fund.close = 2.30;
    fund.last = 2.345;
    fund.bid[0] = 2.345;
    fund.bidVolume[0] = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp before the body and runs TearDown after it.
        // Calling them in this order therefore leaves each SetUp with one matching TearDown, the
        // last one included.
        TearDown();
        SetUp();
        gateway.SetQuote(fund);
        std::vector<gw::Holding> rows = holdings;
        rows.push_back(H("010107", "国债0107", 100, 100.0, -1, "A000000001"));
        SetHoldings(rows);
        // Taken before Open, so the list request made while the form opens counts towards the two
        // expected at the end of the row.
        const size_t orders = Requests(202), fees = Requests(120), lists = Requests(1114);
        g_brokerSettings.QSUID = c.qsuid;
        g_brokerSettings.SHGZDW = c.lots;
        g_brokerSettings.GZLXXS = c.settlement;
        g_brokerSettings.MOCK = c.mock;
        g_wtSession.mockTrading = c.mock;
        gateway.SetQuote(bond);
        Open();
        LookUp(c.code);
        g_shown.clear();
        // No answer is queued for the confirmation, and the order is expected to go out, so the
        // row relies on the fixture's default answer being an acceptance.
        Sell(c.price, c.quantity);
        std::string expected = c.confirmation;
        if (const size_t at = expected.find("%h"); at != std::string::npos)
            expected.replace(at, 2, kHint);
        // Stops the row before g_shown[0] and g_shown[1] are read; with fewer boxes these would
        // run past the end.
        ASSERT_GE(g_shown.size(), 2u);
        EXPECT_EQ(g_shown[0].text, expected);
        EXPECT_EQ(g_shown[0].caption, "交易确认");
        // Windows values: kind 1 is a box with OK and Cancel, icon 32 the question mark.
        EXPECT_EQ(g_shown[0].kind, 1);
        EXPECT_EQ(g_shown[0].icon, 32);
        // Has to hold before LastRequest is used, so that the fields checked below are those of
        // this row's order and not of an earlier one.
        ASSERT_EQ(Requests(202), orders + 1);
        const auto order = LastRequest(202);
        EXPECT_EQ(order.at(130), "1");
        EXPECT_EQ(order.at(125), "1");
        EXPECT_EQ(order.at(123), "A000000001");
        EXPECT_EQ(order.at(140), c.code);
        EXPECT_EQ(order.at(145), c.sentPrice);
        EXPECT_EQ(order.at(144), c.sentQuantity);
        EXPECT_EQ(order.at(133), c.unit);
        // The order carries the current date only in mock trading; otherwise the field is expected
        // empty.
        EXPECT_EQ(order.at(127), c.mock ? Today() : "");
        // Broker 7's confirmation quotes fees, so a fee query with the same account, code, price
        // and quantity as the order must have been made. For the other brokers the count of fee
        // queries must not move.
        if (c.qsuid == 7) {
            const auto fee = LastRequest(120);
            EXPECT_EQ(fee.at(130), "1");
            EXPECT_EQ(fee.at(100), "1");
            EXPECT_EQ(fee.at(123), "A000000001");
            EXPECT_EQ(fee.at(140), c.code);
            EXPECT_EQ(fee.at(144), c.sentQuantity);
            EXPECT_EQ(fee.at(145), c.sentPrice);
        } else {
            EXPECT_EQ(Requests(120), fees);
        }
        char contract[16];
        // The expected number is H and the gateway's count of accepted orders in four digits, so
        // the first accepted order gives H0001.
        std::snprintf(contract, sizeof(contract), "H%04d", gateway.OrdersAccepted());
        EXPECT_EQ(g_shown[1].text, std::string("以股东代码 A000000001进行交易,证券系统返回的合同号:") + contract);
        EXPECT_EQ(g_shown[1].icon, 64);
        // CLEAN: the entry is empty again and the list asked again.
        EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), "");
        EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), "");
        // One list request comes before the order while the form is opened and one follows the
        // answer.
        EXPECT_EQ(Requests(1114), lists + 2);
        EXPECT_FALSE(form->Busy());
    }
}

// Warnings do not refuse an order; they are added to the confirmation, joined by commas and closed
// by one common phrase. Every confirmation here is cancelled, so the same form serves all three
// cases and no order may be counted at the end.
TEST_F(SellForm, WarningsJoinTheConfirmation)
{
    Open();
    LookUp("600000");
    // Above the limit-up price and above the maximum of 1000.
    g_answers = {2};
    Sell("11.50", "1500");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("卖出价格高于涨停价,卖出数量大于最大可卖,交易可能不会成功!"), std::string::npos);
    // Broker 4 warns of no limit; the maximum still counts.
    g_brokerSettings.QSUID = 4;
    g_shown.clear();
    g_answers = {2};
    // The code is not looked up again: a cancelled confirmation leaves it in the form. The entry
    // is the one from before, so only the broker number can account for the missing price warning.
    Sell("11.50", "1500");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text.find("涨停价"), std::string::npos);
    EXPECT_NE(g_shown[0].text.find("卖出数量大于最大可卖,交易可能不会成功!"), std::string::npos);
    // Below the limit-down price.
    g_brokerSettings.QSUID = 0;
    g_shown.clear();
    g_answers = {2};
    // A quantity of 100 is below the maximum of 1000, so the price warning stands directly before
    // the closing phrase.
    Sell("8.50", "100");
    EXPECT_NE(g_shown[0].text.find("卖出价格低于跌停价,交易可能不会成功!"), std::string::npos);
    EXPECT_EQ(Requests(202), 0u);
}

// Each row makes the gateway spoil the answer to WT 202 in one way and presses once. The
// confirmation is box one and the outcome box two. Whatever the answer was, the form has to come
// back ready, with its order button enabled and the shared busy flag dropped, or the next row
// could not order.
TEST_F(SellForm, RefusalsAndFaultsOfTheAnswer)
{
    // Each character takes three bytes in UTF-8, so 150 of them make 450 bytes. The cut at 198
    // keeps 66 whole characters and does not split one.
    std::string longReason;
    for (int i = 0; i < 150; ++i)
        longReason += "拒";
    const std::string cut = longReason.substr(0, 198);
    struct Case {
        const char* name;
        gw::FunctionFault fault;
        int qsuid;
        std::string text;
        int icon;
    } cases[] = {
        {"-5", GatewayError(-5), 0, "卖出交易请求提交不成功!连接柜台失败!", 64},
        {"-4", GatewayError(-4), 0, "卖出交易请求提交不成功!你的帐号被冻结!", 64},
        {"-3", GatewayError(-3), 0, "卖出交易请求提交不成功!交易网关配置或调度错误!", 64},
        {"-2", GatewayError(-2), 0, "卖出交易请求提交不成功!交易网关配置或调度错误!", 64},
        {"-1", GatewayError(-1), 0, "卖出交易请求提交不成功!交易网关配置或调度错误!", 64},
        {"another code", GatewayError(-9), 0, "卖出交易请求提交不成功!未知错误!", 64},
        {"refusal cut to 198 bytes", Refusal(longReason), 0,
         "以股东代码 A000000001进行交易,证券系统返回的原因:\r\n" + cut, 48},
        {"broker 5 joins with a comma", Refusal("资金不足"), 5, "以股东代码 A000000001进行交易,资金不足", 48},
        {"no payload", EmptyAnswer(), 0, "卖出交易请求提交不成功!", 48},
        {"a payload that does not parse", Garbage(), 0, "创建字典数据错误,建议立刻查询当日委托!", 64},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_brokerSettings.QSUID = c.qsuid;
        // Replaces the fault of the row before, as the gateway and the form live on through the
        // whole loop.
        gateway.SetFunctionFault(202, c.fault);
        LookUp("600000");
        g_shown.clear();
        // Read after the look-up, so that the single extra list request checked below can only
        // come from the order.
        const size_t lists = Requests(1114);
        Sell("10.50", "100");
        ASSERT_EQ(g_shown.size(), 2u);
        EXPECT_EQ(g_shown[1].text, c.text);
        EXPECT_EQ(g_shown[1].icon, c.icon);
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->ItemEnabled(CWTSellDlg::IDC_ORDER));
        EXPECT_FALSE(g_linkState.requestBusy);
        // The list is asked again after every answer; the entry stays.
        EXPECT_EQ(Requests(1114), lists + 1);
        EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), "600000");
    }
}

// Two special answers on the same form, one after the other. An error text from the gateway is
// shown word for word in place of a result; a compressed answer must be read like a plain one. The
// second sale also proves that the form can order again after the error, with the code still in
// place.
TEST_F(SellForm, ErrorTextAndCompressedAnswers)
{
    Open();
    LookUp("600000");
    gateway.SetErrorText("系统忙,请稍后再试");
    gateway.SetFaults(gw::kErrorText);
    g_shown.clear();
    Sell("10.50", "100");
    // Switched off as soon as the sale is over, so that the fault covers only this exchange.
    gateway.SetFaults(0);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "系统忙,请稍后再试");
    // The socket layer told the form: it is ready again.
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->ItemEnabled(CWTSellDlg::IDC_ORDER));

    gateway.SetFaults(gw::kCompress);
    g_shown.clear();
    Sell("10.50", "100");
    gateway.SetFaults(0);
    ASSERT_EQ(g_shown.size(), 2u);
    // rfind with position 0 returning 0 means the text starts with this prefix. The digits after
    // the H are left open.
    EXPECT_EQ(g_shown[1].text.rfind("以股东代码 A000000001进行交易,证券系统返回的合同号:H", 0), 0u);
}

// The repeated presses come at two different moments: inside the open confirmation, and after it
// while the answer is still pending. Both must be dropped, leaving one request and one
// confirmation.
TEST_F(SellForm, ADoublePressSendsOneOrder)
{
    Open();
    LookUp("600000");
    // A second press while the confirmation is open, and one right after.
    g_onConfirm = [&] { form->OnOrderButton(); };
    Type(CWTSellDlg::IDC_PRICE, "10.50");
    Type(CWTSellDlg::IDC_QUANTITY, "100");
    form->OnOrderButton();
    // Must stay ahead of Settle; once the answer had been handled, this would be a legitimate new
    // press.
    form->OnOrderButton();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(202), 1u);
    // Counts only boxes of kind 1, the confirmations, because the result box is in the list too.
    EXPECT_EQ(std::count_if(g_shown.begin(), g_shown.end(), [](const ShownBox& b) { return b.kind == 1; }), 1);
}

// The counterpart of the emptied entry in the confirmation test: with clean at 0 a successful
// order leaves code, price and quantity standing.
TEST_F(SellForm, CleanOffKeepsTheEntry)
{
    g_clientConfig.clean = 0;
    Open();
    LookUp("600000");
    Sell("10.50", "100");
    EXPECT_EQ(Requests(202), 1u);
    EXPECT_EQ(Text(CWTSellDlg::IDC_CODE), "600000");
    EXPECT_EQ(Text(CWTSellDlg::IDC_PRICE), "10.50");
    EXPECT_EQ(Text(CWTSellDlg::IDC_QUANTITY), "100");
    EXPECT_FALSE(form->Busy());
}

// Sells once with the log switched on, deciphers the file with a separate Blowfish implementation
// in Python and compares the plain record. That checks the file format itself and not merely that
// the client can read back what it wrote. The second half points the log at a path that cannot be
// opened and expects a complaint but no lost order.
TEST_F(SellForm, OrderLogRecordDeciphersWithTheKey)
{
    g_tradeSettings.saveWtInfo = 1;
    Open();
    LookUp("600000");
    Sell("10.50", "100");
    const std::filesystem::path log = folder.path() / "QorWtInfo.dat";
    ASSERT_TRUE(std::filesystem::exists(log));
    // One order writes one record of 64 bytes, which is eight Blowfish blocks of eight bytes.
    EXPECT_EQ(std::filesystem::file_size(log), 64u);
    const std::filesystem::path out = folder.path() / "plain.bin";
    // The library reads each half of a block with its high byte first, so the bytes of every four
    // are reversed before deciphering and again afterwards: 01 02 03 04 becomes 04 03 02 01.
    // Leaving out either step gives unreadable text.
    const std::string script =
        "import sys\n"
        "from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher, modes\n"
        "d = Cipher(Blowfish(b'WeGoNorthWhenRiversRun'), modes.ECB()).decryptor()\n"
        "# The client keeps each half of a block as a little-endian word.\n"
        "swap = lambda b: b''.join(b[i:i + 4][::-1] for i in range(0, len(b), 4))\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "open(sys.argv[2], 'wb').write(swap(d.update(swap(data)) + d.finalize()))\n";
    folder.write("decipher.py", script);
    const std::string command = "python3 '" + (folder.path() / "decipher.py").string() + "' '" + log.string() +
                                "' '" + out.string() + "'";
    // A non-zero result also covers a machine without python3 or without the cryptography package,
    // so the test needs both.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(plain.size(), 64u);
    // The string comparison reads up to the first zero byte, so each text must end with one inside
    // its place: contract number at 0, account at 20, date at 40.
    EXPECT_STREQ(plain.c_str(), "H0001");
    EXPECT_STREQ(plain.c_str() + 20, "1001");
    EXPECT_STREQ(plain.c_str() + 40, Today().c_str());

    // A log that cannot be written says so and the order still counts.
    SetOrderLogPath((folder.winPath() + "missing\\folder\\QorWtInfo.dat").c_str());
    g_shown.clear();
    // The first order succeeded and emptied the entry, so the code has to be looked up anew.
    LookUp("600000");
    Sell("10.50", "100");
    // Confirmation, complaint about the log, then the contract number: the failed write comes
    // between and does not replace the result.
    ASSERT_EQ(g_shown.size(), 3u);
    EXPECT_EQ(g_shown[1].text.rfind("保存本次委托信息失败!", 0), 0u);
    EXPECT_EQ(g_shown[2].text, "以股东代码 A000000001进行交易,证券系统返回的合同号:H0002");
}

// With LESSPRESSURE on and a login account beginning with Y, an order is followed by a funds query
// for the same shareholder account.
TEST_F(SellForm, FundsQueryAfterAnOrderOfAYAccount)
{
    g_brokerSettings.LESSPRESSURE = 1;
    Open();
    g_wtSession.loginAccountText = "Y1001";
    LookUp("600000");
    Sell("10.50", "100");
    // The count covers the whole test, Open and LookUp included, so exactly one funds query may go
    // out in all.
    ASSERT_EQ(Requests(104), 1u);
    const auto funds = LastRequest(104);
    EXPECT_EQ(funds.at(125), "1");
    EXPECT_EQ(funds.at(123), "A000000001");
    EXPECT_EQ(funds.at(132), "0");
    EXPECT_EQ(funds.at(164), "1");
    EXPECT_FALSE(g_linkState.requestBusy);
}

// One timer message starts a series that asks a quote for each row in list order and fills value
// and profit from the answers. The second half repeats it with sending blocked. In both cases the
// series must end and the shared batch count return to 0.
TEST_F(SellForm, TimerRevaluesEachRowOnce)
{
    Open();
    const int rows = form->List()->GetItemCount();
    ASSERT_EQ(rows, 3);
    const size_t before = Requests(102);
    SendMessage(form->GetSafeHwnd(), WM_TIMER, formkit::kRevalueTimer, 0);
    ASSERT_TRUE(Settle());
    const auto quotes = gateway.FunctionRequests(102);
    ASSERT_EQ(quotes.size(), before + 3);
    EXPECT_EQ(quotes[before].at(140), "600000");
    EXPECT_EQ(quotes[before + 1].at(140), "000001");
    EXPECT_EQ(quotes[before + 2].at(140), "510050");
    EXPECT_FALSE(form->Series().Running());
    EXPECT_EQ(form->Series().SucceededCount(), 3);
    EXPECT_EQ(formkit::BatchRunning(), 0);
    // 000001: 500 held (300 available) at the made-up last price 10.05.
    const int value = form->Holdings().ColumnOfField(205);
    const int profit = form->Holdings().ColumnOfField(204);
    EXPECT_EQ(form->List()->GetCellText(1, value), "5025.00");
    // 5025.00 less a cost of 6000.00, which is 500 at 12.00. The row above it in the list is 1000
    // at 10.05, or 10050.00.
    EXPECT_EQ(form->List()->GetCellText(1, profit), "-975.00");
    EXPECT_EQ(form->List()->GetCellText(0, value), "10050.00");

    // Sends that cannot go out still end the revaluation.
    g_linkState.reconnecting = 1;
    SendMessage(form->GetSafeHwnd(), formkit::kMsgRevalue, 0, 0);
    g_linkState.reconnecting = 0;
    EXPECT_FALSE(form->Series().Running());
    EXPECT_EQ(form->Series().FailedCount(), 3);
    EXPECT_TRUE(form->InputReady());
    EXPECT_EQ(formkit::BatchRunning(), 0);
}

// Draws the form into an image, saves it for looking at, and checks single pixels for the volume
// bars. The bars of both sides share one scale, the largest of the ten volumes, here the 600 of
// bid 2.
TEST_F(SellForm, PictureOfTheFormWithItsBars)
{
    gw::Quote q;
    q.code = "600000";
    q.name = "浦发银行";
    q.close = 10.00;
    q.last = 10.12;
    const int64_t bids[5] = {300, 600, 150, 90, 60};
    const int64_t asks[5] = {200, 400, 100, 50, 20};
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = 10.11 - 0.01 * i;
        q.ask[i] = 10.12 + 0.01 * i;
        q.bidVolume[i] = bids[i];
        q.askVolume[i] = asks[i];
    }
    gateway.SetQuote(q);
    Open();
    LookUp("600000");
    Type(CWTSellDlg::IDC_QUANTITY, "500");
    form->repaint();
    QImage image = form->grab().toImage();
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(GalleryPath("sell_form.png").string()));
    EXPECT_TRUE(form->Panel().BarsValid());
    EXPECT_FLOAT_EQ(form->Panel().Largest(), 600);
    // Bid 1: 300 of the largest 600 fills half its place, in red.
    const QRect place = form->item(formkit::OrderFormQuoteIds().bid[0].bar)->geometry();
    // The samples lie two pixels to either side of the computed end, which leaves room for
    // rounding in the drawing.
    const int width = place.width() * 300 / 600;
    const QColor inside = image.pixelColor(place.left() + width - 2, place.top() + 4);
    EXPECT_EQ(inside, QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(place.left() + width + 2, place.top() + 4), QColor(255, 0, 0));
    // Ask 1 is blue.
    const QRect ask = form->item(formkit::OrderFormQuoteIds().ask[0].bar)->geometry();
    EXPECT_EQ(image.pixelColor(ask.left() + 1, ask.top() + 4), QColor(0, 0, 255));

    // Volumes all 0 draw no bar.
    for (int i = 0; i < 5; ++i)
        q.bidVolume[i] = q.askVolume[i] = 0;
    gateway.SetQuote(q);
    // Makes the open form fetch the changed quote; setting it at the gateway alone does not reach
    // the form.
    SendMessage(form->GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->Panel().BarsValid());
    image = form->grab().toImage();
    EXPECT_NE(image.pixelColor(place.left() + 1, place.top() + 4), QColor(255, 0, 0));
}

} // namespace
