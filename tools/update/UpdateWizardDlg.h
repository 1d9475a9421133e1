#pragma once
// The updater's window: a wizard that explains the update, closes the
// clients, runs the update on a worker thread (list, comparison, downloads,
// install) and ends on a page with the result and the release notes. The
// worker drives the dialog with the state's report messages and waits on
// the state's events; the dialog's controls are touched only on its thread.

#include "platform/ui/Dialog.h"
#include "tools/update/UpdateDialogs.h"
#include "tools/update/UpdateState.h"

#include <QPixmap>

#include <functional>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QFrame;
class QDialog;
class QLineEdit;

// Asked by the worker for credentials (401/407): lParam points to the
// request; handled on the dialog's thread.
constexpr UINT WM_UPDATE_CREDENTIALS = 1129;

class CUpdateWizardDlg : public plat::Dialog {
public:
    static constexpr int IDD = 102;
    static constexpr int IDC_STEP = 1003;
    static constexpr int IDC_STATUS = 1004;
    static constexpr int IDC_FILE_PROGRESS = 1005;
    static constexpr int IDC_LINE = 1014;
    static constexpr int IDC_LIST = 1017;
    static constexpr int IDC_ALL_PROGRESS = 1018;
    static constexpr int IDC_NEXT = 1011;
    static constexpr int IDC_RETRY = 1023;
    static constexpr int IDC_FINISH_TEXT = 1021;
    static constexpr int IDC_WELCOME_TEXT = 1010;

    explicit CUpdateWizardDlg(UpdateState& state, QWidget* parent = nullptr);
    ~CUpdateWizardDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {} // Enter does not leave the wizard
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnNext();
    void OnRetry();

    // What a test looks at.
    int NextClicks() const { return m_nextClicks; }
    int StateMark() const { return m_stateMark; }
    QWidget* WelcomePage() const { return m_welcome; }
    QWidget* HeaderBand() const { return m_header; }
    QWidget* FinishPage() const { return m_finish; }
    QTreeWidget* FileList() const { return m_list; }
    // The heading the finish page paints (display text).
    QString FinishHeading() const;
    // True when the worker had to be left running when the dialog closed.
    bool WorkerDetached() const { return m_detached; }
    // Called with the credentials question before it runs (tests answer it).
    std::function<void(QDialog& ask, QLineEdit& user, QLineEdit& password)> onCredentialsAsked;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Step(int step);
    void Progress(int all, int current);
    void Mark(int image, int row);
    void Finish();
    void FillList();
    void EndWorker();
    bool AskCredentials(LPARAM request);

    UpdateState& m_state;
    int m_nextClicks = 0;
    int m_stateMark = -1;
    bool m_detached = false;
    std::thread m_worker;
    std::vector<QPixmap> m_images;

    QLabel* m_step = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_allBar = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_cancel = nullptr;
    QFrame* m_line = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_finish = nullptr;
};

// The worker's whole run: the list, the comparison, then, once the second
// "下一步>" released it, the downloads and the install. Returns the result.
int RunUpdate(UpdateState& state);
// The thread procedure around RunUpdate: the finished flag and the
// worker-ended event.
int UpdateWorkerThread(UpdateState& state);

// Runs the wizard modally. Returns the run's result.
int RunUpdateWizard(UpdateState& state);

// The updater's face: the wizard and its credentials question.
class CUpdateWizardDialogs final : public UpdateDialogs {
public:
    int RunWizard(UpdateState& state) override;
    bool AskCredentials(UpdateState& state, bool proxy, const std::string& where, std::string& user,
                        std::string& password) override;
};
