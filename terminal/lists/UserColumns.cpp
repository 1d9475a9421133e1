/*
 * Reads a group's file whole, deciphers it if needed, cuts out one item's section and keeps its
 * rows as text that is split again whenever a cell is asked for. The header line is taken first,
 * because the code column it sets decides how the following rows are matched to securities, marked
 * with a market digit and entered in the row table. Computed cells are made by writing the row's
 * and the quote's figures into the expression and handing the resulting arithmetic to
 * CExprEvaluator. FormatUserCell brings both kinds of user column together, and EvaluateRows runs
 * it over many rows.
 */
#include "terminal/lists/UserColumns.h"

#include "shared/ui/AppMessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/lists/ExprEvaluator.h"
#include "shared/files/FileUtil.h"
#include "terminal/view/Format.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/download/DataUpdate.h"

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char kUlSectionMarker[] = "#$#";
constexpr size_t kUlRowBuffer = CUserColumnList::kMaxLineChars + 2; // a row, the market digit, the zero

// The lead byte range of GBK text. The byte after a lead byte can equal an ASCII letter or "|", so
// text has to be walked by whole characters.
bool UlIsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The length of the longest prefix of at most limit bytes that does not end
// inside a double-byte character.
size_t UlWholePrefix(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t i = 0;
    // Walks from the start because a byte alone does not tell whether it is a lead or a trail
    // byte. With "A" and two double-byte characters (5 bytes) and a limit of 4, i goes 0, 1, 3 and
    // stops, as the next step would reach 5.
    while (i < limit) {
        const size_t step = UlIsLead(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

void UlCopyWhole(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return;
    // One byte of size is kept for the closing zero, so the output is terminated even when the
    // text is cut.
    const size_t n = UlWholePrefix(text, std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// atof without the locale: leading blanks, a sign, then as much of a
// decimal number as there is; 0 when there is none.
double UlLeadingNumber(const char* text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are consumed here first.
    // " +12.5x" gives 12.5, the rest being ignored.
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    double value = 0;
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    else if (r.ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

// The shortest text that reads back as the same float, without an exponent
// (the evaluator reads "E" only after digits, never a sign before it).
std::string UlFloatOperand(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buf, r.ptr);
}

std::string UlTrimmed(std::string s)
{
    TrimCString(s);
    return s;
}

bool UlIsOperator(char c)
{
    return c == '(' || c == ')' || c == '+' || c == '-' || c == '*' || c == '/';
}

bool UlIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Both sides are trimmed because the missing text itself carries a trailing blank.
bool UlIsMissingText(const std::string& text) { return UlTrimmed(text) == UlTrimmed(kMissingValueText); }

// The group files are enciphered as a whole under the server file key.
bool UlDecipher(const char* data, size_t size, std::vector<uint8_t>& plain)
{
    const std::vector<uint8_t> key = CFileUtil::ServerFileKeyBytes();
    return CFileUtil::DecryptLargeBuffer(reinterpret_cast<const uint8_t*>(data), size, plain, key.data(),
                                         key.size()) != 0;
}

// The security of a stored code field: the market digit, then the code (six
// characters on the two exchanges; extended-market codes run to eight).
int16_t UlSecurityOfCodeField(const char* field)
{
    if (!field[0])
        return -1;
    const int market = static_cast<unsigned char>(field[0]) - '0';
    char code[9] = {};
    // The field "1600000" gives market 1 and code "600000". The limit leaves at least one zero at
    // the end of code, and strnlen keeps the copy from running past the end of a short field.
    const size_t limit = market == 0 || market == 1 ? 6 : 8;
    std::memcpy(code, field + 1, strnlen(field + 1, limit));
    CStockDataStore* store = StockStore();
    return store ? store->GetNumberByCodeInMarket(code, market) : int16_t(-1);
}

enum class UlRead { Missing, NoBuffer, Read };

// The whole file in one buffer; a file too large for one is refused.
UlRead UlReadFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    plat::File file;
    if (!file.Open(path, plat::File::modeRead | plat::File::shareDenyNone | plat::File::typeBinary))
        return UlRead::Missing;
    const int64_t length = file.GetLength();
    if (length < 0 || length > CUserColumnList::kMaxFileBytes)
        return UlRead::NoBuffer;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return UlRead::NoBuffer;
    }
    size_t got = 0;
    while (got < bytes.size()) {
        // Read may deliver less than asked, so the loop goes on until the buffer is full or
        // nothing more comes. Each request is held to 1 GB so that it fits a UINT.
        const UINT n = file.Read(bytes.data() + got, static_cast<UINT>(std::min<size_t>(bytes.size() - got, 1u << 30)));
        if (n == 0)
            break;
        got += n;
    }
    // A file that ended earlier than its reported length leaves only the bytes really read.
    bytes.resize(got);
    return UlRead::Read;
}

} // namespace

bool LookupUserListGroup(int nodeIndex, UserListGroup* out)
{
    UserListGroup scratch;
    ListCatalog* catalog = ListCatalog::Get();
    // The scratch group lets a caller pass null just to ask whether the node is a group.
    return catalog && catalog->GroupOf(nodeIndex, out ? out : &scratch);
}

CUserColumnList::CUserColumnList(const CQuoteColumnTable& columns) : m_table(columns)
{
    std::fill(std::begin(m_ownRows), std::end(m_ownRows), int16_t(-1));
}

std::string CUserColumnList::GroupFilePath(const UserListGroup& group, const char* extension)
{
    const CAppGlobals& g = AppGlobals();
    const std::string stem = g.navFileStem.empty() ? std::string("solv") : g.navFileStem;
    char number[16];
    // At least two digits: with an empty stem, file number 7 and ".dat" the name is solv07.dat.
    std::snprintf(number, sizeof number, "%02d", group.fileNumber);
    return g.userFolder + "hq_cache\\" + stem + number + extension;
}

void CUserColumnList::Warn(const char* text) const { AppMessageBox(m_owner, text, MB_OK | MB_ICONWARNING); }

void CUserColumnList::RequestGroupFilesIfDue()
{
    // No request is made once the navigation flag is set, while the user's switch is off, or in
    // debug mode, which the next lines read from connect.cfg.
    if (NavigationUpdatedFlag() != 0 || UserSettings().ShowFySwitch == 0)
        return;
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    if (GetPrivateProfileIntA("Other", "DebugMode", 0, cfg.c_str()) != 0)
        return;
    // The kind is set before the request goes out, so that it is already in place when the command
    // is handled. A callback, where set, takes the place of the message to the main window.
    DataUpdateKindSlot() = kUpdateNavigation;
    if (requestGroupUpdate)
        requestGroupUpdate();
    else if (ModuleFrame* host = ModuleFrame::Get(); host && host->MainWindow())
        SendMessage(host->MainWindow(), WM_COMMAND, kGroupUpdateCommand, 0);
}

int CUserColumnList::LoadListFile(int nodeIndex, int item)
{
    // IsLoaded is false from here until a load runs to its end, even when an early return leaves
    // the old columns and rows in place.
    m_loaded = false;
    m_codeColumn = -1;
    UserListGroup group;
    if (!LookupUserListGroup(nodeIndex, &group))
        return 0;
    // Asked for before the file is opened, and also for groups of type 1, which have no list read
    // for them.
    RequestGroupFilesIfDue();
    if (group.type == 1)
        return 0;

    std::string bytes;
    const UlRead read = UlReadFile(GroupFilePath(group, ".dat"), bytes);
    // A file that cannot be opened is passed over without a message; only one that is too large or
    // gets no buffer brings up a warning.
    if (read == UlRead::Missing)
        return 0;
    if (read == UlRead::NoBuffer) {
        Warn("内存不足!");
        return 0;
    }
    return LoadListBuffer(bytes.data(), bytes.size(), item, group.encrypted);
}

void CUserColumnList::ClearList()
{
    m_columns.clear();
    m_rows.clear();
    m_numbers.clear();
    m_alignments.clear();
    m_codeColumn = -1;
    m_loaded = false;
    m_headerFailed = false;
    // Fills kMaxRows entries whatever the row count, so a table handed to SetRowTable must be that
    // large.
    std::fill(m_rowTable, m_rowTable + kMaxRows, int16_t(-1));
}

int CUserColumnList::LoadListBuffer(const char* data, size_t size, int item, int encrypted)
{
    m_loaded = false;
    m_codeColumn = -1;
    std::vector<uint8_t> plain;
    if (encrypted) {
        // Deciphering comes before ClearList, so a failure here leaves the previous columns and
        // rows standing. From then on data points into plain, which has to live until the parsing
        // ends.
        if (!UlDecipher(data, size, plain)) {
            Warn("数据处理失败");
            return 0;
        }
        data = reinterpret_cast<const char*>(plain.data());
        size = plain.size();
    }
    ClearList();

    // Line by line; a line longer than the limit is cut to it (on a whole
    // character) and the reading goes on with the next line.
    char line[kUlRowBuffer];
    int lineNumber = 0;
    int markers = 0;
    bool inSection = false;
    bool headerSeen = false;
    size_t at = 0;
    while (at < size) {
        const char* start = data + at;
        const void* lf = std::memchr(start, '\n', size - at);
        const size_t length = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : size - at;
        // Steps over the whole line and its line feed, not just the part kept, so the tail of an
        // overlong line is never taken for a row.
        at += length + (lf ? 1 : 0);
        ++lineNumber;
        const size_t kept = UlWholePrefix(start, length, kMaxLineChars);
        std::memcpy(line, start, kept);
        line[kept] = '\0';

        if (std::strncmp(line, kUlSectionMarker, sizeof kUlSectionMarker - 1) == 0) {
            if (inSection)
                break; // the next item's section
            // Markers are counted from 0: for item 1 the first marker leaves inSection false, the
            // second sets it, and the third ends the loop. Lines before the first marker belong to
            // no item, and text behind a marker on its own line is ignored.
            inSection = markers == item;
            ++markers;
            continue;
        }
        if (!inSection)
            continue;
        if (!headerSeen) {
            // The section's first line counts as the header even when it is blank.
            headerSeen = true;
            TakeHeader(line, lineNumber);
            // An empty header ends the load here with IsLoaded still false. After a faulty
            // definition the reading goes on: the columns before it are kept and the rows still
            // follow.
            if (m_columns.empty() && !m_headerFailed)
                return 1; // no configuration: the list stays empty
            continue;
        }
        // Also keeps TakeRow's index inside the row table, which has kMaxRows entries.
        if (static_cast<int>(m_rows.size()) >= kMaxRows)
            break;
        TakeRow(line);
    }
    if (!headerSeen) {
        Warn("无配置信息");
        return 1;
    }

    // Numbers follow the position in the header, not a count per kind: a text field, a built-in
    // column and a computed column in that order get 110, their built-in number and 222. With at
    // most 100 definitions the two ranges cannot meet.
    for (UserColumn& c : m_columns) {
        if (c.kind == 0)
            c.number = kFirstTextColumn + c.position;
        else if (c.kind == 2)
            c.number = kFirstComputedColumn + c.position;
        m_numbers.push_back(c.number);
    }
    m_loaded = true;
    return 1;
}

void CUserColumnList::TakeHeader(char* line, int lineNumber)
{
    char* fields[kMaxFields];
    TrimWhitespace(line);
    const int found = line[0] ? SplitFields(line, fields, kMaxFields, "|") : 0;
    // SplitFields may report more fields than the array holds, so the count is cut before it is
    // used as a bound.
    const int count = std::min(found, kMaxFields);
    if (count == 0) {
        Warn("无配置信息");
        return;
    }
    for (int i = 0; i < count; ++i) {
        UserColumn c;
        if (!ParseColumnSpec(c, fields[i])) {
            char text[96];
            std::snprintf(text, sizeof text, "配置文件第%d行数据有错误!", lineNumber);
            Warn(text);
            m_headerFailed = true;
            return;
        }
        c.position = i;
        // Pushed only after the definition has parsed, together with the column below, so both
        // vectors keep the same length when a later definition fails.
        m_alignments.push_back(c.format == 1 || c.format == 2 ? 2 : 0);
        // Only a "$" column can have number 0 here, since text and computed columns still carry -1
        // and -2. Where several do, the last one becomes the code column.
        if (c.number == 0)
            m_codeColumn = i;
        m_columns.push_back(std::move(c));
    }
}

void CUserColumnList::TakeRow(char* line)
{
    TrimWhitespace(line);
    if (!line[0])
        return;
    const int r = static_cast<int>(m_rows.size());
    if (m_codeColumn < 0) {
        m_rows.emplace_back(line);
        // The entry is negative so that it cannot pass for a security number, and still tells the
        // row: row 0 gives -1, row 5 gives -6.
        m_rowTable[r] = static_cast<int16_t>(-(r + 1));
        return;
    }
    char copy[kUlRowBuffer];
    // Splitting writes into its buffer, so it works on a copy and line stays whole for the text
    // stored below.
    std::memcpy(copy, line, std::strlen(line) + 1);
    char* fields[kMaxFields];
    const int count = std::min(SplitFields(copy, fields, kMaxFields, "|"), kMaxFields);
    // With a code column, a row too short to hold the code is dropped, as is one whose code
    // matches no security; neither uses up an index.
    if (count <= m_codeColumn)
        return;
    CStockDataStore* store = StockStore();
    const StockRecord* stock = store ? store->FindStockAnyMarket(fields[m_codeColumn]) : nullptr;
    if (!stock)
        return;
    // The market digit goes in front of the code, where the trimmed field starts.
    const char digit = static_cast<char>(stock->market + '0');
    // The copy and the line have the same layout, so the offset holds for both. "abc|600000|5"
    // with market 1 has its code at offset 4 and is stored as "abc|1600000|5". The added digit
    // makes the longest row 1023 bytes, which with its zero just fills kUlRowBuffer.
    const size_t at = static_cast<size_t>(fields[m_codeColumn] - copy);
    const size_t length = std::strlen(line);
    std::string text;
    text.reserve(length + 1);
    text.append(line, at).push_back(digit);
    text.append(line + at, length - at);
    m_rows.push_back(std::move(text));
    // What GetRowSecurity gives for the stored row, without splitting it again.
    char keyed[10] = {digit};
    std::memcpy(keyed + 1, fields[m_codeColumn], strnlen(fields[m_codeColumn], 8));
    const int16_t number = UlSecurityOfCodeField(keyed);
    m_rowTable[r] = number >= 0 ? number : static_cast<int16_t>(-(r + 1));
}

int CUserColumnList::ParseColumnSpec(UserColumn& out, const char* text) const
{
    out = UserColumn();
    out.number = -1;
    if (!text)
        return 0;
    char copy[kUlRowBuffer];
    UlCopyWhole(copy, sizeof copy, text);
    char* f[4];
    // SplitFields also reports surplus fields, so a definition with five parts fails just like one
    // with three.
    if (SplitFields(copy, f, 4, "&") != 4)
        return 0;

    const char* source = f[0];
    // The first character chooses the kind. A "$" column takes its title from the column table and
    // ignores the one in the definition; the other two use the second field.
    if (source[0] == '$') {
        out.kind = 1;
        int number = -1;
        m_table.LookupFieldCode(source, out.title, sizeof out.title, &number);
        out.number = number;
    } else if (source[0] == '^') {
        out.kind = 2;
        out.number = -2;
        out.source = source + 1;
        UlCopyWhole(out.title, sizeof out.title, f[1]);
    } else {
        out.kind = 0;
        out.number = -1;
        out.source = source;
        UlCopyWhole(out.title, sizeof out.title, f[1]);
    }
    out.format = f[2][0] == 'D' ? 2 : f[2][0] == 'F' ? 1 : 0;

    // Width n + 1 characters; 120 and up mean as wide as the title.
    long n = std::strtol(f[3], nullptr, 10);
    // The clamp keeps n + 1 from overflowing and within int16_t. "8" gives width 9, "119" gives
    // 120, "120" takes the title's length plus one, and text without digits counts as 0 and gives
    // 1.
    n = std::clamp<long>(n, -1, 1000);
    if (n + 1 > 120)
        out.width = static_cast<int16_t>(std::strlen(out.title) + 1);
    else
        out.width = static_cast<int16_t>(n + 1);
    return 1;
}

const char* CUserColumnList::RowField(int row, int field, char* copy) const
{
    if (row < 0 || row >= RowCount() || field < 0 || field >= kMaxFields)
        return nullptr;
    // The result points into copy, so the caller's buffer must have kUlRowBuffer bytes and outlive
    // the pointer.
    UlCopyWhole(copy, kUlRowBuffer, m_rows[static_cast<size_t>(row)].c_str());
    char* fields[kMaxFields];
    const int count = std::min(SplitFields(copy, fields, kMaxFields, "|"), kMaxFields);
    return field < count ? fields[field] : nullptr;
}

int16_t CUserColumnList::GetRowSecurity(int row) const
{
    char copy[kUlRowBuffer];
    const char* code = m_codeColumn >= 0 ? RowField(row, m_codeColumn, copy) : nullptr;
    return code ? UlSecurityOfCodeField(code) : int16_t(-1);
}

void CUserColumnList::GetListCellText(char* buffer, size_t size, int row, int field) const
{
    if (!buffer || size == 0)
        return;
    char copy[kUlRowBuffer];
    const char* text = RowField(row, field, copy);
    UlCopyWhole(buffer, size, text ? text : "");
}

double CUserColumnList::GetListCellNumber(int row, int field) const
{
    char copy[kUlRowBuffer];
    const char* text = RowField(row, field, copy);
    // Only an absent field gives the missing number; one that is there but holds no number gives
    // 0.
    return text ? UlLeadingNumber(text) : kMissingNumber;
}

void CUserColumnList::SubstituteListColumn(const char* name, int row, std::string& text) const
{
    if (!name)
        return;
    for (const UserColumn& c : m_columns) {
        // Names must match exactly, case and blanks included. Without a match text is left as the
        // caller set it.
        if (c.kind == 0 && std::strcmp(c.source.c_str(), name) == 0) {
            char field[kMaxSubstitution + 1];
            GetListCellText(field, sizeof field, row, c.position);
            text = field;
            return;
        }
    }
}

void CUserColumnList::GetFieldCodeValue(const char* code, const StockRecord* stock, const QuoteSnapshot* quote,
                                        const DsQuoteExtra* extra, CellStyle* style, float* value,
                                        std::string* text) const
{
    char cut[kMaxCodeChars + 1];
    UlCopyWhole(cut, sizeof cut, code ? code : "");
    int number = -1;
    // A code the table does not know can leave the number at -1, and the formatting below is still
    // called with it.
    m_table.LookupFieldCode(cut, nullptr, 0, &number);
    std::string display;
    m_table.FormatCellValue(number, stock, quote, extra, style, value, &display, nullptr);
    if (text)
        *text = UlTrimmed(display);
}

std::string CUserColumnList::FieldOperand(const char* code, const StockRecord* stock, const QuoteSnapshot* quote,
                                          const DsQuoteExtra* extra, const CellStyle& style) const
{
    // The figure itself where the column has one, else its exact text, else
    // what it shows: display texts carry unit characters ("万", "亿") that
    // no arithmetic reads.
    char cut[kMaxCodeChars + 1];
    UlCopyWhole(cut, sizeof cut, code);
    int number = -1;
    m_table.LookupFieldCode(cut, nullptr, 0, &number);
    // Formatting gets a copy of the style, so working out an operand cannot change the style of
    // the cell being drawn.
    CellStyle scratch = style;
    float value = 0;
    std::string display, exact;
    m_table.FormatCellValue(number, stock, quote, extra, &scratch, &value, &display, &exact);
    // Checked before the value is used, so that a security without a figure does not enter the
    // arithmetic as a number.
    if (UlIsMissingText(display))
        return std::string();
    if (CQuoteColumnTable::ColumnHasValue(number))
        return UlFloatOperand(value);
    const std::string e = UlTrimmed(exact);
    return e.empty() ? UlTrimmed(display) : e;
}

void CUserColumnList::EvaluateColumnExpression(const char* expression, int row, const StockRecord* stock,
                                               const QuoteSnapshot* quote, const DsQuoteExtra* extra,
                                               CellStyle* style, float* value, std::string* text) const
{
    CellStyle scratchStyle;
    const CellStyle& st = style ? *style : scratchStyle;
    float scratchValue = 0;
    std::string scratchText;
    float& v = value ? *value : scratchValue;
    std::string& t = text ? *text : scratchText;
    // The result for every early return, set first; the return for a missing operand replaces only
    // the text.
    v = 0;
    t = "error";
    if (!expression)
        return;

    std::string arithmetic;
    const size_t n = std::strlen(expression);
    size_t i = 0;
    while (i < n) {
        const char c = expression[i];
        // A name runs up to the next operator or the end, so digits, dots and blanks belong to it.
        // In "($A1-B2)*100" the names are "$A1" and "B2"; with 12.5 and 10 for them the arithmetic
        // becomes "(12.5-10)*100", which is 250.
        if (c == '$' || UlIsLetter(c)) {
            size_t end = i + 1;
            while (end < n && !UlIsOperator(expression[end])) {
                // A trail byte of a double-byte character is never an operator.
                end += UlIsLead(static_cast<unsigned char>(expression[end])) && end + 1 < n ? 2 : 1;
            }
            const std::string name(expression + i, end - i);
            if (c == '$') {
                const std::string operand = FieldOperand(name.c_str(), stock, quote, extra, st);
                // One missing operand makes the whole cell missing, and the evaluator is not run.
                if (operand.empty()) {
                    t = kMissingValueText;
                    return;
                }
                arithmetic += operand;
            } else {
                // A name that matches no text column goes into the arithmetic unchanged.
                std::string replaced = name;
                SubstituteListColumn(name.c_str(), row, replaced);
                arithmetic += replaced;
            }
            i = end;
            continue;
        }
        // Double-byte characters are copied whole; otherwise a trail byte equal to a letter would
        // be taken for the start of a name.
        const size_t step = UlIsLead(static_cast<unsigned char>(c)) && i + 1 < n ? 2 : 1;
        arithmetic.append(expression + i, step);
        i += step;
    }

    CExprEvaluator evaluator(arithmetic);
    evaluator.Evaluate();
    // Without a value the "error" text and the 0 set at the start stand.
    if (evaluator.NoValue())
        return;
    v = static_cast<float>(evaluator.Value());
    t = CQuoteColumnTable::FormatNumberText(v, st.decimals, 0);
}

const UserColumn* CUserColumnList::FindColumn(int number) const
{
    if (number < kFirstTextColumn || number > kLastListColumn)
        return nullptr;
    // Built-in columns are passed over by kind, whatever their number.
    for (const UserColumn& c : m_columns)
        if (c.number == number && (c.kind == 0 || c.kind == 2))
            return &c;
    return nullptr;
}

int CUserColumnList::FormatUserCell(int column, int row, const StockRecord* stock, const QuoteSnapshot* quote,
                                    const DsQuoteExtra* extra, CellStyle* style, float* value,
                                    std::string* text) const
{
    float scratchValue = 0;
    std::string scratchText;
    float& v = value ? *value : scratchValue;
    std::string& t = text ? *text : scratchText;
    // 7654321 is below 2 to the power of 24, so a float holds it exactly and callers can compare
    // for equality.
    v = static_cast<float>(kMissingNumber);
    t = kMissingValueText;
    const UserColumn* c = FindColumn(column);
    if (!c || row < 0 || row >= RowCount())
        return 0;
    if (c->kind == 0) {
        char field[kUlRowBuffer];
        GetListCellText(field, sizeof field, row, c->position);
        t = field;
        const double number = GetListCellNumber(row, c->position);
        v = static_cast<float>(number);
        // A row with too few fields ends here with an empty text, the missing number and 0. A
        // field whose number is 7654321 also counts as missing.
        return number != kMissingNumber ? 1 : 0;
    }
    EvaluateColumnExpression(c->source.c_str(), row, stock, quote, extra, style, &v, &t);
    // The text stays as the reason to show, while the 0 from the evaluation is replaced by the
    // missing number, so that sorting can tell it from a real zero.
    if (t == "error" || UlIsMissingText(t)) {
        v = static_cast<float>(kMissingNumber);
        return 0;
    }
    return 1;
}

void CUserColumnList::EvaluateRows(int column, const int16_t* rowIndexes, int count, int decimals,
                                   float* values) const
{
    if (!rowIndexes || !values)
        return;
    CStockDataStore* store = StockStore();
    for (int k = 0; k < count; ++k) {
        const int row = rowIndexes[k];
        values[k] = static_cast<float>(kMissingNumber);
        if (row < 0 || row >= RowCount())
            continue;
        // Rows without a security have a negative entry and go on with a null stock, so their text
        // fields still give values.
        const int16_t number = m_rowTable[row];
        StockRecord* stock = number >= 0 && store ? store->GetStock(number) : nullptr;
        QuoteSnapshot quote{};
        ExtQuoteSupplement supplement{};
        DsQuoteExtra extra{};
        // A non-null stock implies a non-null store, so the call needs no check of its own.
        // Without a quote both structures are passed on as null rather than as zeros.
        const bool quoted = stock && store->GetQuote(stock, &quote, nullptr, &supplement) != 0;
        // The bytes are copied from one structure into the other, so their fields must stay in
        // step; the assertion catches only a difference in size.
        static_assert(sizeof supplement == sizeof extra);
        std::memcpy(&extra, &supplement, sizeof extra);
        CellStyle style;
        style.decimals = decimals;
        float v = 0;
        FormatUserCell(column, row, stock, quoted ? &quote : nullptr, quoted ? &extra : nullptr, &style, &v, nullptr);
        values[k] = v;
    }
}

int CUserColumnList::ReadListDescription(const std::string& path, int section, std::string* text,
                                         int encrypted) const
{
    if (text)
        text->clear();
    std::string bytes;
    const UlRead read = UlReadFile(path, bytes);
    if (read == UlRead::Missing)
        return 0;
    if (read == UlRead::NoBuffer) {
        Warn("内存不足!");
        return 0;
    }
    // An empty file counts as opened and gives an empty description, before any deciphering is
    // tried.
    if (bytes.empty())
        return 1;
    // Deciphered in memory: a plain copy in a shared folder could be read
    // or swapped by another user.
    if (encrypted) {
        std::vector<uint8_t> plain;
        if (!UlDecipher(bytes.data(), bytes.size(), plain)) {
            Warn("数据处理失败");
            return 0;
        }
        bytes.assign(plain.begin(), plain.end());
    }
    // The upper bound keeps section + 2 from overflowing. In "x#$#A#$#B" part 1 is "x", so section
    // 0 asks for part 2, "A", and section 1 for "B".
    if (text && section >= 0 && section < INT_MAX - 2) {
        // Sized for the whole file and a zero, since one part can be no longer than that;
        // afterwards it is cut to the length returned, with a negative result counting as empty.
        std::string part(bytes.size() + 1, '\0');
        const int n = GetDelimitedField(bytes.c_str(), part.data(), part.size(), kUlSectionMarker, section + 2);
        part.resize(static_cast<size_t>(std::max(n, 0)));
        *text = std::move(part);
    }
    return 1;
}

int CUserColumnList::ReadGroupDescription(int nodeIndex, std::string* text) const
{
    // Cleared here as well, so that a node that is no group leaves no old description behind.
    if (text)
        text->clear();
    UserListGroup group;
    if (!LookupUserListGroup(nodeIndex, &group))
        return 0;
    return ReadListDescription(GroupFilePath(group, ".tat"), 0, text, group.encrypted);
}
