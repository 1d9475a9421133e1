#pragma once
// The trading-data download for the portfolio plug-in (function 3020):
// funds, current positions and the trade history of the current
// shareholder entry, one request at a time, written to cur.dat and his.dat
// in the program folder and handed to the plug-in.

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class COrdicom;
struct DownLoadStepTexts;

class CDlgButton;
class CPercentProgressCtrl;
class QDateTimeEdit;
class QTimer;

class CDownLoad : public formkit::FormBase {
public:
    static constexpr int IDD = 1429;
    enum : int { IDC_HEADER = 1476, IDC_PROGRESS = 1467, IDC_STATUS = 1012, IDC_DOWNLOAD = 1599, IDC_DATE = 1460 };
    static constexpr UINT kStartMessage = 0x5560;

    CDownLoad();
    ~CDownLoad() override;

    QWidget* FormWidget() override { return this; }
    HWND FormHandle() const override { return GetSafeHwnd(); }
    void SetSetting(dispatch::FormSetting setting, int value) override;
    void SetSettingText(dispatch::FormSetting, const std::string&) override {}
    int Call(dispatch::FormCall, int, int) override { return 0; }
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void StartDownload();

    bool Idle() const { return m_idle; }
    int Progress() const;
    // The status line (GBK) and every status shown since the last start.
    const std::string& Status() const { return m_status; }
    const std::vector<std::string>& StatusLog() const { return m_statusLog; }
    bool FundsDone() const { return m_fundsDone; }
    bool PositionsDone() const { return m_positionsDone; }
    bool HistoryDone() const { return m_historyDone; }

    // The local time the download window is checked against (tests
    // inject one); the current time unless set.
    static void SetClock(std::function<QDateTime()> clock);

private:
    enum class Step { None, Funds, Positions, History };
    void SetStatus(const std::string& gbk);
    void SetProgress(int position);
    void SetBusy(bool busy);
    bool ShareholderOf(int& market, std::string& code) const;
    void OnReply();
    void OnFundsAnswer(const formkit::FormReply& r);
    void OnPositionsAnswer(const formkit::FormReply& r);
    void OnHistoryAnswer(const formkit::FormReply& r);
    void FinishStep(bool release, const std::string& text, int next);
    // The rows of a funds or positions answer; otherwise the step ends
    // with why (no answer, the gateway's reason, the dictionary, the
    // refusal) and false.
    bool OpenStepRows(const formkit::FormReply& r, COrdicom& rows, int structure, const DownLoadStepTexts& texts);
    void DownloadPositions();
    void DownloadHistory();
    bool SendHistory();
    void HandOver(bool historySent);
    // While an answer is awaited: a lost link, or no answer within the
    // reply limit, fails the running step.
    void Await();
    void CheckAwaited();
    void NoAnswer();
    std::string FilePath(const char* name) const;

    CDlgButton* m_button = nullptr;
    CPercentProgressCtrl* m_progress = nullptr;
    QDateTimeEdit* m_date = nullptr;
    QDateTime m_startDate;
    QDateTime m_endDate;
    int m_functionId = 3020;
    bool m_initialised = false;
    bool m_idle = true;
    bool m_positionsDone = false;
    bool m_historyDone = false;
    bool m_fundsDone = false;
    int m_rowsExpected = 0;
    int m_rowsReceived = 0;
    Step m_step = Step::None;
    QTimer* m_watch = nullptr;
    qint64 m_awaitSince = 0;
    std::string m_status;
    std::vector<std::string> m_statusLog;
};

void RegisterDownLoadForm();
