#include "trading/formkit/DateEdit.h"

#include <QDateTimeEdit>

#include "trading/formkit/FormBase.h"

namespace formkit {

QDateTimeEdit* PlaceDateEdit(FormBase& form, int id, int x, int y, int width)
{
    auto* date = form.Place(id, new QDateTimeEdit, x, y, width, 22);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    return date;
}

} // namespace formkit
