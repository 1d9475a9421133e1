#pragma once
// The trading client's own message box: the usual button sets and those of
// the connection-lost, resend and fatal-state questions, sized to its text
// and painted on a shaded background. In notice mode it cannot be closed in
// its first 5 seconds.

#include "platform/ui/Dialog.h"

#include <QRect>
#include <QTimer>

#include <string>

class CDlgButton;

class CTradeMsgBoxDlg : public plat::Dialog {
public:
    static constexpr int IDD = 8032;
    static constexpr int IDC_TEXT = 8031;
    static constexpr int IDC_ICON = 8033;
    static constexpr UINT_PTR kNoticeTimer = 1;
    static constexpr int kNoticeMs = 5000;

    // What a kind's buttons show and return.
    struct Buttons {
        std::u16string okText, cancelText; // empty: the template text
        int okResult, cancelResult;
        bool cancelShown, focusCancel;
    };
    static Buttons ButtonsOfKind(int kind, bool randomHostMode);

    // The box's geometry for a display (Big5) text.
    struct Fit {
        QRect textRect;
        QSize boxSize;
        int lineCount; // lines + 1
    };
    static Fit FitToText(const std::string& big5, int aveWidth, int maxWidth, int charHeight, const QRect& iconRect);

    explicit CTradeMsgBoxDlg(QWidget* parent = nullptr);
    ~CTradeMsgBoxDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() { OnCancel(); }
    void OnTimer(UINT_PTR id);

    // Display (Big5) texts with "\r\n" line breaks.
    std::string text;
    std::string caption;
    int iconType = 0;
    int buttonsKind = 0;
    int result = 1;
    int notice = 0;
    int mayClose = 0;

    QRect textRect() const { return m_textRect; }
    // The text colour of the current mode.
    COLORREF TextColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void End(int value);

    CDlgButton* m_ok;
    CDlgButton* m_cancel;
    QRect m_textRect;
    QRect m_iconRect;
    QTimer m_timer;
};
