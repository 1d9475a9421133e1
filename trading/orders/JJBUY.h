#pragma once
// The open-end fund view (dialog 1373): one class for the twelve fund
// functions. The function id given at creation fixes the mode for the
// form's life: subscription, purchase, redemption, the three reserved
// orders, the periodic fixed-amount purchase, the dividend-mode setting,
// the conversion, and the three fund capital account forms. The entry
// rows sit at the left with the fund's information beside them, the
// mode's list (funds or the customer's fund shares) below.

#include <string>

#include <QDateTime>

#include "trading/formkit/DictList.h"
#include "trading/formkit/SecureForm.h"
#include "trading/link/WtSession.h"

class COrdicom;
class CWtReportCtrl;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QTextEdit;
struct ReplyPartNode;

namespace formkit {
struct FormReply;
}

class JJBUY : public formkit::SecureForm {
public:
    static constexpr int IDD = 1373;
    enum : int {
        IDC_CODE = 1374, IDC_AMOUNT = 1375, IDC_AMOUNT_SPIN = 1376, IDC_SHARES = 1647, IDC_SHARES_SPIN = 1378,
        IDC_DAY = 1398, IDC_DAY_SPIN = 1401, IDC_DATE = 1395, IDC_INFO = 1772, IDC_INFO_BOX = 1474,
        IDC_NAV_LABEL = 1730, IDC_NAV = 1731, IDC_TARGET = 1728, IDC_CONVERT_SHARES = 1729, IDC_DIVIDEND = 1727,
        IDC_COMPANY = 1758, IDC_ID_CARD = 1819, IDC_POSTAL = 1778, IDC_SEX = 1776, IDC_ADDRESS = 1499,
        IDC_TA = 1821, IDC_FUND_ACCOUNT = 1916, IDC_PHONE = 1497, IDC_FUND_COMBO = 1777, IDC_PASSWORD = 1090,
        IDC_CONFIRM = 1774, IDC_ORDER = 1066, IDC_LIST = 1627, IDC_NOTE_ACCOUNT = 1915, IDC_NOTE_NEW = 1920,
        IDC_NAME = 1069, IDC_FUNDS = 1071, IDC_REDEEMABLE = 1072, IDC_RADIO_DELAY = 1396, IDC_RADIO_DATE = 1397,
        IDC_COMPANY_LABEL = 1733, IDC_COMPANY_TEXT = 1736,
    };
    // Labels of the rows (relabelled and moved by the mode).
    enum : int { kLabelBase = 2600 };

    JJBUY();
    ~JJBUY() override;

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int Mode() const { return m_mode; }
    bool AccountForm() const { return m_mode == 3033 || m_mode == 3039 || m_mode == 3040; }
    bool ShareMode() const { return m_mode == 3017 || m_mode == 3019 || m_mode == 3025 || m_mode == 3026; }
    // The painted title of the mode (GBK), empty for none.
    std::string TitleText() const;
    // The answer structure of the mode's list (0: no list).
    int ListStructure() const;
    // The kind SendFundTrade takes for a trade mode, -1 for the others.
    static int GetFundTradeKind(int mode);

    void ClearEntry(int keepCode, int focus);
    void ActivateForm();
    void LookUpFund();
    void OnOrder();
    void SubmitAccountForm();
    void RefreshList();
    int FillShareList();
    int FillFundList();
    void FillCompanyCombo();
    void FillFundCombo();
    void OnListDblClk(int row);
    double SumAvailableShares() const;
    void SetIdle(bool idle);
    void EnableOrderButton(bool enable);

    // The spins (delta +1 / -1).
    void StepAmount(int delta);
    void StepShares(int delta);
    void StepDay(int delta);

    bool OrderInProgress() const { return m_orderBusy; }
    const std::string& LastLookedUp() const { return m_lastCode; }
    const std::string& RawName() const { return m_rawName; }
    CWtReportCtrl* List() const { return m_list; }
    QDateTimeEdit* DatePicker() const { return m_date; }
    QDateTime InitialDate() const { return m_initialDate; }
    QComboBox* Dividend() const { return m_dividend; }
    QComboBox* Company() const { return m_company; }
    QComboBox* FundCombo() const { return m_fundCombo; }
    QComboBox* Sex() const { return m_sex; }

protected:
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool EnterSubmits(int controlId) override;
    void Submit() override { OnOrder(); }
    int SubmitButton() const override { return IDC_ORDER; }
    void OnErrorReply() override;
    void OnActivate() override;

private:
    void BuildControls();
    void ApplyMode();
    void TakeMode(int value);
    void LayoutMode();
    void LayoutAccountForm();
    void LayoutFundAccountForm();
    int PlaceRow(int y, int labelSlot, const char* label, std::initializer_list<int> ids);
    int FirstEntryField() const;
    int NextField(int id) const;
    int PreviousField(int id) const;
    void MoveToFirstField();
    void UndoEdit(int id, const std::string& last);
    void OnCodeEdited(int id);
    void OnDecimalEdited(int id);
    void OnDigitsEdited(int id);
    void FailCheck(const std::string& text, int icon, int focus, bool select);
    bool CheckTrade(std::string& warning);
    void ConfirmAndSend(const std::string& warning);
    void AfterLookUpEnd();
    void EndOrder(bool clear);
    ReplyPartNode& FundParts() const;
    int SendShareQuery(int received);
    bool AskMore();

    void OnTradeAnswer(const formkit::FormReply& r);
    void OnSimpleAnswer(const formkit::FormReply& r, const char* what);
    void OnFundListAnswer(const formkit::FormReply& r);
    void OnShareAnswer(const formkit::FormReply& r);
    void OnCompanyAnswer(const formkit::FormReply& r);
    void OnInfoAnswer(const formkit::FormReply& r);
    void OnAccountAnswer(const formkit::FormReply& r);
    void OnDividendSettingAnswer(const formkit::FormReply& r);
    std::string InformationText(const COrdicom& line) const;

    QLineEdit* m_code = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_shares = nullptr;
    QLineEdit* m_day = nullptr;
    QLineEdit* m_target = nullptr;
    QLineEdit* m_convert = nullptr;
    QDateTimeEdit* m_date = nullptr;
    QComboBox* m_dividend = nullptr;
    QComboBox* m_company = nullptr;
    QComboBox* m_fundCombo = nullptr;
    QComboBox* m_sex = nullptr;
    QTextEdit* m_info = nullptr;
    QTextEdit* m_address = nullptr;
    CWtReportCtrl* m_list = nullptr;
    formkit::DictList m_rows;

    int m_mode = 0;
    bool m_initialised = false;
    std::string m_functionText;  // GBK
    int m_requestFunction = 0, m_replyStructure = 0, m_accountKind = 0;
    std::string m_lastCode;
    std::string m_rawName;
    ShareholderEntry m_holder {};
    QDateTime m_initialDate;
    bool m_orderBusy = false;
    bool m_dblClickEnabled = true;
    bool m_dblClickPending = false;
    bool m_refreshPending = false;
    std::string m_lastText[8];
    int m_parts = 0; // parts taken in the running paged fetch
};

// Registers the fund view with the dispatcher (the twelve fund ids).
void RegisterFundForm();
