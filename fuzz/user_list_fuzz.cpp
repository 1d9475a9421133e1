// The group-list reader: a list file of the user folder's hq_cache\ loaded
// for one item, then every row's security and every cell of a spread of
// rows read back, and the same bytes read as a
// description file. The first input byte picks the item (bits 0-2) and
// whether the group is enciphered (bit 3); the rest is the file.
#include "fuzz/FuzzMarket.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/download/DataUpdate.h"
#include "terminal/lists/UserColumns.h"

#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CStockDataStore* store = fuzzscratch::LoadSmallMarket("user_list_fuzz-");
    static const bool ready = [] {
        AppGlobals().userFolder = store->UserFolder();
        AppGlobals().programFolder = store->UserFolder();
        NavigationUpdatedFlag() = 1;
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const int item = data[0] & 7;
    const int encrypted = (data[0] >> 3) & 1;
    // Group 0 is list 1, enciphered as the input says.
    struct OneGroup final : ListCatalog {
        int encrypted = 0;
        std::vector<std::string> ListNames(int, int*) override { return {}; }
        bool GroupOf(int node, UserListGroup* out) override
        {
            *out = UserListGroup{node + 1, encrypted, 0};
            return node == 0;
        }
    } lists;
    lists.encrypted = encrypted;
    plat::ScopedRoute<ListCatalog> route(&lists);
    const std::string plain = plat::ToNativePath(store->UserFolder() + "hq_cache\\solv01.dat");
    const std::string description = plat::ToNativePath(store->UserFolder() + "hq_cache\\solv01.tat");
    for (const std::string& path : {plain, description})
        if (!fuzzscratch::WriteBytes(path, data + 1, size - 1))
            return 0;

    static CQuoteColumnTable table;
    static int16_t rows[CUserColumnList::kMaxRows];
    CUserColumnList list(table);
    std::fill(std::begin(rows), std::end(rows), int16_t(-1));
    list.SetRowTable(rows);
    list.LoadListFile(0, item);

    const int count = list.RowCount();
    if (count < 0 || count > CUserColumnList::kMaxRows || list.Columns().size() > size_t(CUserColumnList::kMaxFields))
        std::abort();
    if (list.IsLoaded() && list.ColumnNumbers().size() != list.Columns().size())
        std::abort();
    for (const UserColumn& c : list.Columns()) {
        if (std::memchr(c.title, 0, sizeof c.title) == nullptr || c.kind < 0 || c.kind > 2 || c.format < 0 ||
            c.format > 2 || c.number < -1 || c.number > kLastListColumn)
            std::abort();
    }
    for (int r = 0; r < CUserColumnList::kMaxRows; ++r) {
        if (r >= count && rows[r] != -1)
            std::abort();
        if (r < count && rows[r] < 0 && rows[r] != -(r + 1))
            std::abort();
    }
    // Every row's security, and the cells of a spread of rows: the first
    // and last ones and two the input picks (each cell read splits its row
    // again, so all cells of a full list would cost thousands of splits per
    // input; over many inputs every row is met).
    const int pick = data[size - 1];
    const auto spread = [&](int r) {
        return r == 0 || r == count - 1 || r == pick % count || r == (pick * 31 + 11) % count;
    };
    char text[2048];
    for (int r = 0; r < count; ++r) {
        if (list.Rows()[size_t(r)].size() > size_t(CUserColumnList::kMaxLineChars) + 1)
            std::abort();
        list.GetRowSecurity(r);
        if (!spread(r))
            continue;
        // The cells of the columns and just past them, and the last ones.
        const int near = std::min(int(list.Columns().size()) + 2, CUserColumnList::kMaxFields - 2);
        for (int f = 0; f <= CUserColumnList::kMaxFields; f = f == near ? CUserColumnList::kMaxFields - 1 : f + 1) {
            list.GetListCellText(text, sizeof text, r, f);
            list.GetListCellNumber(r, f);
        }
        StockRecord* stock = rows[r] >= 0 ? store->GetStock(rows[r]) : nullptr;
        QuoteSnapshot quote{};
        for (int number : list.ColumnNumbers()) {
            CellStyle style;
            float value = 0;
            std::string cell;
            list.FormatUserCell(number, r, stock, &quote, nullptr, &style, &value, &cell);
        }
    }

    std::string shown;
    list.ReadGroupDescription(0, &shown);
    if (shown.size() > size)
        std::abort();
    return 0;
}
