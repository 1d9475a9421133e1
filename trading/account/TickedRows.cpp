/*
 * Sends one request per ticked row of a list and marks each row when its answer arrives. Confirm
 * settles how many rows are to go, and SendTicked takes that count, runs the step on the rows and
 * queues the indexes sent in the caller's deque. For an answer, TakeOutstanding pops the oldest
 * index and MarkAnswer colours that row. The RequestSeries keeps the tally that decides when the
 * series is over.
 */
#include "trading/account/TickedRows.h"

#include "platform/base/WinTypes.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace tickedrows {

void TickAll(CWtReportCtrl* list, int state)
{
    const int rows = list->GetItemCount();
    // Counts the rows already in the wanted state: with 5 rows, state 1 and 5 checked, nothing is
    // touched or repainted.
    if (rows == 0 || (state ? list->CountCheckedRows() : list->CountUncheckedRows()) == rows)
        return;
    for (int r = 0; r < rows; ++r)
        list->SetCellCheck(r, 0, state);
    list->viewport()->update();
}

int Confirm(formkit::FormBase& form, CWtReportCtrl* list, const std::string& noneText, const std::string& manyText,
            bool& askEach)
{
    if (list->GetItemCount() == 0) {
        formkit::SetFormIdle(1);
        return 0;
    }
    const int ticked = list->CountCheckedRows();
    if (ticked == 0) {
        form.Box(noneText, 64);
        list->viewport()->update();
        formkit::SetFormIdle(1);
        return 0;
    }
    if (ticked == 1) {
        // Only this path writes askEach; with several rows the caller's value stands.
        askEach = true;
        return 1;
    }
    int answer = 0;
    form.Box(manyText, 32, "交易确认", 1, &answer);
    if (answer != IDOK) {
        list->viewport()->update();
        formkit::SetFormIdle(1);
        return 0;
    }
    return ticked;
}

After SendTicked(CWtReportCtrl* list, formkit::RequestSeries& series, std::deque<int>& outstanding, int ticked,
                 const std::function<Step(int row)>& step)
{
    outstanding.clear();
    int seen = 0;
    for (int r = 0; r < list->GetItemCount(); ++r) {
        if (!formkit::LinkConnected())
            break;
        if (list->GetCellCheck(r, 0) != 1)
            continue;
        ++seen;
        switch (step(r)) {
        case Step::Sent:
            // Its answer may come while the next one waits for the slot.
            outstanding.push_back(r);
            series.Sent();
            break;
        case Step::NotSent:
            list->HighlightRow(r);
            series.NotSent();
            break;
        case Step::Skipped:
            series.Skipped();
            break;
        }
    }
    // Rows the loop did not reach (the link went) are not part of it.
    for (; seen < ticked; ++seen)
        series.Skipped();
    // With ticked 5 and the link lost after 3 ticked rows, two were just counted as skipped, so
    // all 5 are accounted for here.
    series.AllSent();
    if (!formkit::LinkConnected())
        // What was sent will not be answered: the series ends here.
        return series.Abandon() ? After::Finish : After::Running;
    // Quiet means that every row was skipped, so there is nothing to report.
    if (series.TryEnd())
        return series.SentCount() + series.FailedCount() > 0 ? After::Finish : After::Quiet;
    return After::Running;
}

int TakeOutstanding(std::deque<int>& outstanding)
{
    if (outstanding.empty())
        return -1;
    const int row = outstanding.front();
    outstanding.pop_front();
    return row;
}

void MarkAnswer(CWtReportCtrl* list, formkit::RequestSeries& series, int row, bool ok)
{
    // A row of -1 marks nothing, but its answer is still counted.
    if (row >= 0) {
        if (ok)
            list->ShadeRow(row);
        else
            list->HighlightRow(row);
        list->RedrawRow(row);
    }
    series.Counted(ok);
}

} // namespace tickedrows
