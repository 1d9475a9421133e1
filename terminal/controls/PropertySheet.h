#pragma once
// The property sheet of the main frame's multi-page settings, with the
// installation's system mark written into its bottom-left corner, and the
// page base its pages derive from.

#include "platform/base/WinTypes.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"

#include <QDialog>
#include <QTabWidget>

// A page of a property sheet. The sheet initialises a page the first time
// it is shown (OnInitDialog, whose default fills the controls from the
// fields), checks it when the user leaves it or confirms the sheet
// (OnKillActive: the exchange with its range checks; a failure keeps the
// page) and, on OK, runs OnOK of the pages that were shown only.
class CPropertyPage : public plat::Dialog {
public:
    explicit CPropertyPage(const char* captionBig5 = "", QWidget* parent = nullptr);

    const char* Caption() const { return m_caption.c_str(); }
    bool WasShown() const { return m_initialised; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true) { m_modified = modified; }

    // The exchange between the controls and the fields.
    virtual void DoDataExchange(plat::DataExchange& dx) { (void)dx; }
    // Runs the exchange; false when a check failed (the field is selected).
    bool UpdateData(bool save);

    BOOL OnInitDialog() override;
    // The sheet shows the page; the first time it runs OnInitDialog.
    virtual BOOL OnSetActive();
    // The user leaves the page or confirms the sheet.
    virtual BOOL OnKillActive();
    // The sheet was confirmed (pages that were shown only).
    void OnOK() override {}
    // The sheet was cancelled.
    void OnCancel() override {}

protected:
    // Enter and Escape belong to the sheet.
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::string m_caption;
    bool m_initialised = false;
    bool m_modified = false;
};

class CMyPropertySheet : public QDialog {
public:
    // caption: display text (may be empty; the title is usually set later).
    CMyPropertySheet(const char* caption = "", QWidget* parent = nullptr, UINT firstPage = 0);

    // A CPropertyPage takes part in the checks; other widgets are shown as
    // they are.
    void AddPage(QWidget* page, const char* titleBig5);
    void AddPage(CPropertyPage* page) { AddPage(page, page ? page->Caption() : ""); }
    void SetTitle(const char* big5);
    int GetPageCount() const { return m_tabs->count(); }
    QTabWidget* tabs() const { return m_tabs; }
    void SetActivePage(int index) { m_tabs->setCurrentIndex(index); }
    int DoModal();

    // OK: the shown page is checked, then every shown page's OnOK runs and
    // the sheet closes with IDOK; a failed check keeps it open.
    void accept() override;
    void reject() override;

    // The mark as shown (display text); empty shows none.
    static QString MarkText();

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    CPropertyPage* PageAt(int index) const;
    void OnPageChanged(int index);

    QTabWidget* m_tabs;
    UINT m_firstPage;
    int m_current = -1;
    bool m_reverting = false;
};
