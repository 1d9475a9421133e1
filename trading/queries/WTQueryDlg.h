#pragma once
// The query form (dialog 1042): one instance per query slot of the
// function tree serves one dictionary query until exit. It sends the
// query, keeps every answer part, asks for more while the gateway has
// more, and lists the rows with the columns the field dictionary gives the
// answer structure, coloured and filtered; its lists of pending orders,
// allotments and fund orders also cancel (one entry or the ticked batch),
// and the holdings list hands a row to the sell form.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "trading/formkit/DateEdit.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/WtReportCtrl.h"
#include "trading/shell/dispatch/FunctionForm.h"

class CChoiceListDlg;
class COrdicom;
class CWtReportCtrl;
class QComboBox;
class QLineEdit;
struct ReplyPartNode;

class CWTQueryDlg : public formkit::FormBase {
public:
    static constexpr int IDD = 1042;
    enum : int {
        IDC_LIST = 1567, IDC_REFRESH = 1049, IDC_ACTION = 1048, IDC_OUTPUT = 1053, IDC_TICK_ALL = 6,
        IDC_UNTICK_ALL = 1061, IDC_COST = 1723, IDC_START = 1045, IDC_END = 1046, IDC_START_LABEL = 1050,
        IDC_END_LABEL = 1051, IDC_CODE = 1047, IDC_HOLDER_LABEL = 1478, IDC_HOLDER = 1776, IDC_BATCH = 1876,
        IDC_BANK = 1044, IDC_BANK_LABEL = 1052, IDC_CURRENCY = 1405, IDC_CURRENCY_LABEL = 1403,
        IDC_RMB_LABEL = 1058, IDC_USD_LABEL = 1580, IDC_HKD_LABEL = 1059, IDC_RMB = 1576, IDC_USD = 1573,
        IDC_HKD = 1056, IDC_STATUS = 1104, IDC_CELL_EDIT = 1481,
    };
    // Pseudo columns without a dictionary field.
    static constexpr int kGiveUpColumnId = 98;
    static constexpr int kRankColumnId = 99;
    // A first part larger than this is refused.
    static constexpr int kMaxFirstPart = 65568;

    explicit CWTQueryDlg(int slot);

    // What the dispatcher sees.
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Operations.
    void OnRefreshButton();
    void StartQuery();
    // Refills from the saved parts (market filter, no currency totals);
    // returns the rows in the list.
    int FillList(int market, int noTotals);
    // Button 1048 (Enter, and a double click with the flag set).
    void OnActionButton();
    void OnListDoubleClick();
    void TickAll(int state);

    // State the tests and the shell read.
    int Slot() const { return m_slot; }
    int Function() const { return m_function; }
    int Request() const { return m_request; }
    bool CheckMode() const { return m_checkMode != 0; }
    int WtgnKind() const;
    int RowsInserted() const { return m_rowsInserted; }
    const SummaryConditionBlock& ColumnBlock() const { return m_columns; }
    const SummaryConditionBlock& SavedColumnBlock() const { return m_savedColumns; }
    CWtReportCtrl* List() const { return m_list; }
    bool Waiting() const { return !m_notWaiting; }
    formkit::RequestSeries& Series() { return m_series; }
    void SetDates(int startYmd, int endYmd);
    void SetCurrencyChoice(int index);
    const std::string& Title() const { return m_title; }

    // Currency totals of the holdings list and the funds answer (F 3010):
    // figure f of currency c at 3f + c (balance, available, assets,
    // profit, in transit).
    const FundSummary& Totals() const { return m_totals; }
    bool HasInTransit() const { return m_hasInTransit; }
    // Price refresh of the holdings list (message 0x5555).
    void Revalue();
    bool Revaluing() const { return m_revaluing; }
    // The in-place cell edit: opened on a cell (0x5552), committed when it
    // loses the focus; button 1723 opens it on the selected row.
    void OpenCellEdit(int row, int column);
    void CommitCellEdit();
    void OnCostButton();
    int CellEditRow() const { return m_editRow; }
    QLineEdit* CellEdit() const { return m_cellEdit; }
    // The grouped summary (message 0x5562; quick: by security).
    void OpenSummary(bool quick);
    bool ValueGrouping() const { return m_valueGrouping; }
    // Runs the summary conditions dialog through the list dialogs.
    static int RunSummaryDialog(CChoiceListDlg& dlg);

protected:
    void OnStart() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Action;
    void BuildControls();
    void LayOutTopRow();
    void BuildColumns();
    void FillHolderChoice();
    void FillBankChoice();
    void EnterWait();
    void LeaveWait();
    void EnableButtons(bool enable);
    void Box(const std::string& text, int icon, const char* caption = "提示");
    int Ask(const std::string& text, const char* caption = "提示", int kind = 1);
    int SendPart(int rowsReceived);
    ReplyPartNode& PartsOfList() const;
    int ReplyStructure() const;
    bool OpenRowLine(int row, COrdicom& line) const;

    void OnReply() override;
    void OnQueryAnswer(const formkit::FormReply& r);
    void OnCacheAnswer(const formkit::FormReply& r);
    void FinishQuery();
    // The fund list of the request (2116, 2134, 2124 or the accounts),
    // whole; the sender's result, 0 without a link.
    int SendFundListRequest(int request);
    void OnCancelAnswer(const formkit::FormReply& r);
    void OnErrorReply() override;
    void EndBatch();

    const Action* ActionOfList() const;
    void RunBatch(const Action& a);
    void RunSingle(const Action& a);
    void RunJump();
    int SendAction(const Action& a, const COrdicom& line, int row, bool batch);
    void RankRows(COLORREF back);
    COLORREF RowColour(const COrdicom& line) const;
    bool RowPasses(const COrdicom& line, int market, const std::string& codeBox) const;
    void OnCodeEdited();
    void OnCodeFocusLost();
    void OnTimer(UINT_PTR id);

    // Funds, currency lines and the price refresh.
    void SendFundsQuery();
    void OnFundsAnswer(const formkit::FormReply& r);
    void ShowCurrencyLines();
    void AddRowToTotals(const COrdicom& line);
    void OnRevalueAnswer(const formkit::FormReply& r);
    void EndRevalueIfDone();
    void WriteCell(int row, int column, const std::string& gbk, COLORREF colour);
    void CloseCellEdit();
    void OnCostAnswer(const formkit::FormReply& r);

    // The grouped summary rows of a fill.
    void AddSummaryRows(int market, const std::string& codeBox, COLORREF back, std::vector<int>& widths);
    void UpdateGroupRow(int row, double change, double price);
    int ColumnOfFieldId(int fieldId) const;

    // Controls.
    CWtReportCtrl* m_list = nullptr;
    formkit::DateRange m_dates;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_batch = nullptr;
    QComboBox* m_holder = nullptr;
    QComboBox* m_bank = nullptr;
    QComboBox* m_currency = nullptr;

    int m_slot = 0;
    int m_function = 0;
    int m_request = 0;
    int m_functionId = 0;
    int m_wtgnIndex = 0;
    int m_fundQuery = 0, m_fundCancel = 0, m_etfQuery = 0, m_etfCancel = 0;
    std::string m_title;
    int m_checkMode = 0;
    int m_currencyIndex = -1;
    int m_currencySelection = 3;
    int m_notWaiting = 1;
    bool m_doubleClick = false;
    int m_rowsInserted = 0;
    int m_rowBeingProcessed = -1;
    bool m_batchBroken = false;   // an error reply came while the send loop ran
    std::string m_lastReason;     // of a query that ended without rows, or of a batch
    std::string m_startText, m_endText, m_extraText;
    int m_cancelAnswerTag = 0;
    int m_noSelectionKind = 0;
    int m_rankFirst = -1, m_rankSecond = -1; // columns of fields 351 and 352
    std::vector<int> m_titleWidths;
    SummaryConditionBlock m_columns {};
    SummaryConditionBlock m_savedColumns {};
    std::vector<int> m_columnKinds;
    std::vector<int> m_columnFormats; // the dictionary's cell format, -1 for pseudo columns
    std::string m_lastCode;
    formkit::RequestSeries m_series;

    FundSummary m_totals {};
    bool m_hasInTransit = false;  // structure 105 has field 280 (stays once seen)
    bool m_revaluing = false;
    // The value change last applied per row value: the saved line keeps
    // its old value, so a later refresh adds only what changed since.
    std::map<int, double> m_revalued;
    QLineEdit* m_cellEdit = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    int m_costColumn = -1;
    double m_newCost = 0;
    bool m_valueGrouping = false;
    bool m_groupPreset = false; // broker kind 4's preset of W 1110
};

// One currency line of the funds-and-holdings view: six values when the
// funds answer has the in-transit field, else five; the market value shown
// is assets less balance, never below 0.
std::string FormatCurrencyLine(const FundSummary& totals, int currency, bool inTransit);
// USD assets x 9 + HKD assets + RMB assets of the last funds answer.
extern double g_totalAssetsEstimate;

// Registers the query form with the function dispatcher, so that the
// tree's dictionary queries ((function << 16) | slot) open it.
void RegisterQueryForm();
