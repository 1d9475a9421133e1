#pragma once
// The broker's risk statement for bank-securities transfers, shown before a
// transfer form is used; "我同意" answers IDOK, anything else IDCANCEL.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QWidget;

class CTransferRiskDlg : public QDialog {
public:
    static constexpr int IDD = 1437;
    // statement: the stored risk text (GBK), left unchanged; every showing
    // converts it anew.
    explicit CTransferRiskDlg(const std::string& statement, QWidget* parent = nullptr);

    QWidget* item(int id) const;
    QString text() const;
    int DoModal();

    // Reads the risk text file whole (empty when it is missing).
    static std::string ReadStatementFile(const std::string& winPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_edit;
};
