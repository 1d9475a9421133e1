// The intraday replay dialog and the screen's replay command.

#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/view/units/UnitDesktop.h"

#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/view/units/Unit.h"

#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// The constructor attaches these ids to the controls, and the other methods find the controls by
// them.
constexpr int kReplayPlay = 1412, kReplayFirst = 24, kReplayBack = 34, kReplayForward = 39, kReplayLast = 41,
              kReplaySpeedEdit = 1724;
constexpr UINT kReplayListTime = 5087;

QString ReplayText(const char* gbk) { return plat::DecodeText(936, gbk); }

} // namespace

// Outlives the dialog: OnCancel stores the speed here and the next OnInitDialog reads it back.
unsigned& ZstReplaySpeed()
{
    static unsigned speed = 120;
    return speed;
}

CZstReplayDlg::CZstReplayDlg(HWND target, QWidget* parent) : plat::Dialog(parent), m_target(target)
{
    setWindowTitle(ReplayText("分時重播"));
    setFixedSize(246, 70);
    m_play = new QCheckBox(ReplayText("播放"), this);
    SetItemId(m_play, kReplayPlay);
    m_play->setGeometry(6, 6, 50, 28);
    QObject::connect(m_play, &QCheckBox::clicked, this, [this] { OnPlay(); });
    struct Button {
        int id;
        const char* text;
        void (CZstReplayDlg::*handler)();
    };
    const Button buttons[] = {{kReplayFirst, "最前", &CZstReplayDlg::OnFirst},
                              {kReplayBack, "向前", &CZstReplayDlg::OnBack},
                              {kReplayForward, "向後", &CZstReplayDlg::OnForward},
                              {kReplayLast, "最後", &CZstReplayDlg::OnLast}};
    int x = 60;
    for (const Button& b : buttons) {
        auto* w = new QPushButton(ReplayText(b.text), this);
        SetItemId(w, b.id);
        // Keeps the Enter key from pressing a step button.
        w->setAutoDefault(false);
        w->setGeometry(x, 6, 44, 26);
        // Copied because the button table ends with the constructor, while the lambda runs at
        // later clicks.
        const auto handler = b.handler;
        QObject::connect(w, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        x += 46;
    }
    auto* caption = new QLabel(ReplayText("速度:"), this);
    caption->setGeometry(6, 40, 36, 22);
    m_speed = new QLineEdit(this);
    SetItemId(m_speed, kReplaySpeedEdit);
    // Looser than the accepted range of 1 to 600; DoDataExchange makes the real check.
    m_speed->setValidator(new QIntValidator(0, 99999, m_speed));
    m_speed->setGeometry(44, 40, 48, 22);
    auto* unit = new QLabel(ReplayText("格/每分鐘"), this);
    unit->setGeometry(96, 40, 70, 22);
    auto* close = new QPushButton(ReplayText("關閉"), this);
    // No click handler is connected here; the button relies on its id IDCANCEL.
    SetItemId(close, IDCANCEL);
    close->setAutoDefault(false);
    close->setGeometry(198, 40, 44, 24);
}

BOOL CZstReplayDlg::OnInitDialog()
{
    speed = ZstReplaySpeed();
    if (speed == 0 || speed > 600)
        speed = 120;
    SetDlgItemInt(kReplaySpeedEdit, static_cast<int>(speed));
    CheckDlgButton(kReplayPlay, BST_UNCHECKED);
    // At the right edge of the target, one dialog height down.
    if (QWidget* target = m_target ? plat::FromHandle(m_target) ? plat::FromHandle(m_target)->widget() : nullptr
                                   : nullptr) {
        const QPoint at = target->mapToGlobal(QPoint(target->width() - width(), height()));
        move(at);
    }
    return TRUE;
}

// Sets playing from the check box before the speed is checked, so after a false return the caller
// has to reset it. A refused value leaves speed as it was.
bool CZstReplayDlg::DoDataExchange()
{
    BOOL ok = FALSE;
    const int value = GetDlgItemInt(kReplaySpeedEdit, &ok);
    playing = IsDlgButtonChecked(kReplayPlay) == BST_CHECKED ? 1 : 0;
    if (!ok || value < 1 || value > 600) {
        AppMessageBox(GetSafeHwnd(), "请输入1到600之间的整数.", MB_OK | MB_ICONWARNING);
        return false;
    }
    speed = static_cast<unsigned>(value);
    return true;
}

// Runs on each click of the check box, for start and pause alike. The speed field is locked during
// play, so the speed read at the start holds until the pause.
void CZstReplayDlg::OnPlay()
{
    if (!DoDataExchange()) {
        // A refused speed does not start the play.
        CheckDlgButton(kReplayPlay, BST_UNCHECKED);
        playing = 0;
    }
    if (playing) {
        m_play->setText(plat::DecodeText(950, ConvertText("暂停")));
        // timerArmed mirrors the timer's state, so a running timer is stopped before a new one is
        // set.
        if (timerArmed)
            KillTimer(kZstReplayTimer);
        SetTimer(kZstReplayTimer, 100);
        timerArmed = 1;
        // The first step comes only after a full interval, not after what was left of the last
        // play.
        ticks = 0;
        EnableItem(kReplaySpeedEdit, false);
    } else {
        m_play->setText(plat::DecodeText(950, ConvertText("播放")));
        if (timerArmed)
            KillTimer(kZstReplayTimer);
        timerArmed = 0;
        EnableItem(kReplaySpeedEdit, true);
    }
}

void CZstReplayDlg::OnTimer(UINT_PTR id)
{
    if (id != kZstReplayTimer)
        return;
    // The timer fires every 100 ms, 600 times a minute. Speed 120 gives a step at every 5th tick,
    // speed 600 at every tick. The division drops the remainder, so 250 steps at every 2nd tick,
    // or 300 a minute. The inner max prevents a division by zero.
    const unsigned every = std::max(600u / std::max(speed, 1u), 1u);
    if (++ticks >= static_cast<int>(every)) {
        // Kind 4 marks a step of the running play; the buttons send 0 to 3.
        Step(4);
        ticks = 0;
    }
}

// Sends the step to the target window, where ZstReplayScreenMessage passes it on to the minute
// chart.
void CZstReplayDlg::Step(int kind) { SendMessage(m_target, UM_REPLAY_STEP, static_cast<WPARAM>(kind), 0); }
void CZstReplayDlg::OnFirst() { Step(0); }
void CZstReplayDlg::OnBack() { Step(1); }
void CZstReplayDlg::OnForward() { Step(2); }
void CZstReplayDlg::OnLast() { Step(3); }

void CZstReplayDlg::OnOK() { SendMessage(m_target, WM_COMMAND, kCmdZstReplay, 0); }

// Keeps the speed, stops the timer, ends the replay and only then closes. The timer goes first so
// that no further step is sent once the replay is off. An unusable entry raises no message here:
// the last good speed is kept.
void CZstReplayDlg::OnCancel()
{
    BOOL ok = FALSE;
    const int value = GetDlgItemInt(kReplaySpeedEdit, &ok);
    if (ok && value >= 1 && value <= 600)
        speed = static_cast<unsigned>(value);
    ZstReplaySpeed() = speed;
    if (timerArmed)
        KillTimer(kZstReplayTimer);
    timerArmed = 0;
    // The command is a toggle; with the replay on, it switches it off.
    SendMessage(m_target, WM_COMMAND, kCmdZstReplay, 0);
    plat::Dialog::OnCancel();
}

LRESULT CZstReplayDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

bool ZstReplayScreenMessage(HWND screen, CUnit* const units[3], UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result)
{
    // Without a minute chart no message is taken and *result stays untouched. Otherwise *result is
    // zeroed even for a message that is not handled, so the caller must go by the return value.
    CUnit* minute = units ? units[0] : nullptr;
    if (!minute)
        return false;
    *result = 0;
    if (message == UM_REPLAY_STEP) {
        *result = minute->ProcessMsg(UM_REPLAY_STEP, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return true;
    }
    if (message == kMsgZstSectionDate) {
        // Each list gets its date before the repaint, so that it draws the new section.
        for (int i : {1, 2}) {
            if (!units[i])
                continue;
            units[i]->ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(wParam), 0);
            units[i]->ProcessMsg(UM_PAINT, 1, 0);
        }
        return true;
    }
    // Only the low word holds the command id; the high word is ignored.
    if (message != WM_COMMAND || (wParam & 0xFFFF) != kCmdZstReplay)
        return false;
    // One command serves both ways: start is 1 when the chart is not replaying and 0 when it is.
    const uint32_t start = minute->ProcessMsg(UM_REPLAY_ON, 0, 0) ? 0 : 1;
    // The minute chart is asked first because it can refuse; units 1 and 2 are then still
    // unchanged.
    if (!minute->ProcessMsg(UM_REPLAY, start, 0)) {
        AppMessageBox(screen, "数据不全，不能进行分时重播!", MB_OK | MB_ICONWARNING);
        return true;
    }
    for (int i : {2, 1})
        if (units[i])
            units[i]->ProcessMsg(UM_REPLAY, start, 0);
    if (start) {
        SendMessage(screen, kReplayListTime, 1, 540);
        // The dialog is a local object, so it must run modally to its end here. Its step and stop
        // messages come back into this function while this call is still waiting.
        CZstReplayDlg dialog(screen, screen && plat::FromHandle(screen) ? plat::FromHandle(screen)->widget() : nullptr);
        if (UnitDesktop* desktop = UnitDesktop::Get())
            desktop->RunModal(dialog);
        else
            dialog.DoModal();
    }
    return true;
}
