#pragma once
// The customer's notification appointments at the call centre (function
// 3012, dialog 1427): listed by type, contact and date range, one shown in
// detail, the ticked ones deleted. The three requests are fixed relay
// records without an application header.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trading/account/TickedListForm.h"
#include "trading/formkit/DateEdit.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class CWtReportCtrl;

namespace querycall {

constexpr int kListRecordSize = 109;
constexpr int kDetailRecordSize = 6;
constexpr int kAppointmentSize = 45;

struct ListQuery {
    std::string branch, account; // cut to 4 and 20 characters
    char type = '0';             // '0' all types
    std::string start, end;      // yyyymmdd
    char contact = '0';          // '0' all, '1' SMS, '5' e-mail
    std::string contactText;     // cut to 60 characters
};
std::array<uint8_t, kListRecordSize> BuildListRecord(const ListQuery& q);
std::array<uint8_t, kDetailRecordSize> BuildDetailRecord(int32_t serial);

struct Appointment {
    int32_t serial = 0;
    char type = 0;
    std::string date;
    int32_t days = 0;
    char status = 0;
};
// Answer 816: n records (record 0 at 2, record i at 37 + 45 i), the
// failure text when n < 0; records beyond the payload are not there.
struct ListAnswer {
    int n = 0;
    std::string failure;
    std::vector<Appointment> records;
};
ListAnswer ReadListAnswer(const uint8_t* data, int length);

// Answer 817: deleted, or refused with its reason.
struct DeleteAnswer {
    bool deleted = false;
    std::string reason;
};
DeleteAnswer ReadDeleteAnswer(const uint8_t* data, int length);

// Answer 818 as the details text: status < 0 a failure with its text,
// 0 or 1 the text, 2 or more a failure without text.
struct DetailAnswer {
    int status = 0;
    std::string text; // the details, or the failure text
};
DetailAnswer ReadDetailAnswer(const uint8_t* data, int length);

const char* TypeName(char code);
const char* StatusName(char code);
std::string DaysText(int32_t days);

} // namespace querycall

class CQueryCall : public tickedrows::ListForm {
public:
    static constexpr int IDD = 1427;
    enum : int {
        IDC_TYPE = 1439, IDC_CONTACT = 1444, IDC_TEXT = 1446, IDC_TEXT_LABEL = 1464, IDC_DEFAULT = 1623,
        IDC_START = 1457, IDC_END = 1119, IDC_START_LABEL = 1461, IDC_END_LABEL = 1462, IDC_DATE_GROUP = 1460,
        IDC_QUERY = 1454, IDC_PRINT = 1455, IDC_LIST = 1680, IDC_DETAIL_GROUP = 1472, IDC_DETAILS = 1469,
        IDC_ALL = 6, IDC_NONE = 1061, IDC_DELETE = 16, IDC_TYPE_LABEL = 1463, IDC_CONTACT_LABEL = 1465,
    };

    CQueryCall();
    void OnInitialUpdate() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void Query();
    void Delete();
    void ShowDetails();
    void ResetInputs();
    // The date pickers (yyyymmdd), for a range of the customer's own.
    void SetRange(int startYmd, int endYmd);

    std::string DetailsText() const;
    QComboBox* Types() const { return m_type; }
    QComboBox* Contacts() const { return m_contact; }
    QCheckBox* DefaultRange() const { return m_default; }
    // The record the last query built (tests).
    const std::array<uint8_t, querycall::kListRecordSize>& LastListRecord() const { return m_lastRecord; }

protected:
    void OnStart() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;
    void OnFormSize(int width, int height) override;
    void OnRowPicked() override;

private:
    void OnContactChanged();
    void OnDefaultChanged();
    void OnTextEdited();
    void OnListAnswer(const formkit::FormReply& r);
    void OnDeleteAnswer(const formkit::FormReply& r);
    void OnDetailAnswer(const formkit::FormReply& r);
    void FinishDeletion();

    QComboBox* m_type = nullptr;
    QComboBox* m_contact = nullptr;
    QLineEdit* m_text = nullptr;
    QCheckBox* m_default = nullptr;
    formkit::DateRange m_dates;
    QPlainTextEdit* m_details = nullptr;

    std::string m_lastText;
    std::array<uint8_t, querycall::kListRecordSize> m_lastRecord {};
};

// Registers the form with the function dispatcher (3012).
void RegisterQueryCallForm();
