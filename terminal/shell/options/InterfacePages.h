#pragma once
// The system options sheet's pages "設置3" (the hide-away hot key, menu and
// control style, exchange rates, chart helpers, axis spacing) and "設置4"
// (the status bar's four quote statusSlots, the quote information area, intraday
// and K-line options).

#include "terminal/controls/PropertySheet.h"

#include <array>
#include <functional>
#include <string>

class CHotKeyCtrl;
class QKeyEvent;

class COther3Page : public CPropertyPage {
public:
    explicit COther3Page(QWidget* parent = nullptr);

    int BOSSKEY = 0, INFO = 0, MenuMode = 0, ExtendXPStyle = 0, ClassXP = 1;
    UINT VIRTKEY = 88, COMBOKEY = 4;
    float DOLLAR_RATE = 7.8f, HONKONG_RATE = 1.0f;
    int UseAutoConnect = 1, ActTogether = 1, FxtShowInfoDlg = 1, FxtShowTab = 0, TranparentTab = 0, Min2Tray = 0;
    int DiffVolColor = 0, F10Segment = 1, BigVolTick = 500;
    float PerScale = 10, PerSect = 4;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // A key pressed in the hot-key field; true when the page took it.
    bool OnHotKeyPress(int qtKey, Qt::KeyboardModifiers modifiers);
    CHotKeyCtrl* hotKey() const { return m_hotKey; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateEnabling();
    bool m_classXpShown = true;
    CHotKeyCtrl* m_hotKey = nullptr;
};

// A status-bar quote slot: display text, market and code.
struct StatusSlotValue {
    std::string script; // display text
    int market = 0;
    std::string code;
};

class COther4Page : public CPropertyPage {
public:
    explicit COther4Page(QWidget* parent = nullptr);

    std::array<StatusSlotValue, 4> statusSlots;
    int BigStatusBar = 0, ShowJUNJ = 0, BigHQ = 0, PillarBSChart = 0, ShowMmpChg = 0, PinAssistPad = 1;
    int LeftHQInfo = 0, BoldZSTLine = 0, ShowTPPriceInZST = 0, InitKNum = -1, ShowKGap = 0, LocalData = 0;
    int ShowBS = 1, LockHQSort = 0, CodeCanSort = 0, AddBlockPrompt = 0;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // "設置品種n" (0-based): picks a security, asks for the text.
    void OnSetSlot(int slot);
    // The picker (a security number, -1 for none) and the text question
    // (false: cancelled); tests answer them.
    std::function<int()> pickSecurity;
    std::function<bool(std::string& textGbk)> askText;

    // Cuts a GBK text to at most `bytes` bytes on a character boundary.
    static std::string CutOnCharacter(const std::string& gbk, size_t bytes);

private:
    void UpdateEnabling();
    int m_lockKNum = 0;
    int m_kNum = 120;
};
