#pragma once
// The property sheet of the main frame's multi-page settings, with the
// installation's system mark written into its bottom-left corner.

#include "platform/base/WinTypes.h"

#include <QDialog>
#include <QTabWidget>

class CMyPropertySheet : public QDialog {
public:
    // caption: display text (may be empty; the title is usually set later).
    CMyPropertySheet(const char* caption = "", QWidget* parent = nullptr, UINT firstPage = 0);

    void AddPage(QWidget* page, const char* titleBig5);
    void SetTitle(const char* big5);
    int GetPageCount() const { return m_tabs->count(); }
    QTabWidget* tabs() const { return m_tabs; }
    int DoModal();

    // The mark as shown (display text); empty shows none.
    static QString MarkText();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QTabWidget* m_tabs;
    UINT m_firstPage;
};
