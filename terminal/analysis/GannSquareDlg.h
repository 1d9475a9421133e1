#pragma once
// The Gann square calculator: 81 price levels laid out in a 9 x 9 square,
// either by columns or as a spiral from the centre. A click picks a level,
// the right button flips the layout, Enter recomputes; the unit and the
// mode are remembered in the user settings when the dialog closes.

#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

class CDC;
class QComboBox;
class QLineEdit;

// Number 1..81 of cell (row, column) in layout 0 (columns) or 1 (spiral).
int GannNumberAt(int layout, int row, int column);
// value(n) = start +/- (n - 1) x unit (mode 0 resistance, 1 support).
float GannValue(float start, float unit, int mode, int n);

class CGannSquareDlg : public plat::Dialog {
public:
    static constexpr int IDD = 584;
    enum { IDC_START = 1771, IDC_UNIT = 1772, IDC_VALUE = 1773, IDC_MODE = 1774 };
    static constexpr int kBand = 22;

    explicit CGannSquareDlg(QWidget* parent = nullptr);

    // Set by the creator before DoModal.
    float startPoint = 1.0f;

    BOOL OnInitDialog() override;
    void OnOK() override;     // Enter: recompute, stays open
    void OnCancel() override; // unit and mode back into the settings

    // Mouse, in client coordinates.
    void OnLButtonDown(QPoint at);
    void OnRButtonDown();
    void OnModeChanged(int index);

    int16_t mode = 0;
    int16_t layout = 0;
    float unit = 0.1f;
    float values[81] = {};
    char numbers[9][9][8] = {};
    RECT cells[9][9] = {};
    int selRow = 4, selColumn = 4;
    float currentValue = 0;

    // Draws the square on a surface of the client's size.
    void Paint(CDC* dc, int width, int height);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Renumber();
    void Recompute();
    // Reads start and unit; false (and a message) for a unit out of range,
    // the previous unit stays.
    bool ReadEdits();
    void ShowFields();
    void TakeSelected();

    QLineEdit* m_start;
    QLineEdit* m_unit;
    QLineEdit* m_value;
    QComboBox* m_mode;
};
