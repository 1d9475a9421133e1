/*
 * Checks how the search dialog splits a text into terms at plus signs and how it remembers earlier
 * texts in user.ini. The second test points the global user folder at a temporary one, fills the
 * remembered texts before the dialog starts, and puts the old folder back at its end.
 */
#include "terminal/lists/SearchDialogs.h"

#include "terminal/shell/app/AppGlobals.h"
#include "tests/support/TempFolder.h"

#include "platform/ini/Profile.h"

#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>

TEST(InfoSearch, SplitTerms)
{
    std::string terms[CInfoSearchDlg::kMaxTerms];
    EXPECT_EQ(CInfoSearchDlg::SplitTerms("bank + 600036 +rate", terms, 10), 3);
    EXPECT_EQ(terms[0], "bank");
    EXPECT_EQ(terms[1], "600036");
    EXPECT_EQ(terms[2], "rate");
    // Eleven terms meet a limit of 10: the count stops at 10 and the last slot holds "j", so "k"
    // is dropped instead of being joined to it.
    EXPECT_EQ(CInfoSearchDlg::SplitTerms("a+b+c+d+e+f+g+h+i+j+k", terms, 10), 10);
    EXPECT_EQ(terms[9], "j");
    EXPECT_EQ(CInfoSearchDlg::SplitTerms("one", terms, 10), 1);
}

TEST(InfoSearch, RangesAndRememberedTexts)
{
    qortest::TempFolder folder;
    const std::string saved = AppGlobals().userFolder;
    AppGlobals().userFolder = folder.winPath();
    const std::string ini = AppGlobals().userFolder + "user.ini";
    WritePrivateProfileStringA("TXTFIND", "CACHENUM", "02", ini.c_str());
    WritePrivateProfileStringA("TXTFIND", "CACHETXT01", "alpha", ini.c_str());
    WritePrivateProfileStringA("TXTFIND", "CACHETXT02", "beta", ini.c_str());

    CInfoSearchDlg dlg;
    dlg.firstRangeEnabled = 0;
    dlg.rangeChoice = 0;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.rangeChoice, 1); // a disabled first range forces the second
    auto* combo = dlg.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);

    combo->setEditText(u"   "_qs);
    dlg.OnOK();
    EXPECT_EQ(dlg.termCount, 0); // an empty text keeps the dialog open

    combo->setEditText(u"beta"_qs);
    dlg.OnOK();
    EXPECT_EQ(dlg.termCount, 1);
    EXPECT_EQ(dlg.rangeChoice, 1);
    char value[64] = {};
    GetPrivateProfileStringA("TXTFIND", "CACHETXT01", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "beta"); // a known text moves to the front
    GetPrivateProfileStringA("TXTFIND", "CACHETXT02", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "alpha");
    // "beta" was already remembered, so accepting it swaps the two entries and must not add a
    // third.
    GetPrivateProfileStringA("TXTFIND", "CACHETXT03", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "");
    AppGlobals().userFolder = saved;
}
