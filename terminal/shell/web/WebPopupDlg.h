#pragma once
// The please-wait web window: a resizable window whose client area shows
// one page (a text browser: pages are shown, never scripts run). Web pages
// are fetched here and shown in place; the window is modeless and, when
// closed, tells its owner with message 167 and its handle.

#include "platform/ui/Dialog.h"

#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

constexpr UINT kWebPopupClosedMessage = 167;

class CWebPopupDlg : public plat::Dialog {
public:
    static constexpr int IDD = 11002;
    enum { IDC_BROWSER = 1803 };
    static constexpr qint64 kMaxPageBytes = 4 << 20;

    explicit CWebPopupDlg(QWidget* parent = nullptr);
    ~CWebPopupDlg() override;

    // Size of the window and the address it shows (GBK).
    void SetContent(int width, int height, const std::string& url);
    void SetCaption(const std::string& gbk) { m_caption = gbk; }
    // Makes the window modeless and shows it; owner gets message 167.
    bool Create(HWND owner);

    QTextBrowser* Browser() const { return m_browser; }
    const std::string& Url() const { return m_url; }
    // True once the last navigation ended (shown or failed).
    bool Loaded() const { return m_loaded; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void Navigate(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Finished(QNetworkReply* reply);
    QTextBrowser* m_browser;
    QNetworkAccessManager* m_net = nullptr;
    std::string m_url;
    std::string m_caption = "请稍等...";
    int m_width = 400;
    int m_height = 258;
    HWND m_owner = nullptr;
    bool m_loaded = false;
};
