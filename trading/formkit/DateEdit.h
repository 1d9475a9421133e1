#pragma once
// The date pickers of the forms: yyyy-MM-dd with a calendar to drop down.

class QDateTimeEdit;

namespace formkit {

class FormBase;

QDateTimeEdit* PlaceDateEdit(FormBase& form, int id, int x, int y, int width);

// The start and end pickers of a query form's dates.
struct DateRange {
    QDateTimeEdit* start = nullptr;
    QDateTimeEdit* end = nullptr;
    // Both pickers within the span the link takes.
    void Limit() const;
    // Both dates from yyyymmdd.
    void Set(int startYmd, int endYmd) const;
};

} // namespace formkit
