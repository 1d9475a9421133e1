/*
 * Searches the locally stored news and fundamentals texts for the user's keywords and lists the
 * files that hold them all. RunInfoSearch takes the keywords from the dialog, stores them in the
 * application globals and starts a scan, which collects the finds in a SearchResultsWriter. The
 * result dialog shares nothing with the scan but the results file, which it loads through
 * ReadSearchResults. News records keep a row number of the NewsCategories table, so
 * BuildNewsCategories must have run before a news scan, and rebuilding the table with other
 * entries changes what stored rows mean.
 */
#include "terminal/info/views/InfoSearch.h"

#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/WaitProgressWnd.h"
#include "terminal/shell/app/AppGlobals.h"
#include "shared/files/FileUtil.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/lists/SearchDialogs.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// GBK text to a Qt string by way of the program's script conversion, whose output is read as code
// page 950.
QString SearchUi(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// The stored files of one pattern: non-empty plain files whose names do not
// begin with ".".
std::vector<std::pair<std::string, std::string>> SearchFiles(const std::string& pattern)
{
    std::vector<std::pair<std::string, std::string>> out;
    plat::FileFinder f;
    bool more = f.FindFile(pattern);
    while (more) {
        // FindNextFile makes the next file current and tells whether another follows, so the entry
        // has to be handled even when more has just become false; otherwise the last file would be
        // lost.
        more = f.FindNextFile();
        const std::string name = f.GetFileName();
        if (f.IsDirectory() || name.empty() || name[0] == '.' || f.GetLength() <= 0)
            continue;
        out.emplace_back(name, f.GetFilePath());
    }
    return out;
}

// Keeps the closing backslash so that a pattern can be appended directly: "news\\a.txt" gives
// "news\\", and a bare "a.txt" gives "".
std::string SearchFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The results being written: the header at once (false when the file cannot
// be created), the records at the end. Only the whole file at the end is
// flushed to the disk and put in place atomically: the header alone waited
// for the disk too, which on a busy machine took as long as the scan's
// reading.
class SearchResultsWriter {
public:
    SearchResultsWriter(const std::string& path, const std::string& text) : m_path(path)
    {
        m_data.assign(kFindHeaderSize, '\0');
        // At most 254 bytes are copied, so the 255-byte header always ends in a zero and
        // ReadSearchResults can take the text as a string.
        std::memcpy(m_data.data(), text.data(), std::min(text.size(), size_t(kFindHeaderSize - 1)));
        const std::string folder = SearchFolderOf(path);
        if (!folder.empty())
            CFileUtil::MakeDirPath(folder);
        // Creating the file here replaces the old results and shows before any scanning whether
        // the path can be written at all.
        plat::File f;
        m_ok = f.Open(m_path, plat::File::modeWrite | plat::File::modeCreate | plat::File::typeBinary) &&
               f.Write(m_data.data(), static_cast<UINT>(m_data.size()));
    }
    bool ok() const { return m_ok; }
    // Records are stored as raw bytes, which is why their structs are packed and their sizes
    // asserted.
    void Add(const void* record, size_t size) { m_data.append(static_cast<const char*>(record), size); }
    // Must be called on each way out of a scan: there is no destructor that writes, and without
    // this call the file holds just the header.
    bool Finish() { return plat::WriteFileAtomic(m_path, m_data.data(), m_data.size()); }

private:
    std::string m_path;
    std::string m_data;
    bool m_ok = false;
};

// Copies the path with its terminating zero, so up to 255 bytes fit. On false the record is left
// as it was and the caller drops the find.
template <typename Record>
bool SearchFillPath(Record& r, const std::string& path)
{
    // A path the record cannot hold whole could not be opened again.
    if (path.size() >= sizeof r.path)
        return false;
    std::memcpy(r.path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

NewsCategoryTable& NewsCategories()
{
    static NewsCategoryTable table;
    return table;
}

void BuildNewsCategories(int loginDate)
{
    NewsCategoryTable& t = NewsCategories();
    // Starting from an empty table lets a new login rebuild it without doubling the entries.
    t = NewsCategoryTable{};
    const ProgramFolderSettings& p = ProgramSettings();
    for (int i = 0; i < p.infoMenuCount && i < static_cast<int>(p.infoMenu.size()) && t.Total() < kMaxNewsCategories;
         ++i) {
        const XxmMenuEntry& e = p.infoMenu[size_t(i)];
        t.entries.push_back(NewsCategory{e.title, e.kind, e.titleRow, e.path});
    }
    // Taken before the server's categories are added, so it marks the boundary: rows below it are
    // local, rows from it on belong to the server.
    t.localCount = t.Total();
    char mmdd[8];
    // Month and day with leading zeros: a remainder of 315 gives "0315". The clamp keeps a
    // negative date from adding a sign.
    std::snprintf(mmdd, sizeof mmdd, "%04d", std::clamp(loginDate % 10000, 0, 9999));
    for (const InfoMenuEntry& e : InfoMenuList()) {
        if (t.Total() >= kMaxNewsCategories)
            break;
        // Id 117 keeps its number as the kind and the others all become 124. For these rows path
        // holds the day, not a folder.
        t.entries.push_back(NewsCategory{e.name, e.id == 117 ? 117 : 124, 0, mmdd});
    }
}

std::string FindFilePath(SearchMode mode)
{
    return AppGlobals().userFolder + (mode == SearchMode::News ? "tmp\\newsfind.dat" : "tmp\\txtfind.dat");
}

// searchText goes no further than the file header. The keywords that decide a match are not passed
// in, so the stored list has to be filled before the call, as RunInfoSearch does.
int ScanNewsTexts(const NewsCategoryTable& table, int mmdd, const std::string& searchText,
                  const SearchProgress& progress)
{
    SearchResultsWriter out(FindFilePath(SearchMode::News), searchText);
    if (!out.ok())
        return -1;
    int found = 0;
    bool stop = false;
    const int total = table.Total(), local = table.localCount;
    // Row localCount stands for all server categories at once, as their texts share one cache
    // folder. With 5 local and 3 server rows, rows 0 to 4 are searched one by one, row 5 searches
    // the cache, and 6 and 7 are not visited. Without server rows the cache is not searched.
    for (int row = 0; row < total && row <= local && !stop; ++row) {
        const NewsCategory& c = table.entries[size_t(row)];
        std::vector<std::pair<std::string, std::string>> files;
        if (row == local) {
            char pattern[32];
            // Cache files are picked by the day at the start of their names: 315 gives "0315*.*".
            std::snprintf(pattern, sizeof pattern, "%02d%02d*.*", mmdd / 100 % 100, mmdd % 100);
            files = SearchFiles(AppGlobals().userFolder + "info_cache\\" + pattern);
        } else if (c.kind == 130) {
            continue;
        } else if (c.kind == 117) {
            // Here path names a single file, which is taken only if it has content.
            if (plat::GetFileSize(c.path) > 0) {
                const size_t slash = c.path.find_last_of('\\');
                files.emplace_back(slash == std::string::npos ? c.path : c.path.substr(slash + 1), c.path);
            }
        } else if (c.kind == 125 || c.kind == 126 || c.kind == 129) {
            // For these kinds path names a file, and the whole folder around it is searched.
            files = SearchFiles(SearchFolderOf(c.path) + "*.*");
        } else {
            // Here path is itself the prefix of the pattern, so a folder must end in a backslash.
            files = SearchFiles(c.path + "*.*");
        }
        for (const auto& [name, path] : files) {
            // A refusal ends both loops but still reaches Finish, so the finds made so far are
            // kept.
            if (progress && !progress(c.name, name, found)) {
                stop = true;
                break;
            }
            if (!FileContainsAllKeywords(path, 1))
                continue;
            NewsFindRecord r{};
            // Fits the signed byte because the table is built with at most 20 rows. A cache find
            // gets localCount, which ReadSearchResults later turns into -1.
            r.category = static_cast<int8_t>(row);
            if (!SearchFillPath(r, path))
                continue;
            out.Add(&r, sizeof r);
            ++found;
        }
    }
    out.Finish();
    return found;
}

int ScanFundamentalTexts(const std::string& searchText, const SearchProgress& progress)
{
    SearchResultsWriter out(FindFilePath(SearchMode::Fundamentals), searchText);
    if (!out.ok())
        return -1;
    const JbzlSources& sources = ProgramSettings().jbzl;
    int found = 0;
    // The configured count is held to the number of names, as it also indexes the folder lists.
    const int count = std::clamp(static_cast<int>(sources.count), 0, static_cast<int>(sources.names.size()));
    for (int s = 0; s < count; ++s)
        for (const std::string* folder : {&sources.szFolder[size_t(s)], &sources.shFolder[size_t(s)]})
            for (const auto& [name, path] : SearchFiles(*folder + "*.txt")) {
                if (progress && !progress(sources.names[size_t(s)], name, found)) {
                    // Leaves three nested loops at once, so the results have to be written here
                    // before returning.
                    out.Finish();
                    return found;
                }
                if (!FileContainsAllKeywords(path, 0))
                    continue;
                TxtFindRecord r{};
                r.source = static_cast<int8_t>(s);
                if (!SearchFillPath(r, path))
                    continue;
                out.Add(&r, sizeof r);
                ++found;
            }
    out.Finish();
    return found;
}

bool ReadSearchResults(SearchMode mode, SearchResults* out, int localCount, int sourceCount)
{
    *out = SearchResults{};
    const size_t recordSize = mode == SearchMode::News ? sizeof(NewsFindRecord) : sizeof(TxtFindRecord);
    // Room for the header and 500 records, 255 + 500 * 258 = 129255 bytes for news; finds beyond
    // that are not read.
    std::string data(kFindHeaderSize + recordSize * kMaxFindResults, '\0');
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(FindFilePath(mode), data.data(), data.size(), &got, &whole) || got < kFindHeaderSize)
        return false;
    out->searchText.assign(data.c_str(), strnlen(data.c_str(), kFindHeaderSize - 1));
    // A record cut off at the end is ignored: with 613 bytes the news record at 255 ends at 513
    // and is read, while the next would need 771.
    for (size_t at = kFindHeaderSize; at + recordSize <= got; at += recordSize) {
        if (mode == SearchMode::News) {
            NewsFindRecord r;
            std::memcpy(&r, data.data() + at, sizeof r);
            // The file may hold anything, so the path is terminated before it is used as a string.
            r.path[sizeof r.path - 1] = '\0';
            // A negative row falls back to the first category, while a row at or past localCount
            // becomes -1. The test must use the localCount the scan used, or finds move between
            // the two groups.
            if (r.category < 0 || r.category >= localCount)
                r.category = r.category < 0 ? 0 : static_cast<int8_t>(-1); // -1: the local cache
            out->news.push_back(r);
        } else {
            TxtFindRecord r;
            std::memcpy(&r, data.data() + at, sizeof r);
            r.path[sizeof r.path - 1] = '\0';
            if (r.source < 0 || r.source >= sourceCount)
                r.source = static_cast<int8_t>(-1);
            out->texts.push_back(r);
        }
    }
    return true;
}

// Kept for as long as the program runs, so reopening the dialog returns to the row last opened.
int& RememberedResultRow(SearchMode mode)
{
    static int rows[2] = {-1, -1};
    return rows[mode == SearchMode::News ? 1 : 0];
}

bool& SearchScanRunning()
{
    static bool running = false;
    return running;
}

int RunInfoSearch(SearchMode mode, QWidget* owner, bool* openResults)
{
    *openResults = false;
    CInfoSearchDlg dlg(owner);
    const bool news = mode == SearchMode::News;
    dlg.firstRangeCaption = news ? "当前文本消息" : "当前文本资料";
    dlg.secondRangeCaption = news ? "所有类型的本地消息" : "所有下载的基本资料";
    KeywordDialogRunner* runner = KeywordDialogRunner::Get();
    const int answer = runner ? runner->RunKeywords(dlg) : dlg.DoModal();
    if (answer != IDOK)
        return -1;
    NewsKeywordLists& lists = AppGlobals().newsKeywordLists;
    auto& words = news ? lists.second : lists.first;
    // Both scans match against these lists, so they are filled first, and for either range. Slots
    // past termCount are cleared, or words from an earlier search would still have to match.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<int>(i) < dlg.termCount ? dlg.terms[i] : std::string();
    int found = 0;
    if (dlg.rangeChoice == 1) {
        CWaitProgressWnd* wait = nullptr;
        // Without an owner there is no progress window, and the callback then lets the scan run to
        // its end.
        if (owner) {
            wait = new CWaitProgressWnd(owner->window(), "Progress");
            wait->SetRange(0, news ? 500 : 4000);
            wait->SetText("%s", ConvertText("正在检索，请稍等..."));
            wait->ShowModal("Progress");
        }
        SearchScanRunning() = true;
        const SearchProgress progress = [wait](const std::string& source, const std::string& file, int n) {
            if (!wait)
                return true;
            char text[600];
            std::snprintf(text, sizeof text, "检索:%s %s \n共找到%d个文件", source.c_str(), file.c_str(), n);
            // The text is passed as an argument, not as the format, so a percent sign in a file
            // name does no harm.
            wait->SetText("%s", ConvertText(text));
            wait->StepIt();
            return !wait->PumpAndCheckCancel();
        };
        // Without a data date this is 0, and the cache pattern becomes "0000*.*".
        const int mmdd = TableState().dataDate > 0 ? TableState().dataDate % 10000 : 0;
        found = news ? ScanNewsTexts(NewsCategories(), mmdd, dlg.searchText, progress)
                     : ScanFundamentalTexts(dlg.searchText, progress);
        SearchScanRunning() = false;
        // The callback holds this pointer, so the window may go only after the scan has returned.
        delete wait;
        // A results file that could not be created counts as no finds; -1 is left to mean that the
        // user cancelled.
        found = std::max(found, 0);
    } else {
        // Range 0 searches no files, so the finds of an earlier search must not stay behind for
        // the dialog.
        DeleteFileA(FindFilePath(mode).c_str());
    }
    RememberedResultRow(mode) = -1;
    *openResults = found > 0;
    return found;
}

std::string ResultSecurityCode(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Without a dot find returns npos and the whole name is kept; "a\\123456.txt" gives "123456".
    return name.substr(0, name.find('.'));
}

CInfoSearchResultDlg::CInfoSearchResultDlg(SearchMode mode, QWidget* parent)
    : plat::Dialog(parent), m_mode(mode), m_heading(new QLabel(this)), m_list(new QTreeWidget(this))
{
    SetItemId(this, IDD);
    SetItemId(m_heading, IDC_HEADING);
    SetItemId(m_list, IDC_LIST);
    setWindowTitle(SearchUi("检索结果"));
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_heading);
    box->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* view = buttons->addButton(SearchUi("查看"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(SearchUi("取消"), QDialogButtonBox::RejectRole);
    SetItemId(view, IDOK);
    SetItemId(cancel, IDCANCEL);
    box->addWidget(buttons);
    QObject::connect(view, &QPushButton::clicked, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, [this] { OnCancel(); });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, [this] { OnOK(); });
    // This heading stays in place if OnInitDialog cannot read any results.
    m_heading->setText(SearchUi("无检索结果"));
    resize(460, 360);
}

BOOL CInfoSearchResultDlg::OnInitDialog()
{
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({SearchUi("来源"), SearchUi("文件名称")});
    m_list->header()->resizeSection(0, 120);
    m_list->header()->resizeSection(1, 200);
    const NewsCategoryTable& cats = NewsCategories();
    const JbzlSources& sources = ProgramSettings().jbzl;
    const bool news = m_mode == SearchMode::News;
    if (!ReadSearchResults(m_mode, &m_results, cats.localCount, sources.count))
        return TRUE;
    m_heading->setText(SearchUi(("\"" + m_results.searchText + "\" 检索结果").c_str()));
    const size_t rows = news ? m_results.news.size() : m_results.texts.size();
    for (size_t i = 0; i < rows; ++i) {
        std::string source, path;
        if (news) {
            NewsFindRecord& r = m_results.news[i];
            // The label has to be settled before the negative row is set to 0 below: -1 is what
            // marks a cached file, and afterwards the record looks like one of the first category.
            source = r.category >= 0 && r.category < cats.Total() ? cats.entries[size_t(r.category)].name : "本地缓存";
            if (r.category < 0)
                r.category = 0;
            path = r.path;
        } else {
            TxtFindRecord& r = m_results.texts[i];
            source = r.source >= 0 && r.source < static_cast<int>(sources.names.size()) ? sources.names[size_t(r.source)] : "本地缓存";
            if (r.source < 0)
                r.source = 0;
            path = r.path;
        }
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, SearchUi(source.c_str()));
        // The path is decoded as GBK without the script conversion, so the name appears as it is
        // on the disk.
        item->setText(1, plat::DecodeText(936, path.c_str()));
    }
    if (rows > 0) {
        // The remembered row may come from a longer list: 12 with 5 rows gives 4, and -1 gives the
        // first row.
        const int row = std::clamp(RememberedResultRow(m_mode) < 0 ? 0 : RememberedResultRow(m_mode), 0,
                                   static_cast<int>(rows) - 1);
        m_list->setCurrentItem(m_list->topLevelItem(row));
        m_list->scrollToItem(m_list->topLevelItem(row));
    }
    return TRUE;
}

void CInfoSearchResultDlg::OnOK()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // With nothing selected the dialog stays open.
    if (!item || !item->isSelected())
        return;
    // Items were added in record order, so this row is also the index into the matching vector of
    // Results().
    chosen = m_list->indexOfTopLevelItem(item);
    RememberedResultRow(m_mode) = chosen;
    EndDialog(IDOK);
}
