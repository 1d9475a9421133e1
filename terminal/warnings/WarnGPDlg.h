#pragma once
// The warning list window: the market radar's signals (mode 0), the
// condition warnings (mode 1) or the server's warning events (mode 2, all
// securities or the favourites only), newest first, refreshed on the
// one-second tick after message 137 said that new warnings arrived.

#include "platform/base/Route.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CMainFrame;

// What the window borrows of the desktop and the frame around it (the block
// choice goes to the terminal's block dialogs). The program provides it;
// without it the window asks the desktop itself.
class WarnWindowDesktop : public plat::Routed<WarnWindowDesktop> {
public:
    // The export file (Windows form); false: cancelled.
    virtual bool ChooseExportFile(QWidget* parent, std::string* path) = 0;
    // Opens a document file.
    virtual void OpenDocument(const std::string& path) = 0;
    // The remote warning query (mode 2's left button).
    virtual void RemoteQuery(QWidget* parent) = 0;
    // Flashes the frame's caption.
    virtual void FlashFrame(int times) = 0;
    // Whether another program has the foreground.
    virtual bool OtherProgramActive() = 0;

protected:
    ~WarnWindowDesktop() = default;
};

// The desktop's own answers: the save dialog with the text-file filter, the
// viewer of a local file, and whether no window of this program is active.
bool ChooseWarnExportFile(QWidget* parent, std::string* path);
void OpenWarnDocument(const std::string& path);
bool NoWindowOfThisProgramActive();

// One row of the window, as shown.
struct WarnRow {
    int16_t stock = -1;
    int image = 2;     // 0 rising, 1 falling, 2 neutral, 3 price level, 4 buy, 5 sell
    int hint = 0;      // the condition record's trade hint
    std::vector<std::string> columns; // the name as the table keeps it, then GBK texts
};
// The rows of a mode, newest first. Mode 0 hides "大量成交" unless the
// radar's big-volume option is on; mode 2 shows events of known securities
// (of the favourites only when asked) whose condition is not switched off.
std::vector<WarnRow> BuildWarnRows(int mode, bool favouritesOnly);
// Distinct securities of the rows in order, at most 6000.
std::vector<int16_t> DistinctWarnStocks(const std::vector<WarnRow>& rows);

class CWarnGPDlg : public plat::Dialog {
public:
    static constexpr int IDD = 263;
    enum {
        IDC_LIST = 1025, IDC_LEFT = 19, IDC_SETTINGS = 38, IDC_ANALYSE = 16, IDC_SAVE = 1917,
        IDC_TO_BLOCK = 18, IDC_EXPORT = 34055
    };
    static constexpr unsigned kMsgNewWarnings = 137;
    static constexpr unsigned kRefreshTimer = 16;

    CWarnGPDlg(CMainFrame* frame, int mode, bool favourites);
    ~CWarnGPDlg() override;

    const int mode;
    const bool favourites;
    bool refreshPending = false;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillList();
    void UpdateCaption();
    void OnLeftButton();
    void OnSettings();
    void OnAnalyse();
    void OnSaveMenu();
    void OnSaveAsBlock();
    void OnExport();
    // The user.ini section of the window's position.
    const char* PositionSection() const;
    // Applies a stored position within the screen's bounds; false when
    // outside them (the default stays).
    static bool PositionAllowed(int left, int top, int screenWidth, int screenHeight);

    QTreeWidget* list() const { return m_list; }
    QPushButton* leftButton() const { return m_left; }
    const std::vector<WarnRow>& rows() const { return m_rows; }
    // Column widths for a client width: (width - 20) x weight / 288.
    static std::vector<int> ColumnWidths(int mode, int clientWidth);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void PlaceControls();
    CMainFrame* m_frame;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_left = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_analyse = nullptr;
    QPushButton* m_settings = nullptr;
    std::vector<WarnRow> m_rows;
};
