#pragma once
// "智能選股": the smart stock pick's results on six tabs (four of
// candlestick patterns, the fundamental and the indicator conditions), the
// securities of the chosen one with their quote figures, the notes of
// cleinfo.dat, a chart of a security and the list saved as a block.
// Modeless, owned by the main frame; closing it ends the engine.

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CDragListCtrl;
class CLinkStatic;
class CSmartPickEngine;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTimer;

class CSmartPickDlg : public plat::Dialog {
public:
    static constexpr int IDD = 426;
    enum {
        IDC_TABS = 1296, IDC_PATTERNS = 1302, IDC_RESULTS = 1303, IDC_NOTE = 1329, IDC_COUNT = 1328,
        IDC_NOTES = 1327, IDC_ANALYSE = 1326, IDC_SAVE = 1325, IDC_CLOSE = 2,
    };
    static constexpr int kRefreshTimer = 17;
    // Images of the pattern list: 1 the pattern has matches, 2 it has none.
    static constexpr int kImageMatches = 1, kImageNone = 2;

    // frame: told with 167 when the window closes (null: ends as a dialog).
    // engine null: the terminal's one engine.
    explicit CSmartPickDlg(HWND frame, QWidget* parent = nullptr, CSmartPickEngine* engine = nullptr);
    ~CSmartPickDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    void SelectTab(int tab);
    void FillPatternList();
    void SelectPattern(int row);
    void ShowPattern();
    void RefreshResultRows();
    void OnNotesButton();
    void OnAnalyse();
    void OnSaveAsBlock();

    // State the tests read.
    int CurrentTab() const { return m_tab; }
    int PatternRow() const { return m_patternRow; }
    int NotesMode() const { return m_notesMode; }
    const std::vector<int16_t>& Results() const { return m_results; }
    QTabBar* Tabs() const { return m_tabs; }
    QTreeWidget* PatternList() const { return m_patterns; }
    CDragListCtrl* ResultList() const { return m_resultList; }
    QPlainTextEdit* NoteEdit() const { return m_note; }
    CLinkStatic* CountText() const { return m_count; }
    QPushButton* NotesButton() const { return m_notesButton; }
    QPushButton* AnalyseButton() const { return m_analyse; }
    QPushButton* SaveButton() const { return m_save; }
    QTimer* RefreshTimer() const { return m_timer; }
    // The folders (the terminal's by default).
    std::string programFolder, userFolder;

private:
    CSmartPickEngine* Engine() const;
    int CodeOfRow(int row) const;
    std::string ProgramFolder() const;
    std::string UserIni() const;
    void FillResultRow(int row, int16_t number);

    HWND m_frame;
    CSmartPickEngine* m_engine;
    int m_tab = 0;
    int m_patternRow = -1;
    int m_notesMode = 0;
    std::vector<int16_t> m_results;
    bool m_closed = false;

    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_patterns = nullptr;
    CDragListCtrl* m_resultList = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QStackedWidget* m_stack = nullptr;
    CLinkStatic* m_count = nullptr;
    QPushButton *m_notesButton = nullptr, *m_analyse = nullptr, *m_save = nullptr, *m_close = nullptr;
    QTimer* m_timer = nullptr;
};
