#pragma once
// The shell's small modal dialogs: the about box, the tip of the day, the
// upgrade reminder, the initial-layout chooser, the countdown notice, the
// prompts with a do-not-ask-again box and the one-line input box. Texts the
// callers give are GBK; every text shown passes through ConvertText.

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CLinkStatic;
class CCreditsPanel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QTreeWidget;
struct ConnectConfig;
struct StartupSwitches;

// The about box's title (GBK): the program title, at most one edition
// suffix and, with ShowVersoin, "V<version> ".
std::string AboutBoxTitle(const ConnectConfig& cfg, const StartupSwitches& sw, int useLocalData);
// The build text of the about box's version line, from the build's date
// ("Mmm dd yyyy") and time ("hh:mm:ss"): yyyymmdd.hhmm.
std::string MakeBuildNo(const char* buildDate, const char* buildTime);

class CAboutBoxDlg : public plat::Dialog {
public:
    static constexpr int IDD = 103;
    enum { IDC_TITLE = 1243, IDC_VERSION = 1312, IDC_TEXT = 1242, IDC_COMPANY = 1241, IDC_DISK = 1048,
           IDC_MEMORY = 1049, IDC_CREDITS = 1602 };
    static constexpr UINT_PTR kBlinkTimer = 16;
    static constexpr UINT_PTR kCreditsTimer = 32;

    explicit CAboutBoxDlg(QWidget* parent = nullptr);
    ~CAboutBoxDlg() override;
    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // One character typed into the box (the key sequence).
    void OnChar(char c);
    // The credits button and timer 32.
    void ToggleCredits();
    bool CreditsFlag() const { return m_credits; }
    int PaintCount() const { return m_paints; }
    // Whether the last paint drew the blinking word.
    bool WordShown() const { return m_wordShown; }
    CCreditsPanel* Panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_credits = false;
    int m_typed = 0;
    int m_paints = 0;
    bool m_wordShown = false;
    CCreditsPanel* m_panel = nullptr;
    QPushButton* m_creditsButton = nullptr;
};

// The line of Tips.dat to show at pos; pos becomes 0 (and the first line is
// shown) when the file ends before it. False when the file cannot be read.
bool ReadTipLine(const std::string& path, int& pos, std::string& text);

class CTipOfDayDlg : public plat::Dialog {
public:
    static constexpr int IDD = 177;
    enum { IDC_TIP = 1004, IDC_STARTUP = 1001, IDC_NEXT = 1002, IDC_PREVIOUS = 1003 };

    // tipsFile: Tips.dat (Windows form); pos and startTips are the user
    // settings TipFilePos and StartTips, changed in place.
    CTipOfDayDlg(const std::string& tipsFile, int& pos, int& startTips, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNext();
    void OnPrevious();
    bool FileMissing() const { return m_missing; }
    const std::string& TipText() const { return m_text; } // GBK, as shown (with its lead)

private:
    void ShowTip();
    std::string m_file;
    int& m_pos;
    int& m_startTips;
    bool m_missing = false;
    std::string m_text;
};

// The main frame's rule for the reminder: LastTime above 0 and today minus
// LastTime (yyyymmdd) at least 100, outside share, local-data and low-traffic
// modes.
bool UpgradeReminderDue(int32_t today, int32_t lastTime, int shareMode, int useLocalData, int littleFlux);

class CUpgradeReminderDlg : public plat::Dialog {
public:
    static constexpr int IDD = 642;
    enum { IDC_TEXT = 10050, IDC_QUIET = 10051 };
    explicit CUpgradeReminderDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    int quiet = 0; // the check box "最近都不要來煩我"
};

// Runs the reminder when due; OK sets LastTime to today and sends command
// 33296 to mainWindow, Cancel with the box ticked sets it too; LastTime is
// then written to user.ini [LevelUp]. run replaces DoModal for tests.
void RunUpgradeReminder(HWND mainWindow, int32_t today, const std::string& userIni,
                        int (*run)(CUpgradeReminderDlg&) = nullptr);

class CInitialLayoutDlg : public plat::Dialog {
public:
    static constexpr int IDD = 136;
    enum { IDC_LIST = 1007, IDC_USE = 1008 };
    // layoutName: the user setting UserDef_CudPad, changed on OK.
    CInitialLayoutDlg(std::string& layoutName, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void Refill();
    void OnListClick(int row);
    void OnUseToggled();
    QTreeWidget* List() const { return m_list; }

private:
    std::string& m_name;
    std::string m_current;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_use = nullptr;
};

class CCountdownDlg : public plat::Dialog {
public:
    static constexpr int IDD = 625;
    enum { IDC_MESSAGE = 1726, IDC_COUNT = 1727 };
    static constexpr UINT_PTR kTimerId = 2083;
    explicit CCountdownDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Tick();
    std::string caption = "请等待...";
    std::string message;
    int seconds = 60;
    // The countdown as shown ("%02d:%02d").
    std::string CountText() const;

private:
    std::string m_count;
};

// A prompt with a check box: the message, the box's text and state.
class CCheckPromptDlg : public plat::Dialog {
public:
    static constexpr int IDC_MESSAGE = 1726;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    std::string message;
    std::string checkText;
    int checked = 0;

protected:
    CCheckPromptDlg(QWidget* parent, int checkId, bool withCancel);
    virtual bool CheckShown() const = 0;

private:
    int m_checkId;
};

class CAskAgainDlg : public CCheckPromptDlg {
public:
    static constexpr int IDD = 587;
    static constexpr int IDC_CHECK = 1778;
    explicit CAskAgainDlg(QWidget* parent = nullptr) : CCheckPromptDlg(parent, IDC_CHECK, true) {}

protected:
    // Hidden for a text shorter than two characters.
    bool CheckShown() const override;
};

class CNoticeSwitchDlg : public CCheckPromptDlg {
public:
    static constexpr int IDD = 545;
    static constexpr int IDC_CHECK = 1412;
    explicit CNoticeSwitchDlg(QWidget* parent = nullptr) : CCheckPromptDlg(parent, IDC_CHECK, false) { checked = 1; }
    int checkShown = 1;

protected:
    bool CheckShown() const override { return checkShown != 0; }
};

class CInputTextDlg : public plat::Dialog {
public:
    static constexpr int IDD = 267;
    enum { IDC_PROMPT = 1035, IDC_EDIT = 1036 };
    explicit CInputTextDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::string title;
    std::string prompt;
    std::string result; // GBK
};

// The new-stock debug dialog (command 611 in debug mode): the securities
// with capital changes of today or later, and a code replacement in the
// security table.
class CNewStockDebugDlg : public plat::Dialog {
public:
    static constexpr int IDD = 609;
    enum { IDC_OLD = 1902, IDC_NEW = 1903, IDC_LIST = 1398 };
    static constexpr int kMaxChanges = 1000;
    explicit CNewStockDebugDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    // "更換": the old code's record takes the new code; the dialog stays.
    void OnOK() override;
    // A double click on a list line shows that security.
    void OnListDoubleClick(int row);
    QListWidget* List() const { return m_list; }
    // Set once a code was replaced.
    bool codesChanged = false;

private:
    QListWidget* m_list = nullptr;
};
