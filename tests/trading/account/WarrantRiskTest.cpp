// The warrant risk dialog: the enciphered text of the program folder, the
// choice that enables OK, the access code shared by every showing and the
// text written back enciphered.
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/account/AccountText.h"
#include "trading/account/WarrantRiskDlg.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"
#include "tests/trading/orders/SellFormFixture.h"

#include <gtest/gtest.h>

namespace {

// Builds the risk dialog over text files in a temporary folder and checks what it shows, enables
// and writes back. SetUp points g_clientConfig at that folder, so a test puts its files there
// before it constructs a dialog, and TearDown restores the saved configuration. The typing tests
// send keys to the text box until the dialog enters editing mode. The matching position is static
// and outlives a dialog, which lets two dialogs share one code and forces a reset before each
// test.
std::string HexRisk(const std::string& hex)
{
    std::string out;
    // The bound i + 1 leaves out an odd last digit. "3ab2" gives the two bytes 0x3a and 0xb2.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class WarrantRisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_clientConfig;
        g_clientConfig.programFolder = folder.winPath();
        g_clientConfig.connectCfg = folder.winPath() + "connect.cfg";
        SetTextFileKey("");
        // Without this reset, keys typed by an earlier test in the same process would count as the
        // start of the code.
        CWarrantRiskDlg::AccessPosition() = 0;
    }
    void TearDown() override { g_clientConfig = saved; }
    static void Type(CWarrantRiskDlg& d, const char* text)
    {
        for (const char* p = text; *p; ++p)
            QTest::keyClick(d.item(CWarrantRiskDlg::IDC_TEXT), *p);
    }
    qortest::TempFolder folder;
    ClientConfig saved;
};

TEST_F(WarrantRisk, TheTextIsReadFromItsEncipheredFile)
{
    // Python's Blowfish of the first 8 bytes of "风险提示ABCDE" under the key.
    ASSERT_TRUE(plat::WriteFileAtomic(CWarrantRiskDlg::TextPath(), HexRisk("3ab2d06355ad8f0c") + "ABCDE"));
    // The eight enciphered bytes are one whole Blowfish block. The five letters after it do not
    // fill a second block, so the file holds them in plain and they must come through unchanged.
    CWarrantRiskDlg d;
    EXPECT_EQ(d.Text(), "风险提示ABCDE");
    EXPECT_FALSE(d.item(CWarrantRiskDlg::IDC_OK)->isEnabled());
    EXPECT_TRUE(d.item(CWarrantRiskDlg::IDC_MODIFY)->isHidden());
    EXPECT_EQ(d.windowTitle(), QString::fromUtf16(u"權證風險說明書"));
    d.resize(520, 420);
    selltest::GalleryPath("x"); // makes the folder
    d.grab().toImage().save(QString::fromStdString(selltest::GalleryPath("warrant_risk.png").string()));
}

TEST_F(WarrantRisk, MissingAndOversizedTextsShowTheFallback)
{
    {
        CWarrantRiskDlg d;
        EXPECT_EQ(d.Text(), "没有风险说明书");
    }
    // This is the boundary: a file of exactly kTextBufferSize bytes is already refused, so the
    // longest text accepted is shorter than that.
    ASSERT_TRUE(plat::WriteFileAtomic(CWarrantRiskDlg::TextPath(), std::string(accounttext::kTextBufferSize, 'x')));
    CWarrantRiskDlg d;
    EXPECT_EQ(d.Text(), "没有风险说明书");
}

TEST_F(WarrantRisk, OkOnlyWhileAcceptIsChosen)
{
    CWarrantRiskDlg d;
    auto* ok = d.item(CWarrantRiskDlg::IDC_OK);
    // click() goes the way of a user's press and emits clicked, which setChecked() would not do.
    static_cast<QRadioButton*>(d.item(CWarrantRiskDlg::IDC_ACCEPT))->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(d.Accepted(), 1);
    static_cast<QRadioButton*>(d.item(CWarrantRiskDlg::IDC_REFUSE))->click();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(d.Accepted(), 0);
    // Cancel always ends with IDCANCEL; OK after acceptance with IDOK.
    QTimer::singleShot(0, &d, [&] { static_cast<QPushButton*>(d.item(CWarrantRiskDlg::IDC_CANCEL))->click(); });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    CWarrantRiskDlg again;
    // DoModal blocks until the dialog ends, so the clicks are queued first and run once its event
    // loop starts.
    QTimer::singleShot(0, &again, [&] {
        static_cast<QRadioButton*>(again.item(CWarrantRiskDlg::IDC_ACCEPT))->click();
        static_cast<QPushButton*>(again.item(CWarrantRiskDlg::IDC_OK))->click();
    });
    EXPECT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(again.Accepted(), 1);
}

TEST_F(WarrantRisk, TheAccessCodeOpensTheEditingModeAndTheTextIsWrittenBack)
{
    // The old text is longer than its replacement on purpose: a write that left the old tail in
    // place would fail the size check below.
    ASSERT_TRUE(accounttext::WriteEncipheredText(CWarrantRiskDlg::TextPath(), TextFileKey(), "旧的风险说明书,比新的长很多很多"));
    ASSERT_TRUE(plat::WriteFileAtomic(CWarrantRiskDlg::PlainCopyPath(), std::string("新说明书13字节")));
    CWarrantRiskDlg d;
    d.show();
    // The second g breaks the match and is not taken as a new first letter. The position falls to
    // 0, and a, i and b then find nothing to continue.
    Type(d, "ggaib");
    EXPECT_FALSE(d.Editing());
    // Case counts. The wrong last key also puts the position back to 0, which the split entry
    // below depends on.
    Type(d, "gaiB");
    EXPECT_FALSE(d.Editing());
    // The position survives the dialog: "ga" here, "ib" in the next one.
    Type(d, "ga");
    CWarrantRiskDlg next;
    next.show();
    Type(next, "ib");
    ASSERT_TRUE(next.Editing());
    EXPECT_EQ(next.Text(), "新说明书13字节");
    EXPECT_FALSE(next.item(CWarrantRiskDlg::IDC_MODIFY)->isHidden());
    next.resize(520, 420);
    next.grab().toImage().save(QString::fromStdString(selltest::GalleryPath("warrant_risk_editing.png").string()));
    // Stores the edited text enciphered and leaves editing mode. The plain copy only supplied the
    // text to edit.
    next.OnModify();
    EXPECT_FALSE(next.Editing());
    std::string stored;
    ASSERT_TRUE(plat::ReadWholeFile(CWarrantRiskDlg::TextPath(), stored));
    // Enciphering keeps the length, so equal sizes with different bytes show a complete write that
    // is not plain text.
    EXPECT_EQ(stored.size(), std::string("新说明书13字节").size());
    EXPECT_NE(stored, "新说明书13字节");
    CWarrantRiskDlg reread;
    EXPECT_EQ(reread.Text(), "新说明书13字节");
    // With the code of the settings the old one opens nothing.
    WritePrivateProfileStringA("OTHER", "ACCESSCODE", "wxyz", g_clientConfig.connectCfg.c_str());
    // This dialog was built before the setting was written, so the code is looked up while keys
    // arrive and not at construction.
    Type(reread, "gaib");
    EXPECT_FALSE(reread.Editing());
    Type(reread, "wxyz");
    EXPECT_TRUE(reread.Editing());
}

TEST_F(WarrantRisk, AMissingPlainCopyShowsTheFallbackInTheEditableBox)
{
    CWarrantRiskDlg d;
    d.show();
    Type(d, "gaib");
    ASSERT_TRUE(d.Editing());
    EXPECT_EQ(d.Text(), "没有风险说明书");
}

} // namespace
