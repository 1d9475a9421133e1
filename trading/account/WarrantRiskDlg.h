#pragma once
// The warrant risk disclosure (dialog 443) shown before warrant trading is
// opened: the enciphered text "权证风险.txt" of the program folder, OK only
// while "接受" is chosen. Typing the access code opens an editing mode that
// replaces the text from its plain copy and writes it back enciphered.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CWarrantRiskDlg : public QDialog {
public:
    static constexpr int IDD = 443;
    enum : int { IDC_TEXT = 1902, IDC_ACCEPT = 1912, IDC_REFUSE = 1913, IDC_OK = 1, IDC_CANCEL = 2, IDC_MODIFY = 3 };

    explicit CWarrantRiskDlg(QWidget* parent = nullptr);

    int DoModal();
    // Reads the text (done by the constructor; again for a test).
    void OnInitDialog();
    void OnAccept();
    void OnRefuse();
    void OnModify();
    // One typed character for the access code; true when it opened the
    // editing mode (that character is not typed into the text).
    bool TakeChar(char c);

    QWidget* item(int id) const;
    int Accepted() const { return m_accepted; }
    // The text shown (GBK).
    std::string Text() const;
    void SetText(const std::string& gbk);
    bool Editing() const;

    // The files: "%s\权证风险.txt" and its plain copy, in the program folder.
    static std::string TextPath();
    static std::string PlainCopyPath();
    // The position reached in the access code, shared by every showing.
    static int& AccessPosition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* m_edit;
    QRadioButton* m_accept;
    QRadioButton* m_refuse;
    QPushButton* m_ok;
    QPushButton* m_modify;
    int m_accepted = 0;
    // The key event last taken: a key a child lets through reaches the
    // dialog again.
    const QEvent* m_taken = nullptr;
    bool TakeKey(QEvent* event);
};

// Shows the dialog for the warrant service view: true when it ended with OK
// and "接受".
bool RunWarrantRiskDialog(QWidget* parent);
