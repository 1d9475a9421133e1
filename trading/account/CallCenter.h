#pragma once
// The call-center appointment form (function 3008): the customer books
// trade reports, notices, statements or market summaries by short message
// or e-mail; the form sends one fixed record and shows the answer.

#include <array>
#include <cstdint>
#include <string>

#include "trading/formkit/FormBase.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

namespace callcenter {

constexpr int kRecordSize = 126;
using Record = std::array<uint8_t, kRecordSize>;

struct Appointment {
    std::string branch, account; // cut to 4 and 20 characters
    int type = 51;               // item data of the type list
    int year = 0, month = 0, day = 0;
    int days = 1;                // -1: all days
    char cover = '0', contact = '1';
    std::string contactText;     // cut to 60 characters
    int weekday = 0;             // 0 Monday .. 6 Sunday
};
// The 126-byte record, little-endian, zero-filled.
Record BuildRecord(const Appointment& a);

// The type list's item data by index.
int TypeCode(int index);
constexpr int kTypes = 9;
// The largest number of days an index allows with a contact (0 none).
int MaxDays(int typeIndex, bool email);
// Whether the contact list may be chosen freely for a type.
bool ContactFree(int typeCode, double totalAssets, int callCenterMoney);

// The answer: a result below 0 with its reason, or the serial.
struct Answer {
    bool ok = false;
    long serial = 0;
    std::string reason;
};
Answer ReadAnswer(const uint8_t* data, int length);

} // namespace callcenter

class CCallCenter : public formkit::FormBase {
public:
    static constexpr int IDD = 1425;
    enum : int {
        IDC_TYPE = 1439, IDC_DATE = 1445, IDC_DAYS = 1441, IDC_DAYS_UNIT = 1465, IDC_ALL = 1624, IDC_COVER = 1687,
        IDC_CONTACT = 1444, IDC_TEXT = 1446, IDC_TEXT_LABEL = 1464, IDC_WEEKDAY = 1463, IDC_NOTE = 1468,
        IDC_OK = 1454,
    };
    CCallCenter();

    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void Reset();
    void OnTypeChanged();
    void OnContactChanged();
    void OnSubmit();
    void EnableSubmitButton(bool enable);
    bool Busy() const { return m_busy; }
    // What the controls hold now as a record's inputs.
    callcenter::Appointment Current() const;

    QComboBox* Types() const { return m_type; }
    QComboBox* Contacts() const { return m_contact; }
    QComboBox* Weekdays() const { return m_weekday; }
    QCheckBox* AllDays() const { return m_all; }
    QDateTimeEdit* Date() const { return m_date; }

protected:
    void OnErrorReply() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

private:
    void ValidityRule();
    void AllDaysRule();
    void OnTextEdited();
    void OnAnswer(const formkit::FormReply& r);
    bool Email() const;
    QComboBox *m_type, *m_cover, *m_contact, *m_weekday;
    QDateTimeEdit* m_date;
    QLineEdit *m_days, *m_text;
    QCheckBox* m_all;
    int m_functionId = 3008;
    bool m_busy = false;
    std::string m_lastText;
};

// Registers the form with the function dispatcher (3008).
void RegisterCallCenterForm();
