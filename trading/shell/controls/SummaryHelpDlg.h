#pragma once
// The explanation of the query lists' summary conditions, shown modeless
// beside the condition dialog.

#include <QDialog>

class QPlainTextEdit;
class QWidget;

class CSummaryHelpDlg : public QDialog {
public:
    static constexpr int IDD = 444;
    explicit CSummaryHelpDlg(QWidget* parent = nullptr);

    QWidget* item(int id) const;
    // Shows it with its left edge at the right edge of the condition dialog
    // and its top at that dialog's top.
    void ShowBeside(const QWidget* conditionDialog);
    QString text() const;

private:
    QPlainTextEdit* m_edit;
};
