#pragma once
// The dialog that asks for the text, font size and colour of a text the user
// places on a chart. Size and colour are the terminal-wide text-tool
// settings; a colour chosen takes effect at once, even if the dialog is then
// cancelled.

#include "platform/base/WinTypes.h"
#include "shared/controls/ColorSwatch.h"

#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <string>

// user.ini [Other] TxtFontSize and TxtColor, loaded and saved by the shell.
struct TextToolSettings {
    int fontSize = 8; // 1 to 50
    COLORREF colour = 0xFFFFFF;
};
TextToolSettings& CurrentTextToolSettings();

class CTextToolDlg : public QDialog {
public:
    static constexpr int kTextId = 1383;
    static constexpr int kSwatchId = 1592;
    static constexpr int kSizeId = 1848;
    static constexpr int kSpinId = 1849;
    static constexpr int kMaxText = 80;

    // Asks for a colour; true with the colour chosen. The platform's colour
    // dialog by default.
    using ColourChooser = std::function<bool(COLORREF* colour)>;
    static void SetColourChooser(ColourChooser chooser);

    explicit CTextToolDlg(QWidget* parent = nullptr);

    // Display text; set before DoModal, read after IDOK.
    std::string m_strText;
    BOOL m_bAdd = TRUE;

    int DoModal();
    // Sets up the controls from the data, as the modal run does first.
    void InitDialog();
    // OK: false (and the dialog stays) when the data does not pass.
    bool OnOK();
    void OnSwatch();

    QWidget* item(int id) const;
    COLORREF colour() const { return m_colour; }
    // The size field's text as the settings take it: atoi, then 1 to 50.
    static int SizeFromText(const char* text);

private:
    void Step(int delta);

    CColorSwatch* m_swatch;
    QLineEdit* m_text;
    QLineEdit* m_size;
    COLORREF m_colour;
};
