#pragma once
// One current-holdings row typed by hand: a security position (kind,
// currency, code, shareholder account, quantity, cost price) or a money
// row (kind "M": currency and amount).

#include "account_plugin/data/AccountRecords.h"

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

namespace moxavel {

class CFlatComboBox;
class CFlatEdit;

class CHoldingRecordDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1049;
    static constexpr int IDC_KIND = 15564;
    static constexpr int IDC_CURRENCY = 1063;
    static constexpr int IDC_CODE = 15565;
    static constexpr int IDC_NAME = 1023;
    static constexpr int IDC_HOLDER = 15566;
    static constexpr int IDC_QUANTITY = 15567;
    static constexpr int IDC_AMOUNT = 15568;
    static constexpr int IDC_COST = 15569;

    explicit CHoldingRecordDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKindChange();
    void OnCodeChange();
    void OnCostChange();

    int32_t addMode = 0;
    HoldingRecord record{};
    std::string nameText;

    CFlatComboBox* kind = nullptr;
    CFlatComboBox* currency = nullptr;
    CFlatEdit* Edit(int id) const;

    // A key as the dialog sees it before the control that has the focus:
    // Enter and Down move to the next field of the tab order, Up to the
    // previous one, each with its text selected; Enter on 确认 or 取消
    // presses that button. TRUE when the key was taken.
    BOOL PreTranslateMessage(QWidget* control, UINT message, WPARAM wParam);
    // The field after (or before) a control in the tab order: enabled,
    // shown and reached by Tab, round from the last to the first.
    QWidget* NextTabField(QWidget* from, bool previous) const;

protected:
    // The fields' key presses go through PreTranslateMessage first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    char KindChar() const;
    void SelectKind(char c);
    std::vector<char> m_kinds;
    CFlatEdit* m_edits[6] = {}; // code, name, holder, quantity, amount, cost
};

} // namespace moxavel
