#pragma once
// The date pickers of the forms: yyyy-MM-dd with a calendar to drop down.

class QDateTimeEdit;

namespace formkit {

class FormBase;

QDateTimeEdit* PlaceDateEdit(FormBase& form, int id, int x, int y, int width);

} // namespace formkit
