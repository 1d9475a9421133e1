#pragma once
// Moving values between a dialog's controls and its fields, with range
// checks: a page or dialog runs its exchange with `save` set when the user
// leaves it or confirms; a failed check shows its message, selects the
// offending field and marks the exchange failed, so the dialog stays.

#include <QString>

#include <initializer_list>
#include <string>

namespace plat {

class Dialog;

struct DataExchange {
    Dialog* dialog = nullptr;
    bool save = false;   // true: controls → fields (with checks); false: fields → controls
    bool failed = false; // a check failed; later exchanges of the pass do nothing
    int failedId = -1;   // the control that failed

    // Shows `text` (when not empty) owned by the dialog, gives the control
    // the focus and selects its text.
    void Fail(int id, const QString& text);
};

// An integer edit. Saving a text that is no integer fails.
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, short& value);
// A number edit shown with the printf `format` ("%g", "%.3f"); saving a
// text that reads as no finite number fails.
void DDX_Text(DataExchange& dx, int id, float& value, const char* format = "%g");
// A check box (0/1).
void DDX_Check(DataExchange& dx, int id, int& value);
// A group of radio buttons: value is the index of the checked one in `ids`
// (-1 for none).
void DDX_Radio(DataExchange& dx, std::initializer_list<int> ids, int& value);
// The range check that follows a DDX_Text of the same control.
void DDV_MinMaxInt(DataExchange& dx, int id, int value, int minimum, int maximum);

} // namespace plat
