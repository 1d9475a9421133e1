#pragma once
// The after-hours data download dialog (dialog 532): the four tabs with
// their security lists, the date ranges and the items to fetch. It drives a
// CDataDownload and shows its status and progress; the main frame hands it
// the replies of window 14 while it runs.

#include "platform/ui/Dialog.h"
#include "terminal/link/download/DataDownload.h"

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QTabBar;
class QTreeWidget;
class QDateEdit;
class CPercentProgressCtrl;

class CDownloadDataDlg : public plat::Dialog, public IDataDownloadView {
public:
    static constexpr int IDD = 532;
    enum : int {
        IDC_TABS = 32954,
        IDC_DAY = 1414,
        IDC_EXDAY = 1416,
        IDC_MIN5 = 1418,
        IDC_INTRADAY = 1413,
        IDC_INFO = 1412,
        IDC_START_DATE = 1237,
        IDC_END_DATE = 1238,
        IDC_TILDE = 1737,
        IDC_ALL = 1415,
        IDC_LIST = 1732,
        IDC_ADD = 25,
        IDC_REMOVE = 35,
        IDC_STATUS = 1224,
        IDC_EXPLAIN = 1726,
        IDC_PROGRESS = 501,
    };
    // How long a request waits for its reply before it is sent again.
    static constexpr int kReplyWaitMs = 30000;

    // Picks securities to add (the security picker of the shell); tests and
    // the shell install it. Without one, add does nothing.
    using SecurityPicker = std::function<std::vector<int16_t>(QWidget* parent)>;
    static void SetSecurityPicker(SecurityPicker picker);
    // Picks one of the server's fundamentals sources (display texts);
    // -1 when cancelled. Without one, a list box asks.
    using SourcePicker = std::function<int(QWidget* parent, const std::string& prompt,
                                           const std::vector<std::string>& names)>;
    static void SetSourcePicker(SourcePicker picker);

    explicit CDownloadDataDlg(QWidget* parent = nullptr, CHqProtocol* protocol = nullptr);
    ~CDownloadDataDlg() override;

    // The dialog running now, for the main frame's routing of window 14.
    static CDownloadDataDlg* Active();
    // Runs the dialog in download-now mode over the window; the shell's
    // SecurityCheckHost runs it where no frame is up.
    static void DownloadNow(HWND parent);

    // Download-now mode: starts at once and closes when the run ends.
    void SetDownloadNow(bool on) { m_downloadNow = on; }
    // connect.cfg [Other] HasExDay, read by the constructor.
    void SetHasExDay(bool on) { m_hasExDay = on; }

    BOOL OnInitDialog() override;
    void OnOK() override;      // start, or cancel a run
    void OnCancel() override;  // close

    void OnHqReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    void OnAdd();
    void OnRemove();
    void OnDayBox();
    void OnMin5Box();
    void OnAllBox();
    void OnTabChange(int tab);

    CDataDownload& download() { return m_download; }
    const std::vector<int16_t>& list(int tab) const { return m_lists[tab]; }
    int currentTab() const { return m_tab; }
    // The timer's work, for tests.
    void OnReplyTimer() { m_download.OnReplyTimeout(); }

    // IDataDownloadView
    void Status(const std::string& text) override;
    void Progress(int range, int position) override;
    int Ask(const char* text, UINT type) override;
    void Running(bool running) override;
    void ShowTab(int tab) override;
    void Beeps() override;
    int Pump() override;
    void RequestSent() override;

private:
    void SetUpTab();
    void StoreDates();
    void ShowRange(int32_t start, int32_t end);
    void FillList();
    void EnableControls(bool enable);
    void FillAll();

    CDataDownload m_download;
    std::vector<int16_t> m_lists[4];
    int m_tab = 0;
    int32_t m_dayStart = 0, m_dayEnd = 0;
    int32_t m_min5Start = 0, m_min5End = 0;
    bool m_downloadNow = false;
    bool m_hasExDay = false;
    bool m_segmented = false;
    QTabBar* m_tabs;
    QTreeWidget* m_listView;
    QDateEdit* m_start;
    QDateEdit* m_end;
    CPercentProgressCtrl* m_progress;
    QTimer m_replyTimer;
};
