/*
 * Fetches web pages and permitted local files, decodes them to text and shows them in a
 * QTextBrowser with its own history. Navigate, NavigatePost and link clicks ask beforeNavigate and
 * then call Load with recording on; back, forward and refresh call Load directly with recording
 * off. A local file is shown at once, while a web page comes back through OnFinished, which
 * records it or hands an unsupported type to an outside program. m_reply marks the one current
 * request, and replies other than it are discarded. Relative links and resources resolve against
 * the history entry at m_index.
 */
#include "terminal/shell/web/WebBrowser2.h"

#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

bool IsWebUrl(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return (s == u"http"_qs || s == u"https"_qs) && !url.host().isEmpty();
}

QString DecodePage(const QByteArray& body, const QString& contentType)
{
    QString charset;
    const qsizetype at = contentType.indexOf(u"charset="_qs, 0, Qt::CaseInsensitive);
    // The header's charset wins over the page's own: 'text/html; charset="GBK"' gives GBK here.
    if (at >= 0)
        charset = contentType.mid(at + 8).section(u';', 0, 0).trimmed().remove(u'"');
    if (charset.isEmpty()) {
        // The broker's pages are GBK unless they say otherwise.
        const QByteArray head = body.left(2048).toLower();
        const qsizetype m = head.indexOf("charset=");
        if (m >= 0) {
            // From 'charset="gb2312">' the 20 bytes after '=' are taken, quotes become spaces, and
            // the trimmed text is cut at the first character that cannot be in a name, leaving
            // gb2312.
            QByteArray c = head.mid(m + 8, 20);
            c.replace('"', ' ');
            c.replace('\'', ' ');
            charset = QString::fromLatin1(c.trimmed()).section(QRegularExpression(u"[^a-z0-9_\\-]"_qs), 0, 0);
        }
    }
    if (charset.isEmpty())
        charset = u"GB18030"_qs;
    // GB18030 contains both older sets, so it also decodes characters that pages use beyond their
    // declared one.
    if (charset.compare(u"gbk"_qs, Qt::CaseInsensitive) == 0 || charset.compare(u"gb2312"_qs, Qt::CaseInsensitive) == 0)
        charset = u"GB18030"_qs;
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return QString::fromUtf8(body);
    return decoder.decode(body);
}

} // namespace

std::function<bool(const std::string& url)>& CWebBrowser2::ExternalOpener()
{
    // One opener serves all the controls; returning a reference lets callers assign it.
    static std::function<bool(const std::string& url)> opener;
    return opener;
}

CWebBrowser2::CWebBrowser2(QWidget* parent) : QTextBrowser(parent), m_net(new QNetworkAccessManager(this))
{
    // With both off, QTextBrowser loads nothing itself and each click reaches anchorClicked below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    QObject::connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const QUrl base = m_index >= 0 ? m_history[size_t(m_index)] : QUrl();
        // On page /a/b.htm the link "c.htm" becomes /a/c.htm. With no page shown yet the base is
        // empty.
        const QUrl target = base.resolved(link);
        if (beforeNavigate && beforeNavigate(target))
            return;
        Load(target, true);
    });
    QObject::connect(m_net, &QNetworkAccessManager::finished, this, [this](QNetworkReply* r) { OnFinished(r); });
}

CWebBrowser2::~CWebBrowser2() { Stop(); }

void CWebBrowser2::Navigate(const std::string& url)
{
    const QUrl target(QString::fromStdString(url));
    if (beforeNavigate && beforeNavigate(target))
        return;
    Load(target, true);
}

void CWebBrowser2::NavigatePost(const std::string& url, QByteArray body)
{
    const QUrl target(QString::fromStdString(url));
    if (!(beforeNavigate && beforeNavigate(target)))
        Load(target, true, &body);
    body.fill('\0');
}

void CWebBrowser2::GoBack()
{
    // The index moves before loading, and recording stays off so that the entries ahead survive
    // for GoForward.
    if (m_index > 0)
        Load(m_history[size_t(--m_index)], false);
}

void CWebBrowser2::GoForward()
{
    if (m_index + 1 < static_cast<int>(m_history.size()))
        Load(m_history[size_t(++m_index)], false);
}

void CWebBrowser2::Refresh()
{
    if (m_index >= 0)
        Load(m_history[size_t(m_index)], false);
}

void CWebBrowser2::Stop()
{
    if (QNetworkReply* r = m_reply) {
        // Cleared before abort(), which emits finished at once: OnFinished then sees a reply that
        // is not current and does not show it.
        m_reply = nullptr;
        r->abort();
        r->deleteLater();
    }
}

bool CWebBrowser2::LocalAllowed(const QUrl& url) const
{
    if (localRoot.empty() || !url.isLocalFile())
        return false;
    // Canonical paths resolve links and "..", and are empty for something that does not exist,
    // which is refused.
    const QString root = QDir(QString::fromStdString(localRoot)).canonicalPath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // The added '/' stops a neighbour such as /cache2/x from matching the root /cache.
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + u'/');
}

void CWebBrowser2::Load(const QUrl& url, bool record, QByteArray* postBody)
{
    if (!url.isValid())
        return;
    if (url.isLocalFile()) {
        if (!LocalAllowed(url))
            return;
        QFile f(url.toLocalFile());
        if (!f.open(QIODevice::ReadOnly))
            return;
        // Only now that the file is open is a running fetch dropped; a file that cannot be opened
        // leaves it going.
        Stop();
        if (record) {
            // Entries ahead of the current page are cut: with A, B, C and B current, opening D
            // leaves A, B, D with m_index 2.
            m_history.resize(size_t(m_index + 1));
            m_history.push_back(url);
            m_index = static_cast<int>(m_history.size()) - 1;
        }
        Show(url, f.read(kMaxPageBytes), QString());
        return;
    }
    if (!IsWebUrl(url))
        return;
    Stop();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Kept until the reply arrives, since a web page enters the history only then.
    m_pending = url;
    m_pendingRecord = record;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_qs);
        m_reply = m_net->post(request, *postBody);
    } else {
        m_reply = m_net->get(request);
    }
    QNetworkReply* reply = m_reply;
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 got, qint64) {
        // A web page over the limit is abandoned, whereas a local file is cut at it. Comparing
        // with m_reply keeps a late signal of an old request from stopping its successor.
        if (got > kMaxPageBytes && reply == m_reply)
            Stop();
    });
}

void CWebBrowser2::OnFinished(QNetworkReply* reply)
{
    if (reply != m_reply) {
        reply->deleteLater();
        return;
    }
    m_reply = nullptr;
    reply->deleteLater();
    // An error reply that has a body, such as a server's "not found" page, is still shown.
    if (reply->error() != QNetworkReply::NoError && reply->bytesAvailable() == 0)
        return;
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // The reply's address is the one after redirects, so relative links resolve against where the
    // page really came from.
    const QUrl url = reply->url().isValid() ? reply->url() : m_pending;
    const QString base = type.section(u';', 0, 0).trimmed().toLower();
    // A reply without a type counts as showable.
    if (!base.isEmpty() && base != u"text/html"_qs && base != u"text/plain"_qs &&
        base != u"application/xhtml+xml"_qs) {
        // Not something this control shows: the user's browser does.
        const std::string address = url.toString().toStdString();
        if (ExternalOpener())
            ExternalOpener()(address);
        else if (plat::IsWebAddress(address))
            plat::OpenUrl(address);
        return;
    }
    // Has to precede Show: while setHtml runs, loadResource resolves names against the current
    // history entry.
    if (m_pendingRecord) {
        m_history.resize(size_t(m_index + 1));
        m_history.push_back(url);
        m_index = static_cast<int>(m_history.size()) - 1;
    }
    Show(url, reply->read(kMaxPageBytes), type);
}

void CWebBrowser2::Show(const QUrl& url, const QByteArray& body, const QString& contentType)
{
    const QString text = DecodePage(body, contentType);
    // Plain text must not go through setHtml, which would read its '<' as markup. Local files come
    // without a type, so their .txt ending decides.
    const bool plain = contentType.startsWith(u"text/plain"_qs, Qt::CaseInsensitive) ||
                       (contentType.isEmpty() && url.path().endsWith(u".txt"_qs, Qt::CaseInsensitive));
    if (plain)
        setPlainText(text);
    else
        setHtml(text);
    // Counted before the callback, so documentComplete already sees the new number.
    ++m_shown;
    if (documentComplete)
        documentComplete(url, text);
}

QVariant CWebBrowser2::loadResource(int type, const QUrl& name)
{
    // Images and style sheets of a page are not fetched: the control shows
    // the text; a local page's own files may load from its folder.
    const QUrl base = m_index >= 0 ? m_history[size_t(m_index)] : QUrl();
    const QUrl url = base.resolved(name);
    // A relative name on a web page resolves to a web address, fails this test and yields an empty
    // result.
    if (url.isLocalFile() && LocalAllowed(url)) {
        QFile f(url.toLocalFile());
        if (f.open(QIODevice::ReadOnly))
            return f.read(kMaxPageBytes);
    }
    (void)type;
    return QVariant();
}
