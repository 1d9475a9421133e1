#pragma once
// The relay connection dialog: connects to one of the configured trading
// relays (in order, in random order, or the fastest), runs the relay-level
// exchange (update information, relay connect, branch list, branch choice,
// security initialisation, checks of the local trading modules, relay
// configuration and code table) and ends with OK. Cancel ends the program.
#include <string>
#include <vector>

#include "trading/link/transport/WtConnection.h"
#include "trading/shell/login/ConnectDlgBase.h"

class QCheckBox;
class QComboBox;

// A local trading module as it was checked: the loader takes only modules
// whose flag is 1 and whose file still has the hash that was checked.
struct CheckedModule {
    std::string path;
    std::string md5;
    int flag = 0;
};
extern std::vector<CheckedModule> g_checkedModules;
// 1 when the file at path is the module that was checked and accepted.
bool ModuleMayLoad(const std::string& path);
// 1 when bytes (the file at path as the caller read it) are the module
// that was checked and accepted; the loader loads these very bytes.
bool ModuleBytesMayLoad(const std::string& path, const std::string& bytes);

// The hidden-mode access code of the connection dialogs: a setting
// (connect.cfg [OTHER] "ACCESSCODE") whose default is "gaib".
const std::string& HiddenAccessCode();
void SetHiddenAccessCode(const std::string& code);

// Ranks probe results: the index of the best usable host, or -1. A probe
// that failed has ok false.
struct RelayProbe {
    bool ok = false;
    WtProbeResult result;
};
int PickFastestRelay(const std::vector<RelayProbe>& probes);

class CRelayConnectDlg : public CConnectDlgBase {
public:
    static constexpr int IDD = 1763;
    explicit CRelayConnectDlg(QWidget* parent = nullptr);

    QComboBox* BranchList() const { return m_branches; }
    int DoModal();
    // The first cycle, as showing the dialog starts it.
    void Begin();

    void OnOk() override;
    void OnConnectStep(int next) override;
    void OnConnectResult(int outcome) override;
    void OnTimer(int id) override;
    void ShowStatusError(const char* text, bool box, bool release);
    void FindFastestRelay();
    // One typed character of the hidden-mode access code; true when the
    // code is complete.
    bool TakeAccessCodeChar(char c);

private:
    void OnAnswer(CWtRequest& r, const WtReplyHeader& h, const uint8_t* d, int n) override;
    // The relay's yes to a branch step; otherwise the failure shown
    // (emptyText for no answer, else the relay's reason) and false.
    bool BranchAccepted(const uint8_t* d, int n, const char* emptyText);
    // The step after the branch: the security information is asked for.
    void SendInitSecurity(CWtRequest& r);
    void OnFinish() override;
    void Retry();
    void CloseConnection();
    void SendBranchList();
    bool CheckModule();
    void SendRelayConfig();
    void FillRelayList();
    int HostOfItem(int item) const;

    QComboBox* m_relays;
    QComboBox* m_branches;
    QCheckBox* m_fastest;
    std::vector<std::string> m_branchCodes;
    int m_retries = 0;
    std::vector<int> m_tried;
    bool m_errorBox = false;
    bool m_firstShow = true;
    bool m_getFast = false;
    size_t m_module = 0;
    std::vector<std::string> m_moduleFiles;
};
