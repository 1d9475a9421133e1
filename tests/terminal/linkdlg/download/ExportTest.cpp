// The export dialogs over a generated program folder with years of day
// history: file names, date and separator rules, the files written against
// a table computed independently from the day files (day_table.py), write
// failures, and the settings kept in user.ini.

#include "tests/terminal/linkdlg/LinkDialogsMarket.h"

#include "terminal/market/PriceRules.h"
#include "terminal/link/download/BatchExporter.h"
#include "terminal/linkdlg/download/BatchExportDlg.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"

#include <QComboBox>
#include <QProcess>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

// Checks the naming, date and separator rules as plain functions, then drives both export dialogs
// with no user present. ExportTest generates day files in a temporary program folder and keeps the
// store's number of each generated security in numbers; Prepare loads those into a batch dialog
// through a replaced picker. OnExport then writes below the out folder, and PythonTable supplies
// the expected text from a separate script that reads the same day files. Message boxes are
// collected in boxes, and answer decides the reply. The picker and file chooser hooks are static,
// so they have to be cleared after each test.
TEST(ExportRules, FileNamesDatesAndSeparators)
{
    // YY becomes SH for market 1 and SZ for market 0, and XXXXXX becomes the code. Repeated
    // placeholders are replaced too, so XXXXXX_YY_XXXXXX_YY.csv with 000002 gives
    // 000002_SZ_000002_SZ.csv. A rule without placeholders is taken as it stands, which gives
    // different securities the same file name.
    struct NameCase {
        const char* rule;
        const char* code;
        int market;
        const char* want;
    };
    // An empty result is how a refusal is reported. A slash or backslash is refused whether it
    // comes from the code or from the rule, and even without dots, as in sub\XXXXXX.TXT.
    const NameCase names[] = {
        {"YYXXXXXX.TXT", "600000", 1, "SH600000.TXT"},
        {"YYXXXXXX.TXT", "000001", 0, "SZ000001.TXT"},
        {"XXXXXX_YY_XXXXXX_YY.csv", "000002", 0, "000002_SZ_000002_SZ.csv"},
        {"day.txt", "600000", 1, "day.txt"},
        // Codes and rules that would leave the export folder give no name.
        {"YYXXXXXX.TXT", "..\\..\\", 1, ""},
        {"YYXXXXXX.TXT", "60/000", 1, ""},
        {"..\\XXXXXX.TXT", "600000", 1, ""},
        {"sub\\XXXXXX.TXT", "600000", 1, ""},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(ExportFileName(c.rule, c.code, c.market), c.want) << c.rule << " " << c.code;

    struct DateCase {
        int rule;
        const char* want;
    };
    // Rules 0 to 2 join with slashes, 3 to 5 with dashes and 6 to 8 with nothing; each group runs
    // month first, year first, day first. Rule 4 is therefore the second of the dash group,
    // 2007-03-15. The numbers just outside the range, 9 and -1, give empty text.
    const DateCase dates[] = {{0, "03/15/2007"}, {1, "2007/03/15"}, {2, "15/03/2007"}, {3, "03-15-2007"},
                              {4, "2007-03-15"}, {5, "15-03-2007"}, {6, "03152007"},   {7, "20070315"},
                              {8, "15032007"},   {9, ""},           {-1, ""}};
    for (const DateCase& c : dates)
        EXPECT_EQ(ExportDateText(20070315, c.rule), c.want) << c.rule;

    EXPECT_STREQ(ExportSeparator(0), ",");
    EXPECT_STREQ(ExportSeparator(1), ";");
    EXPECT_STREQ(ExportSeparator(2), "\t");
    EXPECT_STREQ(ExportSeparator(3), " ");
    // Index 7 stands for no separator of its own and falls back to the tab, the same as index 2.
    EXPECT_STREQ(ExportSeparator(7), "\t");
    EXPECT_EQ(ExportFolderWithSlash("D:\\out"), "D:\\out\\");
    // A folder that already ends in a backslash must not get a second one.
    EXPECT_EQ(ExportFolderWithSlash("D:\\out\\"), "D:\\out\\");
}

// Adds generated day history to the market fixture, plus the helpers that prepare a batch export
// and compute what its files must contain.
class ExportTest : public linktools::MarketFixture {
protected:
    void SetUp() override
    {
        MarketFixture::SetUp();
        marketgen::HistoryOptions h;
        h.dayCount = 400;
        h.maxSecurities = 6;
        written = marketgen::WriteHistory(HistoryConfig().historyRoot, folder.winPath(), market.market(), h);
        // Later tests index numbers up to 3 and count the exported files, so a generator that
        // wrote too little has to fail here rather than there.
        ASSERT_GE(written.securities.size(), 10u);
        for (const StockRecord* w : written.securities) {
            // The dialogs work with the store's own numbers, so each generated record is looked up
            // again by code and market. Taking exactly six characters means the code needs no
            // terminator in the record.
            StockRecord* r = store->FindStock(std::string(w->code, 6).c_str(), w->market);
            ASSERT_NE(r, nullptr);
            numbers.push_back(store->GetNumberOf(r));
        }
    }
    void TearDown() override
    {
        // The picker lambda holds the fixture's this pointer and the chooser lambda refers to a
        // test's locals. Left in place, either would point at dead objects in the next test.
        CBatchExportDlg::SecurityPicker() = nullptr;
        CExportDataDlg::SaveFileChooser() = nullptr;
        MarketFixture::TearDown();
    }
    // Sets the batch dialog up for an export of the given securities.
    void Prepare(CBatchExportDlg& dlg, const std::string& exportFolder, int separator, int dateRule, bool title)
    {
        // The user folder has to be known before OnInitDialog, which loads the saved settings from
        // it. The controls are set afterwards, since loading would overwrite them.
        dlg.userFolder = folder.winPath();
        dlg.OnInitDialog();
        dlg.SetDlgItemText(CBatchExportDlg::IDC_FOLDER, exportFolder.c_str());
        qobject_cast<QComboBox*>(dlg.item(CBatchExportDlg::IDC_SEPARATOR))->setCurrentIndex(separator);
        qobject_cast<QComboBox*>(dlg.item(CBatchExportDlg::IDC_DATE_RULE))->setCurrentIndex(dateRule);
        // Adjustment is on by default, but PythonTable holds unadjusted prices, so it is switched
        // off here. A test that wants it checks the box again after Prepare.
        dlg.CheckDlgButton(CBatchExportDlg::IDC_EXACT_RIGHTS, BST_UNCHECKED);
        dlg.CheckDlgButton(CBatchExportDlg::IDC_TITLE, title ? BST_CHECKED : BST_UNCHECKED);
        // Stands in for the selection dialog. The securities are handed over in the order of
        // numbers, and the write failure test relies on the export keeping that order.
        CBatchExportDlg::SecurityPicker() = [this](QWidget*, std::vector<int16_t>* chosen) {
            *chosen = numbers;
            chosen->push_back(numbers[0]); // chosen twice, listed once
            return true;
        };
        dlg.OnAdd();
    }
    // The independent table of a listed security; one run of the script
    // gives those of every listed security for a date rule and separator.
    std::string PythonTable(const StockRecord* r, int dateRule, const char* sep)
    {
        // The key is the rule number followed by the separator, for example "7" plus a tab. The
        // reference stays valid while the vector is filled because nothing else is inserted into
        // the map meanwhile.
        std::vector<std::string>& tables = m_tables[std::to_string(dateRule) + sep];
        if (tables.empty()) {
            QStringList args{QString::fromStdString((qortest::SourceDir() / "tests/terminal/linkdlg/download/day_table.py").string()),
                             QString::number(dateRule), QString::fromLatin1(sep)};
            // Each security adds three arguments: day file path, price divisor and decimals. A
            // price unit of 0.001 lies below 0.005 and passes 1000, while 0.01 passes 100. The
            // threshold sits between the two units, so float rounding cannot pick the wrong one.
            for (int16_t n : numbers) {
                const StockRecord* s = store->GetStock(n);
                args << QString::fromStdString(plat::ToNativePath(GetDayFilePath(s)))
                     << QString::number(GetDayPriceUnit(s) < 0.005f ? 1000 : 100)
                     << QString::number(GetPriceDecimals(s) == 3 ? 3 : 2);
            }
            QProcess py;
            py.start("python3", args);
            // These are EXPECT checks because a fatal ASSERT returns without a value and cannot be
            // used in a function that returns a string.
            EXPECT_TRUE(py.waitForFinished(30000));
            EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
            const std::string out = py.readAllStandardOutput().toStdString();
            // Form feeds stand between the tables, one fewer than there are tables. For "a\fb" the
            // first pass stores a and moves on to position 2; the second finds no separator,
            // stores b and stops. Empty output still stores one empty table, so a failed run is
            // not started again for the same key.
            for (size_t at = 0;;) {
                const size_t end = out.find('\f', at);
                tables.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
                if (end == std::string::npos)
                    break;
                at = end + 1;
            }
            EXPECT_EQ(tables.size(), numbers.size());
        }
        // Tables come back in the order the arguments went out, so a security's position in
        // numbers is also its table's index. An unlisted one gets the index numbers.size(), which
        // is past the last table and yields the marker text.
        const auto at = std::find(numbers.begin(), numbers.end(), store->GetNumberOf(r));
        const size_t i = size_t(at - numbers.begin());
        return i < tables.size() ? tables[i] : std::string("(not listed)");
    }
    // A missing file reads as empty text, so a comparison with a real table fails instead of the
    // read.
    std::string Exported(const std::string& relative) { return folder.exists(relative) ? folder.read(relative) : ""; }
    // Spells out by hand what the default rule YYXXXXXX.TXT produces. Prepare leaves the rule
    // control alone, so the exported files carry these names.
    static std::string FileName(const StockRecord* r)
    {
        return std::string(r->market == 0 ? "SZ" : "SH") + std::string(r->code, 6) + ".TXT";
    }

    // The generator's own account of what it wrote: securities, bars and capital changes, used to
    // choose test subjects.
    marketgen::HistoryWritten written;
    // Store numbers of the generated securities; the order is shared by the picker, the script
    // arguments and the exported files.
    std::vector<int16_t> numbers;

private:
    std::map<std::string, std::vector<std::string>> m_tables;
};

TEST_F(ExportTest, ExportedDayBarsMatchATableComputedFromTheDayFiles)
{
    struct Case {
        int separator;
        int dateRule;
        const char* sep;
    };
    // The third member has to be the character that the separator index selects, since the dialog
    // gets the index and the script gets the character.
    for (const Case& c : {Case{2, 7, "\t"}, Case{0, 2, ","}, Case{3, 4, " "}}) {
        SCOPED_TRACE(c.dateRule);
        // Output of the previous round is removed, or a file that was not rewritten could be taken
        // for a fresh one.
        fs::remove_all(folder.path() / "out");
        CBatchExportDlg dlg;
        // Typed without its trailing backslash.
        Prepare(dlg, folder.winPath() + "out", c.separator, c.dateRule, false);
        // The picker returned one number twice, so equal sizes here prove that the duplicate was
        // dropped.
        ASSERT_EQ(dlg.Securities().size(), numbers.size());
        boxes.clear();
        dlg.OnExport();
        ASSERT_EQ(boxes.size(), 1u);
        // The box text is turned back into code page 950 bytes to be compared with what
        // ConvertText returns.
        EXPECT_EQ(plat::EncodeText(950, boxes[0]),
                  ConvertText(("共导出成功" + std::to_string(numbers.size()) + "个文件.请检查").c_str()));
        EXPECT_EQ(dlg.ExportedFiles(), int(numbers.size()));
        for (int16_t n : numbers) {
            const StockRecord* r = store->GetStock(n);
            const std::string got = Exported("out/" + FileName(r));
            const std::string want = PythonTable(r, c.dateRule, c.sep);
            // Guards the comparison below: without a table of real length, a missing export and an
            // empty script result would count as equal.
            ASSERT_GT(want.size(), 1000u) << r->code;
            EXPECT_EQ(got, want) << r->code;
        }
    }
}

TEST_F(ExportTest, TitleLinesAndASecurityWithoutHistory)
{
    // A security without a day file still gets its file, with titles only.
    StockRecord* bare = nullptr;
    // Takes the first security among indexes 100 to 199 of market 0 that has no day file on disk.
    for (int i = 100; i < 200 && !bare; ++i) {
        StockRecord* r = Stock(0, i);
        if (r && !folder.exists("vipdoc/sz/lday/sz" + std::string(r->code, 6) + ".day"))
            bare = r;
    }
    ASSERT_NE(bare, nullptr);
    CBatchExportDlg dlg;
    Prepare(dlg, folder.winPath() + "out\\", 2, 7, true);
    dlg.AddSecurities({store->GetNumberOf(bare)});
    // The list shows the name as the table holds it (display script).
    const QTreeWidget* list = dlg.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->topLevelItemCount(), 0);
    // The security added last is the last row. Its name is bounded by the field size, as a full
    // field may have no terminator.
    EXPECT_EQ(plat::EncodeText(950, list->topLevelItem(list->topLevelItemCount() - 1)->text(1)),
              std::string(bare->name, strnlen(bare->name, sizeof bare->name)));
    dlg.OnExport();
    EXPECT_EQ(dlg.ExportedFiles(), int(numbers.size()) + 1);

    const StockRecord* first = store->GetStock(numbers[0]);
    const std::string code(first->code, 6), name(first->name, strnlen(first->name, sizeof first->name));
    char columns[200];
    // The widths pad the unconverted text and count bytes, so the heading has to be formatted
    // first and converted afterwards; the other order could shift the columns.
    std::snprintf(columns, sizeof columns, "%10s\t%8s\t%8s\t%8s\t%8s\t%10s\t%10s", "日期", "开盘", "最高", "最低", "收盘",
                  "成交量", "成交额");
    const std::string head = code + " " + name + " 日线\r\n" + ConvertText(columns) + "\r\n";
    const std::string got = Exported("out/" + FileName(first));
    ASSERT_GT(got.size(), head.size());
    EXPECT_EQ(got.substr(0, head.size()), head);
    // After the title line and the column line, the file must go on exactly as an export without
    // titles would.
    EXPECT_EQ(got.substr(head.size()), PythonTable(first, 7, "\t"));

    const std::string bareFile = Exported("out/" + FileName(bare));
    // The title line is skipped up to its line end. What remains has to be the column line alone,
    // with no bar after it.
    EXPECT_EQ(bareFile.substr(bareFile.find("\r\n") + 2), ConvertText(columns) + std::string("\r\n"));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenAsksAndTheOthersAreUnaffected)
{
    const StockRecord* blocked = store->GetStock(numbers[2]);
    const std::string old = "an older export\r\n";
    // Both replies to the same failure are tried: OK skips the file and goes on, Cancel ends the
    // export there.
    for (int answerWith : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answerWith);
        fs::remove_all(folder.path() / "out");
        // The third file's name is taken by a folder: its write fails.
        fs::create_directories(folder.path() / "out" / FileName(blocked) / "inner");
        folder.write("out/" + FileName(store->GetStock(numbers[3])), old);
        int questions = 0;
        // The low four bits of the type hold the button set. Only the OK/Cancel question is
        // counted and gets the reply under test; other boxes, such as the closing summary, are
        // answered with OK.
        answer = [&](const QString& text, UINT type) {
            if ((type & 0xF) == MB_OKCANCEL) {
                ++questions;
                EXPECT_TRUE(plat::EncodeText(950, text).rfind(ConvertText("文件创建错误:\n"), 0) == 0);
                return answerWith;
            }
            return IDOK;
        };
        CBatchExportDlg dlg;
        Prepare(dlg, folder.winPath() + "out", 2, 7, false);
        dlg.OnExport();
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(fs::is_directory(folder.path() / "out" / FileName(blocked)));
        EXPECT_EQ(Exported("out/" + FileName(store->GetStock(numbers[0]))), PythonTable(store->GetStock(numbers[0]), 7, "\t"));
        if (answerWith == IDOK) {
            // OK loses just the blocked file, so the fourth security's older export is replaced by
            // a full new table.
            EXPECT_EQ(dlg.ExportedFiles(), int(numbers.size()) - 1);
            EXPECT_EQ(Exported("out/" + FileName(store->GetStock(numbers[3]))),
                      PythonTable(store->GetStock(numbers[3]), 7, "\t"));
        } else {
            // Stopped there: the later file keeps its older content whole.
            EXPECT_EQ(dlg.ExportedFiles(), 2);
            EXPECT_EQ(Exported("out/" + FileName(store->GetStock(numbers[3]))), old);
        }
        // Nothing half-written is left beside the files.
        for (const auto& e : fs::directory_iterator(folder.path() / "out"))
            EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos);
    }
}

TEST_F(ExportTest, ExactRightsAdjustsTheBarsBeforeAnExRightsDay)
{
    // The adjustment needs the capital changes in the store; with none loaded, the adjusted export
    // would equal the raw one.
    ASSERT_GT(store->BaseInfo()->LoadCapitalChanges(), 0);
    // A listed security with an ex-rights record inside its history.
    const StockRecord* adjusted = nullptr;
    for (const CapitalChangeRecord& c : written.changes) {
        if (c.category != 1)
            continue;
        for (int16_t n : numbers) {
            const StockRecord* r = store->GetStock(n);
            // The change must lie strictly between the first and last generated day, so that there
            // are bars on both sides of it. Indexes are left out, and the first match is kept.
            if (!adjusted && r->market == c.market && std::strncmp(r->code, c.code, 6) == 0 && !IsIndexStock(r) &&
                c.date > written.day[0].front().date && c.date < written.day[0].back().date)
                adjusted = r;
        }
    }
    ASSERT_NE(adjusted, nullptr);
    CBatchExportDlg dlg;
    Prepare(dlg, folder.winPath() + "out", 2, 7, false);
    dlg.CheckDlgButton(CBatchExportDlg::IDC_EXACT_RIGHTS, BST_CHECKED);
    dlg.OnExport();
    const std::string got = Exported("out/" + FileName(adjusted));
    const std::string raw = PythonTable(adjusted, 7, "\t");
    ASSERT_FALSE(got.empty());
    ASSERT_NE(got, raw);
    // Forward adjustment keeps the latest bars and their dates, and changes
    // only prices of the days before the change.
    auto lines = [](const std::string& text) {
        // Splits at CR LF and drops the line ends. Text after the last line end is not returned,
        // so each entry is a complete line.
        std::vector<std::string> v;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            v.push_back(text.substr(at, end - at));
        return v;
    };
    const std::vector<std::string> a = lines(got), b = lines(raw);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.back(), b.back());
    // Date rule 7 writes eight digits, so the first eight characters are the whole date.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].substr(0, 8), b[i].substr(0, 8));
}

TEST_F(ExportTest, CancelDuringTheExportOnlyStopsIt)
{
    CBatchExportDlg dlg;
    Prepare(dlg, folder.winPath() + "out", 2, 7, false);
    // The close request waits in the queue; the export handles it before
    // its first security.
    QMetaObject::invokeMethod(&dlg, [&] { dlg.OnCancel(); }, Qt::QueuedConnection);
    boxes.clear();
    dlg.OnExport();
    EXPECT_EQ(dlg.ExportedFiles(), 0);
    // A result of 0 means the dialog is still open: while an export runs, cancel just asks it to
    // stop.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(dlg.Exporting());
    EXPECT_TRUE(dlg.item(IDOK)->isEnabled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plat::EncodeText(950, boxes[0]), ConvertText("共导出成功0个文件.请检查"));
    EXPECT_FALSE(folder.exists("out/" + FileName(store->GetStock(numbers[0]))));
    // Once idle, cancel closes the dialog.
    dlg.OnCancel();
    EXPECT_EQ(dlg.result(), IDCANCEL);
}

TEST_F(ExportTest, MissingInputsAreReportedAndTheExportDoesNotStart)
{
    struct Case {
        const char* folder;
        const char* rule;
        bool securities;
        const char* message;
    };
    // Each case leaves out one input, and blanks count as missing. The message has to name that
    // input, and it is the one box shown.
    const Case cases[] = {
        {"  ", "YYXXXXXX.TXT", true, "请输入导出目录!"},
        {"D:\\out", " ", true, "请输入文件名规则!"},
        {"D:\\out", "YYXXXXXX.TXT", false, "请添加股票!"},
    };
    for (const Case& c : cases) {
        CBatchExportDlg dlg;
        dlg.userFolder = folder.winPath();
        dlg.OnInitDialog();
        dlg.SetDlgItemText(CBatchExportDlg::IDC_FOLDER, c.folder);
        dlg.SetDlgItemText(CBatchExportDlg::IDC_RULE, c.rule);
        if (c.securities)
            dlg.AddSecurities(numbers);
        boxes.clear();
        dlg.OnExport();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(plat::EncodeText(950, boxes[0]), ConvertText(c.message));
        EXPECT_EQ(dlg.ExportedFiles(), 0);
    }
}

TEST_F(ExportTest, SettingsAreReadAndKeptWhenTheDialogCloses)
{
    const std::string ini = folder.winPath() + "user.ini";
    {
        // With nothing saved yet, these are the built-in defaults, including a folder named export
        // below the user folder.
        const ExportSettings d = LoadExportSettings(folder.winPath());
        EXPECT_EQ(d.folder, folder.winPath() + "export");
        EXPECT_EQ(d.fileNameRule, "YYXXXXXX.TXT");
        EXPECT_EQ(d.separator, 2);
        EXPECT_EQ(d.dateRule, 0);
        EXPECT_TRUE(d.makeTitle);
        EXPECT_TRUE(d.exactRights);
    }
    CBatchExportDlg dlg;
    dlg.userFolder = folder.winPath();
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetDlgItemText(CBatchExportDlg::IDC_RULE), "YYXXXXXX.TXT");
    EXPECT_EQ(plat::EncodeText(950, qobject_cast<QComboBox*>(dlg.item(CBatchExportDlg::IDC_SEPARATOR))->currentText()),
              ConvertText("TAB(\\t)"));
    dlg.SetDlgItemText(CBatchExportDlg::IDC_FOLDER, "D:\\mine");
    qobject_cast<QComboBox*>(dlg.item(CBatchExportDlg::IDC_DATE_RULE))->setCurrentIndex(7);
    dlg.CheckDlgButton(CBatchExportDlg::IDC_EXACT_RIGHTS, BST_UNCHECKED);
    // Cancel also saves: the settings are written when the dialog closes, not just after an
    // export.
    dlg.OnCancel();
    const ExportSettings s = LoadExportSettings(folder.winPath());
    EXPECT_EQ(s.folder, "D:\\mine");
    EXPECT_EQ(s.dateRule, 7);
    EXPECT_FALSE(s.exactRights);
    EXPECT_TRUE(s.makeTitle);
    char tq[8] = {};
    // The exact rights box is kept under the key TQ. The empty default makes a missing key differ
    // from a stored 0.
    GetPrivateProfileStringA("Export", "TQ", "", tq, sizeof tq, ini.c_str());
    EXPECT_STREQ(tq, "0");

    // Without a selection in a combo nothing is written.
    const std::string before = folder.read("user.ini");
    CBatchExportDlg again;
    again.userFolder = folder.winPath();
    again.OnInitDialog();
    again.SetDlgItemText(CBatchExportDlg::IDC_FOLDER, "D:\\other");
    // Index -1 clears the selection. The changed folder must not be saved either, so the whole
    // file is compared.
    qobject_cast<QComboBox*>(again.item(CBatchExportDlg::IDC_SEPARATOR))->setCurrentIndex(-1);
    again.OnCancel();
    EXPECT_EQ(folder.read("user.ini"), before);
}

TEST_F(ExportTest, ExportDialogFormatsScopesAndFileName)
{
    AppGlobals().personalFolder = "D:\\mine\\";
    // The last format is shared by all dialogs of the process, so it is set here and put back at
    // the end to keep tests independent of their order.
    CExportDataDlg::LastFormat() = CExportDataDlg::FormatText;
    CExportDataDlg dlg;
    dlg.allRows = true;
    dlg.fileStem = "Grid";
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetDlgItemText(CExportDataDlg::IDC_FILE), "D:\\mine\\Grid.TXT");
    EXPECT_FALSE(dlg.item(CExportDataDlg::IDC_ALL)->isHidden());
    EXPECT_FALSE(dlg.item(CExportDataDlg::IDC_NOTE)->isHidden());
    // The picture format hides the scope even where all rows may go.
    dlg.SelectFormat(CExportDataDlg::FormatPicture);
    EXPECT_TRUE(dlg.item(CExportDataDlg::IDC_ALL)->isHidden());
    EXPECT_TRUE(dlg.item(CExportDataDlg::IDC_SCREEN)->isHidden());
    EXPECT_TRUE(dlg.item(CExportDataDlg::IDC_EXPLAIN)->isHidden());
    EXPECT_EQ(dlg.GetDlgItemText(CExportDataDlg::IDC_FILE), "D:\\mine\\Grid.BMP");
    dlg.SelectFormat(CExportDataDlg::FormatExcel);
    EXPECT_FALSE(dlg.item(CExportDataDlg::IDC_ALL)->isHidden());

    // Browse: the filter of the format and the default name; the chosen
    // folder becomes the personal folder.
    std::string filter, defaultName;
    // Records what the dialog passes to the chooser and returns a path in another folder, as if
    // the user had browsed there.
    CExportDataDlg::SaveFileChooser() = [&](const std::string& f, const std::string& d, std::string* chosen) {
        filter = f;
        defaultName = d;
        *chosen = "E:\\data\\grid.xls";
        return true;
    };
    dlg.OnBrowse();
    EXPECT_EQ(filter, ConvertText("Excel文件(*.XLS)|*.XLS||"));
    EXPECT_EQ(defaultName, "D:\\mine\\Grid.XLS");
    EXPECT_EQ(AppGlobals().personalFolder, "E:\\data\\");
    EXPECT_EQ(dlg.GetDlgItemText(CExportDataDlg::IDC_FILE), "E:\\data\\grid.xls");

    // An empty name keeps the dialog open.
    dlg.SetDlgItemText(CExportDataDlg::IDC_FILE, "   ");
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), 0);
    // Blanks around the name are trimmed before it is stored, and the personal folder follows the
    // typed path just as it follows a browsed one.
    dlg.SetDlgItemText(CExportDataDlg::IDC_FILE, "  F:\\x\\all.xls ");
    dlg.CheckDlgButton(CExportDataDlg::IDC_ALL, BST_CHECKED);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.fileName, "F:\\x\\all.xls");
    EXPECT_EQ(dlg.format, CExportDataDlg::FormatExcel);
    EXPECT_EQ(dlg.scope, 1);
    EXPECT_EQ(AppGlobals().personalFolder, "F:\\x\\");
    EXPECT_EQ(CExportDataDlg::LastFormat(), CExportDataDlg::FormatExcel);

    // The next dialog opens on the last format; without all rows there is
    // no scope to choose.
    CExportDataDlg next;
    next.OnInitDialog();
    EXPECT_EQ(next.format, CExportDataDlg::FormatExcel);
    EXPECT_TRUE(next.item(CExportDataDlg::IDC_ALL)->isHidden());
    EXPECT_EQ(next.GetDlgItemText(CExportDataDlg::IDC_FILE), "F:\\x\\T1.XLS");
    bool batch = false;
    next.runBatchExport = [&] { batch = true; };
    // Advanced hands over to the batch export and closes this dialog as cancelled, so a caller
    // does not go on to export by itself.
    next.OnAdvanced();
    EXPECT_TRUE(batch);
    EXPECT_EQ(next.result(), IDCANCEL);
    CExportDataDlg::LastFormat() = CExportDataDlg::FormatText;
}

} // namespace
