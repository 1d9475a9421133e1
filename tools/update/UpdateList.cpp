/*
 * Turns the text of an update list into the queue of files to fetch. One cursor reads it line by
 * line: version, file count, base address, four lines per file, then the release notes, so no line
 * may be skipped or read twice. A count of zero selects the single-package form instead. Listed
 * names are checked before they are joined to the staging, program and backup folders, and a file
 * is queued when its digest differs from the installed one. The state's program and temp folders
 * must be filled beforehand.
 */
#include "tools/update/UpdateList.h"

#include "platform/fs/Path.h"
#include "platform/sys/Process.h"
#include "platform/sys/SystemInfo.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateInstall.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace {

// Lead byte of a double-byte GBK character. Its trail byte can equal 0x5C, the code of '\', so the
// scans below step over both bytes together.
bool IsListLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && std::strchr(" \t\r\n\v\f", s.back()))
        s.pop_back();
    return s;
}

// Every single-byte '\' turned into '/' (trail bytes stay).
std::string ToUrlPath(const std::string& s)
{
    std::string r = s;
    for (size_t i = 0; i < r.size(); ++i) {
        if (IsListLead(static_cast<unsigned char>(r[i])) && i + 1 < r.size())
            ++i;
        else if (r[i] == '\\')
            r[i] = '/';
    }
    return r;
}

// Every single-byte '/' turned into '\\': the staging, program and backup
// paths are Windows form, whose folders are made at each '\\'.
std::string ToWinSeparators(const std::string& s)
{
    std::string r = s;
    for (size_t i = 0; i < r.size(); ++i) {
        if (IsListLead(static_cast<unsigned char>(r[i])) && i + 1 < r.size())
            ++i;
        else if (r[i] == '/')
            r[i] = '\\';
    }
    return r;
}

// Whether the name ends in a separator outside double-byte characters, so
// that its last component is empty.
bool EndsWithSeparator(const std::string& s)
{
    // Bytes 0x81 0x5C at the end are one character and give false; a plain '\' after a letter
    // gives true.
    bool last = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsListLead(c) && i + 1 < s.size()) {
            ++i;
            last = false;
            continue;
        }
        last = c == '\\' || c == '/';
    }
    return last;
}

// The search resumes after the inserted text, so turning "\r" into "\r\n" ends although the new
// text contains the old. The searched text must not be empty.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A cursor over the list that keeps only a reference, so the text must outlive it. A final line
// feed starts no further line: "a\n" gives "a" and is then at its end.
class ListLines {
public:
    explicit ListLines(const std::string& text) : m_text(text) {}
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The next line as read (a carriage return before the line feed stays);
    // empty past the end.
    std::string Raw()
    {
        if (AtEnd())
            return {};
        const size_t lf = m_text.find('\n', m_pos);
        const size_t end = lf == std::string::npos ? m_text.size() : lf;
        std::string line = m_text.substr(m_pos, end - m_pos);
        m_pos = lf == std::string::npos ? m_text.size() : lf + 1;
        return line;
    }
    std::string Field() { return TrimRight(Raw()); }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p;
}

std::string BackupFolder(const std::string& programFolder, std::time_t now)
{
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    // The stamp stops at the hour, so runs at 14:05 and 14:50 of one day share a backup folder.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H", &local);
    return programFolder + "Update\\" + stamp + "_bak\\";
}

// The file whose digest stands for the listed one: the updater's own new
// copy is listed as "kelvamor1.exe" and compared with the running one.
std::string MeasuredPath(const std::string& localPath)
{
    static const char kNewCopy[] = "kelvamor1.exe";
    if (EndsWithNoCase(localPath, kNewCopy))
        return localPath.substr(0, localPath.size() - (sizeof kNewCopy - 1)) + "kelvamor.exe";
    return localPath;
}

} // namespace

double ReadListVersion(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    // from_chars takes neither leading blanks nor a plus sign, so both are passed over first. It
    // stops at the first character that does not fit: "1.02b" gives 1.02.
    if (p < end && *p == '+')
        ++p;
    double value = 0;
    const auto r = std::from_chars(p, end, value, std::chars_format::fixed);
    return r.ec == std::errc() ? value : 0.0;
}

int64_t ReadListInteger(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    if (p < end && *p == '+')
        ++p;
    int64_t value = 0;
    const auto r = std::from_chars(p, end, value);
    // A number beyond 64 bits leaves value unset, so its sign picks the limit; 3000000000 still
    // parses and is cut to 2147483647 below.
    if (r.ec == std::errc::result_out_of_range)
        return (p < end && *p == '-') ? INT32_MIN : INT32_MAX;
    if (r.ec != std::errc())
        return 0;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return value;
}

int ParseUpdateInfo(UpdateState& state, const std::string& list) { return ParseUpdateInfo(state, list, std::time(nullptr)); }

int ParseUpdateInfo(UpdateState& state, const std::string& list, std::time_t now)
{
    ListLines lines(list);
    const double listVersion = ReadListVersion(lines.Field());
    // Only a strictly newer caller stops here; with equal versions the files are still compared by
    // digest.
    if (ReadListVersion(state.callerVersion) > listVersion) {
        state.statusText = "不需要升级!";
        // RunUpdateSteps replaces the status text after a 0, so the reason must also stand in the
        // detail text.
        state.detailText = state.statusText;
        if (state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, -1))
            state.WaitAndReport(WM_UPDATE_NOTICE, 0, 0);
        return 0;
    }

    state.backupFolder = BackupFolder(state.programFolder, now);
    const int64_t count = ReadListInteger(lines.Field());
    // A count line that holds no number also reads as 0 and leads here. An address ending in
    // "up/new.txt" then gives the package "new.zip".
    if (count == 0) {
        UpdateItem item;
        item.url = ReplaceAll(state.parts.empty() ? std::string() : state.parts[0], ".txt", ".zip");
        const size_t slash = item.url.rfind('/');
        state.packageName = slash == std::string::npos ? std::string() : item.url.substr(slash + 1);
        // The name becomes a staging path: only a plain file name will do.
        if (!plat::IsPlainFileName(state.packageName)) {
            state.statusText = "升级地址错误!";
            state.detailText = state.statusText;
            return 0;
        }
        state.perFileMode = 0;
        item.relativePath = state.packageName;
        item.localPath = state.programFolder;
        item.stagingPath = UpdateStagingFolder(state);
        item.backupPath = state.backupFolder;
        item.description = "压缩升级包";
        state.queue.push_back(item);
        state.totalSize = 0;
        return 1;
    }

    state.perFileMode = 1;
    state.totalSize = 0;
    std::string base = lines.Field();
    if (base.empty() || base.back() != '/')
        base += '/';
    // A count past the list's end stops at its end.
    for (int64_t k = 0; k < count && !lines.AtEnd(); ++k) {
        // All four lines of an entry are read before a check can skip it, which leaves the cursor
        // at the next entry.
        std::string relative = lines.Field();
        if (!relative.empty() && relative[0] == '\\')
            relative.erase(0, 1);
        const int64_t size = ReadListInteger(lines.Field());
        const std::string description = lines.Field();
        std::string md5 = lines.Field();
        for (char& c : md5)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        // Nothing may be fetched to or installed outside the program folder.
        if (relative.empty() || EndsWithSeparator(relative) || !plat::IsSafeRelativePath(relative))
            continue;

        // The ".qor" ending belongs to the download only: "bin\a.dll.qor" is staged under that
        // name and installed as "bin\a.dll". Removing it can leave an empty name or a bare folder,
        // so the result is checked again.
        std::string installed = ToWinSeparators(relative);
        if (EndsWithNoCase(installed, ".qor"))
            installed.resize(installed.size() - 4);
        if (installed.empty() || EndsWithSeparator(installed))
            continue;
        // The journal and the backups are the updater's, not the list's.
        if (IsUpdaterOwnFile(installed)) {
            OutputDebugStringA(("Kelvamor: the list may not name " + relative).c_str());
            continue;
        }
        UpdateItem item;
        item.relativePath = relative;
        item.url = base + ToUrlPath(relative);
        item.stagingPath = UpdateStagingFolder(state) + ToWinSeparators(relative);
        item.localPath = plat::ProgramFilePath(state.programFolder + installed);
        item.backupPath = plat::ProgramFilePath(state.backupFolder + installed);
        item.size = static_cast<int32_t>(size < 0 ? 0 : size);
        item.description = description;
        item.md5 = md5;
        const std::string measured = plat::ProgramFilePath(MeasuredPath(state.programFolder + installed));
        // The comparison is exact, which is why the listed digest was raised to upper case above.
        if (CFileUtil::GetFileMd5Text(measured) != item.md5) {
            state.totalSize += static_cast<uint32_t>(item.size);
            state.queue.push_back(item);
        }
    }
    // Raw drops each line feed but keeps the carriage return before it, so "a\r" and "b" join to
    // "a\rb" and become "a\r\nb".
    std::string notes;
    while (!lines.AtEnd())
        notes += lines.Raw();
    state.releaseNotes = ReplaceAll(notes, "\r", "\r\n");
    return 1;
}
