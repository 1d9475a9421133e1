/*
 * Edits the personal settings of the trading client: colours, lock time, intervals, prompts and
 * the quick-hide key. OnInitDialog copies the globals into the controls and two working copies,
 * m_rgb for the nine colours and m_hotKey, and edits stay there until OK. One set of sliders
 * serves all nine colours, so StoreSliders must put the values back into m_rgb before m_radio
 * changes. OnOK checks the numbers and writes the globals and the INI file; OnDefaults writes
 * fixed values instead, and both end by notifying the main frame.
 */
#include "trading/shell/settings/PersonalSetDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/gdi/SysColor.h"
#include "platform/hotkey/HotKey.h"
#include "platform/ini/Profile.h"
#include "platform/ui/MessageBox.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/settings/PersonalSettings.h"

// Maps a radio button to its colour slot. m_rgb, the schemes and the INI keys index0 to index8 go
// by slot, not by radio: radio 0, the dialog background, edits slot 1, and radio 2, the list
// background, slot 4. It must stay a permutation of 0 to 8, or some colour could not be reached.
const int CPersonalSetDlg::kRadioSlot[9] = {1, 0, 4, 2, 3, 5, 6, 7, 8};
const int CPersonalSetDlg::kRadioIds[9] = {1025, 1591, 1088, 1614, 1616, 1364, 1367, 1644, 1645};

namespace {

// Same order as kRadioSlot and kRadioIds; the three tables have to change together.
const char16_t* const kRadioText[9] = {u"對話框背景色", u"按鈕背景色", u"列表框背景色", u"輸入框背景色", u"文字顏色",
                                       u"左樹形框背景色", u"左樹形框文字顏色", u"列表頭背景色", u"列表頭文字顏色"};

std::string Str(int v)
{
    return std::to_string(v);
}

// Does nothing without a section or a file name, so callers need not test the account section
// first.
void Write(const std::string& section, const char* key, const std::string& value, const std::string& file)
{
    if (!section.empty() && !file.empty())
        WritePrivateProfileStringA(section.c_str(), key, value.c_str(), file.c_str());
}

// Accepts ASCII digits only, unlike QChar::isDigit, and is true for an empty text, so a cleared
// field passes.
bool AllDigits(const QString& t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

// Returns true only when out has been given a new key; on a refusal out stays as it was. A press
// with a modifier held is refused, because the modifiers are chosen here and not by the user.
bool HotKeyFieldPress(UINT vk, bool modifierHeld, bool mock, HotKeyChoice& out, bool& silenceHelp)
{
    silenceHelp = false;
    if (modifierHeld || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_SPACE)
        return false;
    if (vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS)
        return false;
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == 0)
        return false;
    // Set before the mock test, so F1 asks for silence even where the key cannot be changed.
    if (vk == VK_F1)
        silenceHelp = true;
    if (mock)
        return false;
    out.virtualKey = int(vk);
    // Function keys and Enter stand alone; other keys get 6, which is bit 2 for Ctrl plus bit 4
    // for Alt as HotKeyText reads them. Q is stored as 81 with 6 and shown as Ctrl + Alt + Q.
    out.comboKey = (vk == VK_RETURN || (vk >= VK_F1 && vk <= VK_F24)) ? 0 : 6;
    return true;
}

QString HotKeyText(const HotKeyChoice& k)
{
    if (!k.virtualKey)
        return QString::fromUtf16(u"無");
    QString s;
    if (k.comboKey & 2)
        s += QStringLiteral("Ctrl + ");
    if (k.comboKey & 1)
        s += QStringLiteral("Shift + ");
    if (k.comboKey & 4)
        s += QStringLiteral("Alt + ");
    const UINT vk = UINT(k.virtualKey);
    // Function key codes run on from VK_F1, so F5 gives 116 - 112 + 1 = 5. The codes of A to Z and
    // 0 to 9 equal their ASCII values; anything else is shown as a number.
    if (vk >= VK_F1 && vk <= VK_F24)
        s += QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    else if (vk == VK_RETURN)
        s += QStringLiteral("Enter");
    else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        s += QChar(char16_t(vk));
    else
        s += QStringLiteral("#%1").arg(vk);
    return s;
}

CPersonalSetDlg::CPersonalSetDlg(QWidget* parent) : plat::Dialog(parent)
{
    setWindowTitle(QString::fromUtf16(u"個性化設置"));
    auto* top = new QHBoxLayout(this);
    auto* colours = new QGroupBox(QString::fromUtf16(u"配色方案"), this);
    auto* cl = new QGridLayout(colours);
    // Nine buttons in two columns take grid rows 0 to 4, which is why the sliders start at row 5.
    for (int i = 0; i < 9; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf16(kRadioText[i]), colours);
        SetItemId(m_radios[i], kRadioIds[i]);
        cl->addWidget(m_radios[i], i / 2, i % 2);
        // Uses clicked and not toggled: SelectRadio and OnInitDialog call setChecked, which must
        // not start another store and reload.
        connect(m_radios[i], &QRadioButton::clicked, this, [this, i] { SelectRadio(i); });
        m_radios[i]->installEventFilter(this);
    }
    const int ids[3][2] = {{IDC_RED, IDC_RED_EDIT}, {IDC_GREEN, IDC_GREEN_EDIT}, {IDC_BLUE, IDC_BLUE_EDIT}};
    const char16_t* names[3] = {u"紅", u"綠", u"藍"};
    for (int c = 0; c < 3; ++c) {
        auto* label = new QLabel(QString::fromUtf16(names[c]), colours);
        m_sliders[c] = new QSlider(Qt::Horizontal, colours);
        SetItemId(m_sliders[c], ids[c][0]);
        m_sliders[c]->setRange(0, 255);
        m_sliders[c]->setPageStep(1);
        m_sliders[c]->installEventFilter(this);
        m_colourEdits[c] = new QLineEdit(colours);
        SetItemId(m_colourEdits[c], ids[c][1]);
        m_colourEdits[c]->setFixedWidth(40);
        m_colourEdits[c]->installEventFilter(this);
        cl->addWidget(label, 5 + c, 0);
        cl->addWidget(m_sliders[c], 5 + c, 1);
        cl->addWidget(m_colourEdits[c], 5 + c, 2);
        connect(m_sliders[c], &QSlider::valueChanged, this, [this, c](int v) {
            // The text is rewritten only when its number differs, which spares what is being
            // typed. An empty field also reads as 0, hence the second test, which lets a slider at
            // 0 show its number.
            if (m_colourEdits[c]->text().toInt() != v || m_colourEdits[c]->text().isEmpty())
                m_colourEdits[c]->setText(QString::number(v));
            m_lastValid[c] = std::to_string(v);
            UpdatePreview();
        });
        // textEdited reports typing only, so the setText calls in the slider handler and in
        // ShowSlot do not come back here.
        connect(m_colourEdits[c], &QLineEdit::textEdited, this, [this, c](const QString&) { OnColourEdit(c); });
    }
    m_preview = new QLabel(colours);
    SetItemId(m_preview, IDC_PREVIEW);
    m_preview->setMinimumSize(60, 30);
    m_preview->setAutoFillBackground(true);
    cl->addWidget(m_preview, 8, 0, 1, 3);
    top->addWidget(colours);

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    auto edit = [&](int id, const char16_t* caption, const char16_t* after, int row, int maxLen) {
        grid->addWidget(new QLabel(QString::fromUtf16(caption), this), row, 0);
        auto* e = new QLineEdit(this);
        SetItemId(e, id);
        e->setMaxLength(maxLen);
        e->setFixedWidth(50);
        e->installEventFilter(this);
        grid->addWidget(e, row, 1);
        grid->addWidget(new QLabel(QString::fromUtf16(after), this), row, 2);
        return e;
    };
    // Three characters limit the input to 999; the real ranges are checked in OnOK.
    m_idle = edit(IDC_IDLE, u"閑置", u"分鐘后鎖屏", 0, 3);
    m_timeout = edit(IDC_TIMEOUT, u"委托查詢超時時間", u"秒", 1, 3);
    m_quote = edit(IDC_QUOTE, u"行情刷新間隔時間", u"秒", 2, 3);
    right->addLayout(grid);
    auto check = [&](int id, const char16_t* text) {
        auto* b = new QCheckBox(QString::fromUtf16(text), this);
        SetItemId(b, id);
        right->addWidget(b);
        return b;
    };
    m_multi = check(IDC_MULTI, u"允許多個交易程序同時運行");
    m_cdts = check(IDC_CDTS, u"批量操作每筆都提示");
    m_lockInfo = check(IDC_LOCKINFO, u"每次鎖屏都提示");
    m_autoConfirm = check(IDC_AUTOCONFIRM, u"股票代碼輸入六位后自動確認");
    auto* hk = new QGroupBox(this);
    SetItemId(hk, IDC_HOTKEY_GROUP);
    auto* hl = new QGridLayout(hk);
    m_fastCheck = new QCheckBox(QString::fromUtf16(u"啟用快速隱藏鍵:"), hk);
    SetItemId(m_fastCheck, IDC_FASTCHECK);
    m_hotKeyField = new QLineEdit(hk);
    SetItemId(m_hotKeyField, IDC_HOTKEY);
    m_hotKeyField->setReadOnly(true);
    m_hotKeyField->installEventFilter(this);
    m_noAsk = new QCheckBox(QString::fromUtf16(u"隱藏時,不提示"), hk);
    SetItemId(m_noAsk, IDC_NOASK);
    hl->addWidget(m_fastCheck, 0, 0);
    hl->addWidget(m_hotKeyField, 0, 1);
    hl->addWidget(m_noAsk, 1, 0, 1, 2);
    right->addWidget(hk);
    // The key field and the prompt box follow this check box; in mock mode both stay disabled
    // whatever its state.
    connect(m_fastCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_hotKeyField->setEnabled(on && !Mock());
        m_noAsk->setEnabled(on && !Mock());
    });
    auto* buttons = new QHBoxLayout;
    auto* defaults = new QPushButton(QString::fromUtf16(u"缺省設置"), this);
    SetItemId(defaults, IDC_DEFAULTS);
    auto* ok = new QPushButton(QString::fromUtf16(u"確定"), this);
    SetItemId(ok, IDOK);
    // Auto-default is off on all three buttons, so Enter in a field does not press one of them.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    SetItemId(cancel, IDCANCEL);
    cancel->setAutoDefault(false);
    defaults->setAutoDefault(false);
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addStretch();
    right->addLayout(buttons);
    top->addLayout(right);
    connect(defaults, &QPushButton::clicked, this, [this] { OnDefaults(); });
}

bool CPersonalSetDlg::Mock() const
{
    return g_brokerSettings.MOCK != 0;
}

BOOL CPersonalSetDlg::OnInitDialog()
{
    // Held in milliseconds but shown in whole minutes: 120000 gives 2, and a remainder is dropped.
    m_idle->setText(QString::number(g_idleLockInterval / 60000));
    m_timeout->setText(QString::number(g_linkState.replyTimeout));
    m_cdts->setChecked(g_tradeSettings.cdts != 0);
    m_multi->setChecked(GetPrivateProfileIntA("OTHER", "MULTI", 1, g_clientConfig.newmodemIni.c_str()) != 0);
    m_lockInfo->setChecked(g_clientConfig.lockInfo != 0);
    m_quote->setText(QString::number(g_tradeSettings.quoteSeconds));
    if (!Mock()) {
        m_noAsk->setChecked(g_accountSwitches.info != 0);
        m_fastCheck->setChecked(g_accountSwitches.fastCheck != 0);
    }
    m_autoConfirm->setChecked(g_accountSwitches.gpAutoConfirm != 0);
    const COLORREF* active = g_tradeColors.Active();
    for (int s = 0; s < 9; ++s) {
        m_rgb[s][0] = GetRValue(active[s]);
        m_rgb[s][1] = GetGValue(active[s]);
        m_rgb[s][2] = GetBValue(active[s]);
    }
    // Set directly and not through SelectRadio, whose StoreSliders would write the sliders'
    // starting values over a slot that has just been loaded.
    m_radio = 0;
    m_radios[0]->setChecked(true);
    ShowSlot(kRadioSlot[0]);
    if (Mock()) {
        for (int id : {int(IDC_FASTCHECK), int(IDC_HOTKEY), int(IDC_NOASK), int(IDC_HOTKEY_GROUP)})
            EnableItem(id, false);
    } else {
        // The current key is taken over only while the function is on; otherwise m_hotKey keeps
        // its initial value.
        if (g_accountSwitches.fastCheck) {
            m_hotKey.virtualKey = g_quickHideKey.virtualKey;
            m_hotKey.comboKey = g_quickHideKey.comboKey;
        }
        m_hotKeyField->setText(HotKeyText(m_hotKey));
        // Needed although the toggled handler does the same: setChecked emits nothing when the
        // state does not change.
        m_hotKeyField->setEnabled(m_fastCheck->isChecked());
        m_noAsk->setEnabled(m_fastCheck->isChecked());
    }
    ::RestartIdleTimer();
    return TRUE;
}

// m_radio must still name the colour the sliders show, so this has to run before m_radio is
// changed.
void CPersonalSetDlg::StoreSliders()
{
    const int slot = kRadioSlot[m_radio];
    for (int c = 0; c < 3; ++c)
        m_rgb[slot][c] = m_sliders[c]->value();
}

// Signals are blocked so that the slider handler does not run on a half-loaded colour. The edit
// fields and m_lastValid are therefore set by hand, and the preview is drawn once at the end.
void CPersonalSetDlg::ShowSlot(int slot)
{
    for (int c = 0; c < 3; ++c) {
        m_sliders[c]->blockSignals(true);
        m_sliders[c]->setValue(m_rgb[slot][c]);
        m_sliders[c]->blockSignals(false);
        m_colourEdits[c]->setText(QString::number(m_rgb[slot][c]));
        m_lastValid[c] = std::to_string(m_rgb[slot][c]);
    }
    UpdatePreview();
}

// Stores the old colour, switches, then shows the new one; in another order the old slider values
// would overwrite the new slot.
void CPersonalSetDlg::SelectRadio(int radio)
{
    if (radio < 0 || radio > 8)
        return;
    StoreSliders();
    m_radio = radio;
    m_radios[radio]->setChecked(true);
    ShowSlot(kRadioSlot[radio]);
}

COLORREF CPersonalSetDlg::SliderColour() const
{
    return RGB(m_sliders[0]->value(), m_sliders[1]->value(), m_sliders[2]->value());
}

// Leaves the signals on: each channel that changes updates its edit field, m_lastValid and the
// preview through the slider handler.
void CPersonalSetDlg::SetSliders(COLORREF c)
{
    m_sliders[0]->setValue(GetRValue(c));
    m_sliders[1]->setValue(GetGValue(c));
    m_sliders[2]->setValue(GetBValue(c));
}

void CPersonalSetDlg::OnColourEdit(int c)
{
    QLineEdit* e = m_colourEdits[c];
    const QString t = e->text();
    // A text with anything but digits is replaced by the last accepted one, with the cursor at its
    // end.
    if (!AllDigits(t)) {
        e->setText(QString::fromStdString(m_lastValid[c]));
        e->setCursorPosition(int(m_lastValid[c].size()));
        return;
    }
    m_lastValid[c] = t.toStdString();
    const int v = t.toInt();
    // Typing 300 passes through 30, which moves the slider to 30; the full 300 is then selected
    // for overtyping while the slider keeps 30, and the slider is what gets stored.
    if (v > 255) {
        e->selectAll();
        return;
    }
    // Blocked because the slider handler would put a 0 into a field the user has just cleared;
    // this way it stays empty while the slider goes to 0.
    m_sliders[c]->blockSignals(true);
    m_sliders[c]->setValue(v);
    m_sliders[c]->blockSignals(false);
    UpdatePreview();
}

// Reads the sliders and not m_rgb, so the preview also shows a colour that is not stored yet.
void CPersonalSetDlg::UpdatePreview()
{
    const COLORREF c = SliderColour();
    QPalette p = m_preview->palette();
    p.setColor(QPalette::Window, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    m_preview->setPalette(p);
}

// Works on a copy, so a refused key leaves m_hotKey alone. The F1 request is honoured separately,
// since it can come with a refusal in mock mode.
void CPersonalSetDlg::PressHotKey(UINT vk, bool modifierHeld)
{
    HotKeyChoice k = m_hotKey;
    bool silence = false;
    if (HotKeyFieldPress(vk, modifierHeld, Mock(), k, silence))
        m_hotKey = k;
    if (silence)
        g_suppressNextHelp = 1;
    m_hotKeyField->setText(HotKeyText(m_hotKey));
}

bool CPersonalSetDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Queued to run after the focus event and after the mouse press that may have caused it,
        // which would otherwise clear the selection.
        if (auto* e = qobject_cast<QLineEdit*>(watched); e && e != m_hotKeyField)
            QMetaObject::invokeMethod(e, "selectAll", Qt::QueuedConnection);
    }
    if (event->type() != QEvent::KeyPress)
        return plat::Dialog::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    ::RestartIdleTimer();
    if (watched == m_hotKeyField) {
        const bool mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Qt's codes for A to Z and 0 to 9 equal the virtual-key codes. Keys not translated below
        // leave 0, which HotKeyFieldPress refuses.
        UINT vk = 0;
        const int key = k->key();
        if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            vk = VK_F1 + UINT(key - Qt::Key_F1);
        else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
            vk = UINT(key);
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            vk = VK_RETURN;
        else if (key == Qt::Key_Backspace)
            vk = VK_BACK;
        else if (key == Qt::Key_Tab)
            return false;
        else if (key == Qt::Key_Escape)
            vk = VK_ESCAPE;
        else if (key == Qt::Key_Space)
            vk = VK_SPACE;
        // Keys that get here are used up, so Escape in this field does not close the dialog; Tab
        // has already been let through to move the focus.
        PressHotKey(vk, mods);
        return true;
    }
    if (MoveAmongColourControls(watched, k->key(), k->modifiers()))
        return true;
    // Only digits and Backspace in the number fields; Enter does nothing.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        return true;
    const bool numeric = watched == m_idle || watched == m_colourEdits[0] || watched == m_colourEdits[1] ||
                         watched == m_colourEdits[2];
    // Keys that carry no text, such as the arrows, pass through, so the cursor can still be moved.
    if (numeric && !k->text().isEmpty() && k->key() != Qt::Key_Backspace && !AllDigits(k->text()))
        return true;
    return plat::Dialog::eventFilter(watched, event);
}

// Returns true when the key is used up, also at an end of the chain where the focus stays put.
// Without that, Up and Down on a slider would change its value.
bool CPersonalSetDlg::MoveAmongColourControls(QObject* watched, int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    int radio = -1;
    for (int i = 0; i < 9; ++i)
        if (watched == m_radios[i])
            radio = i;
    // Left and Right step through the colours and stop at both ends.
    if (radio >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        const int next = radio + (key == Qt::Key_Left ? -1 : 1);
        if (next >= 0 && next <= 8) {
            SelectRadio(next);
            m_radios[next]->setFocus(Qt::TabFocusReason);
        }
        return true;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // Up and Down walk the colour being edited, then each colour's slider
    // and edit, red to blue; they stop at both ends.
    QWidget* chain[7] = {m_radios[m_radio], m_sliders[0], m_colourEdits[0], m_sliders[1],
                         m_colourEdits[1], m_sliders[2], m_colourEdits[2]};
    // Any radio counts as position 0, which stands for the colour being edited. Down from the red
    // edit field at position 2 gives 3, the green slider.
    int at = radio >= 0 ? 0 : -1;
    for (int i = 1; i < 7 && at < 0; ++i)
        if (watched == chain[i])
            at = i;
    if (at < 0)
        return false;
    const int next = at + (key == Qt::Key_Up ? -1 : 1);
    if (next >= 0 && next < 7)
        chain[next]->setFocus(key == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

// The messages are posted, not sent, so the pane views handle them from the message loop after the
// caller has finished. Without a frame or splitter there is nothing to tell.
void CPersonalSetDlg::Notify()
{
    CMainFrame* f = CMainFrame::Current();
    if (!f || !f->Splitter())
        return;
    for (int col : {0, 1})
        if (plat::Wnd* v = f->Splitter()->PaneView(col))
            PostMessage(*v, 0x5542, 0, 0);
    if (wtshell::CurrentFormKind() == 0 && f->Splitter()->PaneView(0))
        f->SetActiveView(f->Splitter()->PaneView(0));
    f->update();
}

void CPersonalSetDlg::OnOK()
{
    ::RestartIdleTimer();
    const std::string& ini = g_clientConfig.newmodemIni;
    const std::string account = AccountSectionName();
    // toInt gives 0 for an empty or non-numeric field, and 0 lies outside all three ranges tested
    // below.
    const int idle = m_idle->text().toInt();
    const int timeout = m_timeout->text().toInt();
    const int quote = m_quote->text().toInt();
    if (quote < 1 || quote > 10) {
        // The range check of the field itself comes first.
        const std::string text = wtshell::ToDisplayBytes(QString::fromUtf16(u"請輸入一個介於 1 和 10 之間的整數。"));
        MessageBoxA(GetSafeHwnd(), text.c_str(), "", MB_OK | MB_ICONEXCLAMATION);
    }
    if (timeout < 10 || timeout > 120) {
        ShowTradeMessageBox("委托查询超时时间请设置在 10 至 120 间.", "确定", 0, 48, 0);
        m_timeout->setFocus();
        return;
    }
    // RegisterQuickHideKey takes no argument, so the new key has to be in the global first.
    g_quickHideKey.virtualKey = m_hotKey.virtualKey;
    g_quickHideKey.comboKey = m_hotKey.comboKey;
    if (CMainFrame* f = CMainFrame::Current())
        f->RegisterQuickHideKey();
    g_accountSwitches.info = m_noAsk->isChecked() ? 1 : 0;
    g_accountSwitches.gpAutoConfirm = m_autoConfirm->isChecked() ? 1 : 0;
    Write(account, "GPAUTOCONFIRM", Str(g_accountSwitches.gpAutoConfirm), ini);
    Write(account, "FASTCHECK", Str(m_fastCheck->isChecked() ? 1 : 0), ini);
    Write(account, "VIRTKEY", Str(g_accountSwitches.virtKey), ini);
    Write(account, "COMBOKEY", Str(g_accountSwitches.comboKey), ini);
    Write(account, "INFO", Str(g_accountSwitches.info), ini);
    // These two go into a section shared by all accounts, while the writes just above go into the
    // section of the current one.
    Write("HOTKEY", "VexloVIRTKEY", Str(m_hotKey.virtualKey), ini);
    Write("HOTKEY", "VexloCOMBOKEY", Str(m_hotKey.comboKey), ini);
    g_accountSwitches.fastCheck = m_fastCheck->isChecked() ? 1 : 0;
    if (idle < 2) {
        ShowTradeMessageBox("请确定闲置几分钟后锁屏(不小于2分钟)", "确定", 0, 48, 0);
        m_idle->setFocus();
        m_idle->selectAll();
        return;
    }
    // The same test as at the top, this time with a return: the notice there does not stop OnOK.
    if (quote < 1 || quote > 10) {
        ShowTradeMessageBox("请确定行情刷新间隔时间(不小于1秒,不大于10秒)", "确定", 0, 48, 0);
        m_quote->setFocus();
        m_quote->selectAll();
        return;
    }
    // No check can refuse the input from here on, so the remaining settings are taken over as a
    // whole.
    g_linkState.replyTimeout = timeout;
    // 5 minutes become 300000 ms, while LOCKTIME below is written in minutes.
    g_idleLockInterval = idle * 60000;
    g_tradeSettings.lockMs = g_idleLockInterval;
    g_clientConfig.lockInfo = m_lockInfo->isChecked() ? 1 : 0;
    // The colour now on the sliders is not in m_rgb yet; without this call the last edit would be
    // lost.
    StoreSliders();
    // Scheme 1 takes the edited colours; the loop leaves scheme 0, which OnDefaults selects,
    // untouched.
    g_tradeColors.index = 1;
    for (int s = 0; s < 9; ++s)
        g_tradeColors.schemes[1][s] = EditedColour(s);
    g_tradeSettings.quoteSeconds = quote;
    g_tradeSettings.cdts = m_cdts->isChecked() ? 1 : 0;
    Write(account, "LOCKTIME", Str(idle), ini);
    Write(account, "CDTS", Str(g_tradeSettings.cdts), ini);
    Write("OTHER", "MULTI", Str(m_multi->isChecked() ? 1 : 0), ini);
    Write("COLOR", "index", "1", ini);
    Write("OTHER", "TIMEOUT", Str(timeout), ini);
    Write("HQUPDATE", "TIME", Str(quote), ini);
    for (int s = 0; s < 9; ++s) {
        char key[24];
        std::snprintf(key, sizeof key, "index%d", s);
        // Red goes into the low byte, as in a COLORREF: 255, 128, 0 gives 255 + 128 * 256 = 33023.
        Write("COLOR", key, Str(m_rgb[s][0] + m_rgb[s][1] * 256 + m_rgb[s][2] * 65536), ini);
    }
    ApplyButtonFaceToScheme(GetSysColor(COLOR_BTNFACE));
    EndDialog(IDOK);
    Notify();
}

// Acts at once after the question and closes the dialog, so edits still in the controls are
// dropped. Many values appear twice, in a global and as a literal for the file, and the pairs must
// agree: 120000 ms goes with LOCKTIME 2.
void CPersonalSetDlg::OnDefaults()
{
    if (ShowTradeMessageBox("确定使用缺省值吗?", "缺省确认", 1, 32, 0) != IDOK)
        return;
    const std::string& ini = g_clientConfig.newmodemIni;
    const std::string account = AccountSectionName();
    g_idleLockInterval = 120000;
    g_tradeSettings.lockMs = g_idleLockInterval;
    ::RestartIdleTimer();
    // Only the choice of scheme changes; the colours saved under index0 to index8 stay in the
    // file.
    g_tradeColors.index = 0;
    g_accountSwitches = AccountSwitches {};
    Write(account, "GPAUTOCONFIRM", "1", ini);
    Write(account, "FASTCHECK", "0", ini);
    Write(account, "VIRTKEY", "81", ini);
    Write(account, "COMBOKEY", "4", ini);
    Write(account, "INFO", "0", ini);
    g_tradeSettings.quoteSeconds = 10;
    g_linkState.replyTimeout = 25;
    ApplyButtonFaceToScheme(GetSysColor(COLOR_BTNFACE));
    Write(account, "LOCKTIME", "2", ini);
    Write("COLOR", "index", "0", ini);
    Write(account, "CDTS", "0", ini);
    g_tradeSettings.cdts = 0;
    Write("OTHER", "MULTI", "1", ini);
    Write("OTHER", "TIMEOUT", "25", ini);
    Write("HQUPDATE", "TIME", "10", ini);
    EndDialog(IDOK);
    Notify();
}

LRESULT CPersonalSetDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing the window counts as a cancel, so the edits are not taken over.
    if (message == kMsgClose) {
        OnCancel();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

// Blocks until the dialog closes. The result is not needed, because OnOK and OnDefaults have
// applied their values by then.
void RunPersonalSettings(QWidget* frame)
{
    CPersonalSetDlg dlg(frame);
    dlg.DoModal();
}
