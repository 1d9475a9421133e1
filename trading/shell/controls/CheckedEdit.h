#pragma once
// An edit whose text always passes one kind of the input check: a change
// that fails it (typed, pasted or dropped) puts the last accepted text back
// with the caret at its end.

#include <QLineEdit>

class CCheckedEdit : public QLineEdit {
public:
    CCheckedEdit(int kind, QWidget* parent = nullptr);
    void SetKind(int kind) { m_kind = kind; }
    int Kind() const { return m_kind; }
    // Sets the text without the check (loaded settings); a text that fails
    // the check still becomes the last accepted one.
    void SetTextUnchecked(const QString& text);

private:
    void OnEdited(const QString& text);
    int m_kind;
    QString m_accepted;
    bool m_setting = false;
};
