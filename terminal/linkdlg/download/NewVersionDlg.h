#pragma once
// The notice of a new client version: the version, the release notes with
// their links, the week of silence, and the way to the updater.

#include "platform/ui/Dialog.h"
#include "terminal/link/login/AccountSteps.h"

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

class CNewVersionDlg : public plat::Dialog {
public:
    static constexpr int IDD = 7016;
    enum { IDC_TEXT = 7015, IDC_NOTES = 1473, IDC_NO_HINT = 7014, IDC_UPGRADE = 4420 };
    // The main frame's command that starts the updater.
    static constexpr UINT kStartUpdaterCommand = 33296;

    // How a link of the notes is opened; the platform's opener by default.
    using Opener = std::function<bool(const std::string& url)>;
    static void SetOpener(Opener opener);

    // notes: GBK text; links in it are shown as links.
    CNewVersionDlg(float version, int updateKind, std::string notes, QWidget* parent = nullptr);

    // The main window (gets the updater command and, for a mandatory
    // update, the close), the quit flag it then sets, and the choices
    // holding the reminder switch.
    HWND mainWindow = nullptr;
    bool* quitFlag = nullptr;
    AccountChoices* choices = &TheAccountChoices();
    int today = 0; // yyyymmdd; 0 takes the local date

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void OnUpgrade();
    void OnLink(const std::string& url);

    // The notes as the browser shows them: escaped, links made anchors.
    static QString NotesHtml(const QString& notes);

private:
    void StoreChoice();
    float m_version;
    int m_kind;
    std::string m_notes;
    QLabel* m_text;
    QTextBrowser* m_browser;
    QCheckBox* m_noHint;
    QPushButton* m_close;
};
