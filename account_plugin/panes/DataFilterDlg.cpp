/*
 * Builds the modal filter dialog and converts between QDate and packed yyyymmdd integers. The
 * caller fills currency, dateFrom, dateTo and datesEnabled before the dialog runs, and
 * OnInitDialog turns them into control states. OnOK writes the choice back into the same packed
 * fields, so they keep the caller's values when the dialog ends without it.
 */
#include "account_plugin/panes/DataFilterDlg.h"

#include "account_plugin/ui/FlatComboBox.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/HoverTextButton.h"

#include "platform/text/CodePage.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace moxavel {

namespace {

// One override shared by all dialogs, built on first use so that it does not depend on the order
// of static initialisation.
std::function<QDate()>& FilterToday()
{
    static std::function<QDate()> today;
    return today;
}

CHoverTextButton* FilterButton(QWidget* parent, int id, const char16_t* text)
{
    auto* b = new CHoverTextButton(parent, id);
    b->SetWindowText(plat::EncodeText(CP_BIG5, QString::fromUtf16(text)).c_str());
    b->setFixedSize(72, 24);
    return b;
}

} // namespace

// 5 March 2024 gives 20240305, so packed dates compare in calendar order as plain integers.
int32_t DateNumber(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

QDate DateOfNumber(int32_t value)
{
    // 20240305 splits into 2024, 305 / 100 = 3 and 5. An impossible day such as 20240230 yields an
    // invalid QDate, so callers test isValid().
    return value > 0 ? QDate(value / 10000, value % 10000 / 100, value % 100) : QDate();
}

void CDataFilterDlg::SetToday(std::function<QDate()> today) { FilterToday() = std::move(today); }

QDate CDataFilterDlg::Today() { return FilterToday() ? FilterToday()() : QDate::currentDate(); }

CDataFilterDlg::CDataFilterDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"數據過濾設置"));
    auto* outer = new QVBoxLayout(this);
    auto* currencyRow = new QHBoxLayout;
    currencyRow->addWidget(new QLabel(QString::fromUtf16(u"選擇幣種："), this));
    currencyBox = new CFlatComboBox(this, IDC_CURRENCY);
    currencyBox->setMinimumWidth(120);
    currencyRow->addWidget(currencyBox, 1);
    outer->addLayout(currencyRow);
    auto* group = new QGroupBox(QString::fromUtf16(u"選擇時間段："), this);
    auto* dates = new QHBoxLayout(group);
    startPicker = new QDateEdit(group);
    SetItemId(startPicker, IDC_START);
    endPicker = new QDateEdit(group);
    SetItemId(endPicker, IDC_END);
    for (QDateEdit* e : {startPicker, endPicker}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        e->setMinimumDate(QDate(1900, 1, 1));
    }
    dates->addWidget(startPicker);
    dates->addWidget(new QLabel(QString::fromUtf16(u"～"), group));
    dates->addWidget(endPicker);
    outer->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton = FilterButton(this, IDOK, u"確定");
    cancelButton = FilterButton(this, IDCANCEL, u"取消");
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    outer->addLayout(buttons);
}

BOOL CDataFilterDlg::OnInitDialog()
{
    plat::Dialog::OnInitDialog();
    SetWindowAlpha(GetSafeHwnd(), 0, 255, LWA_ALPHA);
    currencyBox->ResetContent();
    int index = 0;
    for (const char16_t* item : {u"人 民 幣", u"港    幣", u"美    元", u"全部幣種"})
        currencyBox->AddString(QString::fromUtf16(item), index++);
    // Index 3 is the entry for all currencies. It stands for -1 and for values outside 0 to 2, and
    // OnOK maps it back to -1.
    currencyBox->SetCurSel(currency >= 0 && currency <= 2 ? currency : 3);
    const QDate from = DateOfNumber(dateFrom), to = DateOfNumber(dateTo);
    // One missing or invalid end discards both, so a half-set range is not combined with a
    // default.
    if (dateFrom == -1 || dateTo == -1 || !from.isValid() || !to.isValid()) {
        endDate = Today();
        startDate = QDate(1981, 1, 1);
    } else {
        endDate = to;
        startDate = from;
    }
    startPicker->setEnabled(datesEnabled != 0);
    endPicker->setEnabled(datesEnabled != 0);
    startPicker->setDate(startDate);
    endPicker->setDate(endDate);
    return TRUE;
}

void CDataFilterDlg::OnOK()
{
    startDate = startPicker->date();
    endDate = endPicker->date();
    // A reversed range shrinks to its end day: 10 May to 1 May becomes 1 May to 1 May.
    if (startDate > endDate)
        startDate = endDate;
    const int chosen = currencyBox->GetCurSel();
    currency = int16_t(chosen < 0 || chosen > 2 ? -1 : chosen);
    dateFrom = DateNumber(startDate);
    dateTo = DateNumber(endDate);
    FadeOutWindow(GetSafeHwnd());
    EndDialog(IDOK);
}

} // namespace moxavel
