#pragma once
// One form (dialog 1577) in five uses: the shareholder list (3006), the
// local order records (3013), the choice of the trade mode (3038), the
// broker's agreements with their texts, signed or cancelled at the gateway
// (3072), and the custom pages of links the broker settings describe
// (3601-3699, one instance per group).

#include <deque>
#include <string>
#include <vector>

#include "trading/formkit/FormBase.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QLabel;
class QPlainTextEdit;
class CWtReportCtrl;

namespace selectgd {

// One decrypted order-log record.
struct OrderRecord {
    std::string date, account, contract;
};
// The whole 64-byte records of an order-log image, deciphered; a shorter
// tail is ignored. With account not empty only that account's records.
std::vector<OrderRecord> ReadOrderRecords(const std::string& image, const std::string& key,
                                          const std::string& account);

// A shareholder row: code ("(主)" after a login default), name, market name.
struct HolderRow {
    std::string code, name, market;
    int entry = 0;
};
// The current account's entries for a market filter (-1 all); fund-account
// and client-number entries (types 8, 9) never.
std::vector<HolderRow> ShareholderRows(int filter);

// The columns and rows a list page of the broker settings describes:
// [AGREEMENT] AMNUM/AMCOLUMNNUM/AMCOLUMNNAME/AM_i, or the same of custom
// group n in [PAGEFUNC].
struct PageConfig {
    struct Column {
        std::string title;
        int width = 0;
    };
    std::vector<Column> columns;            // after the number column
    std::vector<std::vector<std::string>> rows; // cells 1..columns
};
PageConfig ReadAgreementPage(const std::string& brokerFile);
PageConfig ReadCustomPage(const std::string& brokerFile, int group);
// Field 1 of [PAGEFUNC] FUNC<group>_<sub> (at most 39 characters).
std::string CustomPageTitle(const std::string& brokerFile, int group, int sub);

// The box of a finished submission: text, caption and icon.
struct Summary {
    std::string text, caption;
    int icon = 64;
};
Summary SubmissionSummary(bool sign, int succeeded, int failed, const std::vector<std::string>& entries);

} // namespace selectgd

class CWTSelectGDDlg : public formkit::FormBase {
public:
    static constexpr int IDD = 1577;
    enum : int {
        IDC_MODE_GROUP = 1817, IDC_BANK = 1816, IDC_BRANCH = 1026, IDC_ASK = 1105, IDC_APPLY = 1454,
        IDC_HOLDERS = 1579, IDC_PAGE = 1428, IDC_SIGN = 1883, IDC_RELEASE = 1884, IDC_ALL = 1886,
        IDC_NONE = 1885, IDC_TEXT = 1914, IDC_MODIFY = 3,
    };
    enum ListKind { kOrderRecords = 0, kShareholders = 1 };

    CWTSelectGDDlg();
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillShareholders(int filter);
    void LoadOrderRecords();
    void ApplyTradeMode();
    void Submit(bool sign);
    void TickAll(int state);
    void ShowAgreementText();
    void OpenRowLink();
    void SaveAgreementText();

    int Mode() const { return m_mode; }
    int ListKindOf() const { return m_listKind; }
    int Group() const { return m_group; }
    int SubNumber() const { return m_sub; }
    std::string TitleText() const;
    CWtReportCtrl* Holders() const { return m_holders; }
    CWtReportCtrl* Page() const { return m_page; }
    QPlainTextEdit* TextEdit() const { return m_text; }
    std::string AgreementText() const;
    bool Busy() const { return m_series.Running(); }
    bool AuthoringOpen() const;
    // Selects the trade-mode radio and the start-up check box (mode 1).
    void SetTradeModeChoice(int mode, bool askAtStart);

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpList(CWtReportCtrl* list, const char* title, bool checks);
    void AddColumn(CWtReportCtrl* list, int column, const std::string& title, int width);
    void FillPage(const selectgd::PageConfig& page);
    void FinishHolderRows(const std::vector<std::vector<std::string>>& rows);
    void ApplyColours();
    void OnReply() override;
    void OnAgreementAnswer(const formkit::FormReply& r);
    void EndSubmission();
    void SetSubmitting(bool submitting);
    std::string AgreementName(int number) const;
    std::string SelectedName() const;
    void OpenAuthoring();
    void LayOut();

    CWtReportCtrl* m_holders = nullptr;
    CWtReportCtrl* m_page = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_title = nullptr;

    int m_mode = 0;
    int m_listKind = kShareholders;
    int m_functionId = 0;
    int m_group = 0;
    int m_sub = 0;
    int m_pageColumns = 0;
    std::vector<int> m_titleWidths;

    // The submission of agreements.
    formkit::RequestSeries m_series;
    bool m_sign = true;
    std::deque<int> m_outstanding; // agreement numbers awaiting an answer
    std::vector<std::string> m_entries;
    int m_accessPosition = 0;
    // The key event last taken for the access code: a key a child lets
    // through reaches the form again.
    const QEvent* m_takenKey = nullptr;
};

// Registers the form with the function dispatcher.
void RegisterSelectGDForm();
