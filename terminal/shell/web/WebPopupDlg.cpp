/*
 * Shows one web page or local file in a modeless window on top of others. The caller sets content
 * and caption first, then calls Create, which runs OnInitDialog and so starts the first
 * navigation. Navigate settles local and unusable addresses at once; web pages are fetched
 * asynchronously and reach the browser through Finished. Clicked links come back into Navigate,
 * and closing the window posts a message to the owner.
 */
#include "terminal/shell/web/WebPopupDlg.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

CWebPopupDlg::CWebPopupDlg(QWidget* parent) : plat::Dialog(parent)
{
    SetItemId(this, IDD);
    setWindowTitle(u"請稍等..."_qs);
    setSizeGripEnabled(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    SetItemId(m_browser, IDC_BROWSER);
    // Keeps the browser from loading clicked links by itself, so that the handler below decides
    // where they go.
    m_browser->setOpenLinks(false);
    m_browser->setVisible(false);
    box->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Pages of the web stay here; anything else goes to the desktop.
        if (url.scheme() == u"http"_qs || url.scheme() == u"https"_qs || url.isLocalFile())
            Navigate(url);
        else
            plat::OpenUrl(plat::EncodeText(936, url.toString()));
    });
}

CWebPopupDlg::~CWebPopupDlg() = default;

void CWebPopupDlg::SetContent(int width, int height, const std::string& url)
{
    m_width = width;
    m_height = height;
    m_url = url;
}

bool CWebPopupDlg::Create(HWND owner)
{
    m_owner = owner;
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A width or height of zero or less falls back to 400 by 258.
    resize(m_width > 0 ? m_width : 400, m_height > 0 ? m_height : 258);
    OnInitDialog();
    show();
    raise();
    return true;
}

BOOL CWebPopupDlg::OnInitDialog()
{
    setWindowTitle(plat::DecodeText(950, ConvertText(m_caption.c_str())));
    m_browser->setVisible(true);
    const QString text = plat::DecodeText(936, m_url.c_str());
    Navigate(QUrl::fromUserInput(text));
    return TRUE;
}

void CWebPopupDlg::Navigate(const QUrl& url)
{
    // Stays false while a web fetch runs; the branches that end here set it themselves, and
    // Finished does so for the rest.
    m_loaded = false;
    if (!url.isValid()) {
        m_browser->clear();
        m_loaded = true;
        return;
    }
    if (url.isLocalFile()) {
        m_browser->setSource(url);
        m_loaded = true;
        return;
    }
    if (url.scheme() != u"http"_qs && url.scheme() != u"https"_qs) {
        m_browser->clear();
        m_loaded = true;
        return;
    }
    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = m_net->get(request);
    // A page larger than the window can sensibly show is cut off.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64) {
        // Tests the bytes received so far, since a server need not announce the total. abort()
        // finishes the reply with an error, so Finished still runs and shows the error text.
        if (got > kMaxPageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

void CWebPopupDlg::Finished(QNetworkReply* reply)
{
    // Deletion is deferred because this runs inside the reply's own signal; doing it first covers
    // the error return as well.
    reply->deleteLater();
    m_loaded = true;
    if (reply->error() != QNetworkReply::NoError) {
        m_browser->setPlainText(reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll().left(kMaxPageBytes);
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    QString text;
    // The character set is taken from the Content-Type header alone; without a known name there
    // the body is read as UTF-8.
    if (type.contains(u"gb2312"_qs) || type.contains(u"gbk"_qs) || type.contains(u"gb18030"_qs))
        text = plat::DecodeText(936, body.constData(), int(body.size()));
    else if (type.contains(u"big5"_qs))
        text = plat::DecodeText(950, body.constData(), int(body.size()));
    else
        text = QString::fromUtf8(body);
    // reply->url() is the address reached after redirects, not the one first requested.
    m_browser->document()->setBaseUrl(reply->url());
    if (type.startsWith(u"text/plain"_qs))
        m_browser->setPlainText(text);
    else
        m_browser->setHtml(text);
}

void CWebPopupDlg::keyPressEvent(QKeyEvent* e)
{
    // Enter does nothing here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    plat::Dialog::keyPressEvent(e);
}

void CWebPopupDlg::OnCancel()
{
    // Goes through close() so that closeEvent runs and the owner is told.
    close();
}

void CWebPopupDlg::closeEvent(QCloseEvent* e)
{
    hide();
    e->accept();
    // Posted rather than sent, so the owner handles it after this handler has returned.
    if (m_owner)
        PostMessage(m_owner, kWebPopupClosedMessage, WPARAM(GetSafeHwnd()), 0);
}
