/*
 * Shows a notice in one of two controls sharing the dialog: plain text in the rich-text control, a
 * web address or page archive in the browser. OnInitDialog sets the title and posts kMsgShowBody;
 * OnMessage then calls ShowBody, which trims the body, asks FormOf for its form and switches the
 * controls. ShowArchive rebuilds the archived page so that its img tags refer to pictures held in
 * the archive. The check box writes directly to the flag behind UrgentNoMoreToday.
 */
#include "terminal/shell/frame/UrgentNoticeDlg.h"

#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/controls/RichTextCtrl.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/web/MimeArchive.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

std::string UrgentTrim(const std::string& s)
{
    size_t a = 0, b = s.size();
    // Compared as unsigned, because the bytes of Chinese characters from 0x80 up would be negative
    // as plain char and be trimmed like blanks.
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

QString UrgentUi(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

} // namespace

CUrgentNoticeDlg::BodyForm CUrgentNoticeDlg::FormOf(const std::string& body)
{
    const std::string b = UrgentTrim(body);
    // compare clips its range to the string, so a body shorter than four bytes is simply unequal.
    if (b.compare(0, 4, "http") == 0 || b.compare(0, 4, "HTTP") == 0)
        return BodyForm::WebAddress;
    if (b.compare(0, 10, "urgent.mht") == 0)
        return BodyForm::Archive;
    return BodyForm::Text;
}

CUrgentNoticeDlg::CUrgentNoticeDlg(const std::string& caption, const std::string& body, int lastDay, QWidget* parent)
    : plat::Dialog(parent), m_caption(caption), m_body(body), m_lastDayValue(lastDay),
      m_text(new CMyRichEditCtrl(this)), m_browser(new CWebBrowser2(this)),
      m_notToday(new QCheckBox(UrgentUi("今日不再提示"), this)), m_lastDay(new QLabel(this)),
      m_close(new QPushButton(UrgentUi("关闭"), this))
{
    SetItemId(this, IDD);
    SetItemId(m_text, IDC_TEXT);
    SetItemId(m_browser, IDC_BROWSER);
    SetItemId(m_notToday, IDC_NOT_TODAY);
    SetItemId(m_lastDay, IDC_LAST_DAY);
    SetItemId(m_close, IDCANCEL);
    m_text->setReadOnly(true);
    m_browser->hide();
    m_lastDay->hide();
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_text, 1);
    box->addWidget(m_browser, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_notToday);
    row->addWidget(m_lastDay);
    row->addStretch(1);
    row->addWidget(m_close);
    box->addLayout(row);
    resize(520, 380);
    // Set before the signal is connected, so restoring the state does not write the flag back.
    m_notToday->setChecked(UrgentNoMoreToday());
    QObject::connect(m_notToday, &QCheckBox::toggled, [](bool on) { UrgentNoMoreToday() = on; });
    QObject::connect(m_close, &QPushButton::clicked, [this] { EndDialog(IDCANCEL); });
}

BOOL CUrgentNoticeDlg::OnInitDialog()
{
    setWindowTitle(plat::DecodeText(950, m_caption.c_str()));
    char line[96];
    // Splits yyyymmdd by division: 20240315 gives 2024, then 202403 % 100 = 3, then 15.
    std::snprintf(line, sizeof line, "此通告在%04d年%02d月%02d日以后不再提示", m_lastDayValue / 10000,
                  m_lastDayValue / 100 % 100, m_lastDayValue % 100);
    m_lastDay->setText(UrgentUi(line));
    // Posted, not called, so the body is loaded from the message loop after this method has
    // returned.
    PostMessage(GetSafeHwnd(), kMsgShowBody, 0, 0);
    return TRUE;
}

LRESULT CUrgentNoticeDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgShowBody) {
        ShowBody();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

void CUrgentNoticeDlg::ShowBody()
{
    const std::string body = UrgentTrim(m_body);
    switch (FormOf(body)) {
    case BodyForm::WebAddress:
        m_text->hide();
        m_browser->show();
        m_browser->SetSilent(true);
        m_browser->Navigate(body);
        break;
    case BodyForm::Archive:
        // The frame the notice shows over brings hq_cache\urgent.mht up to date.
        if (auto* frame = dynamic_cast<CMainFrame*>(parentWidget()))
            frame->FetchUrgentArchive();
        // Under a parent that is not the main frame nothing is fetched, and a copy already in the
        // cache is used. On failure the text control stays visible and the browser hidden.
        if (ShowArchive(AppGlobals().userFolder + "hq_cache\\urgent.mht")) {
            m_text->hide();
            m_browser->show();
            m_browser->SetSilent(true);
        }
        break;
    case BodyForm::Text: m_text->SetTextWithLinks(plat::DecodeText(950, body.c_str())); break;
    }
}

bool CUrgentNoticeDlg::ShowArchive(const std::string& path)
{
    std::string data;
    if (!plat::ReadWholeFile(path, data, size_t(CWebBrowser2::kMaxPageBytes)))
        return false;
    MimeArchive archive;
    if (!ReadMimeArchive(QByteArray::fromStdString(data), &archive))
        return false;
    // Images come from the archive only: every other picture is dropped.
    QString html = archive.html;
    static const QRegularExpression img(QStringLiteral(R"(<img\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    // Group 2 is the address between matching quotes. A tag with an unquoted src does not match,
    // leaves name empty and is dropped.
    static const QRegularExpression src(QStringLiteral(R"(src\s*=\s*(["'])(.*?)\1)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QTextDocument* doc = m_browser->document();
    QString out;
    qsizetype at = 0;
    int n = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(at, m.capturedStart() - at);
        // Moved past the tag before the lookup, so the continue for a missing picture removes the
        // tag but keeps the text around it.
        at = m.capturedEnd();
        QString tag = m.captured();
        const QRegularExpressionMatch s = src.match(tag);
        const std::string name = s.hasMatch() ? s.captured(2).toStdString() : std::string();
        const QByteArray* image = nullptr;
        // A picture matches by its full location, its bare file name, or a path ending in that
        // name. With a location ending in /logo.gif, img/logo.gif matches, but biglogo.gif does
        // not, since the character before the tail is not a slash. The strict size test keeps that
        // index in range. The first match wins.
        for (const auto& [loc, bytes] : archive.images) {
            const size_t slash = loc.find_last_of("/\\");
            const std::string tail = slash == std::string::npos ? loc : loc.substr(slash + 1);
            const bool endsWithTail = !tail.empty() && name.size() > tail.size() &&
                                      name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
                                      name[name.size() - tail.size() - 1] == '/';
            if (!name.empty() && (loc == name || name == tail || endsWithTail)) {
                image = &bytes;
                break;
            }
        }
        // A picture the archive does not hold is left out.
        if (!image)
            continue;
        // Keys count up from mht-image:0 for kept pictures only; a picture used by two tags is
        // stored under two keys.
        const QString key = QStringLiteral("mht-image:%1").arg(n++);
        doc->addResource(QTextDocument::ImageResource, QUrl(key), *image);
        // The offsets in s belong to tag as it was matched, so tag must not be changed before this
        // replace.
        tag.replace(s.capturedStart(), s.capturedLength(), QStringLiteral("src=\"%1\"").arg(key));
        out += tag;
    }
    // Adds what follows the last img tag; without such tags at is still 0 and this is the whole
    // page.
    out += html.mid(at);
    m_browser->setHtml(out);
    return true;
}
