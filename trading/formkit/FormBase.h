#pragma once
// The base of the trading client's function forms: a form view in the
// frame's right pane that the function dispatcher opens (its settings and
// calls go to small tables the form fills), whose controls are reached by their resource ids, its
// ready and busy state, the answers of the request slot filtered by the
// form's tag, the broker's refusal texts, the caption reset, the idle-timer
// restart on every user action and the Escape rule.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/wnd/Wnd.h"
#include "trading/shell/dispatch/FunctionForm.h"
#include "trading/link/transport/WtFraming.h"
#include "trading/link/transport/WtLinkState.h"

class COrdicom;
class CLinkStatic;
class CWtReportCtrl;
class QLabel;
class QLineEdit;
class QKeyEvent;

namespace formkit {

// Messages the shell, the link and the timers send to the forms.
enum : UINT {
    kMsgReply = kMsgReplyReady,
    kMsgStart = 0x5540,
    kMsgQuoteRefresh = 0x5541,
    kMsgColours = 0x5542,
    kMsgActivate = 0x5543,
    kMsgExport = 0x5544,
    kMsgResetList = 0x5547,
    kMsgErrorReply = 0x5549,
    kMsgListFocus = 0x5553,
    kMsgRevalue = 0x5555,
    kMsgMarketFilter = 0x5571,
    kMsgSaveFocus = 0x8001,
    kMsgListSort = 0x5538,
};
enum : UINT_PTR { kQuoteTimer = 80, kRevalueTimer = 128 };

// An answer to one of the form's requests, as the receive path left it.
struct FormReply {
    WtReplyHeader header {};
    const uint8_t* data = nullptr; // the reply buffer (application header first)
    int length = 0;                // plain length; 0: no payload

    int Tag() const { return header.answerTag; }
    // The gateway's verdict: 0 taken, otherwise its error number.
    int Status() const { return GatewayError(); }
    bool HasPayload() const { return data && length > 0; }
    // The gateway's error field (0 when the answer is too short to hold it).
    int GatewayError() const;
    // The packed rows after the application header, bounded by the reply.
    const uint8_t* Payload() const;
    int PayloadLength() const;
    // Opens the rows on a structure; false when there are none or they do
    // not parse.
    bool Open(COrdicom& rows, int structure) const;
    // A clean answer on its first line: a payload without a gateway error
    // whose rows open on the structure with return number 0.
    bool OpenFirstLine(COrdicom& rows, int structure) const;
};

// The broker's reason: the error text, cut to 198 bytes at a whole
// character.
std::string RefusalReason(const COrdicom& rows);
// fixed + joint + reason.
std::string RefusalText(const std::string& fixed, const std::string& joint, const COrdicom& rows);
// The joining text by the broker variant (QSUID 5 takes the short one).
const char* BrokerJoint(const char* normal, const char* shortForm);

class FormBase : public QWidget, public plat::Wnd, public dispatch::CFunctionForm {
public:
    explicit FormBase(int templateId, QWidget* parent = nullptr);
    ~FormBase() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // What the dispatcher sees. A setting or call the form has no entry for
    // changes nothing; such a call returns 0.
    QWidget* FormWidget() override { return this; }
    HWND FormHandle() const override { return GetSafeHwnd(); }
    void SetSetting(dispatch::FormSetting setting, int value) override;
    void SetSettingText(dispatch::FormSetting setting, const std::string& display) override;
    int Call(dispatch::FormCall call, int a = 0, int b = 0) override;
    void OnInitialUpdate() override {}
    void HandCode(const dispatch::HandedCode& handed) override { m_handed = handed; }
    // The code handed to the form (by an opening or by its own list) that
    // its next look-up and shareholder choice take; each clears what it took.
    dispatch::HandedCode& Handed() { return m_handed; }
    const dispatch::HandedCode& Handed() const { return m_handed; }

    int TemplateId() const { return m_template; }
    // The sub-tag of the form's requests and answers.
    int FormTag() const { return m_tag; }
    void SetFormTag(int tag) { m_tag = tag; }

    // Controls: a control placed on the form carries its id and reports
    // the user's keys and clicks to the form.
    template <class T> T* Place(int id, T* control, int x, int y, int width, int height)
    {
        PlaceWidget(id, control, x, y, width, height);
        return control;
    }
    // The order forms' small controls: a label on the form's background, a
    // value static in the scheme's value colour, an edit of at most
    // maxLength characters matching pattern (none: any text).
    QLabel* PlaceLabel(int id, const char16_t* text, int x, int y, int width);
    CLinkStatic* PlaceValue(int id, int x, int y, int width);
    QLineEdit* PlaceEdit(int id, int x, int y, int width, int maxLength, const char* pattern);
    // A child over the whole form, painted after the controls through the
    // form's event filter and blind to the mouse.
    QWidget* PlaceOverlay(int width, int height);
    QWidget* item(int id) const;
    // The trading message box over the form; result (when given) takes the
    // button pressed.
    void Box(const std::string& text, int icon, const char* caption = "提示", int buttons = 0, int* result = nullptr);
    // A question with OK and Cancel; true when the user answers OK.
    bool Confirm(const std::string& text, const char* caption = "提示");
    // Texts in GBK; statics and edits are shown in display form.
    void SetItemText(int id, const std::string& gbk);
    std::string ItemText(int id) const;
    void EnableItem(int id, bool enable);
    void ShowItem(int id, bool show);
    // Controls a mode does not use: hidden and disabled.
    void HideItems(std::initializer_list<int> ids);
    bool ItemShown(int id) const;
    bool ItemEnabled(int id) const;
    void FocusItem(int id, bool selectAll = false);
    // The id of the control with the focus, 0 for none.
    int FocusedItem() const;
    int SavedFocus() const { return m_savedFocus; }

    // Ready: arrow cursor, list clicks taken. Busy: the wait cursor, the
    // list and its header ignore clicks.
    void SetInputReady(bool ready);
    bool InputReady() const { return m_ready; }
    void SetReportList(CWtReportCtrl* list);
    CWtReportCtrl* ReportList() const { return m_list; }

    // The answer of the slot when it is this form's (its sub-tag is the
    // form tag and its tag one of known); otherwise the slot is released
    // and false returned.
    bool TakeReply(std::initializer_list<int> known, FormReply& out);
    // The answer waiting for this form, handed to the handler of its tag
    // (Answers); one of another tag or sub-tag releases the slot.
    void DeliverReply();

    // Escape leaves the form only while the forms are idle, no request is
    // outstanding or being received and no reconnection runs.
    static bool LeaveAllowed();
    // Sets the main window's caption back to the client's title.
    static void ResetCaption();

protected:
    using FormSetting = dispatch::FormSetting;
    using FormCall = dispatch::FormCall;

    template <class Form> using AnswerOf = void (Form::*)(const FormReply&);
    // The form's answers: each answer tag to the member that handles it.
    template <class Form> void Answers(std::initializer_list<std::pair<int, AnswerOf<Form>>> table)
    {
        for (const auto& [tag, handler] : table)
            Answer(tag, [this, handler = handler](const FormReply& r) { (static_cast<Form*>(this)->*handler)(r); });
    }
    void Answer(int tag, std::function<void(const FormReply&)> handler);

    // The form's settings and calls: the latest entry of a setting or call
    // replaces an earlier one (a derived form narrows its base's).
    void Setting(dispatch::FormSetting setting, std::function<void(int value)> apply);
    // A text setting arrives in display form; apply takes it in GBK.
    void SettingText(dispatch::FormSetting setting, std::function<void(const std::string& gbk)> apply);
    void DropSetting(dispatch::FormSetting setting);
    // The function id goes to id and becomes the form tag; with frozen
    // given, only while it is false.
    void FunctionIdSetting(int& id, const bool* frozen = nullptr);
    // The function id taken until the form is set up (FirstUpdate).
    void FunctionIdSettingUntilSetUp(int& id) { FunctionIdSetting(id, &m_initialised); }
    // True once only, at the first update that sets the form up.
    bool FirstUpdate();
    bool Initialised() const { return m_initialised; }
    // The call's result as the dispatcher reads it.
    void OnCall(dispatch::FormCall call, std::function<int(int a, int b)> run);
    // A call that runs action and returns result.
    void OnCall(std::initializer_list<dispatch::FormCall> calls, std::function<void()> action, int result = 1);

    // An answer waits in the request slot (kMsgReply); the answers table
    // takes it when the form has one.
    virtual void OnReply();
    // The dispatcher starts the form's function (kMsgStart).
    virtual void OnStart() {}
    // The link gave up on the form's request in flight: an error text came
    // in place of the answer (kMsgErrorReply).
    virtual void OnErrorReply() {}
    // A key the user pressed in a control of the form (or the form); true
    // when the form took it. Escape is handled before.
    virtual bool OnFormKey(int controlId, QKeyEvent* event);
    // The form's size changed (after the first time).
    virtual void OnFormSize(int width, int height);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void PlaceWidget(int id, QWidget* control, int x, int y, int width, int height);
    bool TakeReplyOf(const int* known, size_t count, FormReply& out);
    std::vector<std::pair<int, std::function<void(const FormReply&)>>> m_answers;
    std::vector<std::pair<dispatch::FormSetting, std::function<void(int)>>> m_settings;
    std::vector<std::pair<dispatch::FormSetting, std::function<void(const std::string&)>>> m_textSettings;
    std::vector<std::pair<dispatch::FormCall, std::function<int(int, int)>>> m_calls;
    bool HandleKey(int controlId, QKeyEvent* event);
    int m_template;
    int m_tag = 0;
    bool m_ready = true;
    bool m_sized = false;
    bool m_initialised = false;
    int m_savedFocus = 0;
    CWtReportCtrl* m_list = nullptr;
    dispatch::HandedCode m_handed;
};

// The large bold face the forms paint their titles in.
QFont TitleFont();
// Return or the keypad's Enter.
bool IsEnterKey(const QKeyEvent* event);

} // namespace formkit
