#pragma once
// Dialog 1472 "通告": the urgent notice of the quote server. Its body is a
// plain text (web addresses become links), a web address shown in the web
// control, or "urgent.mht", the page archive in hq_cache shown from the
// archive alone.

#include "platform/ui/Dialog.h"

#include <string>

class CMyRichEditCtrl;
class CWebBrowser2;
class QCheckBox;
class QLabel;
class QPushButton;

class CUrgentNoticeDlg : public plat::Dialog {
public:
    static constexpr int IDD = 1472;
    enum { IDC_TEXT = 1473, IDC_BROWSER = 1803, IDC_NOT_TODAY = 1914, IDC_LAST_DAY = 1248 };
    static constexpr UINT kMsgShowBody = 2236;

    enum class BodyForm { Text, WebAddress, Archive };
    // The form of a trimmed body: a web address when its first four
    // characters are the web scheme's name all in lower or all in upper
    // case; the archive when it begins "urgent.mht".
    static BodyForm FormOf(const std::string& body);

    // caption and body as stored (display code page), lastDay yyyymmdd.
    CUrgentNoticeDlg(const std::string& caption, const std::string& body, int lastDay, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The body shown (message 2236); public for the frame's tests.
    void ShowBody();

    CMyRichEditCtrl* Text() const { return m_text; }
    CWebBrowser2* Browser() const { return m_browser; }
    QCheckBox* NotToday() const { return m_notToday; }
    QLabel* LastDayLabel() const { return m_lastDay; }

private:
    bool ShowArchive(const std::string& path);

    std::string m_caption, m_body;
    int m_lastDayValue;
    CMyRichEditCtrl* m_text;
    CWebBrowser2* m_browser;
    QCheckBox* m_notToday;
    QLabel* m_lastDay;
    QPushButton* m_close;
};
