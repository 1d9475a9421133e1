#pragma once
// The intraday replay: the small modal dialog "分時重播" (dialog 515) that
// steps the screen's minute chart with message 2246, and the screen's side
// of it - command 33294, the relay of the steps to the minute chart and
// the section dates (5083) to the lists.

#include "platform/ui/Dialog.h"

class CUnit;
class QCheckBox;
class QLineEdit;

constexpr UINT kCmdZstReplay = 33294;
constexpr UINT kZstReplayTimer = 8756;
constexpr UINT kMsgZstSectionDate = 5083;

// Steps per minute of the next dialog (0 or above 600 starts at 120).
unsigned& ZstReplaySpeed();

class CZstReplayDlg : public plat::Dialog {
public:
    // target: the window that gets the steps (the screen).
    explicit CZstReplayDlg(HWND target, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Reads the controls: false when the speed is outside 1..600.
    bool DoDataExchange();
    void OnPlay();
    void OnTimer(UINT_PTR id);
    void OnFirst();
    void OnBack();
    void OnForward();
    void OnLast();

    unsigned speed = 120;
    int playing = 0;
    int timerArmed = 0;
    int ticks = 0;

private:
    void Step(int kind);
    HWND m_target;
    QCheckBox* m_play = nullptr;
    QLineEdit* m_speed = nullptr;
};

// The intraday screen's part. units: the screen's units 0 (the minute
// chart), 1 and 2. Command 33294 starts the replay (and runs the dialog)
// or stops it; 2246 goes to the minute chart; 5083 gives units 1 and 2
// the section's date and repaints them. True when the message was one of
// these (*result set).
bool ZstReplayScreenMessage(HWND screen, CUnit* const units[3], UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result);
