// The messenger settings dialog over a real connect.cfg, and the
// messenger's start arguments that follow from the settings.

#include "terminal/link/external/VexloSettings.h"
#include "terminal/linkdlg/login/VexloSettingsDlg.h"
#include "shared/controls/LinkStatic.h"

#include "tests/support/TempFolder.h"

#include "platform/ini/Profile.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>

namespace {

// The settings live in one program-wide object behind TheVexloSettings(). SetUp loads it from a
// fresh connect.cfg, so a test can compare three places: the dialog's buttons, the object in
// memory and the file on disk.
class VexloSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Corp belongs to the same section but has no control in the dialog; it is there to show
        // that saving leaves foreign keys alone.
        folder.write("connect.cfg", "[Other]\r\nHasVexlo=1\r\nAutoConnectVexlo=1\r\nVexloAsBroker=0\r\nCorp=x\r\n");
        LoadVexloSettings(folder.winPath());
    }
    // The object outlives the fixture, so it goes back to its defaults or the next test would
    // start with these values.
    void TearDown() override { TheVexloSettings() = VexloSettings{}; }
    // Reads the file itself, not the settings in memory. The default of -1 tells a key that is
    // absent from one stored as 0.
    int Stored(const char* key)
    {
        return int(GetPrivateProfileIntA("Other", key, -1, (folder.winPath() + "connect.cfg").c_str()));
    }
    qortest::TempFolder folder;
};

TEST_F(VexloSettingsTest, OpeningShowsTheSettingsInMemory)
{
    CVexloSettingsDlg dlg;
    dlg.programFolder = folder.winPath();
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.IsDlgButtonChecked(CVexloSettingsDlg::IDC_AUTO_LOGIN), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(CVexloSettingsDlg::IDC_AS_CUSTOMER), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(CVexloSettingsDlg::IDC_AS_BROKER), BST_UNCHECKED);
    EXPECT_EQ(dlg.Note()->TextColour(), RGB(255, 0, 0));
}

TEST_F(VexloSettingsTest, CancelChangesNothingAndOkWritesBothKeys)
{
    const std::string before = folder.read("connect.cfg");
    {
        CVexloSettingsDlg dlg;
        dlg.programFolder = folder.winPath();
        dlg.OnInitDialog();
        dlg.CheckDlgButton(CVexloSettingsDlg::IDC_AUTO_LOGIN, BST_UNCHECKED);
        dlg.CheckDlgButton(CVexloSettingsDlg::IDC_AS_BROKER, BST_CHECKED);
        dlg.OnCancel();
    }
    // The whole text is compared, so even a rewrite with equal values but another layout would
    // fail.
    EXPECT_EQ(folder.read("connect.cfg"), before);
    EXPECT_EQ(TheVexloSettings().autoConnect, 1);
    EXPECT_EQ(TheVexloSettings().asBroker, 0);

    CVexloSettingsDlg dlg;
    dlg.programFolder = folder.winPath();
    dlg.OnInitDialog();
    dlg.CheckDlgButton(CVexloSettingsDlg::IDC_AUTO_LOGIN, BST_UNCHECKED);
    dlg.CheckDlgButton(CVexloSettingsDlg::IDC_AS_BROKER, BST_CHECKED);
    // Only the broker button was checked by the test; the customer button must go off by itself
    // because the two exclude each other.
    EXPECT_EQ(dlg.IsDlgButtonChecked(CVexloSettingsDlg::IDC_AS_CUSTOMER), BST_UNCHECKED);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(Stored("AutoConnectVexlo"), 0);
    EXPECT_EQ(Stored("VexloAsBroker"), 1);
    EXPECT_EQ(Stored("HasVexlo"), 1);
    EXPECT_NE(folder.read("connect.cfg").find("Corp=x"), std::string::npos);
    EXPECT_EQ(TheVexloSettings().autoConnect, 0);
    EXPECT_EQ(TheVexloSettings().asBroker, 1);
    // The messenger then does not start after a login, but its command
    // starts it as a broker.
    EXPECT_EQ(VexloArguments(TheVexloSettings(), true), "");
    EXPECT_EQ(VexloArguments(TheVexloSettings(), false), "broker");
}

TEST(VexloArguments, FollowTheSettings)
{
    // The three numbers are, in order, the HasVexlo flag, the automatic start and the broker role.
    // The first one at 0 silences both uses whatever the others say, as in {0, 1, 1}; the second
    // matters only after a login.
    struct Case {
        VexloSettings s;
        const char* afterLogin;
        const char* command;
    };
    const Case cases[] = {
        {{1, 1, 1}, "silent|broker", "broker"},
        {{1, 1, 0}, "silent|custom", "custom"},
        {{1, 0, 0}, "", "custom"},
        {{0, 1, 1}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VexloArguments(c.s, true), c.afterLogin);
        EXPECT_EQ(VexloArguments(c.s, false), c.command);
    }
    // The folder is passed with its closing backslash, and the result has just that one.
    EXPECT_EQ(VexloProgramPath("C:\\Qor\\"), "C:\\Qor\\VexloClient.exe");
}

} // namespace
