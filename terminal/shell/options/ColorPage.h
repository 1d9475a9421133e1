#pragma once
// The page "外觀" of the system options sheet: the colour schemes (choose,
// edit the custom one item by item with a live preview, save under a name,
// delete) and the seven display fonts. The table and the fonts change at
// once; OK makes the shown scheme current and recolours every window.

#include "terminal/controls/PropertySheet.h"
#include "terminal/view/ColorScheme.h"

#include <array>
#include <functional>
#include <string>

class CDC;
class CMainFrame;
class QComboBox;
class QListWidget;

struct ColourItem {
    const char* name; // GBK
    int schemeSlots[2];     // -1: none
};

class CColorPage : public CPropertyPage {
public:
    static constexpr int kItems = 28;
    static const std::array<ColourItem, kItems>& Items();
    static const std::array<COLORREF, 25>& Palette();

    explicit CColorPage(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The scheme chosen in the combo.
    void ChooseScheme(int index);
    // A colour for the selected item (a swatch or the colour dialog).
    void ChooseColour(COLORREF colour);
    void SelectItem(int item);
    // The palette swatch under a page point, -1 for none.
    int SwatchAt(const QPoint& p) const;
    void OnOtherColour();
    void OnSaveAs();
    void OnDeleteScheme();
    // Font n (1..7) from the font dialog.
    void OnChooseFont(int n);
    void OnDefaultFonts();

    int shownScheme() const { return m_shown; }
    bool changed() const { return m_changed; }
    const ColorScheme& working() const { return m_working; }

    // Dialogs the tests answer: the colour dialog, the name question and
    // the font dialog (face GBK, height, weight).
    std::function<bool(COLORREF&)> askColour;
    std::function<bool(std::string&)> askName;
    std::function<bool(std::string&, int&, int&)> askFont;

    // Step 2 of the sheet's OK: the shown scheme becomes current and every
    // window takes it. Runs when something changed (or forced).
    void Apply(CMainFrame* frame, bool force);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void FillSchemes();
    void UpdateButtons();
    void PaintPreview(CDC& dc, int width, int height) const;
    QRect PreviewRect() const;
    QRect PaletteRect() const;

    ColorScheme m_working{};
    int m_item = -1;
    int m_shown = 0;
    bool m_presetShown = false;
    bool m_changed = false;
    int m_swatch = -1;
    QComboBox* m_combo = nullptr;
    QListWidget* m_list = nullptr;
};
