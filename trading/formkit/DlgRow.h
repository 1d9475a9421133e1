#pragma once
// The buttons a dialog lines up in a row of its layout.

class CDlgButton;
class QBoxLayout;
class QWidget;

namespace formkit {

// A dialog button added to row: its text, its control id, and no
// auto-default (Enter goes to the button the dialog makes its default).
CDlgButton* AddRowButton(QWidget* dialog, QBoxLayout* row, int id, const char16_t* text);

} // namespace formkit
