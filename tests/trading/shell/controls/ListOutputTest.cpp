#include "tests/trading/shell/ListDialogsFake.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "trading/shell/controls/ListExportDlg.h"

#include "ShellTestSupport.h"
#include "platform/fs/Path.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "tests/support/TempFolder.h"
#include "trading/shell/controls/ListPrintJob.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class ListOutput : public testing::Test {
protected:
    void SetUp() override
    {
        list.SetKeepText(1);
        const char* heads[] = {"code", "name", "amount"};
        for (const char* h : heads) {
            LVCOLUMN col;
            col.mask = LVCF_WIDTH | LVCF_TEXT;
            col.cx = 60;
            col.pszText = h;
            list.InsertColumn(list.GetColumnCount(), &col);
        }
        // The kinds decide how the spreadsheet writes a cell: the two columns of kind 2 are quoted
        // as text, while the third, of kind 3, keeps its numbers bare.
        list.GetHeader()->SetColumnKind(0, 2);
        list.GetHeader()->SetColumnKind(1, 2);
        list.GetHeader()->SetColumnKind(2, 3);
        // This hook and the next one capture the fixture, so TearDown must remove both before the
        // fixture is gone.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        shelltest::Openers().programs = [this](const std::string& program, const std::vector<std::string>& args) {
            started.push_back(program);
            startedArgs = args;
            return true;
        };
    }
    void TearDown() override
    {
        plat::SetMessageBoxHook({});
        shelltest::Openers().programs = {};
        shelltest::TestListDialogs().listExport = nullptr;
        // The function id is global and 3010 adds the funds summary to an export. Left set, it
        // would change the output of later tests.
        wtshell::SetCurrentFunctionId(0);
    }
    void AddRow(const char* a, const char* b, const char* c)
    {
        // Inserting at the current count appends. The first cell comes with the row, and the
        // others are set through the index returned.
        const int row = list.InsertRow(list.GetItemCount(), a, 0, 0xFFFFFF, 0);
        list.SetCellText(row, 1, b, 0xFFFFFFFF, 0xFFFFFFFF);
        list.SetCellText(row, 2, c, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    std::string WinPath(const char* name) const { return plat::ToWinPath((dir.path() / name).string()); }

    qortest::TempFolder dir;
    CWtReportCtrl list;
    std::vector<QString> boxes;
    std::vector<std::string> started;
    std::vector<std::string> startedArgs;
};

TEST_F(ListOutput, PlainTextAlignsColumnsWithEightSpaces)
{
    AddRow(" 600000 ", "abc", "12.50");
    AddRow("1", "longer name", "3");
    ASSERT_EQ(ExportListToPlainText(&list, WinPath("wt.txt")), 1);
    // Cells are trimmed, padded to the widest entry of their column and followed by eight spaces.
    // The second column is 11 wide because of "longer name", so "name" gets 7 + 8 spaces; "12.50"
    // in a column of width 6 gets 1 + 8.
    const std::string expected = "code" + std::string(2 + 8, ' ') + "name" + std::string(7 + 8, ' ') + "amount" +
                                 std::string(8, ' ') + "\r\n" + "600000" + std::string(8, ' ') + "abc" +
                                 std::string(8 + 8, ' ') + "12.50" + std::string(1 + 8, ' ') + "\r\n" + "1" +
                                 std::string(5 + 8, ' ') + "longer name" + std::string(8, ' ') + "3" +
                                 std::string(5 + 8, ' ') + "\r\n";
    EXPECT_EQ(dir.read("wt.txt"), expected);
}

TEST_F(ListOutput, SpreadsheetQuotesTextColumnsAndKeepsFormulasOut)
{
    AddRow("600000", "say \"hi\"", "12.50");
    AddRow("=1+1", "a\tb", "=cmd|x");
    AddRow("x", "y", "-3.5");
    ASSERT_EQ(ExportListToSpreadsheetText(&list, WinPath("wt.xls")), 1);
    // Text is written as ="...", which a spreadsheet takes as a string, with inner quotes doubled.
    // A tab inside a cell becomes a space, since tabs separate the cells. In the number column
    // 12.50 and -3.5 stay bare, but "=cmd|x" is no number and is quoted like text.
    const std::string expected = "=\"code\"\t=\"name\"\t=\"amount\"\t\r\n"
                                 "=\"600000\"\t=\"say \"\"hi\"\"\"\t12.50\t\r\n"
                                 "=\"=1+1\"\t=\"a b\"\t=\"=cmd|x\"\t\r\n"
                                 "=\"x\"\t=\"y\"\t-3.5\t\r\n";
    EXPECT_EQ(dir.read("wt.xls"), expected);
}

TEST_F(ListOutput, FundsViewWritesItsSummaryFirst)
{
    AddRow("a", "b", "1");
    std::string line = "RMB   " + std::string(6, ' ');
    // Builds fixed positions: 12 characters for the currency part, then five fields of 6 + 13 + 1
    // = 20, which makes 112, padded to 120 below.
    for (int i = 0; i < 5; ++i) line += "LABEL" + std::string(1, char('0' + i)) + std::string(13, ' ') + " ";
    line.resize(120, ' ');
    wtshell::SetFundsSummaryLines({line, line, line});
    wtshell::SetCurrentFunctionId(3010);
    ASSERT_EQ(ExportListToPlainText(&list, WinPath("f.txt")), 1);
    const std::string text = dir.read("f.txt");
    // rfind from position 0 can only match at the start, so this tests a prefix: three summary
    // lines, a rule of 103 dashes and an empty line, all before the list.
    EXPECT_EQ(text.rfind(line + "\r\n" + line + "\r\n" + line + "\r\n" + std::string(103, '-') + "\r\n\r\n", 0), 0u);
    ASSERT_EQ(ExportListToSpreadsheetText(&list, WinPath("f.xls")), 1);
    const std::string sheet = dir.read("f.xls");
    const std::string title = std::string("=\"") + ConvertText("币种") + "\"\t";
    EXPECT_EQ(sheet.rfind(title, 0), 0u);
    // The sheet cuts the line by position: the first six characters give the currency, and the 14
    // from position 12 give "LABEL0" with eight spaces.
    EXPECT_NE(sheet.find("=\"RMB   \"\t=\"" + line.substr(12, 14) + "\"\t"), std::string::npos);
}

TEST_F(ListOutput, WritersFailForAFileThatCannotBeMade)
{
    AddRow("a", "b", "1");
    // The parent folders do not exist and the writers do not create them, so opening the file
    // fails and 0 comes back.
    const std::string bad = WinPath("missing") + "\\sub\\wt.txt";
    EXPECT_EQ(ExportListToPlainText(&list, bad), 0);
    EXPECT_EQ(ExportListToSpreadsheetText(&list, bad), 0);
    EXPECT_EQ(ExportListToPlainText(nullptr, WinPath("n.txt")), 0);
}

TEST_F(ListOutput, DialogStartsOnTheSpreadsheetAndRefusesBlankPaths)
{
    CListExportDlg dlg;
    EXPECT_EQ(dlg.choice(), CListExportDlg::kSpreadsheet);
    EXPECT_TRUE(dlg.item(245)->isEnabled());
    EXPECT_TRUE(dlg.item(246)->isEnabled());
    EXPECT_FALSE(dlg.item(243)->isEnabled());
    EXPECT_FALSE(dlg.item(1144)->isEnabled());
    // The text path is filled in although its edit is disabled while the spreadsheet is chosen.
    EXPECT_EQ(static_cast<QLineEdit*>(dlg.item(243))->text(), QStringLiteral("c:\\wt.txt"));
    static_cast<QRadioButton*>(dlg.item(241))->click();
    EXPECT_EQ(dlg.choice(), CListExportDlg::kText);
    EXPECT_TRUE(dlg.item(243)->isEnabled());
    EXPECT_FALSE(dlg.item(245)->isEnabled());
    // Three blanks count as no file name, just like the empty path tried for the spreadsheet
    // below.
    static_cast<QLineEdit*>(dlg.item(243))->setText(QStringLiteral("   "));
    dlg.show();
    static_cast<QPushButton*>(dlg.item(IDOK))->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], wtshell::DisplayText("请输入TXT文件名!"));
    EXPECT_TRUE(dlg.isVisible());
    // A refused OK leaves the dialog open with its result still 0, so the test can go on with the
    // same dialog and correct the path.
    EXPECT_EQ(dlg.result(), 0);
    static_cast<QRadioButton*>(dlg.item(244))->click();
    static_cast<QLineEdit*>(dlg.item(245))->setText(QString());
    static_cast<QPushButton*>(dlg.item(IDOK))->click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], wtshell::DisplayText("请输入EXCEL电子表格文件名"));
    static_cast<QLineEdit*>(dlg.item(245))->setText(QStringLiteral("/tmp/x.xls"));
    static_cast<QPushButton*>(dlg.item(IDOK))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.sheetPath(), QStringLiteral("/tmp/x.xls"));
}

TEST_F(ListOutput, ProgramsStartOnlyAfterAnExportThatWorked)
{
    AddRow("a", "b", "1");
    struct Case {
        int choice;
        bool writable;
        const char* program;
    } cases[] = {
        {CListExportDlg::kText, true, "notepad"},
        {CListExportDlg::kSpreadsheet, true, "Excel"},
        {CListExportDlg::kText, false, nullptr},
        {CListExportDlg::kSpreadsheet, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << c.writable);
        started.clear();
        startedArgs.clear();
        boxes.clear();
        // The good name contains a space, which would show a path split into two arguments. The
        // bad one lies in folders that do not exist, so the export fails.
        const std::string path = (dir.path() / (c.writable ? "out file" : "no/such/out")).string();
        shelltest::TestListDialogs().listExport = [&](CListExportDlg& dlg) {
            dlg.setChoice(c.choice);
            dlg.setTextPath(QString::fromStdString(path));
            dlg.setSheetPath(QString::fromStdString(path));
            return IDOK;
        };
        // A failed export returns 0, raises one box and starts no program; a successful one starts
        // its program without a box.
        EXPECT_EQ(RunListOutput(&list), c.writable ? 1 : 0);
        if (c.writable) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], c.program);
            // The path is one argument, spaces and all.
            EXPECT_EQ(startedArgs, std::vector<std::string>{path});
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(started.empty());
            ASSERT_EQ(boxes.size(), 1u);
        }
    }
    // Cancel makes nothing.
    shelltest::TestListDialogs().listExport = [](CListExportDlg&) { return IDCANCEL; };
    started.clear();
    EXPECT_EQ(RunListOutput(&list), 0);
    EXPECT_TRUE(started.empty());
}

// Page count of a PDF as pdfinfo reads it; the tool is required.
int PdfPages(const std::string& path)
{
    // The quotes keep a path with spaces together, and 2>&1 brings error messages into the output,
    // so the failure below can print them.
    const std::string cmd = "pdfinfo '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // The output has been read to its end by now. A status other than 0 covers both a missing tool
    // and a file it could not read.
    const int rc = pclose(p);
    if (rc != 0) {
        ADD_FAILURE() << "pdfinfo (Debian package poppler-utils) failed or is missing: " << out;
        return -1;
    }
    const size_t at = out.find("Pages:");
    if (at == std::string::npos) return -1;
    // Skips the six characters of "Pages:"; atoi passes over the blanks before the number.
    return std::atoi(out.c_str() + at + 6);
}

// Adds a PDF printer to the list fixture. Page size and resolution are fixed, so the rows per page
// measured on a probe also hold for the prints that follow.
class ListPrinting : public ListOutput {
protected:
    std::unique_ptr<QPrinter> Pdf(const std::string& name)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setResolution(300);
        printer->setOutputFileName(QString::fromStdString((dir.path() / name).string()));
        return printer;
    }
    void Fill(int rows)
    {
        // Old rows go first, so the list holds exactly the number asked for, even after a probe or
        // an earlier case.
        list.DeleteAllRows();
        for (int i = 0; i < rows; ++i)
            AddRow(std::to_string(600000 + i).c_str(), "name", std::to_string(i * 1.25).c_str());
    }
    // Rows per page of this printer, from a job that lays the page out.
    int RowsPerPage()
    {
        // One row is enough, because the number of rows that fit follows from the page and not
        // from the list. The call replaces the list's content, so callers fill it afterwards.
        Fill(1);
        auto printer = Pdf("probe.pdf");
        CListPrintJob job(&list);
        job.SetPrinter(printer.get());
        // An EXPECT and not an ASSERT: a fatal assertion returns without a value, which a function
        // returning int does not allow.
        EXPECT_EQ(job.Run(), CPrintJob::kPrinted);
        return job.RowsPerPage();
    }
};

TEST_F(ListPrinting, TwoHundredFiftyRowsGiveTheirPageCount)
{
    const int perPage = RowsPerPage();
    // Stops before the division below if the layout gave nothing usable.
    ASSERT_GT(perPage, 10);
    Fill(250);
    auto printer = Pdf("list.pdf");
    CListPrintJob job(&list);
    job.SetPrinter(printer.get());
    ASSERT_EQ(job.Run(), CPrintJob::kPrinted);
    // Division rounded up: with 60 rows to a page, (250 + 59) / 60 gives 5, the last page holding
    // 10 rows.
    const int expected = (250 + perPage - 1) / perPage;
    EXPECT_EQ(job.MaxPage(), expected);
    EXPECT_EQ(job.PagesPrinted(), expected);
    EXPECT_EQ(PdfPages((dir.path() / "list.pdf").string()), expected);
    // Keeps a copy for viewing. Overwriting is needed because the file of an earlier run would
    // otherwise make the copy throw.
    std::filesystem::copy_file(dir.path() / "list.pdf", shelltest::ScreenshotPath("report_list_print.pdf"),
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ListPrinting, PageBoundariesWithAndWithoutTheSummary)
{
    const int r = RowsPerPage();
    struct Case {
        int rows;
        int summary;
        // The summary takes the space of five rows. So r - 5 rows just fill one page, r - 4 spill
        // onto a second, and 2 * r - 5 fill exactly two.
        int pages;
    } cases[] = {{r, 0, 1}, {r + 1, 0, 2}, {r - 5, 1, 1}, {r - 4, 1, 2}, {2 * r - 5, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, summary " << c.summary);
        Fill(c.rows);
        list.SetExportOption(c.summary);
        const std::string name = "p" + std::to_string(c.rows) + "_" + std::to_string(c.summary) + ".pdf";
        auto printer = Pdf(name);
        CListPrintJob job(&list);
        job.SetPrinter(printer.get());
        ASSERT_EQ(job.Run(), CPrintJob::kPrinted);
        EXPECT_EQ(job.MaxPage(), c.pages);
        EXPECT_EQ(PdfPages((dir.path() / name).string()), c.pages);
    }
    list.SetExportOption(0);
}

TEST_F(ListPrinting, ColumnsFillThePrintableWidthInProportion)
{
    Fill(3);
    list.GetHeader()->SetItemWidth(0, 50);
    list.GetHeader()->SetItemWidth(1, 100);
    list.GetHeader()->SetItemWidth(2, 50);
    auto printer = Pdf("w.pdf");
    CListPrintJob job(&list);
    job.SetPrinter(printer.get());
    ASSERT_EQ(job.Run(), CPrintJob::kPrinted);
    // Three columns have four edges. The widths 50, 100 and 50 add up to 200, so the edges lie at
    // 0, 50, 150 and 200 parts of 200: for a width of 2000 that is 0, 500, 1500 and 2000.
    const int w = job.PrintableRect().Width();
    ASSERT_EQ(job.ColumnEdges().size(), 4u);
    EXPECT_EQ(job.ColumnEdges()[1], 50 * w / 200);
    EXPECT_EQ(job.ColumnEdges()[2], 150 * w / 200);
    EXPECT_EQ(job.ColumnEdges()[3], w);
}

TEST_F(ListPrinting, NothingToPrintAndAFailingPrinter)
{
    auto printer = Pdf("none.pdf");
    CListPrintJob empty(&list);
    empty.SetPrinter(printer.get());
    // The list has no rows yet. This and a null list both end as kNothing without a box, unlike
    // the failing printer below.
    EXPECT_EQ(empty.Run(), CPrintJob::kNothing);
    CListPrintJob none(nullptr);
    none.SetPrinter(printer.get());
    EXPECT_EQ(none.Run(), CPrintJob::kNothing);
    EXPECT_TRUE(boxes.empty());

    Fill(5);
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    // The folders do not exist, so the printer cannot open its output. The job must report kFailed
    // and tell the user in a single box.
    broken.setOutputFileName(QString::fromStdString((dir.path() / "no" / "such" / "x.pdf").string()));
    CListPrintJob job(&list);
    job.SetPrinter(&broken);
    EXPECT_EQ(job.Run(), CPrintJob::kFailed);
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
