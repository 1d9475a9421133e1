#pragma once
// The terminal's connect dialog: host, login kind, user and password, the
// display style, the status line and the progress of the downloads. Its
// OK button starts the login state machine (CHqLoginSequence), which this
// dialog drives: it owns the timers, turns the links' connect results and
// replies into the machine's events and shows what the machine reports.
// Ends with IDOK when the terminal may open online or offline, IDCANCEL
// when the user cancelled or the code tables could not be taken over.

#include "platform/ui/Dialog.h"
#include "terminal/link/HostList.h"
#include "terminal/link/login/ConnectConfig.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "terminal/link/login/LoginHostChooser.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHqLink;
class CHqProtocol;
class CLinkStatic;
class CUrlLink;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

// A branch of userhost.cfg [YYBInfo].
struct BranchEntry {
    char number[11];
    char name[47];
};
constexpr int kMaxBranches = 200;

// userhost.cfg of the program folder: YYBNum (0..200), PrimaryYYB and the
// numbered entries.
struct BranchTable {
    std::vector<BranchEntry> entries;
    int primary = 0;
};
BranchTable ReadBranchTable(const std::string& userhostCfgPath);

// What the session is after the login, for the rest of the terminal.
struct HqLoginSession {
    std::string userName = "GUEST";
    int loginKind = 0; // 0 guest, 1 registered, 2 trading, 3 headquarters
    bool offline = true;
    bool guest = true;
    std::string hostAddress, hostName;
    int hostPort = 0;
    int32_t connectDate[2] = {0, 0}; // yyyymmdd of link 0 and link 1
    int32_t connectTime[2] = {0, 0}; // hhmmss
};
HqLoginSession& TheLoginSession();

// What the trading-account check asks of the user (the account dialog).
struct TradingAccountChoice {
    std::string branch;
    int accountKind = 0;
    std::string account;
    std::string password;
};

class CHqLoginDlg : public plat::Dialog, public ILoginDriver {
public:
    static constexpr int IDD = 507;
    enum {
        IDC_USER = 1443, IDC_PASSWORD = 1058, IDC_SAVE_PASSWORD = 1445, IDC_FASTEST = 4421,
        IDC_STYLE_CLASSIC = 1745, IDC_STYLE_SIMPLE = 1746, IDC_REMEMBER = 1894, IDC_PROTECT = 1893,
        IDC_OFFLINE = 7001, IDC_SETTINGS = 1447, IDC_HOSTS = 1444, IDC_KINDS = 1446, IDC_HIDDEN1 = 1878,
        IDC_HIDDEN2 = 1896, IDC_STATUS = 1224, IDC_PROGRESS = 1725, IDC_REGISTER = 1789, IDC_SPEED_TEST = 1873,
    };
    // Messages of the dialog.
    static constexpr UINT kMsgStartLogin = 4048;
    static constexpr UINT kMsgRegister = 6467;
    static constexpr UINT kMsgSpeedTest = 6468;
    static constexpr int kUserMax = 49;
    static constexpr int kPasswordMax = 19;

    explicit CHqLoginDlg(QWidget* parent = nullptr);
    ~CHqLoginDlg() override;

    // Set by the caller before DoModal.
    bool startupMode = true;   // off for a re-login from the main frame
    bool openedOnline = false; // the main frame opened it while online
    int reloginArg = 0;
    bool autoConnect = false;  // the command line asked for it
    bool reconnectRequest = false; // the main frame lost a link while online
    bool online = false;       // the terminal is online
    // The quote and extended host lists are read from connect.cfg when the
    // dialog opens; off: the caller has them in place.
    bool readHostLists = true;
    // Folders in Windows form; the application's unless set.
    std::string programDir, userDir;
    // The links and the protocol; the dialog makes its own when not given.
    CHqLink* links[2] = {nullptr, nullptr};
    CHqProtocol* protocol = nullptr;
    // The run's host chooser (its retries and tried hosts last for the
    // run); the dialog makes one when not given.
    CLoginHostChooser* chooser = nullptr;
    // The verification in start-up mode; the user-verification agent unless set.
    ILoginVerifier* verifier = nullptr;
    // The trading-account check asks the user for the account (false:
    // cancelled); without it a trading login cannot be checked.
    std::function<bool(const BranchTable&, TradingAccountChoice&)> askTradingAccount;
    // Several users bound to an account: the index chosen, -1 cancelled.
    std::function<int(const std::vector<std::string>&)> chooseUser;
    // The new-user dialog: true with the new user and password.
    std::function<bool(std::string& user, std::string& password)> registerUser;
    // The connection settings and speed test dialogs; the real ones unless set.
    std::function<bool()> runCommSettings;
    std::function<int()> runSpeedTest; // the chosen host, -1 none

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnOffline();
    void OnCommSettings();
    void OnRegister();
    void OnSpeedTest();
    void OnKindChanged();
    void OnHostChanged(int index);
    void OnFastestClicked();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ILoginDriver
    bool Connect(int link, const std::string& host, int port) override;
    void Disconnect(int link) override;
    void StartTimer(int id, int seconds) override;
    void StopTimer(int id) override;
    void Status(const std::string& text) override;
    void Message(const std::string& text) override;
    bool Ask(const std::string& text) override;
    void EnableButtons() override;
    void Progress(int range, int position) override;
    int MinuteOfDay() override;
    // The clock of the market's warm-up rule; the local time when unset.
    std::function<int()> minuteOfDay;
    std::string LinkStatus(int link) override;
    bool OfferGuestLogin(const std::string& registeredCaption, const std::string& guestCaption) override;
    void HostSelected(int index) override;
    void SelectGuestKind() override;
    void SaveConfig() override;
    void RestoreHosts() override;

    // State, for the shell and tests.
    const ConnectConfig& Config() const { return m_cfg; }
    CHqLoginSequence* Sequence() const { return m_seq.get(); }
    const BranchTable& Branches() const { return m_branches; }
    const std::string& StatusText() const { return m_status; }
    // Every status text shown since the dialog opened.
    const std::vector<std::string>& StatusHistory() const { return m_statusHistory; }
    int LoginKind() const { return m_kind; }
    int ProgressMaximum() const { return m_progressMax; }
    const std::string& ProductName() const { return m_productName; }
    // The address a click on the picture opens (empty: none).
    const std::string& PictureAddress() const { return m_pictureUrl; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void FillHosts();
    void FillKinds();
    void ApplyKind();
    void ReadFields();
    void StartLogin();
    void DisableButtons();
    void CheckEnd();
    void MakeChooser();
    void StopAllTimers();
    QString Shown(const std::string& gbk) const;

    ConnectConfig m_cfg;
    BranchTable m_branches;
    std::unique_ptr<HostList[]> m_savedHosts; // the four lists as they were
    std::unique_ptr<CLoginHostChooser> m_ownChooser;
    std::unique_ptr<CHqLink> m_ownLinks[2];
    struct Senders;
    std::unique_ptr<Senders> m_senders;
    std::unique_ptr<CHqProtocol> m_ownProtocol;
    std::unique_ptr<ILoginVerifier> m_agent;
    std::unique_ptr<CHqLoginSequence> m_seq;

    QComboBox* m_hosts;
    QComboBox* m_kinds;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_savePassword;
    QCheckBox* m_fastest;
    QRadioButton* m_classic;
    QRadioButton* m_simple;
    CLinkStatic* m_statusLine;
    QProgressBar* m_progress;
    CUrlLink* m_registerLink;
    CUrlLink* m_speedLink;
    QWidget* m_pictureArea;

    QImage m_picture;
    std::string m_pictureUrl;
    std::string m_productName;
    std::string m_status;
    std::vector<std::string> m_statusHistory;
    std::string m_userName, m_passwordText;
    int m_kind = 1;
    int m_style = 1; // 0 classic, 1 simple
    bool m_savePass = false;
    bool m_nlb = false;
    bool m_firstShow = true;
    int m_progressMax = 0;
    int m_level2Primary = 0;
    bool m_ended = false;
};
