#pragma once
// The two search dialogs of the information tree: the recent searches, and
// the search text of up to ten terms joined by "+" with the remembered texts.

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QRadioButton;

class CRecentSearchDlg : public plat::Dialog {
public:
    static constexpr int IDD = 608;
    static constexpr int IDC_LIST = 1781;
    static constexpr int kFirstResult = 989;

    explicit CRecentSearchDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // 989 + the chosen entry after IDOK.
    int Result() const { return m_result; }

private:
    QListWidget* m_list;
    int m_result = kFirstResult;
};

class CInfoSearchDlg : public plat::Dialog {
public:
    static constexpr int IDD = 460;
    static constexpr int IDC_TEXT = 1377;
    static constexpr int IDC_FIRST_RANGE = 1373;
    static constexpr int IDC_SECOND_RANGE = 1374;
    static constexpr int kMaxTerms = 10;
    static constexpr int kMaxRemembered = 20;

    explicit CInfoSearchDlg(QWidget* parent = nullptr);

    // Set by the caller before DoModal (GBK captions).
    int rangeChoice = 0;
    std::string firstRangeCaption, secondRangeCaption;
    int firstRangeEnabled = 1, secondRangeEnabled = 1;
    // After IDOK.
    std::string searchText;
    std::string terms[kMaxTerms];
    int termCount = 0;

    // Splits at every "+", each term trimmed; text after the tenth "+" is dropped.
    static int SplitTerms(const std::string& text, std::string* out, int maxTerms);

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::string UserIni() const;

    QComboBox* m_combo;
    QRadioButton* m_first;
    QRadioButton* m_second;
};
