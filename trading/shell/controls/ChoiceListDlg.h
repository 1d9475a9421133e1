#pragma once
// A check-box list of two uses: at login the bank of the bank-securities
// link (bank mode, one choice), and in the query forms the summary
// conditions of a query (summary mode, several choices).

#include "platform/ui/Dialog.h"

#include <cstddef>
#include <cstdint>

class CSummaryHelpDlg;
class CWtReportCtrl;
class QCheckBox;
class QLabel;
struct BankTable;

#pragma pack(push, 1)
// The summary conditions of a query, owned by the query form.
struct SummaryConditionBlock {
    static constexpr int kMax = 30;
    int32_t count;
    int32_t fieldIds[kMax];   // 98 and 99: conditions without a field
    char names[kMax][30];
    int32_t chosen[kMax];     // condition numbers (one more with the pair rule)
    int32_t pairFlag;         // a code/name pair is among the chosen
    int32_t chosenCount;
    uint8_t reserved[3000];
    int32_t onlySummaryRows;
    uint8_t tail[4];
};
#pragma pack(pop)
static_assert(sizeof(SummaryConditionBlock) == 4160);
static_assert(offsetof(SummaryConditionBlock, names) == 124);
static_assert(offsetof(SummaryConditionBlock, chosen) == 1024);
static_assert(offsetof(SummaryConditionBlock, pairFlag) == 1144);
static_assert(offsetof(SummaryConditionBlock, chosenCount) == 1148);
static_assert(offsetof(SummaryConditionBlock, onlySummaryRows) == 4152);

// Set while the query forms show their summary: the dialog then ends at
// once with OK.
extern int g_querySummaryDisplay;

class CChoiceListDlg : public plat::Dialog {
public:
    static constexpr int IDD = 176;
    enum { IDC_LIST = 1062, IDC_ONLY_SUMMARY = 1625, IDC_PROMPT = 8031, IDC_HELP = 1919 };

    explicit CChoiceListDlg(QWidget* parent = nullptr);
    ~CChoiceListDlg() override;

    // Bank mode: the banks to choose from; the choice becomes the session's
    // bank code and chosenBank.
    bool bankMode = false;
    const BankTable* banks = nullptr;
    int chosenBank = -1;
    // Summary mode: the query's function number and its conditions (copied
    // back after OK).
    int functionNumber = 0;
    SummaryConditionBlock block {};

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnHelp();
    CWtReportCtrl* List() const { return m_list; }
    CSummaryHelpDlg* Help() const { return m_help; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void DestroyHelp();

    CWtReportCtrl* m_list;
    QCheckBox* m_onlySummary;
    QLabel* m_prompt;
    CSummaryHelpDlg* m_help = nullptr;
    bool m_helpShown = false;
};

// Runs the bank choice over parent through the login dialogs: the index
// of the chosen bank, -1 for Cancel.
int ChooseBank(const BankTable& banks, QWidget* parent);
