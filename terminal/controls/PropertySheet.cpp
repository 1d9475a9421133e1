#include "terminal/controls/PropertySheet.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/core/AppGlobals.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CMyPropertySheet::CMyPropertySheet(const char* caption, QWidget* parent, UINT firstPage)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_firstPage(firstPage)
{
    SetTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(u"確定"_qs, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"1"_qs);
    auto* cancel = buttons->addButton(u"取消"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"2"_qs);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The mark's corner stays clear of the buttons.
    layout->addWidget(buttons, 0, Qt::AlignRight);
}

void CMyPropertySheet::AddPage(QWidget* page, const char* titleBig5)
{
    if (page)
        m_tabs->addTab(page, plat::DecodeText(950, titleBig5 ? titleBig5 : ""));
}

void CMyPropertySheet::SetTitle(const char* big5) { setWindowTitle(plat::DecodeText(950, big5 ? big5 : "")); }

int CMyPropertySheet::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CMyPropertySheet::showEvent(QShowEvent* e)
{
    if (m_firstPage < static_cast<UINT>(m_tabs->count()))
        m_tabs->setCurrentIndex(static_cast<int>(m_firstPage));
    QDialog::showEvent(e);
}

QString CMyPropertySheet::MarkText()
{
    // connect.cfg keeps the mark in the code's text, at most 20 bytes.
    const std::string& all = AppGlobals().systemMark;
    size_t cut = 0;
    while (cut < all.size()) {
        const int n = plat::CharBytes(936, all.c_str() + cut, static_cast<int>(all.size() - cut));
        if (n <= 0 || cut + n > 20)
            break;
        cut += n;
    }
    const std::string mark = all.substr(0, cut);
    if (mark.empty())
        return QString();
    return plat::DecodeText(950, ConvertText(mark.c_str()));
}

void CMyPropertySheet::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    const QString mark = MarkText();
    if (mark.isEmpty())
        return;
    QPainter p(this);
    CFont font;
    font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH, "\xB2\xD3\xA9\xFA\xC5\xE9"); // 細明體 in Big5
    p.setFont(font.qfont());
    p.setPen(plat::ToQColor(0x00505050));
    const QFontMetrics fm(font.qfont());
    p.drawText(8, height() - 24 + fm.ascent(), mark);
}
