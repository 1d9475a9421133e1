#pragma once
// The keyboard genie: the type-ahead pop-up that lists securities,
// functions, layouts, indicators, chart styles, blocks and markets for the
// typed text, its built-in shortcut table, and RunKeyboardGenieChoice, which
// carries a chosen candidate out.

#include "platform/ui/Dialog.h"
#include "terminal/formula/engine/GenieMatch.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class CColorListBox;
class CMainFrame;
class QLineEdit;

constexpr int kGenieTableRows = 231;
constexpr int kGenieTableSize = 232; // with the terminating row
// The shortcut table (its often-used indicator rows are filled from the
// user's settings when the genie is installed).
extern GenieTableRow KeyboardGenieTable[kGenieTableSize];

struct ChartStyleKeyword {
    char keyword[10];
    char description[20];
};
static_assert(sizeof(ChartStyleKeyword) == 30);
constexpr int kChartStyleCount = 6;
extern const ChartStyleKeyword ChartStyleKeywords[kChartStyleCount];

#pragma pack(push, 1)
struct GenieCandidate {
    int32_t kind = -1;
    char text[19] = {};
};
#pragma pack(pop)
static_assert(sizeof(GenieCandidate) == 23);

// One row of the pop-up for a candidate code: its display text (Big5), its
// colour category and the candidate it carries. False when the code is
// skipped (its object is gone or hidden).
bool GenieRowForCode(int code, bool letterFlag, std::string& row, int& category, GenieCandidate& candidate);

class CKeyboardGenieDlg : public plat::Dialog {
public:
    static constexpr int IDD = 174;
    static constexpr int kMaxCandidates = 6000;

    explicit CKeyboardGenieDlg(QWidget* parent = nullptr);
    void setVisible(bool visible) override;
    ~CKeyboardGenieDlg() override;

    std::string inputText; // GBK
    int searchExtras = 1;
    int keepOpenWhenEmpty = 0;
    int chosenKind = -1;
    std::string chosenText;
    int anchorX = 0, anchorY = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Builds the list for the edit's text.
    void RebuildList();
    int CandidateCount() const { return m_count; }
    const GenieCandidate& Candidate(int i) const { return m_records[static_cast<size_t>(i)]; }
    CColorListBox* List() const { return m_list; }
    QLineEdit* Edit() const { return m_edit; }
    // The pop-up's background picture (bitmap 718: 173 x 228, pure green
    // where the corners are cut away).
    static QImage Background();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    std::vector<int32_t> m_codes;
    std::vector<GenieCandidate> m_records;
    std::vector<std::string> m_rows;
    std::vector<intptr_t> m_rowCategories;
    int m_count = 0;
    CColorListBox* m_list = nullptr;
    QLineEdit* m_edit = nullptr;
    QPoint m_dragFrom;
    bool m_dragging = false;
    bool m_shownOnce = false;
};

// Carries out a candidate; the dispatcher's result for a function, else 0.
int RunKeyboardGenieChoice(int kind, const char* text);
// Fills the genie hooks of the core for the running frame.
void InstallKeyboardGenie(CMainFrame* frame);
