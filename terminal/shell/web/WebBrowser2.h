#pragma once
// The terminal's web page control: a text browser fed by its own network
// access, without scripts. Pages it cannot show (anything but HTML and
// plain text) open in the user's browser. Only web addresses are fetched;
// local pages only from the one folder the owner allows.

#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

class CWebBrowser2 : public QTextBrowser {
public:
    explicit CWebBrowser2(QWidget* parent = nullptr);
    ~CWebBrowser2() override;

    void Navigate(const std::string& url);
    // Navigates with a form-encoded body (POST); the body is wiped once sent.
    void NavigatePost(const std::string& url, QByteArray body);
    // Before a navigation the page or the user starts: true cancels it.
    std::function<bool(const QUrl& url)> beforeNavigate;
    // After a page was shown, with its decoded source.
    std::function<void(const QUrl& url, const QString& source)> documentComplete;
    void GoBack();
    void GoForward();
    void Refresh();
    void Stop();
    // No error boxes of the page (there are no scripts: always quiet).
    void SetSilent(bool silent) { m_silent = silent; }
    bool Silent() const { return m_silent; }

    // The page shown (empty before the first).
    std::string LocationURL() const { return m_index >= 0 ? m_history[size_t(m_index)].toString().toStdString() : std::string(); }
    // Pages shown so far, and a fetch in progress.
    int PagesShown() const { return m_shown; }
    bool Busy() const { return m_reply != nullptr; }
    // Local pages ("file:") are shown only from below this folder (native
    // path); empty: none.
    std::string localRoot;
    // Where a page that cannot be shown here goes (the desktop's browser
    // for web addresses unless set).
    static std::function<bool(const std::string& url)>& ExternalOpener();

    static constexpr qint64 kMaxPageBytes = 8 << 20;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void Load(const QUrl& url, bool record, QByteArray* postBody = nullptr);
    void OnFinished(QNetworkReply* reply);
    void Show(const QUrl& url, const QByteArray& body, const QString& contentType);
    bool LocalAllowed(const QUrl& url) const;
    QNetworkAccessManager* m_net;
    QNetworkReply* m_reply = nullptr;
    std::vector<QUrl> m_history;
    int m_index = -1;
    QUrl m_pending;
    bool m_pendingRecord = false;
    bool m_silent = false;
    int m_shown = 0;
};
