/*
 * Runs a trading form between its controls, the dispatcher and the request slot. Controls are
 * found again by their id, kept as a numeric object name. Messages enter at OnMessage; a reply
 * goes on through OnReply and DeliverReply to TakeReplyOf, which checks it against the form tag
 * before a handler runs. Settings and calls from the dispatcher are looked up in tables that the
 * form must fill first. Keys from controls and from the form itself meet in HandleKey, which
 * restarts the idle timer and settles Escape before the form sees the key.
 */
#include "trading/formkit/FormBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpressionValidator>
#include <QTextEdit>

#include <algorithm>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormState.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "shared/controls/LinkStatic.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace formkit {

namespace {

QString ShownText(const std::string& gbk)
{
    return wtshell::DisplayText(gbk);
}

// Goes back through Big5 (code page 950) because the converter to GBK takes Big5 bytes, not
// Unicode.
std::string GbkOf(const QString& shown)
{
    const std::string big5 = plat::EncodeText(950, shown);
    return ConvertToGbkText(big5.c_str());
}

} // namespace

FormBase::FormBase(int templateId, QWidget* parent) : QWidget(parent), m_template(templateId)
{
    setObjectName(QString::number(templateId));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

FormBase::~FormBase()
{
    // The link must not hand an answer to a form that is gone.
    ForgetForm(GetSafeHwnd());
}

// Setting the flag also ends FunctionIdSettingUntilSetUp, which reads the same m_initialised, so a
// function id must be handed over before this call to take effect.
bool FormBase::FirstUpdate()
{
    if (m_initialised)
        return false;
    m_initialised = true;
    return true;
}

// An id of 0 leaves the control unnamed, so item() cannot find it and its keys arrive with id 0.
void FormBase::PlaceWidget(int id, QWidget* control, int x, int y, int width, int height)
{
    control->setParent(this);
    if (id)
        control->setObjectName(QString::number(id));
    control->setGeometry(x, y, width, height);
    // The filter brings the control's key presses and clicks to eventFilter; without it they would
    // not restart the idle timer or obey the Escape rule.
    control->installEventFilter(this);
    // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
    control->show();
}

QLabel* FormBase::PlaceLabel(int id, const char16_t* text, int x, int y, int width)
{
    auto* l = Place(id, new QLabel(QString::fromUtf16(text)), x, y, width, 20);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

CLinkStatic* FormBase::PlaceValue(int id, int x, int y, int width)
{
    auto* s = Place(id, new CLinkStatic(nullptr, 0, CLinkStatic::Kind::Link), x, y, width, 20);
    s->EnableLink(0);
    s->SetTextColour(wtshell::SchemeColour(3));
    s->setAutoFillBackground(false);
    return s;
}

QLineEdit* FormBase::PlaceEdit(int id, int x, int y, int width, int maxLength, const char* pattern)
{
    auto* e = Place(id, new QLineEdit, x, y, width, 22);
    e->setMaxLength(maxLength);
    // The validator is a child of the edit and is deleted with it.
    if (pattern)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    return e;
}

QWidget* FormBase::PlaceOverlay(int width, int height)
{
    auto* overlay = new QWidget(this);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setGeometry(0, 0, width, height);
    // The form gets the overlay's paint events through this filter; a derived eventFilter can draw
    // there, above the controls.
    overlay->installEventFilter(this);
    // Raises it over the siblings that exist now; a control placed later is stacked above the
    // overlay.
    overlay->raise();
    return overlay;
}

void FormBase::Box(const std::string& text, int icon, const char* caption, int buttons, int* result)
{
    const int r = ShowTradeMessageBox(text.c_str(), caption, buttons, icon, 0);
    if (result)
        *result = r;
}

bool FormBase::Confirm(const std::string& text, const char* caption)
{
    int answer = 0;
    Box(text, 32, caption, 1, &answer);
    // Any result other than OK counts as a refusal, including the initial 0.
    return answer == IDOK;
}

// Searches all descendants, not just direct children, and gives null for an unknown id; the
// setters below then do nothing.
QWidget* FormBase::item(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

// The type of the control decides the form of the text: CLinkStatic takes Big5 bytes, the Qt
// controls take Unicode. It is tested first so that a later, more general branch cannot claim it.
void FormBase::SetItemText(int id, const std::string& gbk)
{
    QWidget* w = item(id);
    if (auto* s = dynamic_cast<CLinkStatic*>(w))
        s->SetWindowTextFromString(gbk.empty() ? std::string() : std::string(ConvertToBig5Text(gbk.c_str())));
    else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString t = ShownText(gbk);
        // Setting an equal text would still move the cursor to the end and drop the selection and
        // undo history, so it is skipped.
        if (e->text() != t)
            e->setText(t);
    } else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(ShownText(gbk));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(ShownText(gbk));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(ShownText(gbk));
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(ShownText(gbk));
}

// Returns an empty string both for an empty control and for an id that is missing or of a type not
// tested here.
std::string FormBase::ItemText(int id) const
{
    QWidget* w = item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return GbkOf(e->text());
    if (auto* l = qobject_cast<QLabel*>(w))
        return GbkOf(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return GbkOf(b->text());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return GbkOf(c->currentText());
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return GbkOf(t->toPlainText());
    return {};
}

void FormBase::EnableItem(int id, bool enable)
{
    if (QWidget* w = item(id))
        w->setEnabled(enable);
}

void FormBase::ShowItem(int id, bool show)
{
    if (QWidget* w = item(id))
        w->setVisible(show);
}

void FormBase::HideItems(std::initializer_list<int> ids)
{
    for (int id : ids) {
        ShowItem(id, false);
        EnableItem(id, false);
    }
}

// Asks for the control's own hidden flag, so a control on a form not yet on screen can still count
// as shown.
bool FormBase::ItemShown(int id) const
{
    const QWidget* w = item(id);
    return w && !w->isHidden();
}

bool FormBase::ItemEnabled(int id) const
{
    const QWidget* w = item(id);
    return w && w->isEnabled();
}

void FormBase::FocusItem(int id, bool selectAll)
{
    QWidget* w = item(id);
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w); e && selectAll)
        e->selectAll();
}

int FormBase::FocusedItem() const
{
    // Climbs from the focused widget to the direct child of the form that holds it, so focus
    // inside a compound control yields the id of that control. A focus outside the form ends at
    // null and gives 0.
    for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (w->parentWidget() == this) {
            bool ok = false;
            const int id = w->objectName().toInt(&ok);
            return ok ? id : 0;
        }
    }
    return 0;
}

// The state applies to the list registered at the time of the call. Other controls are not
// disabled; code that must wait checks InputReady.
void FormBase::SetInputReady(bool ready)
{
    m_ready = ready;
    if (ready)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
    if (m_list) {
        m_list->setAttribute(Qt::WA_TransparentForMouseEvents, !ready);
        if (QWidget* header = m_list->GetHeader())
            header->setAttribute(Qt::WA_TransparentForMouseEvents, !ready);
    }
}

void FormBase::SetReportList(CWtReportCtrl* list)
{
    m_list = list;
}

bool FormBase::TakeReply(std::initializer_list<int> known, FormReply& out)
{
    return TakeReplyOf(known.begin(), known.size(), out);
}

void FormBase::OnReply()
{
    // With an empty table the waiting reply is left untouched, so a form without Answers entries
    // has to override this and take the reply itself.
    if (!m_answers.empty())
        DeliverReply();
}

// Entries are appended without replacing earlier ones, unlike settings and calls; for a repeated
// tag the first handler registered wins.
void FormBase::Answer(int tag, std::function<void(const FormReply&)> handler)
{
    m_answers.emplace_back(tag, std::move(handler));
}

void FormBase::DeliverReply()
{
    std::vector<int> tags;
    tags.reserve(m_answers.size());
    for (const auto& a : m_answers)
        tags.push_back(a.first);
    FormReply r;
    if (!TakeReplyOf(tags.data(), tags.size(), r))
        return;
    for (const auto& [tag, handler] : m_answers)
        if (tag == r.Tag())
            return handler(r);
}

// Accepts a reply when both tags fit and the slot still has its buffer. With form tag 7 and known
// tags 101 and 102, sub-tag 7 with tag 102 is taken, while sub-tag 6 or tag 103 releases the slot.
// The header in out is filled even when false is returned.
bool FormBase::TakeReplyOf(const int* known, size_t count, FormReply& out)
{
    out = FormReply {};
    out.header = ReadReplyHeader(g_linkState.lastReplyHeader);
    const bool tagKnown = std::find(known, known + count, int(out.header.answerTag)) != known + count;
    if (int(out.header.subTag) != m_tag || !tagKnown || !g_linkState.request ||
        !g_linkState.request->replyBuffer) {
        ReleaseRequestSlot();
        return false;
    }
    // Points into the slot's buffer without copying, and the slot is not released here, so the
    // data must be used before the slot is released or reused.
    out.data = g_linkState.request->replyBuffer;
    // The length comes from the reply header, so it is capped at the buffer size to keep readers
    // inside the buffer.
    out.length = std::min<int>(out.header.plainLength, CWtRequest::kReplyBufferSize);
    return true;
}

namespace {

// Replaces an existing entry in place, so each key occurs at most once and Find has a single
// candidate.
template <class Key, class F> void Keep(std::vector<std::pair<Key, F>>& table, Key key, F f)
{
    for (auto& entry : table)
        if (entry.first == key) {
            entry.second = std::move(f);
            return;
        }
    table.emplace_back(key, std::move(f));
}

// The pointer refers into the table and holds only until the table is next changed.
template <class Key, class F> const F* Find(const std::vector<std::pair<Key, F>>& table, Key key)
{
    for (const auto& entry : table)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

} // namespace

void FormBase::Setting(dispatch::FormSetting setting, std::function<void(int)> apply)
{
    Keep(m_settings, setting, std::move(apply));
}

void FormBase::SettingText(dispatch::FormSetting setting, std::function<void(const std::string&)> apply)
{
    Keep(m_textSettings, setting, std::move(apply));
}

// Removes the number setting only; a text entry under the same key stays.
void FormBase::DropSetting(dispatch::FormSetting setting)
{
    std::erase_if(m_settings, [setting](const auto& entry) { return entry.first == setting; });
}

// Keeps a reference to id and the frozen pointer, so both must live as long as the entry. The flag
// is read at each delivery, not at registration, so a later change to it counts.
void FormBase::FunctionIdSetting(int& id, const bool* frozen)
{
    Setting(dispatch::FormSetting::FunctionId, [this, &id, frozen](int value) {
        if (frozen && *frozen)
            return;
        id = value;
        SetFormTag(value);
    });
}

void FormBase::OnCall(dispatch::FormCall call, std::function<int(int, int)> run)
{
    Keep(m_calls, call, std::move(run));
}

// Each call gets its own copy of action, registered through the other overload, so it too replaces
// an earlier entry.
void FormBase::OnCall(std::initializer_list<dispatch::FormCall> calls, std::function<void()> action, int result)
{
    for (dispatch::FormCall call : calls)
        OnCall(call, [action, result](int, int) {
            action();
            return result;
        });
}

void FormBase::SetSetting(dispatch::FormSetting setting, int value)
{
    if (const auto* apply = Find(m_settings, setting))
        (*apply)(value);
}

void FormBase::SetSettingText(dispatch::FormSetting setting, const std::string& display)
{
    // The dispatcher hands over display text; converting it here lets handlers work in GBK alone.
    if (const auto* apply = Find(m_textSettings, setting))
        (*apply)(ConvertToGbkText(display.c_str()));
}

int FormBase::Call(dispatch::FormCall call, int a, int b)
{
    const auto* run = Find(m_calls, call);
    return run ? (*run)(a, b) : 0;
}

bool FormBase::LeaveAllowed()
{
    return FormIdle() && !g_linkState.requestBusy && !g_linkState.receiveBusy && !g_linkState.reconnecting;
}

void FormBase::ResetCaption()
{
    plat::Wnd* frame = g_linkState.mainFrame ? plat::FromHandle(g_linkState.mainFrame) : nullptr;
    QWidget* w = frame ? frame->widget() : nullptr;
    if (!w)
        return;
    FormShellState& s = Shell();
    // The first call with a main window only records the current title; later calls restore it.
    // The first call must therefore come before a form changes the caption.
    if (s.clientTitle.empty())
        s.clientTitle = w->windowTitle().toStdString();
    else
        w->setWindowTitle(QString::fromStdString(s.clientTitle));
}

bool FormBase::OnFormKey(int, QKeyEvent*)
{
    return false;
}

void FormBase::OnFormSize(int, int) {}

bool FormBase::HandleKey(int controlId, QKeyEvent* event)
{
    RestartIdleTimer();
    if (event->key() == Qt::Key_Escape) {
        if (LeaveAllowed())
            ActivateBlankView();
        // Escape is consumed even when leaving is refused, so neither the control nor OnFormKey
        // sees it.
        return true;
    }
    return OnFormKey(controlId, event);
}

// Returning true for a key stops it before the control. With false the control handles it, and if
// it ignores the key Qt passes it to the parent, where keyPressEvent offers it again with id 0.
bool FormBase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        const int id = w ? w->objectName().toInt() : 0;
        return HandleKey(id, static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::MouseButtonPress)
        RestartIdleTimer();
    return QWidget::eventFilter(watched, event);
}

void FormBase::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(0, event))
        QWidget::keyPressEvent(event);
}

void FormBase::mousePressEvent(QMouseEvent* event)
{
    RestartIdleTimer();
    QWidget::mousePressEvent(event);
}

void FormBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first size after creation is the frame's placement, not a resize.
    if (!m_sized) {
        m_sized = true;
        return;
    }
    OnFormSize(width(), height());
}

LRESULT FormBase::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The focus is noted when this message comes, for SavedFocus to return after the focus has
    // moved on.
    if (message == kMsgSaveFocus) {
        m_savedFocus = FocusedItem();
        return 0;
    }
    if (message == kMsgReply) {
        OnReply();
        return 0;
    }
    if (message == kMsgStart) {
        OnStart();
        return 0;
    }
    if (message == kMsgErrorReply) {
        OnErrorReply();
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

QFont TitleFont()
{
    QFont font(plat::MapFontFace("楷体_GB2312"));
    font.setPixelSize(21);
    font.setBold(true);
    return font;
}

bool IsEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace formkit
