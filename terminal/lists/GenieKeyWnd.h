#pragma once
// The window base of the function trees: typing in it opens the keyboard
// genie with the typed character, once at a time. And the list control of
// the ranking and statistics lists, a class of its own.

#include "platform/wnd/Messages.h"
#include "platform/wnd/WndWidget.h"

#include <QTreeWidget>

class CGenieKeyWnd : public plat::WndWidget {
public:
    explicit CGenieKeyWnd(QWidget* parent = nullptr);

    // A character goes to the genie unless one opened here is running; TRUE
    // when the genie took it.
    virtual BOOL PreTranslateMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int GenieBusy() const { return m_genieBusy; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_genieBusy = 0;
};

// A list of rows and columns with no behaviour beyond the plain control.
class CSimpleListCtrl : public QTreeWidget {
public:
    explicit CSimpleListCtrl(QWidget* parent = nullptr) : QTreeWidget(parent) { setRootIsDecorated(false); }
};
