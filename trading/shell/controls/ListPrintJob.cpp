/*
 * Runs a print job as a fixed sequence and fills it in for a list drawn as a grid. Run drives the
 * steps: PreparePrinting settles the printer and page range, BeginPrinting measures on that
 * device, PrintPage draws one page at a time and EndPrinting closes. The list job hands its layout
 * from step to step in members. PreparePrinting stores column edges in the list's own units,
 * BeginPrinting rescales them to the paper and derives the rows per page and page count, and
 * PrintPage reads the results, so it needs the two earlier steps to have succeeded.
 */
#include "trading/shell/controls/ListPrintJob.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "trading/shell/ShellEnv.h"

#include <QDateTime>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void ReportPrintFailure(const char* gbk)
{
    // The message is copied into a string before the caption is converted, so it does not depend
    // on what the second ConvertText call does with the first result.
    std::string text = ConvertText(gbk);
    MessageBoxA(nullptr, text.c_str(), ConvertText("打印"), MB_OK | MB_ICONEXCLAMATION);
}

int Dpi(CDC* dc)
{
    QPaintDevice* dev = dc && dc->painter() ? dc->painter()->device() : nullptr;
    return dev ? std::max(1, dev->logicalDpiY()) : 96;
}

// A negative height asks for a character height rather than a cell height. At 72 points to the
// inch, 12 points at 600 dpi give -100 and 9 points give -75.
void MakeFont(CFont& font, int points, int dpi)
{
    const int h = -int(std::lround(points * double(dpi) / 72.0));
    font.CreateFont(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
}

// Measures without drawing and puts the previous font back. The result is at least 1, so row
// heights built from it stay positive.
int TextHeight(CDC* dc, CFont& font, const char* text)
{
    CFont* old = dc->SelectObject(&font);
    CRect r(0, 0, 10000, 0);
    dc->DrawText(text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
    return std::max(1, int(r.Height()));
}

} // namespace

CPrintJob::CPrintJob() : m_docName(ConvertText("查询清单")) {}
CPrintJob::~CPrintJob() = default;

// The base steps draw nothing and let the job go on; a derived job overrides the ones it needs.
void CPrintJob::PrintPage(CDC*, int) {}
void CPrintJob::EndPrinting(CDC*) {}
bool CPrintJob::BeginPrinting(CDC*) { return true; }

bool CPrintJob::PreparePrinting()
{
    // A given printer skips the dialog, and the whole range from m_minPage to m_maxPage is taken.
    if (m_givenPrinter) {
        m_printer = m_givenPrinter;
        m_fromPage = m_minPage;
        m_toPage = m_maxPage;
        return true;
    }
    m_ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A zero range means that no pages were chosen, which the fromPage() > 0 test after the dialog
    // relies on.
    m_ownPrinter->setFromTo(0, 0);
    QPrintDialog dlg(m_ownPrinter.get());
    dlg.setMinMax(m_minPage, std::max(m_minPage, m_maxPage));
    if (dlg.exec() != QDialog::Accepted) return false;
    m_printer = m_ownPrinter.get();
    if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
        m_fromPage = m_printer->fromPage();
        m_toPage = m_printer->toPage();
    } else {
        m_fromPage = m_minPage;
        m_toPage = m_maxPage;
    }
    return true;
}

int CPrintJob::Run()
{
    m_pagesPrinted = 0;
    if (!PreparePrinting() || !m_printer) return kNothing;
    m_printer->setDocName(plat::DecodeText(950, m_docName.c_str()));
    // With the full page set, coordinates start at the paper's corner, so margins are left to the
    // job; the list job takes 10 mm in BeginPrinting.
    m_printer->setFullPage(true);
    QPainter painter;
    if (!painter.begin(m_printer)) {
        ReportPrintFailure("无法开始打印,请检查打印机设置。");
        return kFailed;
    }
    CDC dc(&painter);
    if (!BeginPrinting(&dc)) {
        // The painter is ended before the message appears, so the printer is not kept open while
        // the user reads it.
        painter.end();
        ReportPrintFailure("无法开始打印,请检查打印机设置。");
        return kFailed;
    }
    // Clamped after BeginPrinting, which may have lowered m_maxPage from its provisional value.
    // Asking for pages 5 to 9 of a 3-page job gives 3 to 3, one page. A range given backwards is
    // printed backwards.
    const int from = std::clamp(m_fromPage, 1, std::max(1, m_maxPage));
    const int to = std::clamp(m_toPage, 1, std::max(1, m_maxPage));
    const int step = from <= to ? 1 : -1;
    bool failed = false;
    // The exit test stands after the page is drawn, so it works in both directions and the last
    // page is included. newPage is skipped for the first page because painter.begin has already
    // opened it.
    for (int page = from;; page += step) {
        if (m_pagesPrinted > 0 && !m_printer->newPage()) {
            failed = true;
            break;
        }
        // Saving and restoring around the page keeps one page's fonts, pens and colours from
        // leaking into the next.
        const int saved = dc.SaveDC();
        PrintPage(&dc, page);
        dc.RestoreDC(saved);
        ++m_pagesPrinted;
        if (page == to) break;
    }
    // Runs after a failed page too, so that a successful BeginPrinting is matched by its closing
    // step.
    EndPrinting(&dc);
    if (failed) {
        // The abort has to come before the painter ends, since ending it normally completes the
        // job.
        m_printer->abort();
        painter.end();
        ReportPrintFailure("打印失败,打印作业已取消。");
        return kFailed;
    }
    // Errors can also surface when the job is closed, so the pages having been drawn is not enough
    // to answer kPrinted.
    if (!painter.end() || m_printer->printerState() == QPrinter::Error) {
        ReportPrintFailure("打印失败,打印作业已取消。");
        return kFailed;
    }
    return kPrinted;
}

// Row count, title and summary are taken now, while cell texts are read from the list during
// PrintPage. The list is not owned and must stay alive with its rows until Run returns.
CListPrintJob::CListPrintJob(CWtReportCtrl* list) : m_list(list)
{
    m_rows = list ? list->GetItemCount() : 0;
    if (list) {
        m_title = list->Title();
        m_printSummary = list->PrintSummary();
        m_summary = list->MoneySummary();
    }
    m_pageFormat = "第%d页 共%d页";
}

CListPrintJob::~CListPrintJob() = default;

// Rounds up and answers at least 1. With 40 rows at 20 a page, the plain list needs 59 / 20 = 2
// pages; with the summary, 45 rows count and 64 / 20 = 3. The 5 must match the rows PrintPage
// holds back on page 1.
int CListPrintJob::PageCount(int rows, int rowsPerPage, bool summary)
{
    if (rowsPerPage < 1) rowsPerPage = 1;
    const int n = summary ? rows + 5 : rows;
    return std::max(1, (n + rowsPerPage - 1) / rowsPerPage);
}

bool CListPrintJob::PreparePrinting()
{
    m_minPage = 1;
    if (!m_list || m_rows <= 0 || m_list->GetColumnCount() <= 0) return false;
    const CXHeaderCtrl* header = m_list->GetHeader();
    // Edges are running sums with one entry more than there are columns: widths 100, 50, 50 give
    // 0, 100, 150, 200. They are rebuilt for each run because BeginPrinting overwrites them with
    // page units.
    m_edges.assign(1, 0);
    m_formats.clear();
    m_headers.clear();
    for (int c = 0; c < header->GetItemCount(); ++c) {
        std::string text;
        header->GetItemText(c, &text, 127);
        m_headers.push_back(text);
        m_formats.push_back(header->GetItemFormat(c));
        m_edges.push_back(m_edges.back() + header->GetItemWidth(c));
    }
    if (m_edges.back() <= 0) return false;
    const QDateTime now = QDateTime::currentDateTime();
    char date[160];
    std::snprintf(date, sizeof date, "%s   %04d年%02d月%02d日 %02d:%02d", wtshell::ProductTitle().c_str(),
                  now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute());
    // Fixed once per job, so the pages carry the same time even if printing runs past the minute.
    m_dateLine = ConvertText(date);
    // The true page count depends on fonts measured on the chosen printer, so the dialog gets an
    // open upper bound that BeginPrinting later replaces.
    m_maxPage = 0xFFFF;
    return CPrintJob::PreparePrinting();
}

bool CListPrintJob::BeginPrinting(CDC* dc)
{
    QPaintDevice* dev = dc->painter()->device();
    const int dpi = Dpi(dc);
    MakeFont(m_gridFont, 12, dpi);
    MakeFont(m_titleFont, 12, dpi);
    MakeFont(m_footerFont, 9, dpi);
    const char* x = ConvertText("X");
    m_rowHeight = TextHeight(dc, m_gridFont, x) + 4;
    m_titleHeight = TextHeight(dc, m_titleFont, x) + 4;
    const int margin = int(std::lround(10.0 * dpi / 25.4));
    m_printable = CRect(margin, margin, dev->width() - margin, dev->height() - margin);
    if (m_printable.IsRectEmpty()) return false;
    const int total = m_edges.back();
    // Scaling the edges instead of the widths keeps rounding from adding up and makes the last
    // edge equal the printable width. Edges 0, 100, 150, 200 on a width of 4000 become 0, 2000,
    // 3000, 4000. The 64-bit product avoids overflow at high resolutions.
    for (int& e : m_edges) e = int(int64_t(e) * m_printable.Width() / total);
    // The footer holds the date line as it wraps across the width.
    CFont* old = dc->SelectObject(&m_footerFont);
    CRect fr(0, 0, m_printable.Width(), 0);
    dc->DrawText(m_dateLine.c_str(), -1, &fr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    dc->SelectObject(old);
    m_footerHeight = std::max(1, int(fr.Height())) + 2;
    // Column header, title block with its gap of 20, and footer come off first; one more row is
    // then left free. Height 6000 with row and title 104 and footer 77 leaves 5695, and 5695 / 105
    // - 1 = 53 rows.
    const int remaining = m_printable.Height() - m_rowHeight - (m_titleHeight + 20) - m_footerHeight;
    m_rowsPerPage = std::max(1, remaining / (m_rowHeight + 1) - 1);
    m_maxPage = PageCount(m_rows, m_rowsPerPage, m_printSummary != 0);
    m_fromPage = std::clamp(m_fromPage, 1, m_maxPage);
    m_toPage = std::clamp(m_toPage, 1, m_maxPage);
    return true;
}

// Draws a heading and three currency rows and moves y past them. Four rows plus a blank gap of
// m_rowHeight stay within the five rows that PageCount and PrintPage reserve.
void CListPrintJob::DrawSummary(CDC* dc, int& y)
{
    const int left = m_printable.left, width = m_printable.Width();
    const int cw = width / 5;
    CFont* old = dc->SelectObject(&m_gridFont);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    auto cell = [&](int col, const std::string& text, UINT align) {
        CRect r(left + col * cw, y, left + (col + 1) * cw, y + m_rowHeight + 1);
        dc->Rectangle(&r);
        CRect tr = r;
        tr.DeflateRect(4, 0);
        dc->DrawText(text.c_str(), -1, &tr, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    const char* heads[5] = {"币种", "余额", "可用", "资产", "盈亏"};
    for (int c = 0; c < 5; ++c) cell(c, ConvertText(heads[c]), DT_CENTER);
    y += m_rowHeight + 1;
    const char* names[3] = {"人民币", "美元", "港币"};
    for (int cur = 0; cur < 3; ++cur) {
        cell(0, ConvertText(names[cur]), DT_CENTER);
        for (int f = 0; f < 4; ++f) {
            char v[64];
            // Values are grouped by figure, then by currency: figure 1 for currency 1 is entry 3 *
            // 1 + 1 = 4.
            std::snprintf(v, sizeof v, "%.2f", m_summary.values[3 * f + cur]);
            cell(f + 1, v, DT_RIGHT);
        }
        y += m_rowHeight + 1;
    }
    y += m_rowHeight;
    if (oldBrush) dc->SelectObject(static_cast<CBrush*>(oldBrush));
    dc->SelectObject(old);
}

void CListPrintJob::PrintPage(CDC* dc, int page)
{
    // Set on each page because Run restores the drawing context after the previous one.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    CPen black(PS_SOLID, std::max(1, Dpi(dc) / 150), RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&black);
    const int left = m_printable.left, right = m_printable.left + m_edges.back();
    int y = m_printable.top;

    // Title block: the page text at the right, the list title at the left.
    char pageText[64];
    std::snprintf(pageText, sizeof pageText, m_pageFormat.c_str(), page, m_maxPage);
    const std::string pageShown = ConvertText(pageText);
    CFont* oldFont = dc->SelectObject(&m_titleFont);
    // Both texts may wrap, so they are measured first and the taller one decides where the table
    // starts.
    CRect pr(left, y, right, y);
    const int ph = dc->DrawText(pageShown.c_str(), -1, &pr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_RIGHT);
    CRect tr(left, y, right, y);
    const int th = dc->DrawText(m_title.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    CRect draw(left, y, right, y + ph);
    dc->DrawText(pageShown.c_str(), -1, &draw, DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX);
    draw = CRect(left, y, right, y + th);
    dc->DrawText(m_title.c_str(), -1, &draw, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    y += std::max(ph, th) + 20;

    const bool summary = m_printSummary != 0;
    if (summary && page == 1) DrawSummary(dc, y);

    // Column header row.
    dc->SelectObject(&m_gridFont);
    const int columns = int(m_headers.size());
    for (int c = 0; c < columns; ++c) {
        CRect r(left + m_edges[size_t(c)], y, left + m_edges[size_t(c) + 1], y + m_rowHeight + 1);
        CGdiObject* ob = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(&r);
        if (ob) dc->SelectObject(static_cast<CBrush*>(ob));
        dc->DrawText(m_headers[size_t(c)].c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    y += m_rowHeight + 1;

    // Rows of this page.
    int first = (page - 1) * m_rowsPerPage;
    int count = m_rowsPerPage;
    if (summary) {
        if (page == 1) count = std::max(0, m_rowsPerPage - 5);
        else first -= 5;
    }
    first = std::max(0, first);
    const int last = std::min(m_rows, first + count);
    for (int row = first; row < last; ++row) {
        for (int c = 0; c < columns; ++c) {
            const int x0 = left + m_edges[size_t(c)], x1 = left + m_edges[size_t(c) + 1];
            // A cell draws just its top and left lines. The right border closes each row and the
            // bottom line follows the last one, so neighbours do not draw a shared line twice.
            dc->MoveTo(x0, y);
            dc->LineTo(x1, y);
            dc->MoveTo(x0, y);
            dc->LineTo(x0, y + m_rowHeight + 1);
            CRect cr(x0 + 2, y, x1 - 4, y + m_rowHeight + 1);
            const std::string text = m_list ? m_list->GetCellText(row, c) : std::string();
            if (!text.empty()) dc->DrawText(text.c_str(), -1, &cr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        dc->MoveTo(right, y);
        dc->LineTo(right, y + m_rowHeight + 1);
        y += m_rowHeight + 1;
    }
    dc->MoveTo(left, y);
    dc->LineTo(right + 1, y);

    // Footer: the date line at the bottom.
    dc->SelectObject(&m_footerFont);
    CRect fr(left, m_printable.bottom - m_footerHeight, m_printable.right, m_printable.bottom);
    dc->DrawText(m_dateLine.c_str(), -1, &fr, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // The font and pen are deselected before the local pen goes out of scope.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}
