#pragma once
// The search over the texts stored on this machine that the news and the
// fundamentals views share: the news categories it walks, the results files
// tmp\NewsFind.dat and tmp\TxtFind.dat (a 255-byte header with the search
// text, then one record per file that holds every keyword), the scan under
// the progress window and dialog 461 "檢索結果" that lists the finds.

#include "platform/base/Route.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QTreeWidget;

// One category of the news view: the configured ones of [XXMCFG], the
// urgent notice, then the server's categories.
struct NewsCategory {
    std::string name;
    int kind = 0;
    int titleRow = 0;
    std::string path;
};
struct NewsCategoryTable {
    std::vector<NewsCategory> entries; // at most 20
    int localCount = 0;                // L: up to and including the urgent notice
    int Total() const { return static_cast<int>(entries.size()); }
};
constexpr int kMaxNewsCategories = 20;
NewsCategoryTable& NewsCategories();
// Fills the table from the program settings ([XXMCFG] and the urgent
// notice) and the server's categories of the login day (MMDD).
void BuildNewsCategories(int loginDate);

constexpr int kFindHeaderSize = 255;
constexpr int kMaxFindResults = 500;

#pragma pack(push, 1)
struct NewsFindRecord {
    int8_t category;
    char path[256];
    uint8_t zero;
};
struct TxtFindRecord {
    int8_t source;
    char path[256];
};
#pragma pack(pop)
static_assert(sizeof(NewsFindRecord) == 258);
static_assert(sizeof(TxtFindRecord) == 257);

enum class SearchMode { Fundamentals = 0, News = 1 };

// Called before each file: the category or source name, the file name and
// the finds so far; false stops the scan (the finds so far are kept).
using SearchProgress = std::function<bool(const std::string& source, const std::string& file, int found)>;

// The results file of a mode in the user folder.
std::string FindFilePath(SearchMode mode);

// The scans. Each writes the header and one record per file that holds all
// keywords of the mode's list; -1 when the results file cannot be created,
// else the number of finds. mmdd: the data date's month and day for the
// server cache.
int ScanNewsTexts(const NewsCategoryTable& table, int mmdd, const std::string& searchText,
                  const SearchProgress& progress);
int ScanFundamentalTexts(const std::string& searchText, const SearchProgress& progress);

// The results of a mode as the dialog lists them: false (nothing listed)
// for a missing file or a short header. At most 500 records; the category
// or source byte already normalised as the dialog stores it.
struct SearchResults {
    std::string searchText;
    std::vector<NewsFindRecord> news;
    std::vector<TxtFindRecord> texts;
};
bool ReadSearchResults(SearchMode mode, SearchResults* out, int localCount, int sourceCount);

// The row the results dialog selects first, per mode; -1 after each search.
int& RememberedResultRow(SearchMode mode);
// True while a scan runs.
bool& SearchScanRunning();

// The view's search command: the keyword dialog, then the scan (range 1,
// under the progress window) or the removal of the old results (range 0).
// Returns the number of finds (0 for range 0, -1 when cancelled before a
// search started); *openResults tells whether the results dialog should
// open now.
// The keyword dialog runs modally; a test answers it instead.
class KeywordDialogRunner : public plat::Routed<KeywordDialogRunner> {
public:
    // IDOK when the user searched.
    virtual int RunKeywords(class CInfoSearchDlg& dlg) = 0;

protected:
    ~KeywordDialogRunner() = default;
};
int RunInfoSearch(SearchMode mode, QWidget* owner, bool* openResults);

// The security code of a fundamentals result: the file name after its last
// backslash up to its first ".".
std::string ResultSecurityCode(const std::string& path);

class CInfoSearchResultDlg : public plat::Dialog {
public:
    static constexpr int IDD = 461;
    enum { IDC_HEADING = 1368, IDC_LIST = 1376 };

    CInfoSearchResultDlg(SearchMode mode, QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    // After IDOK: the chosen row and its record.
    int chosen = -1;
    const SearchResults& Results() const { return m_results; }
    QTreeWidget* List() const { return m_list; }
    QLabel* Heading() const { return m_heading; }

private:
    SearchMode m_mode;
    SearchResults m_results;
    QLabel* m_heading;
    QTreeWidget* m_list;
};
