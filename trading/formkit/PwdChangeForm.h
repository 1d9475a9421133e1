#pragma once
// The shape the password change forms share (trade, fund and bank
// password): a current password, a new one and its confirmation, the
// change button, the rule label, the keyboard, the form's own checks, one
// request and a reply that ends in a message and a reset. Each form gives
// its texts and its checks and sends its own request.

#include <string>
#include <utility>
#include <vector>

#include "shared/SecurityRecord.h"
#include "trading/formkit/SecureForm.h"

class CPwdEdit;

namespace formkit {

struct PwdChangeShape {
    const char* failure;      // request not sent, reply without body, gateway error + its text
    int replyStructure;
    const char* dictCaption;  // the dictionary failure's caption and icon
    int dictIcon;
    const char* success;
    const char* successCaption;
    int focusAfterReply;
    const char* mismatch;
    bool helpKey;             // F12 opens the help file
};

class PwdChangeForm : public SecureForm {
public:
    enum : int {
        IDC_KEYBOARD = 1839, IDC_CHANGE = 1575, IDC_CURRENT = 1578, IDC_CONFIRM = 1574, IDC_NEW = 1055,
        IDC_RULE = 1590,
    };

    PwdChangeForm(int templateId, const PwdChangeShape& shape);
    ~PwdChangeForm() override;

    // The change button (or Enter in the confirmation edit).
    void Change();
    void Submit() override { Change(); }
    // Every password edit emptied; the keyboard opened when it is closed.
    virtual void ResetForm();

protected:
    // The form's checks before the confirmation is compared: the bank, the
    // empty inputs, a local check of the current password; they take the
    // records (the new one into NewRecord()). False: refused (shown).
    virtual bool CheckEntries() = 0;
    // Asked after the confirmation matched; false stops the change.
    virtual bool AcceptNewPassword() { return true; }
    virtual int SendChange() = 0;
    virtual void OnChanged() {}
    virtual void WipeRecords();
    virtual void EnablePair(bool enable);

    bool EnterSubmits(int controlId) override { return controlId == IDC_CONFIRM; }
    int SubmitButton() const override { return IDC_CHANGE; }
    void OnAnswer(const FormReply& r);
    void OnErrorReply() override;
    bool OnFormKey(int controlId, QKeyEvent* event) override;

    // The current, new and confirmation rows (keyboard indices 0, 1, 2)
    // from the top, the keyboard button beside the first; label ids may be
    // 0. maxLength 0 counts as 8.
    void PlacePasswordRows(const int (&labelIds)[3], const char16_t* const (&labels)[3], int labelX, int editX,
                           int maxLength, int kind);
    // The rule label in red, the change button.
    void PlaceChangeControls(int buttonX, int buttonY, int ruleX, int ruleY, const char16_t* rule);
    // Refuses the first input (control id, text) whose edit is empty.
    bool RefuseEmpty(const std::vector<std::pair<int, const char*>>& inputs);
    // The new password and its confirmation emptied, the focus on the new one.
    void EmptyNewEntries();
    SecurePwdRecord& NewRecord() { return m_newRecord; }
    const PwdChangeShape& Shape() const { return m_shape; }

private:
    const PwdChangeShape& m_shape;
    SecurePwdRecord m_newRecord {};
};

} // namespace formkit
