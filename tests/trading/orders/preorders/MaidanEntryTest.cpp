// The pre-order entry dialog against the test gateway: the 40-byte record
// against Python's packing, the name before the quote, the limit warning,
// refused entries in the status line, add and edit hand-overs to the
// pre-entered orders view and Cancel while a lookup runs.
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include "tests/trading/shell/login/OpenDialog.h"
#include "tests/trading/orders/preorders/MaidanViewFixture.h"
#include "trading/orders/preorders/MaidanEntryDlg.h"

namespace {

using namespace selltest;

// Checks the 40-byte pre-order record against bytes written in hex, then drives CMaidanEntryDlg
// against the test gateway with the pre-entered orders view open beside it. Make builds the
// dialog, LookUp fetches name and quote for a code, and OnOK or OnCancel finishes it. An added
// record travels to the view by a posted message, so events are pumped before Records reads the
// list; an edited one is written through the caller's pointer. Dialog and view share g_linkState,
// whose request slot and dialog handle must be free again once the dialog has ended.
std::vector<uint8_t> MaidanHex(const char* hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

TEST(MaidanRecord, PacksAsPythonStructDoes)
{
    // struct.pack('<7sc12shifii2x', b'510050', b'1', b'A000000001', 1, 1500, 2.345, 20261217, 2)
    const std::vector<uint8_t> fixture =
        MaidanHex("35313030353000314130303030303030303100000100dc0500007b14164061293501020000000000");
    // 7 + 1 + 12 + 2 + 4 + 4 + 4 + 4 + 2 = 40, little-endian and without gaps: the quantity 1500
    // is 0x5DC and stands as dc 05 00 00 at offset 22.
    ASSERT_EQ(fixture.size(), 40u);
    // The braces zero the tails of both texts and the two last bytes, which the comparisons below
    // include.
    MaidanOrderRecord r {};
    std::memcpy(r.code, "510050", 6);
    r.direction = '1';
    std::memcpy(r.shareholder, "A000000001", 10);
    r.market = 1;
    r.quantity = 1500;
    r.price = 2.345f;
    r.date = 20261217;
    r.unit = 2;
    uint8_t packed[40];
    PackMaidanRecord(r, packed);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 40), fixture);
    // Offset 22 is no multiple of four, so a struct with natural alignment would hold padding
    // before the quantity and fail here.
    EXPECT_EQ(std::memcmp(&r, fixture.data(), 40), 0); // the in-memory layout too
    const MaidanOrderRecord back = UnpackMaidanRecord(fixture.data());
    EXPECT_STREQ(back.code, "510050");
    EXPECT_EQ(back.quantity, 1500);
    EXPECT_FLOAT_EQ(back.price, 2.345f);
    EXPECT_EQ(back.unit, 2);
}

// Adds a quote for 600000 and the entry dialog to the view's fixture. The dialog is optional:
// helpers and TearDown cope with a null pointer, and tests may drop it early.
class MaidanEntry : public maidantest::MaidanView {
protected:
    void SetUp() override
    {
        maidantest::MaidanView::SetUp();
        gw::Quote q;
        q.code = "600000";
        q.name = "浦发银行";
        q.close = 10.00;
        q.last = 10.20;
        gateway.SetQuote(q);
        // The view takes the dialog's records.
        Open();
        // Boxes shown while the view opened must not count in the tests.
        g_shown.clear();
    }
    void TearDown() override
    {
        // The dialog goes before the view that receives its records.
        dialog.reset();
        maidantest::MaidanView::TearDown();
    }
    // The records the view took from the dialog, in list order.
    std::vector<MaidanOrderRecord> Records() const
    {
        std::vector<MaidanOrderRecord> out;
        // Rows without a record behind them are left out, so the size is the number of records and
        // not of rows.
        for (int r = 0; r < view->List()->GetItemCount(); ++r)
            if (const MaidanOrderRecord* record = view->RecordOfRow(r))
                out.push_back(*record);
        return out;
    }
    // Mode and record are set before OnInitDialog, which fills the fields from them. The record
    // stays the caller's and must outlive the dialog, since an edit writes back into it.
    void Make(int edit = 0, MaidanOrderRecord* record = nullptr)
    {
        dialog = std::make_unique<CMaidanEntryDlg>(nullptr);
        dialog->m_edit = edit;
        dialog->m_record = record;
        dialog->OnInitDialog();
        dialog->show();
        ASSERT_TRUE(Settle());
    }
    bool Settle(int ms = 20000)
    {
        // Lets posted messages run first. A request they are about to start has not yet set a busy
        // flag, and the wait below would otherwise end at once.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && (!dialog || dialog->Idle()); }, ms);
    }
    void LookUp(const std::string& code)
    {
        dialog->SetText(CMaidanEntryDlg::IDC_CODE, code);
        dialog->LookUpCode();
        ASSERT_TRUE(Settle());
    }
    // Delivers posted messages without waiting for the gateway. Several rounds are needed because
    // one handler may post another message.
    void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::unique_ptr<CMaidanEntryDlg> dialog;
};

TEST_F(MaidanEntry, TheNameComesBeforeTheQuoteAndTheLimitsFollow)
{
    Make();
    EXPECT_EQ(dialog->Status(), "就绪.");
    // The dialog enters its handle in the shared link state when it opens; ending it must clear
    // the handle again.
    EXPECT_EQ(g_linkState.preOrderDialog, dialog->GetSafeHwnd());
    LookUp("600000");
    EXPECT_EQ(dialog->Name(), "浦发银行");
    EXPECT_EQ(gateway.FunctionRequests(1124).size(), 1u);
    EXPECT_EQ(gateway.FunctionRequests(1124).back().at(213), "71");
    EXPECT_EQ(gateway.FunctionRequests(102).size(), 1u);
    // Compared as a number, so the count of decimals shown does not matter.
    EXPECT_EQ(std::atof(dialog->Text(CMaidanEntryDlg::IDC_CLOSE).c_str()), 10.0);
    EXPECT_FALSE(dialog->Text(CMaidanEntryDlg::IDC_LIMIT_UP).empty());
    QImage image(dialog->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    dialog->render(&image);
    image.save(QString::fromStdString(GalleryPath("maidan-entry.png").string()));

    // A refused name answer asks no quote.
    gateway.SetFunctionFault(1124, Refusal("无此证券"));
    LookUp("600036");
    EXPECT_EQ(gateway.FunctionRequests(102).size(), 1u);
    EXPECT_TRUE(dialog->Text(CMaidanEntryDlg::IDC_CLOSE).empty());
    EXPECT_TRUE(dialog->Idle());
}

TEST_F(MaidanEntry, RefusedEntriesShowInTheStatusLine)
{
    Make();
    LookUp("600000");
    struct Case {
        const char *code, *price, *quantity, *status;
    } cases[] = {
        {"60000", "10", "100", "请输入六位股票代码和正确的代码!"},
        {"000000", "10", "100", "请输入六位股票代码和正确的代码!"},
        {"600000", "", "100", "请输入交易价格!"},
        {"600000", "0", "100", "请输入有效的交易价格!"},
        {"600000", "10000", "100", "请输入有效的交易价格!"},
        {"600000", "10", "", "请输入交易数量!"},
        {"600000", "10", "0", "请输入交易数量!"},
    };
    // A refused OnOK leaves the dialog open, so one dialog serves all the rows. The price 10000 is
    // refused because that value marks a record without a price.
    for (const Case& c : cases) {
        dialog->SetText(CMaidanEntryDlg::IDC_CODE, c.code);
        dialog->SetText(CMaidanEntryDlg::IDC_PRICE, c.price);
        dialog->SetText(CMaidanEntryDlg::IDC_QUANTITY, c.quantity);
        dialog->OnOK();
        EXPECT_EQ(dialog->Status(), c.status) << c.code << " " << c.price << " " << c.quantity;
    }
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(Records().empty());
}

TEST_F(MaidanEntry, APriceAboveTheLimitAsksAndAddPostsTheRecord)
{
    Make();
    LookUp("600000");
    // 99 is far above the limit for a close of 10.00. The Cancel below answers the question, and
    // the dialog stays open with its entries for the second try.
    dialog->SetText(CMaidanEntryDlg::IDC_PRICE, "99");
    dialog->SetText(CMaidanEntryDlg::IDC_QUANTITY, "300");
    g_answers = {IDCANCEL};
    dialog->OnOK();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "交易价格高于涨停价,\r\n你确定要生成这笔预埋单吗?");
    // Pumped before the check too: a record posted by mistake would otherwise still be queued and
    // go unnoticed.
    Pump();
    EXPECT_TRUE(Records().empty());
    dialog->SetText(CMaidanEntryDlg::IDC_PRICE, "10.10");
    dialog->OnOK();
    Pump();
    // A new record: appended to the list and the file.
    const std::vector<MaidanOrderRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    // One record is 40 bytes of plain data, so the file holds exactly this one.
    EXPECT_EQ(Plain().size(), 40u);
    const MaidanOrderRecord& r = records[0];
    EXPECT_STREQ(r.code, "600000");
    EXPECT_EQ(r.direction, '0');
    // The Shanghai code took the Shanghai shareholder.
    EXPECT_STREQ(r.shareholder, "A000000001");
    EXPECT_EQ(r.market, 1);
    EXPECT_EQ(r.quantity, 300);
    EXPECT_FLOAT_EQ(r.price, 10.10f);
    EXPECT_EQ(r.unit, 0);
    // The date is a number of the form yyyymmdd, which makes a plain comparison work.
    EXPECT_GT(r.date, 20200101);
    EXPECT_EQ(r.zero[0] | r.zero[1], 0);
    // The ended dialog takes no more answers.
    EXPECT_EQ(g_linkState.preOrderDialog, nullptr);
}

TEST_F(MaidanEntry, EditRewritesTheCallersRecordAndPostsNothing)
{
    MaidanOrderRecord record {};
    std::memcpy(record.code, "600000", 6);
    record.direction = '1';
    std::memcpy(record.shareholder, "A000000001", 10);
    record.market = 1;
    record.quantity = 200;
    record.price = 10000.0f; // no price
    // Edit mode with a pointer to the local record. The mark 10000 must show as an empty price
    // field, and direction '1' as choice 1.
    Make(1, &record);
    EXPECT_EQ(dialog->Text(CMaidanEntryDlg::IDC_PRICE), "");
    EXPECT_EQ(dialog->Direction(), 1);
    EXPECT_EQ(dialog->Text(CMaidanEntryDlg::IDC_QUANTITY), "200");
    dialog->SetText(CMaidanEntryDlg::IDC_PRICE, "10.05");
    dialog->OnOK();
    Pump();
    // The list stays empty because the change goes straight into the record above.
    EXPECT_TRUE(Records().empty());
    EXPECT_FLOAT_EQ(record.price, 10.05f);
    EXPECT_EQ(record.direction, '1');
    EXPECT_STREQ(record.shareholder, "A000000001");
}

TEST_F(MaidanEntry, CancelDuringTheLookupFreesTheSlotAndTellsTheView)
{
    Make();
    dialog->SetText(CMaidanEntryDlg::IDC_CODE, "600000");
    // Starts the name request without waiting for it, so that Cancel meets a busy slot.
    dialog->LookUpName();
    ASSERT_FALSE(dialog->Idle());
    dialog->OnCancel();
    // The slot is released by Cancel itself, before the gateway has answered.
    EXPECT_FALSE(g_linkState.requestBusy);
    EXPECT_EQ(g_linkState.preOrderDialog, nullptr);
    dialog.reset();
    // The late answer finds no dialog: the slot stays free.
    logintest::SpinUntil([&] { return !gateway.FunctionRequests(1124).empty(); }, 5000);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Pump();
    EXPECT_FALSE(g_linkState.requestBusy);
    EXPECT_FALSE(g_linkState.receiveBusy);
    // The view hears of the closing exactly once.
    EXPECT_EQ(view->closed, 1);
}

// The view's 增加 runs the dialog modally as the program does; its 確定
// stores one order, clicked or entered, and the send sends each one once.
TEST_F(MaidanEntry, AnOrderIsStoredOnceWhateverTheInput)
{
    enum class Input { Click, Enter };
    const Input inputs[] = {Input::Click, Input::Enter, Input::Click};
    auto button = [&](QWidget* owner, int id) {
        // The buttons carry their control id as object name.
        return owner->findChild<QPushButton*>(QString::number(id));
    };
    size_t stored = 0;
    for (Input input : inputs) {
        SCOPED_TRACE(input == Input::Click ? "click" : "enter");
        bool acted = false;
        // Runs inside the modal dialog's own event loop, because the click on the add button does
        // not return until that dialog ends. If the dialog is not open yet, it schedules itself
        // again after 5 ms.
        std::function<void()> act = [&] {
            auto* d = dialogtest::OpenDialog<CMaidanEntryDlg>();
            if (!d) {
                QTimer::singleShot(5, view.get(), act);
                return;
            }
            d->SetText(CMaidanEntryDlg::IDC_CODE, "600000");
            d->LookUpCode();
            logintest::SpinUntil([&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && d->Idle(); },
                                 20000);
            d->SetText(CMaidanEntryDlg::IDC_PRICE, "10.10");
            d->SetText(CMaidanEntryDlg::IDC_QUANTITY, "300");
            acted = true;
            if (input == Input::Click) {
                QTest::mouseClick(button(d, IDOK), Qt::LeftButton);
            } else {
                QWidget* quantity = d->item(CMaidanEntryDlg::IDC_QUANTITY);
                quantity->setFocus();
                QTest::keyClick(quantity, Qt::Key_Return);
            }
            // Still open: a refusal; end the run so the test reports it.
            if (dialogtest::OpenDialog<CMaidanEntryDlg>() == d)
                d->OnCancel();
        };
        // Must be queued before the click below, which blocks. The view as context drops the timer
        // if the view is destroyed.
        QTimer::singleShot(0, view.get(), act);
        QTest::mouseClick(button(view.get(), CMaidan::IDC_ADD), Qt::LeftButton);
        Pump();
        // False means that the dialog was never found and nothing was entered.
        ASSERT_TRUE(acted);
        ++stored;
        // The totals go 1, 2, 3 records and 40, 80, 120 bytes. An Enter handled by both the field
        // and the default button would store two records and show up here.
        EXPECT_EQ(Records().size(), stored);
        EXPECT_EQ(Plain().size(), 40 * stored);
    }
    // 全選 and 下單: one order per stored record reaches the gateway.
    const size_t before = gateway.FunctionRequests(202).size();
    g_shown.clear();
    // The first box is accepted and a second one is answered with Cancel.
    g_answers = {IDOK, IDCANCEL};
    QTest::mouseClick(button(view.get(), CMaidan::IDC_ALL), Qt::LeftButton);
    QTest::mouseClick(button(view.get(), CMaidan::IDC_SEND), Qt::LeftButton);
    // Sending goes on between requests, so the busy flags alone could look free too early; the
    // view's own state is asked as well.
    ASSERT_TRUE(logintest::SpinUntil(
        [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && !view->Sending(); }, 30000));
    // Three stored records must give three requests, so both a lost and a doubled order fail the
    // test.
    EXPECT_EQ(gateway.FunctionRequests(202).size() - before, stored);
}

} // namespace
