#pragma once
// Printing a report list as a ruled table: the page loop of a print job
// without a document, and the list's job that lays out and prints its rows.

#include "platform/gdi/Gdi.h"
#include "trading/shell/controls/WtReportCtrl.h"

#include <memory>
#include <string>
#include <vector>

class QPrinter;

class CPrintJob {
public:
    enum Result { kPrinted = 1, kNothing = 0, kFailed = -1 };

    CPrintJob();
    virtual ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // Prints the pages the print dialog asks for. A job that cannot start
    // or is aborted on a page is reported to the user and answers kFailed;
    // one that has nothing to print or is cancelled answers kNothing.
    virtual int Run();
    virtual void PrintPage(CDC* dc, int page);
    virtual void EndPrinting(CDC* dc);
    virtual bool BeginPrinting(CDC* dc);
    // Runs the print dialog unless a printer was given.
    virtual bool PreparePrinting();

    // Prints to this printer without asking (a PDF file in tests); the job
    // does not own it.
    void SetPrinter(QPrinter* printer) { m_givenPrinter = printer; }
    QPrinter* printer() const { return m_printer; }
    int MaxPage() const { return m_maxPage; }
    int PagesPrinted() const { return m_pagesPrinted; }
    const std::string& DocumentName() const { return m_docName; }

protected:
    int m_minPage = 1;
    int m_maxPage = 0xFFFF;
    int m_fromPage = 1;
    int m_toPage = 0xFFFF;
    std::string m_docName;

private:
    QPrinter* m_givenPrinter = nullptr;
    QPrinter* m_printer = nullptr;
    std::unique_ptr<QPrinter> m_ownPrinter;
    int m_pagesPrinted = 0;
};

class CListPrintJob : public CPrintJob {
public:
    explicit CListPrintJob(CWtReportCtrl* list);
    ~CListPrintJob() override;

    void PrintPage(CDC* dc, int page) override;
    bool BeginPrinting(CDC* dc) override;
    bool PreparePrinting() override;

    int RowsPerPage() const { return m_rowsPerPage; }
    // Left edges of the columns on the page after scaling (last = width).
    const std::vector<int>& ColumnEdges() const { return m_edges; }
    const CRect& PrintableRect() const { return m_printable; }

    // Pages for rows at rowsPerPage, with the summary taking 5 rows of
    // page 1.
    static int PageCount(int rows, int rowsPerPage, bool summary);

private:
    void DrawSummary(CDC* dc, int& y);

    CWtReportCtrl* m_list;
    int m_rows = 0;
    std::string m_title, m_pageFormat, m_dateLine;
    CFont m_gridFont, m_titleFont, m_footerFont;
    std::vector<int> m_edges;
    std::vector<int> m_formats;
    std::vector<std::string> m_headers;
    int m_rowHeight = 0, m_titleHeight = 0, m_footerHeight = 0, m_rowsPerPage = 1;
    int m_printSummary = 0;
    FundSummary m_summary;
    CRect m_printable;
};
