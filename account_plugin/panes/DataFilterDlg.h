#pragma once
// The filter of the detail tables: the currency whose records the table
// shows and, for the journal, a range of dates. Every OK returns a range
// (1981-01-01 to today when none was set), also when the pickers are off.

#include "platform/ui/Dialog.h"

#include <QDate>

#include <functional>

class QDateEdit;

namespace moxavel {

class CFlatComboBox;
class CHoverTextButton;

class CDataFilterDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1009;
    static constexpr int IDC_START = 1000;
    static constexpr int IDC_END = 1001;
    static constexpr int IDC_CURRENCY = 1002;

    explicit CDataFilterDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The day the dialog takes as today (tests set one; an empty function
    // restores the system date).
    static void SetToday(std::function<QDate()> today);
    static QDate Today();

    int16_t currency = -1;
    int32_t dateFrom = -1;
    int32_t dateTo = -1;
    int32_t datesEnabled = 0;
    QDate startDate;
    QDate endDate;

    CFlatComboBox* currencyBox = nullptr;
    QDateEdit* startPicker = nullptr;
    QDateEdit* endPicker = nullptr;
    CHoverTextButton* okButton = nullptr;
    CHoverTextButton* cancelButton = nullptr;
};

// yyyymmdd of a date, and the date of one (invalid for a value that names none).
int32_t DateNumber(const QDate& date);
QDate DateOfNumber(int32_t value);

} // namespace moxavel
