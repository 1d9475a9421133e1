/*
 * Carries the shared course of a ticked-row form: columns and rows are measured and filled, a
 * series is sent with the form locked, and its end is summed up. A derived form creates m_list
 * first, then calls AddColumns, and starts its row widths from m_titleWidths. SendSeries locks the
 * form and EndBusy unlocks it, so each path that ends a series has to reach EndBusy.
 */
#include "trading/account/TickedListForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>

#include <algorithm>

#include "platform/base/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "trading/formkit/FormState.h"
#include "trading/link/TradeText.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace tickedrows {

namespace {

constexpr COLORREF kListBlue = RGB(0, 0, 255);

std::string ListShown(const std::string& gbk)
{
    return gbk.empty() ? std::string() : std::string(ConvertToBig5Text(gbk.c_str()));
}

} // namespace

ListForm::ListForm(int templateId, int functionId, std::initializer_list<int> buttons)
    : formkit::FormBase(templateId), m_functionId(functionId), m_buttons(buttons)
{
}

bool ListForm::FirstUpdate()
{
    if (!formkit::FormBase::FirstUpdate())
        return false;
    SetFormTag(m_functionId);
    RestartIdleTimer();
    return true;
}

// Widths are appended to m_titleWidths, so a second call would lengthen it instead of replacing
// it.
void ListForm::AddColumns(const char* const* titles, const int* kinds, int count)
{
    const QFontMetrics metrics(m_list->GetHeader()->font());
    for (int c = 0; c < count; ++c) {
        const std::string shown = ListShown(titles[c]);
        m_titleWidths.push_back(metrics.horizontalAdvance(wtshell::DisplayText(titles[c])) + 12);
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        col.fmt = LVCFMT_CENTER;
        col.cx = m_titleWidths.back();
        col.pszText = shown.c_str();
        m_list->InsertColumn(c, &col);
        m_list->GetHeader()->SetColumnKind(c, kinds[c]);
    }
}

// Column 0 creates the row and the others write into it, so it must come first. widths needs at
// least count entries. A 60 pixel text with a row height of 20 asks for 60 + 12 + 20 = 92 in
// column 0, and 72 elsewhere.
void ListForm::PutRow(int row, const std::string* cells, int count, std::vector<int>& widths)
{
    const QFontMetrics metrics(m_list->font());
    const COLORREF back = wtshell::SchemeColour(4);
    for (int c = 0; c < count; ++c) {
        const std::string shown = ListShown(cells[c]);
        if (c == 0)
            m_list->InsertRow(row, shown.c_str(), kListBlue, back, 0);
        else
            m_list->SetCellText(row, c, shown.c_str(), kListBlue, back);
        widths[size_t(c)] = std::max(widths[size_t(c)], metrics.horizontalAdvance(wtshell::DisplayText(cells[c])) +
                                                              12 + (c == 0 ? m_list->GetRowHeight() : 0));
    }
}

void ListForm::SetColumnWidths(const std::vector<int>& widths)
{
    for (size_t c = 0; c < widths.size(); ++c)
        m_list->SetColumnWidth(int(c), widths[c]);
}

void ListForm::ShowBackground()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(1)));
    setPalette(pal);
    // Calls the derived form's layout, so the controls it moves must already exist.
    OnFormSize(width(), height());
}

void ListForm::SetBusy(bool busy)
{
    m_busy = busy;
    SetInputReady(!busy);
}

void ListForm::EnableButtons(bool enable)
{
    for (int id : m_buttons)
        EnableItem(id, enable);
}

void ListForm::EndBusy()
{
    SetBusy(false);
    EnableButtons(true);
    formkit::SetFormIdle(1);
}

// The form is locked before the first step, because a step may open a box and let further input
// in. The old failure text is cleared so it cannot show up in this summary.
After ListForm::SendSeries(int ticked, const std::function<Step(int row)>& step)
{
    SetBusy(true);
    EnableButtons(false);
    m_series.Begin(ticked);
    m_lastFailure.clear();
    return SendTicked(m_list, m_series, m_outstanding, ticked, step);
}

// True means a series was running, not that it has finished: while rows are still being sent,
// finish is not called.
bool ListForm::AbandonSeries(const std::function<void()>& finish)
{
    if (!m_series.Running())
        return false;
    if (m_series.AllSentFlag() && m_series.Abandon())
        finish();
    return true;
}

// Several rows may fail, but the text holds a single reason, the last one stored.
std::string ListForm::SeriesSummary(const char* head, const char* joint, const char* shortJoint) const
{
    std::string text = head;
    if (m_series.FailedCount() > 0 && !m_lastFailure.empty())
        text += std::string(formkit::BrokerJoint(joint, shortJoint)) + m_lastFailure;
    return text;
}

void ListForm::TickAll(int state)
{
    RestartIdleTimer();
    if (!formkit::FormIdle() || m_ticking)
        return;
    // Bars a nested call if ticking the rows leads back here.
    m_ticking = true;
    tickedrows::TickAll(m_list, state);
    m_ticking = false;
}

int ListForm::ListHeightAbove(int height, int buttonId, int gap) const
{
    QWidget* b = item(buttonId);
    const int bh = b ? b->height() : 26;
    // At height 400, gap 1, button height 26 and list top 32 the list gets 400 - 1 - 26 - 5 - 32 =
    // 336; a very low form still leaves it 40.
    return std::max(40, height - gap - bh - 5 - m_list->y());
}

void ListForm::PlaceButtons(int width, int height, int gap, std::initializer_list<int> ids)
{
    int fifth = 0;
    for (int id : ids) {
        // Counted even when the button is missing, so the others keep their places.
        ++fifth;
        if (QWidget* b = item(id))
            b->move(std::max(0, width * fifth / 5 - b->width()), height - gap - b->height());
    }
}

bool ListForm::eventFilter(QObject* watched, QEvent* event)
{
    // Deferred to the event loop, so the list finishes handling the click before OnRowPicked opens
    // boxes or changes rows. With this as context, the call is dropped if the form is destroyed
    // first.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick && !m_busy)
        QTimer::singleShot(0, this, [this] { OnRowPicked(); });
    return FormBase::eventFilter(watched, event);
}

} // namespace tickedrows
