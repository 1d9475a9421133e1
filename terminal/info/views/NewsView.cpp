/*
 * Runs a three-part news pane: categories at the left, titles beside them and the chosen text
 * below. SelectCategory clears the title state and refills it from local files, the day's cache, a
 * server request or search results, and SelectTitle then loads one text by its index. Server work
 * is asynchronous: TakeTag stores the tag of the newest request in m_tag, and OnReply passes
 * matching replies to the handlers, which page through titles or append text chunks. Row numbers
 * tie it all together, with local categories first, then server categories, the Merolin list and
 * the search results. The category table must be filled before OnInitialUpdate lists it.
 */
#include "terminal/info/views/NewsView.h"

#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Dialog.h"
#include "platform/wnd/WndWidget.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/controls/RichTextCtrl.h"
#include "terminal/shell/app/AppGlobals.h"
#include "shared/files/FileUtil.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/info/views/InfoPane.h"
#include "terminal/info/views/InfoSearch.h"
#include "terminal/market/RequestTag.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include <set>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTextBlock>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int kNewsToolBarSet = 10;
constexpr int kNewsListTop = 138;

QString NewsUi(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// A stored text for the pane: converted like every shown text while it
// fits the conversion, else as it is.
QString NewsDisplay(const std::string& gbk)
{
    // ConvertText's result is decoded as code page 950, while text too long for it is decoded
    // directly from code page 936. The short branch passes a C string and so ends at the first
    // NUL, which is why callers with file or server bytes turn NULs into spaces first.
    if (gbk.size() < size_t(kConvertMaxSource))
        return plat::DecodeText(950, ConvertText(gbk.c_str()));
    return plat::DecodeText(936, gbk.c_str(), int(gbk.size()));
}

// Strips bytes up to and including the space from both ends, so tabs, line breaks and NULs go too.
// The unsigned cast matters: with a signed char, the bytes of double-byte characters would be
// negative and be trimmed as well.
std::string NewsTrim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return s.substr(a, b - a);
}

std::vector<std::string> NewsLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    // The comparison includes the end position, so empty text gives one empty line and "a\n" gives
    // "a" and "". The result therefore has at least one element.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The first lines of a small part of a file.
std::vector<std::string> NewsHeadLines(const std::string& path, size_t bytes = 4096)
{
    std::string head(bytes, '\0');
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(path, head.data(), head.size(), &got, &whole))
        return {};
    // The buffer is cut to the bytes really read, otherwise the zero filling would show up as part
    // of the last line. That last line may be incomplete where the file is longer than the limit.
    head.resize(got);
    return NewsLines(head);
}

std::vector<std::string> NewsPlainFiles(const std::string& pattern)
{
    std::vector<std::string> out;
    plat::FileFinder f;
    bool more = f.FindFile(pattern);
    while (more) {
        // The name is read after FindNextFile, and its result only decides whether another round
        // follows. The entry reached when it returns false is still added.
        more = f.FindNextFile();
        if (!f.IsDirectory())
            out.push_back(f.GetFileName());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Formats a yyyymmdd number for file names. 20240607 gives "20240607", "240607" or, for any format
// other than the first two, "0607".
std::string NewsDate(const char* format, int date)
{
    char text[16];
    const int y = date / 10000, m = date / 100 % 100, d = date % 100;
    if (std::strcmp(format, "YYYYMMDD") == 0)
        std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    else if (std::strcmp(format, "YYMMDD") == 0)
        std::snprintf(text, sizeof text, "%02d%02d%02d", y % 100, m, d);
    else
        std::snprintf(text, sizeof text, "%02d%02d", m, d);
    return text;
}

// Changes only the byte values a to z and keeps the length, so an offset found in the result also
// fits the source string. The mark search in FillLocalTitles relies on this.
std::string NewsUpper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string NewsFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int NewsToday()
{
    const int today = Shell().today;
    return today > 0 ? today : GetTodayDate();
}

// Names the server's titles may give: eight digits and ".TXT".
bool NewsCacheName(const std::string& name)
{
    // The size test comes first because substr(8) throws on a string shorter than eight
    // characters. "06070103.txt" passes, as the extension is compared without regard to case.
    if (name.size() != 12 || NewsUpper(name.substr(8)) != ".TXT")
        return false;
    return std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

QTreeWidget* NewsList(QWidget* parent, int width)
{
    auto* list = new QTreeWidget(parent);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setColumnCount(1);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->resizeSection(0, width);
    list->setIconSize(QSize(16, 16));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QIcon NewsIcon(int image)
{
    // Made once: the style decodes its images anew at every call, and a
    // server category lists up to 256 titles. Kept to the end of the process.
    static const QIcon* const icons = new QIcon[2] {QApplication::style()->standardIcon(QStyle::SP_DirIcon),
                                                    QApplication::style()->standardIcon(QStyle::SP_FileIcon)};
    return icons[image == 0 ? 0 : 1];
}

} // namespace

// Returns the date itself on a weekday, else the Friday before it: Sunday 20240609 gives 20240607.
// An invalid date comes back unchanged. Only weekends are skipped, not holidays.
int CNewsView::LatestWeekday(int date)
{
    QDate d(date / 10000, date / 100 % 100, date % 100);
    if (!d.isValid())
        return date;
    while (d.dayOfWeek() > 5)
        d = d.addDays(-1);
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// Steps back at least one day, unlike LatestWeekday, so a loop over days makes progress: Monday
// 20240610 gives Friday 20240607. An invalid date comes back unchanged, so loops over it need
// their own limit.
int CNewsView::PreviousWeekday(int date)
{
    QDate d(date / 10000, date / 100 % 100, date % 100);
    if (!d.isValid())
        return date;
    do
        d = d.addDays(-1);
    while (d.dayOfWeek() > 5);
    return d.year() * 10000 + d.month() * 100 + d.day();
}

CNewsView::CNewsView()
    : m_categories(NewsList(this, 150)), m_titles(NewsList(this, 620)), m_text(new CMyRichEditCtrl(this))
{
    plat::Dialog::SetItemId(m_text, 141);
    plat::Dialog::SetItemId(m_categories, 166);
    plat::Dialog::SetItemId(m_titles, 140);
    m_text->setReadOnly(true);
    m_text->SetPopupMenuIndex(6);
    m_text->ApplyFont();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    setPalette(pal);
    // The filter on all three controls carries the focus tracking and the keyboard handling, since
    // the view itself does not hold the focus while the user works in a child.
    for (QWidget* w : {static_cast<QWidget*>(m_categories), static_cast<QWidget*>(m_titles),
                       static_cast<QWidget*>(m_text)})
        w->installEventFilter(this);
    // Only clicks are connected here; arrow keys go through eventFilter. Clicking the category
    // already open does nothing, whereas clicking the current title loads it again.
    QObject::connect(m_categories, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item) {
        const int row = m_categories->indexOfTopLevelItem(item);
        if (row != m_category)
            SelectCategory(row);
    });
    QObject::connect(m_titles, &QTreeWidget::itemClicked, [this](QTreeWidgetItem* item) {
        SelectTitle(m_titles->indexOfTopLevelItem(item));
    });
    ViewRegistry().AddView("公告消息", this);
}

CNewsView::~CNewsView()
{
    // Set before RemoveView so that a focus event from a child during the removal cannot make this
    // view the active one again through eventFilter.
    m_destroyed = true;
    ViewRegistry().RemoveView(this);
}

HWND CNewsView::GetFrameWindow() const { return ChildFrameWindowOf(this, GetSafeHwnd()); }

void CNewsView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    ActivateChildFrameOf(this);
}

void CNewsView::OnInitialUpdate()
{
    AddSiteMenuItem();
    if (QMdiSubWindow* sub = plat::FrameOf(this))
        sub->setWindowTitle(NewsUi("公告消息"));
    m_categories->clear();
    const NewsCategoryTable& t = NewsCategories();
    // The row order is a contract with SelectCategory: the table's entries come first in table
    // order, then the Merolin row at Total() and the search results at Total() + 1. A row inserted
    // here shifts all those comparisons.
    for (const NewsCategory& c : t.entries) {
        auto* item = new QTreeWidgetItem(m_categories);
        item->setText(0, NewsDisplay(NewsTrim(c.name.substr(0, 18))));
        item->setIcon(0, NewsIcon(0));
    }
    for (const char* fixed : {"Merolin资讯", "检索结果"}) {
        auto* item = new QTreeWidgetItem(m_categories);
        item->setText(0, NewsUi(fixed));
        item->setIcon(0, NewsIcon(0));
    }
    // No category is open at first. With -1 the first click on any row counts as a change, and the
    // Down key leads to row 0.
    m_category = -1;
}

// Adds the visible row and its file name together, so an index into m_titles is also an index into
// m_files. At kMaxTitles both are left alone, which keeps them the same length.
void CNewsView::AddTitle(const std::string& title, const std::string& file, int image)
{
    if (m_titles->topLevelItemCount() >= kMaxTitles)
        return;
    auto* item = new QTreeWidgetItem(m_titles);
    item->setText(0, NewsDisplay(title));
    item->setIcon(0, NewsIcon(image));
    m_files.push_back(file);
}

void CNewsView::SelectCategory(int row)
{
    const NewsCategoryTable& t = NewsCategories();
    const int total = t.Total();
    if (row < 0 || row > total + 1)
        return;
    // All per-title lists are emptied before any branch fills its own, since SelectTitle indexes
    // them by title row. m_merolinLines and m_merolinTexts stay, and the rows that point into the
    // lines are dropped.
    m_titles->clear();
    m_files.clear();
    m_resultCategories.clear();
    m_merolinRows.clear();
    m_title = -1;
    m_category = row;
    if (QTreeWidgetItem* item = m_categories->topLevelItem(row))
        m_categories->setCurrentItem(item);
    // With localCount 9 and Total() 12, rows 0 to 7 are local categories, 8 is the notice, 9 to 11
    // are server categories, 12 is the Merolin list and 13 the search results.
    if (row < t.localCount - 1) {
        const NewsCategory& c = t.entries[size_t(row)];
        // A category of kind 117 is one text with no titles. Its path names the file itself, read
        // up to 10 MiB, and the title list stays empty.
        if (c.kind == 117) {
            std::string text;
            if (plat::ReadWholeFile(c.path, text, size_t(10) << 20))
                ShowText(text);
            else
                m_text->clear();
            return;
        }
        FillLocalTitles(row);
    } else if (row == t.localCount - 1) {
        NoticeRecord n{};
        size_t got = 0;
        bool whole = false;
        std::string text = "\n";
        // The record is used only when the file has exactly its size. Otherwise the pane shows
        // just the leading line break.
        if (plat::ReadFileStart(t.entries[size_t(row)].path, &n, sizeof n, &got, &whole) && got == sizeof n && whole) {
            // The fields come straight from the file and are appended as C strings below, so each
            // needs a terminator within its array.
            n.title[sizeof n.title - 1] = n.second[sizeof n.second - 1] = n.body[sizeof n.body - 1] = '\0';
            text += n.title;
            // The stamp is compared as a yyyymmdd number. With today at 20240607, a stamp of
            // 20240606 shows the title only, while 20240607 or later adds the source and the body.
            if (n.stamp >= NewsToday())
                text += std::string(ConvertText("\n\n通告来源：")) + n.second + "\n" + n.body;
        }
        // The notice's texts are stored converted already.
        m_text->setPlainText(plat::DecodeText(950, text.c_str()));
        MarkKeywords();
        return;
    } else if (row < total) {
        m_serverTitles.clear();
        m_pages = 0;
        m_serverTotal = 0;
        EndTransfer();
        if (t.entries[size_t(row)].kind == 117) {
            // One text: title 0 as if it had been chosen.
            m_files.push_back(std::string());
            SelectTitle(0);
            return;
        }
        if (Online()) {
            // The titles arrive later through OnReply and OnTitles, which also picks the first
            // title, so this path returns before the selection at the end of the method.
            const QuoteRequest req = TakeTag(kRouteTitles);
            if (CHqProtocol* proto = HqProtocol())
                proto->ReqNewsTitles(req, ServerIndex(), 0);
            m_text->clear();
            return;
        }
        FillServerTitles(row);
    } else if (row == total) {
        // The Merolin list comes from the server; nothing without a link.
        if (Online()) {
            const QuoteRequest req = TakeTag(kRouteMerolinList);
            if (CHqProtocol* proto = HqProtocol())
                proto->ReqInfoFile(req, 0, "merolin.lst");
        }
        return;
    } else {
        FillResultTitles();
    }
    if (m_titles->topLevelItemCount() > 0)
        SelectTitle(0);
    else
        m_text->clear();
}

// Lists the files of a local category for the latest weekday, so on a weekend Friday's files
// appear. The kind decides how file names are built and where titles come from; a kind without a
// case adds nothing, and SelectCategory then clears the pane.
void CNewsView::FillLocalTitles(int row)
{
    const NewsCategory& c = NewsCategories().entries[size_t(row)];
    const int d = LatestWeekday(NewsToday());
    switch (c.kind) {
    case 118: {
        // For this kind the files start with month and day, such as "0607" for June 7, and the
        // title is the second line of each. A file with a single line gets an empty title but
        // keeps its row, so it can still be opened.
        for (const std::string& name : NewsPlainFiles(c.path + NewsDate("MMDD", d) + "*.*")) {
            const std::vector<std::string> lines = NewsHeadLines(c.path + name);
            AddTitle(lines.size() > 1 ? NewsTrim(lines[1]) : std::string(), name, 0);
        }
        int day = d;
        // Looks for the newest "jy" file, starting at the day itself and going back over 30 more
        // weekdays, and stops at the first one found. For 20240607 the first name tried is
        // "jy240607.txt".
        for (int i = 0; i <= 30; ++i, day = PreviousWeekday(day)) {
            const std::string name = "jy" + NewsDate("YYMMDD", day) + ".txt";
            if (plat::GetFileSize(c.path + name) < 0)
                continue;
            const std::vector<std::string> lines = NewsHeadLines(c.path + name);
            AddTitle(lines.empty() ? std::string() : NewsTrim(lines[0]), name, 0);
            break;
        }
        break;
    }
    case 120: {
        // The two wildcards stand for a letter pair that chooses the word in the title; a pair
        // other than GS, GG or XX gets the general news word. "GS240607.TXT" is matched on June 7,
        // 2024.
        for (const std::string& name : NewsPlainFiles(c.path + "??" + NewsDate("YYMMDD", d) + ".*")) {
            const std::string kind = NewsUpper(name.substr(0, 2));
            const char* word = kind == "GS" ? "公司" : kind == "GG" ? "公告" : kind == "XX" ? "实时" : "新闻";
            char title[96];
            std::snprintf(title, sizeof title, "%-20s %s%s%s", name.c_str(), "深交所", word, "信息");
            AddTitle(title, name, 0);
        }
        std::string list;
        if (plat::ReadWholeFile(c.path + "xwlist.lst", list, size_t(4) << 20))
            for (const std::string& raw : NewsLines(list)) {
                const std::string line = NewsTrim(raw);
                // The last 12 characters of a list line are taken as the file name, which fits
                // eight characters plus an extension: "Headline GS240607.TXT" yields
                // "GS240607.TXT". A line of 12 characters or fewer is used whole.
                if (!line.empty())
                    AddTitle(line, NewsTrim(line.size() > 12 ? line.substr(line.size() - 12) : line), 0);
            }
        break;
    }
    case 125: {
        std::string pattern = c.path;
        const std::string upper = NewsUpper(pattern);
        // The longest mark must be tried first, because "YYYYMMDD" also contains the two shorter
        // ones. Searching for "MMDD" first would turn it into "YYYY0607". Only the first mark
        // found is replaced, and a path with none is used as it stands.
        for (const char* mark : {"YYYYMMDD", "YYMMDD", "MMDD"}) {
            const size_t at = upper.find(mark);
            if (at != std::string::npos) {
                pattern.replace(at, std::strlen(mark), NewsDate(mark, d));
                break;
            }
        }
        const std::string folder = NewsFolderOf(c.path);
        for (const std::string& name : NewsPlainFiles(pattern)) {
            std::string title = name;
            if (c.titleRow > 0) {
                const std::vector<std::string> lines = NewsHeadLines(folder + name, 16384);
                // titleRow counts from 1, so row 2 reads lines[1]. If that line is blank or lies
                // beyond the part read, the file name remains the title.
                if (size_t(c.titleRow) <= lines.size() && !NewsTrim(lines[size_t(c.titleRow) - 1]).empty())
                    title = NewsTrim(lines[size_t(c.titleRow) - 1]);
            }
            AddTitle(title, name, 0);
        }
        break;
    }
    case 126: {
        const std::string upper = NewsUpper(c.path);
        const size_t at = upper.find("YYMMDD");
        if (at == std::string::npos)
            break;
        int day = d;
        // Lists seven weekdays, newest first, with the file names as titles. From Monday 20240610
        // the second day is Friday 20240607. The title limit ends the search early, as AddTitle
        // would refuse further files anyway.
        for (int i = 0; i < 7 && m_titles->topLevelItemCount() < kMaxTitles; ++i, day = PreviousWeekday(day)) {
            std::string pattern = upper;
            pattern.replace(at, 6, NewsDate("YYMMDD", day));
            for (const std::string& name : NewsPlainFiles(pattern))
                AddTitle(name, name, 0);
        }
        break;
    }
    default: break;
    }
}

// Used without a link. The name must match the one ServerCacheList builds when OnTitles saves the
// list: year 24, path "0607" and the first server category give "24060701.lst".
void CNewsView::FillServerTitles(int row)
{
    // The day's cache list of the category (YY + MMDD + CC).
    const NewsCategory& c = NewsCategories().entries[size_t(row)];
    const int cc = row - NewsCategories().localCount + 1;
    char name[32];
    std::snprintf(name, sizeof name, "%02d%.4s%02d.lst", NewsToday() / 10000 % 100, c.path.c_str(), cc);
    std::string list;
    if (!plat::ReadWholeFile(AppGlobals().userFolder + "info_cache\\" + name, list, size_t(4) << 20))
        return;
    int listed = 0;
    for (const std::string& raw : NewsLines(list)) {
        const std::string line = NewsTrim(raw);
        // Each entry starts with a 12-character file name followed directly by the title, as in
        // "06070103.TXTSome title". Shorter lines, including the blank ones between entries, are
        // skipped.
        if (line.size() <= 11 || listed >= 256)
            continue;
        AddTitle(line.substr(12), line.substr(0, 12), 1);
        ++listed;
    }
}

void CNewsView::FillResultTitles()
{
    SearchResults r;
    const NewsCategoryTable& t = NewsCategories();
    if (!ReadSearchResults(SearchMode::News, &r, t.localCount, 0))
        return;
    for (const NewsFindRecord& n : r.news) {
        char title[300];
        const int cat = n.category;
        // A category outside the local range has no name to show here and is labelled as local
        // cache instead.
        if (cat >= 0 && cat < t.localCount)
            std::snprintf(title, sizeof title, "%s: %s", t.entries[size_t(cat)].name.c_str(), n.path);
        else
            std::snprintf(title, sizeof title, "本地缓存: %s", n.path);
        AddTitle(title, n.path, 1);
        // Pushed in the same order as the titles, so the title index also finds the category.
        // Negative values become 0 because SelectTitle uses the number as an index after checking
        // only its upper bound.
        m_resultCategories.push_back(cat < 0 ? 0 : cat);
    }
}

// Loads the text for a row of m_files, from a file or by request depending on the open category.
// An index out of range is ignored, which lets the arrow keys pass the neighbouring index without
// a check of their own.
void CNewsView::SelectTitle(int index)
{
    if (index < 0 || index >= static_cast<int>(m_files.size()))
        return;
    m_title = index;
    if (QTreeWidgetItem* item = m_titles->topLevelItem(index))
        m_titles->setCurrentItem(item);
    const NewsCategoryTable& t = NewsCategories();
    const std::string& file = m_files[size_t(index)];
    // Titles of these kinds load no text and leave the pane as it is.
    auto silent = [](int kind) { return kind == 129 || kind == 131 || kind == 132; };
    if (m_category >= 0 && m_category < t.localCount - 1) {
        const NewsCategory& c = t.entries[size_t(m_category)];
        if (silent(c.kind))
            return;
        // For kinds 125 and 126 the path is a file name pattern, so only its folder is used. For
        // the others the path is joined directly to the name and must already end with a
        // separator.
        ShowFile((c.kind == 125 || c.kind == 126 ? NewsFolderOf(c.path) : c.path) + file);
    } else if (m_category >= t.localCount && m_category < t.Total()) {
        m_text->clear();
        EndTransfer();
        // Must be set before the request, since OnTextHead and OnChunk take the title from it when
        // the replies arrive.
        m_transferTitle = index;
        if (Online()) {
            RequestServerText(index);
            return;
        }
        // Without a link, the name built from category and title position is tried first, then the
        // name from the cached list if it has the expected form. If neither applies, the pane
        // stays empty.
        const std::string cached = ServerCacheText(index);
        if (plat::GetFileSize(cached) >= 0)
            ShowFile(cached);
        else if (NewsCacheName(file))
            ShowFile(AppGlobals().userFolder + "info_cache\\" + file);
    } else if (m_category == t.Total()) {
        if (index >= static_cast<int>(m_merolinRows.size()))
            return;
        const std::string& line = m_merolinLines[size_t(m_merolinRows[size_t(index)])];
        const auto known = m_merolinTexts.find(line);
        if (known != m_merolinTexts.end()) {
            m_text->setPlainText(NewsDisplay(known->second));
            MarkKeywords();
            return;
        }
        const size_t bar = line.find('|');
        if (bar == std::string::npos || !Online())
            return;
        // The file name lies between the first and the second bar, or runs to the line's end:
        // "Title|a.txt|x" asks for "a.txt".
        std::string name = line.substr(bar + 1);
        name = NewsTrim(name.substr(0, name.find('|')));
        const QuoteRequest req = TakeTag(kRouteMerolinFile);
        if (CHqProtocol* proto = HqProtocol())
            proto->ReqInfoFile(req, 0, name.c_str());
    } else if (m_category == t.Total() + 1) {
        const int cat = index < static_cast<int>(m_resultCategories.size()) ? m_resultCategories[size_t(index)] : 0;
        if (cat < t.Total() && silent(t.entries[size_t(cat)].kind))
            return;
        ShowFile(file);
    }
}

void CNewsView::ShowFile(const std::string& path)
{
    std::string text;
    if (!plat::ReadWholeFile(path, text, size_t(10) << 20)) {
        m_text->setPlainText(NewsUi("该报道仅为标题新闻!"));
        return;
    }
    ShowText(text);
}

void CNewsView::ShowText(const std::string& gbk)
{
    std::string text = gbk;
    // NULs become spaces because the conversion in NewsDisplay would otherwise end the text at the
    // first one.
    std::replace(text.begin(), text.end(), '\0', ' ');
    m_text->setUpdatesEnabled(false);
    m_text->setPlainText(QStringLiteral("\n") + NewsDisplay(text));
    m_text->setUpdatesEnabled(true);
    MarkKeywords();
    m_text->viewport()->update();
}

// Marks the words in the text now in the pane, so it has to be called again after each replacement
// of that text.
void CNewsView::MarkKeywords() { MarkPaneKeywords(m_text, AppGlobals().newsKeywordLists.second, true); }

void CNewsView::AppendMemo() { AppendPaneSelectionToMemo(m_text); }

void CNewsView::ToggleFullWindow()
{
    m_fullWindow = !m_fullWindow;
    m_categories->setVisible(!m_fullWindow);
    m_titles->setVisible(!m_fullWindow);
    Layout();
    // The lists are hidden now, so the focus moves to the only visible control. eventFilter keeps
    // it there on Tab and Enter.
    if (m_fullWindow)
        m_text->setFocus();
    update();
}

void CNewsView::Layout()
{
    const int cx = width(), cy = height();
    if (m_fullWindow) {
        m_text->setGeometry(16, 0, std::max(0, cx - 16), cy);
        return;
    }
    m_categories->setGeometry(0, 0, 150, kNewsListTop);
    m_titles->setGeometry(152, 0, std::max(0, cx - 152), kNewsListTop);
    // The column is 28 pixels narrower than the list: at a view width of 800 the list has 648 and
    // the column 620.
    m_titles->header()->resizeSection(0, std::max(0, cx - 180));
    m_text->setGeometry(16, 145, std::max(0, cx - 16), std::max(0, cy - 145));
}

void CNewsView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void CNewsView::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (m_fullWindow)
        return;
    QPainter p(this);
    p.setPen(QPen(QColor(192, 192, 192), 2));
    // Drawn in the gap that Layout leaves between the lists, from 150 to 152. The horizontal line
    // below lies between the lists' lower edge at 138 and the text at 145, so changes to the
    // layout must be matched here.
    p.drawLine(151, 0, 151, kNewsListTop);
    p.drawLine(0, 139, 2560, 139);
}

bool CNewsView::eventFilter(QObject* watched, QEvent* e)
{
    // Commands of the frame and the quote replies come to the active view.
    if (e->type() == QEvent::FocusIn && !m_destroyed && ViewRegistry().m_currentView != this) {
        ViewRegistry().SetActiveView(TRUE, this);
        if (Shell().mainFrame)
            SendMessage(Shell().mainFrame->GetSafeHwnd(), kMsgSetToolBarSet, kNewsToolBarSet, 0);
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab) {
            // While the window switcher is shown, Tab is swallowed so that it does not also move
            // the focus in this view.
            if (k->key() == Qt::Key_Tab && IsWindowSwitcherShown())
                return true;
            QWidget* order[] = {m_categories, m_titles, m_text};
            int at = 0;
            while (at < 3 && order[at] != watched)
                ++at;
            // Focus runs from categories to titles to text and back: from the text, index 2, (2 +
            // 1) % 3 gives 0.
            QWidget* next = order[(at + 1) % 3];
            if (m_fullWindow)
                next = m_text;
            next->setFocus();
            if (next == m_categories && m_category >= 0)
                m_categories->setCurrentItem(m_categories->topLevelItem(m_category));
            if (next == m_titles && m_title >= 0)
                m_titles->setCurrentItem(m_titles->topLevelItem(m_title));
            return true;
        }
        if (watched == m_categories && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            // The row is counted from the open category, not the tree's highlight. At row 0, Up
            // gives -1 and is rejected; with nothing open, Down gives 0. The key is consumed
            // either way, so the highlight cannot move without loading.
            const int row = m_category + (k->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < m_categories->topLevelItemCount())
                SelectCategory(row);
            return true;
        }
        if (watched == m_titles && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            SelectTitle(m_title + (k->key() == Qt::Key_Up ? -1 : 1));
            return true;
        }
        // Select all and copy act on the text even when the focus is in one of the lists.
        if (k->modifiers() & Qt::ControlModifier) {
            if (k->key() == Qt::Key_A) {
                m_text->selectAll();
                return true;
            }
            if (k->key() == Qt::Key_C) {
                m_text->copy();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool CNewsView::Online() const { return Shell().online && HqProtocol() != nullptr; }

// Has to be called once per request, right before sending. The new tag replaces m_tag, and from
// then on OnReply ignores answers to earlier requests, so the view waits for one reply at a time.
QuoteRequest CNewsView::TakeTag(int16_t routing)
{
    NextRequestId(&m_tag, ReqWndNewsView);
    return QuoteRequest{m_tag, routing, kRequestModeUser};
}

// Zero-based number of the open server category, or -1 for any other row. With localCount 9,
// category row 10 gives 1.
int CNewsView::ServerIndex() const
{
    const NewsCategoryTable& t = NewsCategories();
    return m_category >= t.localCount && m_category < t.Total() ? m_category - t.localCount : -1;
}

// Category and title count from 1 in the file name: path "0607", server category 0 and title 2
// give "06070103.TXT". The result is empty when no server category is open.
std::string CNewsView::ServerCacheText(int title) const
{
    const int cat = ServerIndex();
    if (cat < 0 || title < 0)
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "%.4s%02d%02d.TXT", NewsCategories().entries[size_t(m_category)].path.c_str(),
                  (cat + 1) % 100, (title + 1) % 100);
    return AppGlobals().userFolder + "info_cache\\" + name;
}

// Indexes the table with m_category without a check, so a server category must be open. OnReply
// ensures this before it calls OnTitles.
std::string CNewsView::ServerCacheList() const
{
    const int cat = ServerIndex();
    char name[32];
    std::snprintf(name, sizeof name, "%02d%.4s%02d.lst", NewsToday() / 10000 % 100,
                  NewsCategories().entries[size_t(m_category)].path.c_str(), (cat + 1) % 100);
    return AppGlobals().userFolder + "info_cache\\" + name;
}

void CNewsView::RequestServerText(int title)
{
    const QuoteRequest req = TakeTag(kRouteHead);
    if (CHqProtocol* proto = HqProtocol())
        proto->ReqNewsText(req, ServerIndex(), title);
}

// Makes OnChunk ignore further chunks. m_transferTitle is kept, as SelectTitle sets it anew after
// this call.
void CNewsView::EndTransfer()
{
    // An unfinished text keeps what came in its cache file.
    m_transferring = false;
    m_transferPath.clear();
    m_transferCarry.clear();
    m_transferReceived = 0;
    m_transferTotal = 0;
}

void CNewsView::OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    // Replies of an earlier choice are dropped.
    if (tag != m_tag || !body || length < 0)
        return;
    // The Merolin row is handled first because ServerIndex gives -1 for it and the next check
    // would drop its replies.
    if (m_category == NewsCategories().Total()) {
        if (routing == kRouteMerolinList)
            OnMerolinList(body, length);
        else if (routing == kRouteMerolinFile)
            OnMerolinFile(body, length);
        return;
    }
    // Opening a local category takes no new tag, so a late server reply can still match m_tag.
    // This check keeps it out of the pane.
    if (ServerIndex() < 0)
        return;
    switch (routing) {
    case kRouteTitles: OnTitles(body, length); break;
    case kRouteHead: OnTextHead(body, length); break;
    case kRouteChunk: OnChunk(body, length); break;
    default: break;
    }
}

void CNewsView::OnTitles(const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    if (!proto)
        return;
    char titles[kTitlesPerPage][74];
    int total = 0;
    const int n = proto->GetNewsTitles(body, length, titles, kTitlesPerPage, &total);
    m_serverTotal = std::clamp(total, 0, kMaxServerTitles);
    ++m_pages;
    for (int i = 0; i < n && static_cast<int>(m_serverTitles.size()) < kMaxServerTitles; ++i) {
        // A title becomes one line of the cache list: no line breaks in it.
        std::string title = titles[i];
        std::replace(title.begin(), title.end(), '\r', ' ');
        std::replace(title.begin(), title.end(), '\n', ' ');
        m_serverTitles.push_back(title);
        char name[16];
        std::snprintf(name, sizeof name, "%.4s%02d%02d.TXT", NewsCategories().entries[size_t(m_category)].path.c_str(),
                      (ServerIndex() + 1) % 100, static_cast<int>(m_serverTitles.size()) % 100);
        AddTitle(title, name, 1);
    }
    // Rounds up to whole pages: if a page held 20 titles, 45 titles would need (45 + 19) / 20 = 3
    // pages.
    const int pagesNeeded = (m_serverTotal + kTitlesPerPage - 1) / kTitlesPerPage;
    const int listed = static_cast<int>(m_serverTitles.size());
    // Pages are fetched one after another, each starting at the pages received times the page
    // size. An empty page ends the chain, so a total larger than what the server delivers cannot
    // cause endless requests.
    if (n > 0 && m_pages < pagesNeeded && listed < kMaxServerTitles && listed < m_serverTotal) {
        const QuoteRequest req = TakeTag(kRouteTitles);
        proto->ReqNewsTitles(req, ServerIndex(), m_pages * kTitlesPerPage);
        return;
    }
    if (m_serverTitles.empty())
        return;
    // Must wait for the last page: online, choosing a title takes a new tag, and a page still on
    // its way would then be dropped.
    SelectTitle(0);
    // The day's list keeps every title received, each once: a category
    // opened again brings the same titles, which are not appended again.
    std::string list;
    plat::ReadWholeFile(ServerCacheList(), list, size_t(4) << 20);
    std::set<std::string> held;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        // Blank lines separate the entries in the file and are not entries themselves.
        if (end > at)
            held.insert(list.substr(at, end - at));
        at = end + 1;
    }
    const int d = NewsToday();
    bool added = false;
    for (size_t i = 0; i < m_serverTitles.size(); ++i) {
        // Month, day, category and title number form the 12-character name that FillServerTitles
        // splits off again. On June 7 the third title of the first category becomes "06070103.TXT"
        // followed by its text.
        char line[128];
        std::snprintf(line, sizeof line, "%02d%02d%02d%02d.TXT%.73s", d / 100 % 100, d % 100,
                      (ServerIndex() + 1) % 100, static_cast<int>(i + 1) % 100, m_serverTitles[i].c_str());
        // The whole line is compared, so the same number with a different title counts as a new
        // entry and is added after the old ones.
        if (held.insert(line).second) {
            list += std::string(line) + "\n\n";
            added = true;
        }
    }
    // A category opened again brings titles the list holds: nothing to
    // write, and no flush to disk for it.
    if (!added)
        return;
    CFileUtil::MakeDirPath(AppGlobals().userFolder + "info_cache\\");
    if (!plat::WriteFileAtomic(ServerCacheList(), list.data(), list.size()))
        AppMessageBox(GetSafeHwnd(), ConvertText("不能将远程公告新闻存盘!"), MB_OK | MB_ICONWARNING);
}

// The body starts with a 32-bit text length. This either shows the cached copy or starts a
// transfer whose chunks OnChunk appends to the cache file.
void CNewsView::OnTextHead(const uint8_t* body, int length)
{
    if (length < 4)
        return;
    int32_t total = 0;
    std::memcpy(&total, body, 4);
    if (total <= 0 || total > kMaxTextLength)
        return;
    const std::string path = ServerCacheText(m_transferTitle);
    // A cached file of the announced size is shown without a transfer. One left incomplete by an
    // earlier transfer differs in size and is fetched again from the start.
    if (plat::GetFileSize(path) == total) {
        ShowFile(path);
        return;
    }
    CFileUtil::MakeDirPath(AppGlobals().userFolder + "info_cache\\");
    // The file has to be emptied first because OnChunk only appends; the remains of an earlier
    // transfer would otherwise stay in front of the new text.
    if (!plat::WriteFileAtomic(path, "", 0)) {
        AppMessageBox(GetSafeHwnd(), ConvertText("不能将远程公告新闻存盘!"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The whole transfer state is set before the first chunk is requested, as OnChunk drops chunks
    // while m_transferring is false.
    m_transferring = true;
    m_transferPath = path;
    m_transferCarry.clear();
    m_transferReceived = 0;
    m_transferTotal = total;
    m_text->clear();
    const QuoteRequest req = TakeTag(kRouteChunk);
    if (CHqProtocol* proto = HqProtocol())
        proto->ReqNewsItems(req, ServerIndex(), m_transferTitle, 0);
}

void CNewsView::OnChunk(const uint8_t* body, int length)
{
    if (!m_transferring || length < 2)
        return;
    uint16_t claimed = 0;
    std::memcpy(&claimed, body, 2);
    // A chunk is what its body holds, and never past the announced text.
    int n = std::min<int>(claimed, length - 2);
    // With 5000 bytes announced and 4800 received, a chunk of 300 is cut to 200 and pastTotal ends
    // the transfer.
    const int room = m_transferTotal - m_transferReceived;
    const bool pastTotal = n > room;
    n = std::clamp(n, 0, std::max(room, 0));
    const char* chunk = reinterpret_cast<const char*>(body + 2);
    {
        // The file gets the raw bytes, independent of what is held back for display. The block
        // closes the stream before the next chunk is requested.
        std::ofstream out(plat::ToNativePath(m_transferPath), std::ios::binary | std::ios::app);
        out.write(chunk, n);
    }
    m_transferReceived += n;
    // Shown as it comes; a character cut by the chunk's end waits for the rest.
    std::string shown = m_transferCarry + std::string(chunk, size_t(n));
    m_transferCarry.clear();
    size_t i = 0;
    // Walks by characters, two bytes for a lead byte from 0x81 up. For 41 D6 D0 B9 the position
    // goes 1, 3, 5 and passes the size of 4, so B9 is carried over to the next chunk.
    while (i < shown.size())
        i += static_cast<unsigned char>(shown[i]) >= 0x81 ? 2 : 1;
    if (i > shown.size()) {
        m_transferCarry = shown.substr(shown.size() - 1);
        shown.pop_back();
    }
    std::replace(shown.begin(), shown.end(), '\0', ' ');
    QTextCursor end(m_text->document());
    end.movePosition(QTextCursor::End);
    // Gives the text the same leading line break that ShowText puts before a cached one.
    if (m_text->document()->isEmpty())
        end.insertText(QStringLiteral("\n"));
    end.insertText(NewsDisplay(shown));
    // Only a full chunk asks for the next, starting at the bytes received so far. A shorter one,
    // or one cut at the announced total, completes the text.
    if (claimed == kChunkSize && n == kChunkSize && !pastTotal) {
        const QuoteRequest req = TakeTag(kRouteChunk);
        if (CHqProtocol* proto = HqProtocol())
            proto->ReqNewsItems(req, ServerIndex(), m_transferTitle, static_cast<uint32_t>(m_transferReceived));
        return;
    }
    // Marking waits for the complete text, since a keyword split between two chunks would not be
    // found in either part. The cursor then returns to the start.
    MarkKeywords();
    QTextCursor start(m_text->document());
    m_text->setTextCursor(start);
    EndTransfer();
}

// The body holds a 32-bit length and then lines ending in a carriage return. The length is limited
// to the bytes present, and an empty list leaves the current titles alone.
void CNewsView::OnMerolinList(const uint8_t* body, int length)
{
    if (length < 4)
        return;
    int32_t claimed = 0;
    std::memcpy(&claimed, body, 4);
    const int n = std::clamp<int>(claimed, 0, length - 4);
    if (n <= 0)
        return;
    m_titles->clear();
    m_files.clear();
    m_merolinLines.clear();
    m_merolinRows.clear();
    const std::string data(reinterpret_cast<const char*>(body + 4), size_t(n));
    size_t at = 0;
    while (at < data.size() && static_cast<int>(m_merolinLines.size()) < kMaxMerolinEntries) {
        size_t end = data.find('\r', at);
        if (end == std::string::npos)
            end = data.size();
        // Trimming also removes the line feed that remains at the start of a line after splitting
        // at the carriage return.
        std::string line = NewsTrim(data.substr(at, end - at)).substr(0, 255);
        at = end + 1;
        m_merolinLines.push_back(line);
        const size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        // Records which line the new title row belongs to, in step with AddTitle. Lines without a
        // bar are kept but get no row.
        m_merolinRows.push_back(static_cast<int>(m_merolinLines.size()) - 1);
        AddTitle(line.substr(0, bar), std::string(), 1);
    }
    if (!m_merolinRows.empty())
        SelectTitle(0);
}

void CNewsView::OnMerolinFile(const uint8_t* body, int length)
{
    if (length < 4)
        return;
    int32_t claimed = 0;
    std::memcpy(&claimed, body, 4);
    const int n = std::clamp<int>(claimed, 0, length - 4);
    std::string text(reinterpret_cast<const char*>(body + 4), size_t(n));
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (n > 0)
        m_text->clear();
    m_text->setPlainText(NewsDisplay(text));
    MarkKeywords();
    m_text->setTextCursor(QTextCursor(m_text->document()));
    // Stored under the full list line, the key SelectTitle looks up, so choosing the title again
    // needs no request. The text is kept unconverted and goes through NewsDisplay each time it is
    // shown.
    if (m_title >= 0 && m_title < static_cast<int>(m_merolinRows.size()))
        m_merolinTexts[m_merolinLines[size_t(m_merolinRows[size_t(m_title)])]] = text;
}

void CNewsView::OpenSearchResult(int row)
{
    // The results category has to be opened first, because that fills the titles that row refers
    // to. It also selects title 0, which the next call replaces; a row out of range leaves title 0
    // chosen.
    SelectCategory(NewsCategories().Total() + 1);
    SelectTitle(row);
    m_text->setFocus();
}

void CNewsView::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)link;
    (void)length;
    // The whole inflated body: the link keeps it within the body area.
    OnReply(header.tag, header.routing, body, header.bodyLength);
}

LRESULT CNewsView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgShowRow) {
        // The message numbers rows from 701, so 701 means row 0.
        const int row = static_cast<int>(wParam) - 701;
        update();
        m_categories->setFocus();
        if (QTreeWidgetItem* item = m_categories->topLevelItem(row))
            m_categories->setCurrentItem(item);
        // The search results row, at Total() + 1, is only highlighted here and not opened;
        // OpenSearchResult fills it.
        if (row >= 0 && row <= NewsCategories().Total() && row != m_category)
            SelectCategory(row);
        return 0;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case kCmdSelectAll: m_text->selectAll(); return 0;
        case kCmdCopy: m_text->copy(); return 0;
        case kCmdMemo: AppendMemo(); return 0;
        case kCmdFullWindow: ToggleFullWindow(); return 0;
        case kCmdSearch: {
            bool open = false;
            if (RunInfoSearch(SearchMode::News, this, &open) < 0)
                return 0;
            // The text is shown afresh after the search, so keywords are marked on a clean copy.
            // Without a chosen title, the text in the pane is only marked.
            if (m_category >= 0 && m_title >= 0)
                SelectTitle(m_title);
            else
                MarkKeywords();
            if (!open)
                return 0;
            [[fallthrough]];
        }
        case kCmdResults: {
            CInfoSearchResultDlg dlg(SearchMode::News, this);
            if (dlg.DoModal() == IDOK && dlg.chosen >= 0)
                OpenSearchResult(dlg.chosen);
            return 0;
        }
        default: break;
        }
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

void RegisterNewsViewKind(CMainFrame* frame)
{
    ViewKinds().SetFactory("News", [frame]() -> bool {
        if (!frame)
            return false;
        // The table is built only while it is empty, so further news windows use the same one. It
        // must exist before OnInitialUpdate, which makes one row per entry.
        if (NewsCategories().entries.empty())
            BuildNewsCategories(TableState().tradingDate > 0 ? TableState().tradingDate : NewsToday());
        auto* view = new CNewsView;
        // If no frame can be made, the view is still owned here and has to be deleted.
        // OnInitialUpdate comes after this step because it sets the title of the frame around the
        // view.
        if (!frame->CreateChildFrame(view)) {
            delete view;
            return false;
        }
        view->OnInitialUpdate();
        if (Shell().mainFrame)
            SendMessage(Shell().mainFrame->GetSafeHwnd(), kMsgSetToolBarSet, kNewsToolBarSet, 0);
        return true;
    });
}
