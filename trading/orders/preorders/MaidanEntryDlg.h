#pragma once
// The pre-order entry dialog (template 1548): the customer adds or edits one
// pre-entered order that the pre-entered orders view keeps and sends later.
// The dialog looks up the name and quote to show the limit prices, checks
// the entry and hands the record back; it never sends an order itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"
#include "trading/link/WtSession.h"
#include "trading/orders/preorders/MaidanFile.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Messages between the dialog and the pre-entered orders view.
enum : UINT {
    kMsgMaidanRecord = 0x5529, // wParam a new MaidanOrderRecord* (the view frees it), lParam -1
    kMsgMaidanClosed = 0x5530, // the dialog was cancelled
    kMsgMaidanCancel = 0x5531, // cancels the dialog
};
// The pre-entered orders view registers its window here (null to clear).
void RegisterMaidanWindow(HWND window);
HWND MaidanWindow();

class CMaidanEntryDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1548;
    static constexpr int kSubTag = 825;
    enum : int {
        IDC_HOLDER = 1034, IDC_CODE = 1072, IDC_BUY = 1592, IDC_SELL = 1591, IDC_LIMIT_UP = 1496,
        IDC_LIMIT_DOWN = 1448, IDC_CLOSE = 1079, IDC_LAST = 1603, IDC_PRICE = 1589, IDC_QUANTITY = 1590,
        IDC_UNIT = 1553, IDC_STATUS = 1012,
    };

    // form: the pre-order form the entry is for; the error notices of the
    // dialog's requests go there.
    explicit CMaidanEntryDlg(HWND form, QWidget* parent = nullptr);
    ~CMaidanEntryDlg() override;

    // Set by the caller before the dialog runs.
    int m_edit = 0;
    MaidanOrderRecord* m_record = nullptr;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void LookUpCode();   // the code field lost the focus
    void LookUpName();   // 0x5541

    // What the tests read.
    std::string Text(int id) const;
    void SetText(int id, const std::string& gbk);
    const std::string& Status() const { return m_status; }
    const std::string& Name() const { return m_name; }
    bool Idle() const { return m_idle != 0; }
    int Unit() const { return m_unit; }
    int Direction() const;
    QComboBox* HolderBox() const { return m_holderBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnReply();
    void SetBusy(bool busy);
    void ClearQuoteFields();
    void ShowStatus(const std::string& gbk);
    void Refuse(const std::string& gbk, int focus);
    void OnCodeChanged();
    void OnPriceChanged();
    void OnQuantityChanged();
    // The edit's text in text when it passes the check; otherwise the edit
    // gets last back and false is returned.
    bool TakeTyped(int id, QLineEdit* edit, int check, const std::string& last, std::string& text);
    void ChooseShareholder(bool moveList);
    void ShowUnit();
    void End(int result);
    bool OnKey(QObject* watched, int key);

    HWND m_form;
    QComboBox* m_holderBox = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_quantity = nullptr;
    QRadioButton* m_buy = nullptr;
    QRadioButton* m_sell = nullptr;
    QLabel* m_statusLabel = nullptr;

    int m_direction = -1;
    int m_unit = 0;
    int m_kind = -1;
    int m_repo = 0;
    int m_warrant = 0;
    int m_gatewayLimits = 0;
    int m_idle = 1;
    bool m_ended = false;
    int m_exchange = 0;
    std::string m_name, m_lastCode, m_status;
    std::string m_lastCodeText, m_lastPriceText, m_lastQuantityText;
    ShareholderEntry m_selected {};
    int16_t m_selectedMarket = 0;
};
