/*
 * Creates the forms' date pickers and sets the limits and dates of a start and end pair.
 */
#include "trading/formkit/DateEdit.h"

#include <QDateTimeEdit>

#include "trading/formkit/FormBase.h"
#include "trading/link/TradeHelpers.h"

namespace formkit {

QDateTimeEdit* PlaceDateEdit(FormBase& form, int id, int x, int y, int width)
{
    auto* date = form.Place(id, new QDateTimeEdit, x, y, width, 22);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    return date;
}

void DateRange::Limit() const
{
    SetDateCtrlRange(start);
    SetDateCtrlRange(end);
}

void DateRange::Set(int startYmd, int endYmd) const
{
    // The date is split by division: 20240315 gives year 2024, month 3 and day 15. Qt ignores an
    // invalid date, leaving the picker unchanged.
    auto date = [](int ymd) { return QDate(ymd / 10000, ymd / 100 % 100, ymd % 100); };
    start->setDate(date(startYmd));
    end->setDate(date(endYmd));
}

} // namespace formkit
