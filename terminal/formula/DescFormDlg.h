#pragma once
// The formula parameter form: a formula's parameter sentence wrapped into
// rows, an edit with up-down arrows where each value stands. Edits go
// straight into the engine's record for the period shown; the owner hears
// of each change by message 1139 (and the change callback).

#include "terminal/formula/DescFormLayout.h"

#include "outside/qalcen/CalcRecords.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <functional>

class CalcInterface;
class QLineEdit;
class QScrollBar;
class QToolButton;

// The arrows beside an edit; a click reports the delta the arrows give
// (-1 up, +1 down).
class CDescUpDown : public QWidget {
public:
    explicit CDescUpDown(QWidget* parent);
    std::function<void(int delta)> onDelta;
    void Click(bool up);

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

class CDescFormDlg : public QWidget, public plat::Wnd {
public:
    static constexpr int IDD = 500;
    static constexpr int kControlId = 22528;
    static constexpr int IDC_FIRST_EDIT = 1397;
    static constexpr int IDC_FIRST_SPIN = 1270;
    static constexpr UINT kChangedMessage = 1139;
    static constexpr UINT kRestoreMessage = 1140;

    // engine null: the terminal's engine.
    explicit CDescFormDlg(QWidget* parent = nullptr, CalcInterface* engine = nullptr);
    ~CDescFormDlg() override;
    QWidget* widget() override { return this; }

    // A visible child of parent at the rectangle, id 22528.
    bool Create(QWidget* parent, const RECT& rect);
    void SetPlacement(int left, int top, int right, int bottom, HWND notify);
    // Called with each change besides message 1139 (owners without a window).
    void SetChangeCallback(std::function<void()> callback) { m_onChange = std::move(callback); }
    void HideParamControls();
    void ShowIndexParams(int type, int number, int period, int clear);
    void ApplyParams(float* out);
    // The up-down of parameter k reported a delta.
    void DeltaPos(int k, int delta);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    const tag_INDEXINFO* Record() const { return m_record; }
    int Period() const { return m_period; }
    float CurrentValue(int k) const { return k >= 0 && k < 6 ? m_current[k] : 0; }
    float SavedValue(int k) const { return k >= 0 && k < 6 ? m_saved[k] : 0; }
    QLineEdit* Edit(int k) const { return k >= 0 && k < 6 ? m_edits[k] : nullptr; }
    CDescUpDown* Spin(int k) const { return k >= 0 && k < 6 ? m_spins[k] : nullptr; }
    const DescFormLayout& Layout() const { return m_layout; }
    int RowBytes() const { return m_rowBytes; }
    int ScrollPos() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int ParamCount() const;
    void Relayout();
    void PlaceControls();
    void Notify();
    void Scroll(int code, int thumb);
    void WriteValue(int k, float v, const char* format);
    bool TakeKey(QKeyEvent* e);

    CalcInterface* m_engine;
    HWND m_notify = nullptr;
    std::function<void()> m_onChange;
    RECT m_placed{0, 0, 0, 0};
    int m_period = 5;
    int m_controlWidth = -1;
    float m_current[6] = {};
    float m_saved[6] = {};
    tag_INDEXINFO* m_record = nullptr;
    QLineEdit* m_edits[6] = {};
    CDescUpDown* m_spins[6] = {};
    QScrollBar* m_bar = nullptr;
    DescFormLayout m_layout;
    int m_rowBytes = 0;
    int m_charWidth = 7, m_charHeight = 13;
    int m_drawnHeight = 0;
};
