/*
 * Gives the trading forms a modal message box, two list exports, numbered lists in settings files,
 * account masking and small date steps. Message texts come in as GBK and pass through Big5 to the
 * display, while list cells are exported in the encoding the list delivers. Both exports build the
 * whole text in memory and write it in one go at the end. The two list readers share one loop that
 * limits the stored count to the caller's array. Requests to the main window go through TradeShell
 * and do nothing while none is provided.
 */
#include "trading/link/TradeHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

// While this is empty, MaskAccountText falls back to a built-in pattern chosen by broker.
std::string g_accountDisplayPattern;
int g_accountDisplayWhole = 0;
// Two minutes. RestartIdleTimer passes the current value on each call, so a change takes effect at
// the next restart.
int g_idleLockInterval = 120000;
int g_suppressNextHelp = 0;
int g_blankViewBlocked = 0;
std::string g_programFolder;

namespace {

// Goes from GBK to Big5 and then to Unicode, so the code page given here must match what
// ConvertToBig5Text produces. A null text is shown as an empty one.
QString ToDisplay(const char* gbk)
{
    return plat::DecodeText(950, ConvertToBig5Text(gbk ? gbk : ""));
}

std::string TrimTradeHelpers(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    // Stops at b, so a text of nothing but blanks ends with b == e and gives an empty string.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Tabs and line ends inside a cell would break the table's rows.
std::string Flatten(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// A text formula cell; an inner quote is doubled so that a cell text from
// the server cannot end the string and become part of a formula.
std::string Quoted(const std::string& text)
{
    std::string out = "=\"";
    for (char c : Flatten(text)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

// A plain number that a spreadsheet reads as itself.
bool IsPlainNumber(const std::string& text)
{
    // An empty cell counts as plain, so the export leaves it empty instead of writing an empty
    // text formula.
    if (text.empty())
        return true;
    const char* s = text.c_str();
    if (*s == '+' || *s == '-')
        ++s;
    bool digits = false;
    bool dot = false;
    // One point is allowed, commas and percent signs anywhere: 1,234.5 and 12.5% pass, 1.2.3 fails
    // at its second point.
    for (; *s; ++s) {
        if (*s >= '0' && *s <= '9')
            digits = true;
        else if (*s == '.' && !dot)
            dot = true;
        else if (*s != ',' && *s != '%')
            return false;
    }
    // A sign, point or comma without a digit is not a number, so a cell holding just "-" is
    // quoted.
    return digits;
}

// At most max bytes, never half a double-byte character (the list shows Big5).
std::string CutText(const std::string& text, size_t max)
{
    size_t keep = 0;
    while (keep < text.size()) {
        // A lead byte that is the last byte of the text has no partner and counts as a single
        // byte, which keeps the step inside the text.
        const bool pair = plat::IsLeadByte(950, static_cast<unsigned char>(text[keep])) && keep + 1 < text.size();
        const size_t step = pair ? 2 : 1;
        // With max 198 and a pair starting at offset 197, 197 + 2 exceeds 198, so the result is
        // 197 bytes long and the pair is left out whole.
        if (keep + step > max)
            break;
        keep += step;
    }
    return text.substr(0, keep);
}

bool WriteAll(const char* path, const std::string& bytes)
{
    if (!path || !*path)
        return false;
    plat::File f;
    if (!f.Open(path, plat::File::modeCreate | plat::File::modeWrite))
        return false;
    // Empty content skips the write and still counts as success; the file has been opened for
    // creation by then.
    const bool ok = bytes.empty() || f.Write(bytes.data(), UINT(bytes.size()));
    f.Close();
    return ok;
}

const char* const kEol = "\r\n";

// Keeps the text up to its first control character.
void CutAtControl(char* s)
{
    for (char* p = s; *p; ++p) {
        // The cast matters where char is signed: GBK bytes from 0x80 up would be negative there
        // and would end the text at its first Chinese character.
        if (static_cast<unsigned char>(*p) < 32) {
            *p = 0;
            return;
        }
    }
}

// Keeps a count read from a file within 0 to max, since the callers' arrays have max entries: with
// max 10, -3 becomes 0 and 99 becomes 10.
int ClampCount(int count, int max)
{
    return count < 0 ? 0 : count > max ? max : count;
}

// Reads the entries 1..count of a numbered list (count under countKey, at
// most max): each under prefix and a two-digit number, or failing that a
// plain one. read(index, key) reads one and tells whether it was there.
template <class Read>
int ReadNumberedEntries(const char* prefix, const char* section, int max, const char* countKey, const char* file,
                        Read read)
{
    const int count = ClampCount(int(GetPrivateProfileIntA(section, countKey, 0, file)), max);
    for (int i = 1; i <= count; ++i) {
        char key[64];
        // Entry 3 under prefix "acc" is looked for as acc03 first and as acc3 only when read
        // reports it missing. From 10 on both forms give the same key.
        std::snprintf(key, sizeof(key), "%s%02d", prefix, i);
        if (read(i - 1, key))
            continue;
        std::snprintf(key, sizeof(key), "%s%d", prefix, i);
        // The result is ignored: if this key is missing too, the entry keeps the default that read
        // stored, an empty text or -1.
        read(i - 1, key);
    }
    // This is the clamped count from the file, not the number of entries found, so callers must
    // expect empty or -1 entries within it.
    return count;
}

} // namespace

// The order and the values matter to ShowTradeMessageBox: the last button answers for a box closed
// without a choice, and the focused one answers when no box can be shown. A result must not be 0,
// because 0 is how the dialog reports being closed.
std::vector<TradeBoxButton> TradeMessageBoxButtons(int kind, bool randomHostMode)
{
    switch (kind) {
    case 1:
        return {{u"確定", 1, true}, {u"取消", 2, false}};
    case 4:
        return {{u"是", 6, true}, {u"否", 7, false}};
    case 5:
        return {{u"重新登錄", 4, true}, {randomHostMode ? u"退出系統" : u"自動重連", 2, false}};
    case 273:
        return {{u"發送請求", 6, false}, {u"重新設置", 7, true}};
    case 1297:
        return {{u"繼續運行", 1, false}, {u"退出系統", 2, true}};
    default:
        return {{u"確定", 1, true}};
    }
}

QIcon TradeBoxIcon(const QStyle* style, int icon)
{
    QStyle::StandardPixmap pix = QStyle::SP_MessageBoxInformation;
    if (icon == 16)
        pix = QStyle::SP_MessageBoxCritical;
    else if (icon == 32)
        pix = QStyle::SP_MessageBoxQuestion;
    else if (icon == 48)
        pix = QStyle::SP_MessageBoxWarning;
    return style->standardIcon(pix);
}

int ShowTradeMessageBox(const char* text, const char* caption, int buttonKind, int icon, int hold)
{
    // The runner comes before any use of Qt, so with one installed no application object is needed
    // and hold has no effect.
    if (TradeBoxRunner* runner = TradeBoxRunner::Get())
        return runner->Run(text ? text : "", caption ? caption : "", buttonKind, icon);
    const std::vector<TradeBoxButton> buttons = TradeMessageBoxButtons(buttonKind, g_linkState.randomHostMode != 0);
    // Widgets need a QApplication. Without one the text goes to stderr and the focused button's
    // result is returned at once, so the caller is not left waiting.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", ToDisplay(text).toLocal8Bit().constData());
        for (const TradeBoxButton& b : buttons)
            if (b.focused)
                return b.result;
        return buttons.front().result;
    }
    QDialog box;
    box.setObjectName("8032");
    const QString title = ToDisplay(caption);
    box.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(TradeBoxIcon(box.style(), icon).pixmap(32, 32));
    top->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* label = new QLabel(ToDisplay(text));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(label, 1);
    layout->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addStretch();
    QElapsedTimer shown;
    // The hold time runs from here, shortly before the box appears, and is measured with an
    // elapsed timer, so changing the system clock does not affect it.
    shown.start();
    int result = buttons.front().result;
    const QString holdTitle = ToDisplay("请您仔细阅读下面的信息,窗口至少会保留5秒钟.");
    for (const TradeBoxButton& b : buttons) {
        auto* button = new QPushButton(QString::fromStdU16String(b.label));
        // The object name is the result value, so a button can be found by its answer whatever its
        // label says.
        button->setObjectName(QString::number(b.result));
        if (b.focused) {
            button->setDefault(true);
            button->setFocus();
        }
        const int value = b.result;
        // box, result and shown are captured by reference, which works because exec below returns
        // before they leave scope. The loop's value is copied, so each button keeps its own.
        QObject::connect(button, &QPushButton::clicked, &box, [&box, &result, &shown, hold, value, holdTitle] {
            // During the hold a press only changes the title to the notice. A press at 4999 ms is
            // refused, one at 5000 ms is accepted.
            if (hold && shown.elapsed() < 5000) {
                box.setWindowTitle(holdTitle);
                return;
            }
            result = value;
            box.done(value);
        });
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);
    box.adjustSize();
    if (box.exec() == 0 && !buttons.empty()) {
        // Closed without a choice: the last button's answer, as Escape
        // gives in the original dialog.
        return buttons.back().result;
    }
    return result;
}

// Writes tab-separated rows in which text cells are formulas of the form ="text", so a spreadsheet
// keeps a code such as 000001 with its leading zeros. Returns 1 when the file was written, 0
// otherwise.
int ExportListToSpreadsheetText(const TradeListSource& list, const char* path)
{
    std::string out;
    if (list.IsFundsView()) {
        const char* titles[] = {"币种", "余额", "可用", "资产", "市值", "盈亏"};
        for (const char* t : titles)
            out += Quoted(ConvertToBig5Text(t)) + "\t";
        out += kEol;
        for (int i = 0; i < 3; ++i) {
            const std::string line = list.FundsSummaryLine(i);
            // The first 6 bytes of a summary line are the currency name. The std::min keeps a
            // shorter line within its size.
            out += Quoted(line.substr(0, std::min<size_t>(6, line.size()))) + "\t";
            for (int k = 0; k < 5; ++k) {
                // The five amounts lie 20 bytes apart from offset 7, and the first 5 bytes of each
                // are skipped. Amount 0 is thus read at 12, amount 1 at 32 and amount 4 at 92. A
                // line that ends before an offset gives an empty cell, so the columns stay
                // aligned.
                const size_t at = 7 + size_t(k) * 20 + 5;
                out += Quoted(at < line.size() ? line.substr(at, 14) : std::string()) + "\t";
            }
            out += kEol;
        }
        out += kEol;
    }
    const int columns = list.ColumnCount();
    for (int c = 0; c < columns; ++c) {
        std::string header;
        if (list.HeaderText(c, header))
            out += Quoted(TrimTradeHelpers(header.substr(0, std::min<size_t>(header.size(), 127))));
        // The tab is written even when the header cannot be read, otherwise the later titles would
        // shift one column to the left.
        out += "\t";
    }
    out += kEol;
    const int rows = list.RowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::string cell = TrimTradeHelpers(list.CellText(r, c));
            // A non-text column is written bare only when it holds a plain
            // number; anything else could be read as a formula.
            out += list.ColumnKind(c) == 2 || !IsPlainNumber(cell) ? Quoted(cell) : cell;
            out += "\t";
        }
        out += kEol;
    }
    return WriteAll(path, out) ? 1 : 0;
}

// Pads each column with spaces to its widest cell. That takes two passes, so all cells are
// collected in a table first, with the header as row 0 so that it counts towards the widths.
int ExportListToPlainText(const TradeListSource& list, const char* path)
{
    std::string out;
    if (list.IsFundsView()) {
        for (int i = 0; i < 3; ++i)
            out += Flatten(list.FundsSummaryLine(i)) + kEol;
        out += std::string(103, '-') + kEol + kEol;
    }
    const int columns = std::min(list.ColumnCount(), 50);
    // Line ends and tabs are flattened and the length limited before measuring, so the widths
    // apply to exactly what is written.
    auto cut = [](const std::string& s) { return CutText(Flatten(TrimTradeHelpers(s)), 198); };
    std::vector<std::vector<std::string>> table;
    // A negative column count would turn into a huge size_t, so it is raised to 0 here and in the
    // vectors below.
    std::vector<std::string> header(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c) {
        std::string h;
        list.HeaderText(c, h);
        header[size_t(c)] = cut(h);
    }
    table.push_back(header);
    for (int r = 0; r < list.RowCount(); ++r) {
        std::vector<std::string> row(size_t(std::max(columns, 0)));
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = cut(list.CellText(r, c));
        table.push_back(std::move(row));
    }
    std::vector<size_t> width(size_t(std::max(columns, 0)), 0);
    for (const auto& row : table)
        for (int c = 0; c < columns; ++c)
            width[size_t(c)] = std::max(width[size_t(c)], row[size_t(c)].size());
    for (const auto& row : table) {
        // Eight spaces separate the columns: in a column 6 bytes wide, a 4-byte cell is followed
        // by 6 - 4 + 8 = 10 spaces. Widths are in bytes, which suits Big5 in a fixed-pitch font,
        // where a two-byte character takes two places.
        for (int c = 0; c < columns; ++c)
            out += row[size_t(c)] + std::string(width[size_t(c)] - row[size_t(c)].size() + 8, ' ');
        out += kEol;
    }
    return WriteAll(path, out) ? 1 : 0;
}

// slotList must have room for max slots. Returns the clamped count, or 0 without a list.
int ReadIniStringList(TextSlot* slotList, const char* prefix, const char* section, int max, const char* countKey,
                      const char* file)
{
    if (!slotList)
        return 0;
    return ReadNumberedEntries(prefix, section, max, countKey, file, [&](int at, const char* key) {
        char* slot = slotList[at];
        GetPrivateProfileStringA(section, key, "", slot, sizeof(TextSlot), file);
        // Taken before the cut, so a value that starts with a control character becomes empty but
        // still counts as present, and the plain key is not tried.
        const bool found = slot[0] != 0;
        CutAtControl(slot);
        return found;
    });
}

// Writes the count and then entries 1 to count under two-digit keys, the form the reader tries
// first. slotList must hold at least count slots.
void WriteIniStringList(const TextSlot* slotList, const char* prefix, const char* section, int count,
                        const char* countKey, const char* file)
{
    if (!slotList || count < 0)
        return;
    char value[16];
    std::snprintf(value, sizeof(value), "%02d", count);
    WritePrivateProfileStringA(section, countKey, value, file);
    for (int i = 1; i <= count; ++i) {
        char key[64];
        std::snprintf(key, sizeof(key), "%s%02d", prefix, i);
        char slot[sizeof(TextSlot)];
        // Works on a copy so that the terminator can be forced: a slot filled to all 30 bytes
        // would otherwise be read past its end.
        std::memcpy(slot, slotList[i - 1], sizeof(slot));
        slot[sizeof(slot) - 1] = 0;
        WriteIniString(section, key, slot, file);
    }
}

void ReadIniInts(const IniIntKey* keys, size_t count, const char* file)
{
    for (size_t i = 0; i < count; ++i) {
        const IniIntKey& k = keys[i];
        // With zeroIsDefault and a default of 5, a missing key and a stored 0 both give 5; without
        // it a stored 0 stays 0.
        const int v = int(GetPrivateProfileIntA(k.section, k.key, k.def, file));
        *k.value = k.zeroIsDefault && v == 0 ? k.def : v;
    }
}

int ReadIniIntList(int* values, const char* prefix, const char* section, int max, const char* countKey,
                   const char* file)
{
    if (!values)
        return 0;
    return ReadNumberedEntries(prefix, section, max, countKey, file, [&](int at, const char* key) {
        // -1 marks a missing key, so a stored -1 also leads to a try of the plain key.
        values[at] = int(GetPrivateProfileIntA(section, key, -1, file));
        return values[at] != -1;
    });
}

void GetCommaField(const char* text, char* out, int n, int outSize)
{
    if (!out || outSize <= 0)
        return;
    // Emptied first, so each early return below leaves an empty string: field 4 of "a,b,c" is
    // empty, field 2 is "b".
    out[0] = 0;
    if (!text || n < 1)
        return;
    const char* p = text;
    for (int skip = n - 1; skip > 0; --skip) {
        p = std::strchr(p, ',');
        if (!p)
            return;
        ++p;
    }
    const char* end = std::strchr(p, ',');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    len = std::min(len, size_t(outSize - 1));
    std::memcpy(out, p, len);
    out[len] = 0;
}

// Fills slotList for saving, with a newly typed text in front, and returns the number of slots
// written. Texts are limited to 29 bytes so that each 30-byte slot keeps its terminator.
int RememberComboText(TextSlot* slotList, const std::vector<std::string>& items, const std::string& editText, int max,
                      int keepList)
{
    if (!slotList || max <= 0)
        return 0;
    std::string text = TrimTradeHelpers(editText);
    if (text.size() > 29)
        text.resize(29);
    const int itemCount = int(items.size());
    auto put = [&](int slot, const std::string& value) {
        std::memset(slotList[slot], 0, sizeof(TextSlot));
        std::memcpy(slotList[slot], value.data(), std::min<size_t>(value.size(), 29));
    };
    int position = -1;
    for (int i = 0; i < itemCount; ++i) {
        if (items[size_t(i)] == text) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        put(0, text);
        // The old items move down one slot and those beyond max drop out: C typed over A, B gives
        // C, A, B and returns 3; with max 2 it gives C, A and returns 2.
        int i = 1;
        for (; i < max && i <= itemCount; ++i)
            put(i, keepList == 1 ? items[size_t(i - 1)] : std::string());
        return i;
    }
    const int n = std::min(max, itemCount);
    for (int i = 0; i < n; ++i)
        put(i, keepList == 1 ? items[size_t(i)] : std::string());
    // A text already in the list changes places with the first one and the others stay put:
    // choosing C in A, B, C gives C, B, A.
    if (keepList == 1 && position < n && position > 0) {
        TextSlot tmp;
        std::memcpy(tmp, slotList[0], sizeof(tmp));
        std::memcpy(slotList[0], slotList[position], sizeof(tmp));
        std::memcpy(slotList[position], tmp, sizeof(tmp));
    }
    return n;
}

void MaskAccountText(const std::string& account, std::string& out)
{
    if (g_accountDisplayWhole || account.empty()) {
        out = account;
        return;
    }
    std::string pattern = g_accountDisplayPattern;
    if (pattern.empty())
        pattern = g_wtSession.brokerId == 14 ? "##??########" : "??##########";
    std::string kept;
    size_t t = account.size();
    size_t p = pattern.size();
    // Stops when either side runs out: an 8-digit number meets only the last 8 pattern characters,
    // and digits to the left of a longer number's pattern are dropped.
    while (t > 0 && p > 0) {
        --t;
        --p;
        if (pattern[p] == '#')
            kept.insert(kept.begin(), account[t]);
    }
    out = kept;
}

// In relay mode 2 the text is stored as it is; otherwise one leading Y is removed first, so that
// it does not take a place in the masked text.
void StoreLoginAccountText(const std::string& account)
{
    if (g_wtSession.relayMode == 2) {
        g_wtSession.loginAccountText = account;
        return;
    }
    const std::string rest = !account.empty() && account[0] == 'Y' ? account.substr(1) : account;
    MaskAccountText(rest, g_wtSession.loginAccountText);
}

void RestartIdleTimer()
{
    if (g_wtSession.mockTrading)
        return;
    if (TradeShell* shell = TradeShell::Get())
        shell->RestartIdleLock(g_idleLockInterval);
}

bool ShowHelpForKey(int key)
{
    if (key != Qt::Key_F12)
        return false;
    ShowHelpFile();
    return true;
}

void ShowHelpFile()
{
    // The flag swallows exactly one request and clears itself, so the next one opens the help
    // again.
    if (g_suppressNextHelp) {
        g_suppressNextHelp = 0;
        return;
    }
    if (TradeShell* shell = TradeShell::Get())
        shell->OpenDocument(g_programFolder + "\\pelwo.chm");
}

void ActivateBlankView()
{
    if (g_blankViewBlocked)
        return;
    if (TradeShell* shell = TradeShell::Get())
        shell->ActivateBlankView();
}

// Sets the time to midnight and moves to the next day, over month and year ends: 28 February 2024
// gives the 29th, the 29th gives 1 March, and 31 December gives 1 January of the next year.
void AdvanceDateOneDay(std::tm& t)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = t.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // tm_mon counts from 0; clamping it keeps the table index valid for a tm that was not filled
    // in properly.
    const int month = std::clamp(t.tm_mon, 0, 11);
    const int days = kDays[month] + (month == 1 && leap ? 1 : 0);
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    t.tm_mon = month;
    if (t.tm_mday >= days) {
        t.tm_mday = 1;
        if (month == 11) {
            t.tm_mon = 0;
            ++t.tm_year;
        } else {
            t.tm_mon = month + 1;
        }
    } else {
        ++t.tm_mday;
    }
    // These are reset, not computed, so a caller who needs the weekday must run mktime on the
    // result. The -1 below lets mktime decide on daylight saving time itself.
    t.tm_wday = t.tm_yday = 0;
    t.tm_isdst = -1;
}

std::time_t SubtractSecondsFromTime(std::time_t time, std::time_t* out, int seconds)
{
    const std::time_t v = time - seconds;
    if (out)
        *out = v;
    return v;
}

std::time_t AddSecondsToTime(std::time_t time, int seconds)
{
    return time + seconds;
}

int SetDateCtrlRange(QDateTimeEdit* picker)
{
    if (!picker)
        return 0;
    const QDateTime now = QDateTime::currentDateTime();
    // 864000000 seconds are 10000 days, a little over 27 years each way. The range is fixed at the
    // moment of the call.
    picker->setDateTimeRange(now.addSecs(-864000000LL), now.addSecs(864000000LL));
    return 1;
}

int ReturnZero()
{
    return 0;
}
