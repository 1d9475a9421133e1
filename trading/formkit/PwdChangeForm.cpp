/*
 * Drives a password change from the entries to the reply. Change() wipes the old records, lets the
 * derived form check the inputs and fill the new record, compares the confirmation with it and
 * sends. After a successful send the form stays busy, with the record kept, until OnAnswer or
 * OnErrorReply wipes it and enables the button again. Texts, icons and the final focus come from
 * the shape.
 */
#include "trading/formkit/PwdChangeForm.h"

#include <QKeyEvent>
#include <QPushButton>

#include "outside/ordicom/Ordicom.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/controls/PwdEdit.h"

namespace formkit {

// The shape is held by reference, so it must outlive the form. The reset goes through a lambda, so
// a derived ResetForm override is the one that runs.
PwdChangeForm::PwdChangeForm(int templateId, const PwdChangeShape& shape) : SecureForm(templateId), m_shape(shape)
{
    Answers<PwdChangeForm>({{804, &PwdChangeForm::OnAnswer}});
    OnCall({FormCall::ResetForm}, [this] { ResetForm(); }, 0);
}

PwdChangeForm::~PwdChangeForm()
{
    // A virtual WipeRecords() call in this destructor would no longer reach a derived override, so
    // a derived form must wipe its own records itself.
    WipeRecord(m_newRecord);
}

void PwdChangeForm::PlacePasswordRows(const int (&labelIds)[3], const char16_t* const (&labels)[3], int labelX,
                                      int editX, int maxLength, int kind)
{
    const int ids[3] = {IDC_CURRENT, IDC_NEW, IDC_CONFIRM};
    for (int i = 0; i < 3; ++i) {
        PlaceLabel(labelIds[i], labels[i], labelX, 62 + 32 * i, editX - labelX - 4);
        PlacePassword(ids[i], i, editX, 60 + 32 * i, 150, unsigned(maxLength ? maxLength : 8), kind);
    }
    PlaceKeyboardButton(editX + 160, 59);
}

void PwdChangeForm::PlaceChangeControls(int buttonX, int buttonY, int ruleX, int ruleY, const char16_t* rule)
{
    auto* change = Place(IDC_CHANGE, new QPushButton(QString::fromUtf16(u"更  改")), buttonX, buttonY, 100, 26);
    connect(change, &QPushButton::clicked, this, [this] { Change(); });
    auto* label = Place(IDC_RULE, new CLinkStatic(nullptr, 0, CLinkStatic::Kind::Link), ruleX, ruleY, 300, 20);
    label->EnableLink(0);
    label->SetTextColour(RGB(255, 0, 0));
    label->setText(QString::fromUtf16(rule));
}

void PwdChangeForm::ResetForm()
{
    // Index 4 is not among the rows placed here; an index without an edit is skipped.
    for (int index : {0, 1, 2, 4})
        if (CPwdEdit* e = Password(index))
            e->ClearText();
    if (!KeyboardOpen())
        OpenKeyboard();
}

void PwdChangeForm::WipeRecords()
{
    WipeRecord(m_newRecord);
}

void PwdChangeForm::EnablePair(bool enable)
{
    EnableItem(IDC_CHANGE, enable);
}

// Stops at the first empty edit, so the order of the inputs decides which message appears. An id
// that is missing or is not a password edit counts as filled.
bool PwdChangeForm::RefuseEmpty(const std::vector<std::pair<int, const char*>>& inputs)
{
    for (const auto& [id, text] : inputs) {
        const auto* e = dynamic_cast<const CPwdEdit*>(item(id));
        if (e && e->text().isEmpty()) {
            Box(text, 64, "提示");
            FocusItem(id);
            return true;
        }
    }
    return false;
}

void PwdChangeForm::EmptyNewEntries()
{
    for (int id : {IDC_NEW, IDC_CONFIRM})
        if (auto* e = dynamic_cast<CPwdEdit*>(item(id)))
            e->ClearText();
    FocusItem(IDC_NEW);
}

void PwdChangeForm::Change()
{
    RestartIdleTimer();
    if (!Idle())
        return;
    WipeRecords();
    if (!CheckEntries()) {
        WipeRecords();
        return;
    }
    const auto* confirm = dynamic_cast<const CPwdEdit*>(item(IDC_CONFIRM));
    // CheckEntries() must have filled the new record by now. A missing confirmation edit is
    // handled as a mismatch.
    if (!confirm || !confirm->IsSameSecureText(&m_newRecord)) {
        WipeRecords();
        Box(m_shape.mismatch, 48, "提示");
        EmptyNewEntries();
        return;
    }
    if (!AcceptNewPassword()) {
        WipeRecords();
        return;
    }
    SetBusy(true);
    EnablePair(false);
    // A result of 0 or below means nothing was sent, so no answer will undo the busy state and the
    // lines below do it.
    if (SendChange() > 0)
        return; // the new record stays, enciphered, until the answer
    WipeRecords();
    SetBusy(false);
    EnablePair(true);
    Box(m_shape.failure, 16, "错误");
    EmptyNewEntries();
}

void PwdChangeForm::OnAnswer(const FormReply& r)
{
    SetBusy(false);
    COrdicom rows(&g_wtDict);
    if (!r.HasPayload()) {
        Box(m_shape.failure, 16, "错误");
    } else if (const int error = r.GatewayError()) {
        ReleaseRequestSlot();
        Box(std::string(m_shape.failure) + GetGatewayErrorText(error), 64, "提示");
    } else if (!r.Open(rows, m_shape.replyStructure)) {
        ReleaseRequestSlot();
        Box("创建字典数据失败!", m_shape.dictIcon, m_shape.dictCaption);
    } else if (rows.GetReturnNo() != 0) {
        // The reason is taken from the rows before the slot is released. Each branch with a
        // payload releases the slot ahead of its box.
        const std::string reason = RefusalReason(rows);
        ReleaseRequestSlot();
        Box(reason, 64, "提示");
    } else {
        ReleaseRequestSlot();
        OnChanged();
        Box(m_shape.success, 64, m_shape.successCaption);
    }
    // Success and failure both end here. The focus is set last, so that the reset before it can't
    // move it away from the shape's control.
    WipeRecords();
    EnablePair(true);
    ResetForm();
    FocusItem(m_shape.focusAfterReply);
}

// Unlike OnAnswer, this shows no box and leaves the current password in its edit.
void PwdChangeForm::OnErrorReply()
{
    WipeRecords();
    SetBusy(false);
    EnablePair(true);
    for (int id : {IDC_NEW, IDC_CONFIRM})
        if (auto* e = dynamic_cast<CPwdEdit*>(item(id)))
            e->ClearText();
    FocusItem(IDC_CURRENT);
}

bool PwdChangeForm::OnFormKey(int controlId, QKeyEvent* event)
{
    if (event->key() == Qt::Key_F12 && m_shape.helpKey) {
        ShowHelpFile();
        return true;
    }
    return SecureForm::OnFormKey(controlId, event);
}

} // namespace formkit
