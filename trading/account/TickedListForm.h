#pragma once
// The base of the forms that list rows with check boxes and send one
// request a ticked row (the seat designations, the call appointments): the
// list and its titles, the busy state and the buttons it turns off, the
// ticking, the series and its summary, the double click on a row and the
// buttons under the list.

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "trading/account/TickedRows.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/RequestSeries.h"

class CWtReportCtrl;

namespace tickedrows {

class ListForm : public formkit::FormBase {
public:
    bool Busy() const { return m_busy; }
    CWtReportCtrl* List() const { return m_list; }
    void TickAll(int state);

protected:
    // buttons: the ones turned off while the form is busy.
    ListForm(int templateId, int functionId, std::initializer_list<int> buttons);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What a double click on a row does (not while busy).
    virtual void OnRowPicked() = 0;

    // True once, the first time: the form tag set, the idle timer restarted.
    bool FirstUpdate();
    // The list's columns, centred, as wide as their titles (GBK).
    void AddColumns(const char* const* titles, const int* kinds, int count);
    // One row of GBK cells in the list's blue; widths grow to fit them.
    void PutRow(int row, const std::string* cells, int count, std::vector<int>& widths);
    void SetColumnWidths(const std::vector<int>& widths);
    // The scheme's form colour behind the controls, and the layout.
    void ShowBackground();

    void SetBusy(bool busy);
    void EnableButtons(bool enable);
    // Not busy, the buttons on, the forms idle.
    void EndBusy();
    // Busy with the buttons off, then step over the ticked rows.
    After SendSeries(int ticked, const std::function<Step(int row)>& step);
    // The answer in flight will not come: a running series ends, finished
    // once every row was sent. False when no series runs.
    bool AbandonSeries(const std::function<void()>& finish);
    // head, and the broker's reason when a row failed.
    std::string SeriesSummary(const char* head, const char* joint, const char* shortJoint) const;
    // The list's height down to the buttons (as tall as buttonId), which
    // stand gap above the bottom.
    int ListHeightAbove(int height, int buttonId, int gap) const;
    // The buttons right-aligned at the next fifths of width, gap above the
    // bottom.
    void PlaceButtons(int width, int height, int gap, std::initializer_list<int> ids);

    CWtReportCtrl* m_list = nullptr;
    bool m_busy = false;
    int m_functionId;
    std::vector<int> m_titleWidths;
    formkit::RequestSeries m_series;
    std::string m_lastFailure;
    std::deque<int> m_outstanding; // rows awaiting an answer, in send order

private:
    std::vector<int> m_buttons;
    bool m_ticking = false;
};

} // namespace tickedrows
