#pragma once
// An edit field that refuses characters outside a class, when typed and when
// the text changes any other way (pasting, setting the text).
//
// Modes: 0 anything, 1 digits, 2 no symbols, 3 no symbols but "." and "/",
// 4 no symbols but ".", 5 hexadecimal digits; any other mode is 0.

#include "platform/wnd/Wnd.h"

#include <QLineEdit>
#include <QString>

class CFilterEdit : public QLineEdit, public plat::Wnd {
public:
    explicit CFilterEdit(QWidget* parent = nullptr, int id = 0);

    // Set directly by the owning dialog.
    int m_nMode = 0;

    // Whether a typed printable character passes the mode's key test.
    static bool Accepts(int mode, QChar c);
    // The text as the mode corrects it: cut at the first character the mode
    // refuses. Works on whole characters, so a double-byte character is never
    // split.
    static QString Correct(int mode, const QString& text);

    QWidget* widget() override { return this; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnUpdate();
    bool m_correcting = false;
};
