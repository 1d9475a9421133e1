#pragma once
// The personal settings dialog: the client's own colour scheme of nine
// colours, the idle minutes before the lock, the request time-out, the
// quote refresh of the order forms, five switches and the quick-hide key.

#include "platform/ui/Dialog.h"

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

// The hot key field: the key typed with no modifier held. False when the
// field keeps its value; silenceHelp for F1.
struct HotKeyChoice {
    int virtualKey = 0;
    int comboKey = 0; // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
};
bool HotKeyFieldPress(UINT virtualKey, bool modifierHeld, bool mock, HotKeyChoice& out, bool& silenceHelp);
// "Ctrl + Alt + Q" (display text).
QString HotKeyText(const HotKeyChoice& key);

class CPersonalSetDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1550;
    static constexpr UINT kMsgClose = 0x5533;
    enum {
        IDC_IDLE = 1146, IDC_TIMEOUT = 1659, IDC_QUOTE = 1685, IDC_MULTI = 1368, IDC_CDTS = 1365,
        IDC_LOCKINFO = 1130, IDC_AUTOCONFIRM = 1369, IDC_FASTCHECK = 1128, IDC_NOASK = 1667, IDC_HOTKEY = 1397,
        IDC_HOTKEY_GROUP = 1855, IDC_RED = 1604, IDC_GREEN = 1609, IDC_BLUE = 1086, IDC_RED_EDIT = 1092,
        IDC_GREEN_EDIT = 1093, IDC_BLUE_EDIT = 1620, IDC_PREVIEW = 1087, IDC_DEFAULTS = 3
    };
    // Slot edited by radio value 0..8.
    static const int kRadioSlot[9];
    static const int kRadioIds[9];

    explicit CPersonalSetDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDefaults();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SelectRadio(int radio);
    int CurrentRadio() const { return m_radio; }
    // The colour being edited (COLORREF of the sliders).
    COLORREF SliderColour() const;
    void SetSliders(COLORREF c);
    HotKeyChoice HotKey() const { return m_hotKey; }
    void PressHotKey(UINT virtualKey, bool modifierHeld);
    // The scheme being edited (slot order).
    COLORREF EditedColour(int slot) const { return RGB(m_rgb[slot][0], m_rgb[slot][1], m_rgb[slot][2]); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Up and Down between the colour controls, Left and Right between the
    // colours; true when the key was taken.
    bool MoveAmongColourControls(QObject* watched, int key, Qt::KeyboardModifiers modifiers);
    void StoreSliders();
    void ShowSlot(int slot);
    void OnColourEdit(int channel);
    void UpdatePreview();
    void Notify();
    bool Mock() const;

    QRadioButton* m_radios[9] = {};
    QSlider* m_sliders[3] = {};
    QLineEdit* m_colourEdits[3] = {};
    std::string m_lastValid[3];
    QLabel* m_preview = nullptr;
    QLineEdit* m_idle = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLineEdit* m_quote = nullptr;
    QCheckBox* m_multi = nullptr;
    QCheckBox* m_cdts = nullptr;
    QCheckBox* m_lockInfo = nullptr;
    QCheckBox* m_autoConfirm = nullptr;
    QCheckBox* m_fastCheck = nullptr;
    QCheckBox* m_noAsk = nullptr;
    QLineEdit* m_hotKeyField = nullptr;
    HotKeyChoice m_hotKey;
    int m_radio = 0;
    int m_rgb[9][3] = {};
};

// Command 32785 of the main frame.
void RunPersonalSettings(QWidget* frame);
