#pragma once
// The checks before a form takes an answer's rows: a payload, no gateway
// error, rows that open on the answer's structure and no refusal by the
// broker; and the box a form tells a failed check in.

#include <string>

class COrdicom;

namespace formkit {

class FormBase;
struct FormReply;

enum class Fault { None, NoPayload, Gateway, NotOpened, Refused };

// Opens the answer's rows on structure. On a fault, why holds the gateway's
// error text or the broker's reason (empty for the other faults).
Fault OpenAnswer(const FormReply& r, COrdicom& rows, int structure, std::string& why);

// What a form tells for each fault: the box's text, icon and caption.
struct FaultBox {
    int icon;
    const char* caption;
};
struct FaultTexts {
    std::string noPayload;   // without a payload
    std::string gatewayHead; // before the gateway's error text
    std::string notOpened;   // rows that do not open
    std::string refusedHead; // before the broker's reason
    FaultBox boxes[4];       // no payload, gateway, not opened, refused
};

// The text a form tells for a fault.
std::string FaultText(Fault fault, const std::string& why, const FaultTexts& texts);
// OpenAnswer with its fault told by texts: failure takes the text, empty
// when the rows are taken.
Fault OpenAnswer(const FormReply& r, COrdicom& rows, int structure, const FaultTexts& texts, std::string& failure);

// OpenAnswer, a fault told in its box; the request slot is released before
// the box unless the answer had no payload. True when the rows are taken
// (the slot still held).
bool TakeAnswer(FormBase& form, const FormReply& r, COrdicom& rows, int structure, const FaultTexts& texts);

} // namespace formkit
