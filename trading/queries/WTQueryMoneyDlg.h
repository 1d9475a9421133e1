#pragma once
// The balance and statement form (dialog 1587). Mode 0 shows the balance
// and the available amount of one currency; mode 1 exports the account
// statement, detailed or summed up, for a date range into a text file,
// part by part, and opens the file in the desktop's text viewer.

#include <functional>
#include <string>

#include "trading/formkit/DateEdit.h"
#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QComboBox;
class QLineEdit;

class CWTQueryMoneyDlg : public formkit::FormBase {
public:
    static constexpr int IDD = 1587;
    enum : int {
        IDC_BALANCE_CURRENCY_LABEL = 1895, IDC_BALANCE_CURRENCY = 1898, IDC_BALANCE_LABEL = 1896,
        IDC_BALANCE = 1074, IDC_AVAILABLE_LABEL = 1897, IDC_AVAILABLE = 1075, IDC_QUERY = 1613,
        IDC_START_LABEL = 1050, IDC_START = 1045, IDC_END_LABEL = 1051, IDC_END = 1046,
        IDC_CURRENCY_LABEL = 1403, IDC_CURRENCY = 1405, IDC_PATH_LABEL = 1900, IDC_PATH = 1899,
        IDC_BROWSE = 1901, IDC_EXPORT = 1883, IDC_SUMMARY_PATH_LABEL = 1903, IDC_SUMMARY_PATH = 1902,
        IDC_SUMMARY_BROWSE = 1904, IDC_SUMMARY_EXPORT = 1884,
    };

    CWTQueryMoneyDlg();

    void OnInitialUpdate() override;

    void ResetForm();
    void QueryBalance();
    // kind 0 the detailed statement, 1 the summary.
    void Export(int kind);
    void ChooseFile(int kind);

    int Mode() const { return m_mode; }
    bool Ready() const { return m_ready; }
    std::string BalanceText() const;
    std::string AvailableText() const;
    void SetPath(int kind, const std::string& gbk);
    std::string Path(int kind) const;
    void SetDates(int startYmd, int endYmd);
    void SetCurrency(int index);

    // The save dialog: takes the current path (GBK) and gives the chosen
    // one (empty: cancelled). Tests put their own here.
    using SaveDialog = std::function<std::string(const std::string& current)>;
    static SaveDialog& SaveDialogHook();
    // The desktop's text viewer: [OTHER] TEXTVIEWER of Pelwo.ini.
    static std::string TextViewer();

protected:
    void OnStart() override;
    void OnErrorReply() override;

private:
    void EnableModeControls(bool enable);
    void SetReady(bool ready);
    void OnBalanceAnswer(const formkit::FormReply& r);
    void OnStatementAnswer(const formkit::FormReply& r);
    int SendStatementPart();
    void EmptyAmounts();
    void Fail(const std::string& text);

    QComboBox* m_balanceCurrency = nullptr;
    QComboBox* m_currency = nullptr;
    formkit::DateRange m_dates;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_summaryPath = nullptr;

    bool m_ready = true;
    int m_mode = 0;
    int m_currencyIndex = 0;
    int m_rowsReceived = 0;
    int m_exportKind = 0;
    bool m_capped = false;
    std::string m_exportPath;
    std::string m_startText, m_endText;
};

// Registers the form with the function dispatcher ((104 << 16) | slot
// without futures, (122 << 16) | slot).
void RegisterQueryMoneyForm();
