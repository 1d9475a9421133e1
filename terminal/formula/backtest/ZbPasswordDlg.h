#pragma once
// The password prompt of a protected formula (504 "密碼保護--請輸入密碼!")
// before the formula editor opens. The typed text is checked by the engine,
// which keeps only a hash of the password, and is cleared after the check.

#include "platform/ui/Dialog.h"

#include <string>

class CalcInterface;
class QLabel;
class QLineEdit;
struct tag_INDEXINFO;

class CZbPasswordDlg : public plat::Dialog {
public:
    static constexpr int IDD = 504;
    enum { IDC_PASSWORD = 1186, IDC_NAME = 2221 };

    explicit CZbPasswordDlg(QWidget* parent = nullptr);

    // The formula whose password is asked; name in GBK.
    void SetFormula(CalcInterface* engine, const tag_INDEXINFO* info, const std::string& name);
    BOOL OnInitDialog() override;
    // Ends with OK when the typed text is the password, exactly and
    // case-sensitively; otherwise stays open with the text selected.
    void OnOK() override;

    QLineEdit* Edit() const { return m_edit; }
    QLabel* NameLabel() const { return m_name; }

private:
    CalcInterface* m_engine = nullptr;
    const tag_INDEXINFO* m_info = nullptr;
    std::string m_formulaName;
    QLineEdit* m_edit = nullptr;
    QLabel* m_name = nullptr;
};

// True when the formula is unprotected or its password was typed.
bool AskFormulaPassword(QWidget* parent, CalcInterface* engine, const tag_INDEXINFO* info);
