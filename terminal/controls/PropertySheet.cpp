/*
 * Runs a tabbed settings dialog whose pages are initialised late and checked when left. Each tab
 * change arrives at OnPageChanged, which asks the old page through OnKillActive and either goes
 * back to it or activates the new one. accept checks the current page and then tells the shown
 * pages to apply, while reject only tells them of the cancel. m_current is the page last
 * activated, -1 until the first show, and it decides which page is checked. The sheet also paints
 * the system mark at its bottom left.
 */
#include "terminal/controls/PropertySheet.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(const char* captionBig5, QWidget* parent)
    : plat::Dialog(parent), m_caption(captionBig5 ? captionBig5 : "")
{
    // A page lives inside the sheet's tabs, not as a window of its own.
    setWindowFlags(Qt::Widget);
}

// With save false the exchange fills the controls from the fields; with save true it reads them
// back and checks them.
bool CPropertyPage::UpdateData(bool save)
{
    plat::DataExchange dx;
    dx.dialog = this;
    dx.save = save;
    DoDataExchange(dx);
    return !dx.failed;
}

BOOL CPropertyPage::OnInitDialog()
{
    UpdateData(false);
    return TRUE;
}

BOOL CPropertyPage::OnSetActive()
{
    if (!m_initialised) {
        // Set before the call, so a nested activation cannot initialise the page twice. WasShown
        // reports this same flag.
        m_initialised = true;
        OnInitDialog();
    }
    return TRUE;
}

// The fields are written as soon as the page is left, before the sheet is confirmed. A page that
// must undo this on cancel does so in its own OnCancel.
BOOL CPropertyPage::OnKillActive() { return UpdateData(true) ? TRUE : FALSE; }

void CPropertyPage::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // An ignored key event passes on to the parent widget, which is how it reaches the sheet.
    case Qt::Key_Escape: e->ignore(); return;
    default: plat::Dialog::keyPressEvent(e);
    }
}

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
    connect(buttons, &QDialogButtonBox::accepted, this, &CMyPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMyPropertySheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMyPropertySheet::OnPageChanged);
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

// Null for a plain widget and for an index without a tab, so callers test the result before using
// it.
CPropertyPage* CMyPropertySheet::PageAt(int index) const { return dynamic_cast<CPropertyPage*>(m_tabs->widget(index)); }

void CMyPropertySheet::OnPageChanged(int index)
{
    // Adding the first tab already signals a change, before the sheet is visible; showEvent
    // activates the starting page instead.
    if (m_reverting || !isVisible())
        return;
    // The tab widget has switched by the time the signal arrives, so a refusal must switch back:
    // going from page 0 to 2 with a bad value on 0 returns to 0.
    if (CPropertyPage* was = PageAt(m_current); was && index != m_current && !was->OnKillActive()) {
        // The page that failed its check stays.
        m_reverting = true;
        m_tabs->setCurrentIndex(m_current);
        m_reverting = false;
        return;
    }
    m_current = index;
    if (CPropertyPage* page = PageAt(index))
        page->OnSetActive();
}

void CMyPropertySheet::accept()
{
    // Only the current page needs a check here, since the others were checked when they were left.
    if (CPropertyPage* page = PageAt(m_current); page && !page->OnKillActive())
        return;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (CPropertyPage* page = PageAt(i); page && page->WasShown())
            page->OnOK();
    QDialog::accept();
}

void CMyPropertySheet::reject()
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (CPropertyPage* page = PageAt(i); page && page->WasShown())
            page->OnCancel();
    QDialog::reject();
}

void CMyPropertySheet::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Later shows, such as after hiding the sheet, keep the page the user was on.
    if (m_current >= 0)
        return;
    // A first page beyond the last tab is ignored: 5 with three pages leaves the tab widget's own
    // choice.
    if (m_firstPage < static_cast<UINT>(m_tabs->count())) {
        m_reverting = true;
        m_tabs->setCurrentIndex(static_cast<int>(m_firstPage));
        m_reverting = false;
    }
    m_current = m_tabs->currentIndex();
    if (CPropertyPage* page = PageAt(m_current))
        page->OnSetActive();
}

QString CMyPropertySheet::MarkText()
{
    // connect.cfg keeps the mark in the code's text, at most 20 bytes.
    const std::string& all = AppGlobals().systemMark;
    size_t cut = 0;
    while (cut < all.size()) {
        const int n = plat::CharBytes(936, all.c_str() + cut, static_cast<int>(all.size() - cut));
        // Whole characters only: after 19 bytes a two-byte character would make 21, so the mark
        // ends at 19.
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
    // drawText takes the baseline, so the ascent is added to put the top of the text 24 pixels
    // above the bottom edge: height 400 and ascent 12 give 388.
    p.drawText(8, height() - 24 + fm.ascent(), mark);
}
