#pragma once
// The base of the two modeless list windows of the frame (ratings, index
// contributions): tabs over a sortable list of securities, "分析" and close
// buttons (and whatever the window puts before them); a double click or
// "分析" shows the row's security in the chart, and closing tells the frame.

#include "platform/ui/Dialog.h"

#include <initializer_list>

class CSimpleListCtrl;
class QHBoxLayout;
class QTabBar;

class CRankedListDlg : public plat::Dialog {
public:
    enum { IDC_LIST = 1398, IDC_TABS = 1399, IDC_ANALYSE = 1 };

    // frame: told with 167 when the window closes (null: the window ends as
    // a dialog). leading: widgets before the buttons.
    CRankedListDlg(HWND frame, int idd, const char16_t* caption, std::initializer_list<QWidget*> leading,
                   QWidget* parent);

    void OnCancel() override;
    void OnAnalyse();
    CSimpleListCtrl* List() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }

protected:
    // The timer the window runs (killed when it closes).
    void StartTimer(int id, UINT ms);
    virtual void OnColumnClick(int column) = 0;
    virtual void OnTabChanged(int tab) = 0;

    CSimpleListCtrl* m_list;
    QTabBar* m_tabs;
    QHBoxLayout* m_buttons;

private:
    HWND m_frame;
    int m_timer = 0;
};
