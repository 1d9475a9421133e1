/*
 * Fetches the queued update items and puts them into the program folder so that an install cut
 * short can be undone. DownloadUpdateFiles fetches and checks the items, then passes control to
 * InstallUpdateFiles once all have arrived. That plans the targets, backs up the files that exist,
 * writes a journal and then replaces file after file. Backups must be complete before the journal
 * exists, and the journal must be on disk before the first replacement, because RollBack works
 * from those two alone. RecoverInterruptedInstall runs the same RollBack from a journal an earlier
 * run left behind. Both stages share UpdateState, which carries the queue, the folders, the cancel
 * flag and the texts to show.
 */
#include "tools/update/UpdateInstall.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/sys/SystemInfo.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateVerify.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

// IsUpdaterOwnFile spells this folder and file name out again for its own test, so a change here
// must be made there too.
constexpr char kJournal[] = "Update\\install.journal";
// ParseJournal refuses a text that does not begin with exactly these bytes.
constexpr char kJournalMagic[] = "QORUPDATEJOURNAL 1\n";
// Shared by three places: ReplaceWith writes under this suffix, RollBack clears what a broken-off
// copy left, and IsUpdaterOwnFile keeps packages from bringing such names.
constexpr char kTempSuffix[] = ".~kvm";

// The first byte of a two-byte character, as in GBK. The byte after it can equal '\', so path
// scans must step over the pair or they would cut a name in the middle of a character.
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// One file the install will write. Only relative, existed and mode go into the journal; source and
// backup stay empty in a Target read back by ParseJournal.
struct Target {
    std::string relative; // below the program folder
    std::string source;   // the staged or unpacked file
    // Used only to make the backup. RollBack builds the path anew as program folder +
    // Journal::backupFolder + relative, so both must lead to the same file.
    std::string backup;   // Windows form, absolute
    // Decides what undoing means: true restores the backup, false deletes the target.
    bool existed = false;
    unsigned mode = 0644;
};

// The plan of one install and, once written to disk, all that RollBack needs to undo it.
struct Journal {
    std::string backupFolder; // below the program folder
    std::vector<Target> targets;
    // Only folders that were missing when the plan was made, parents before children; RollBack
    // removes them in reverse.
    std::vector<std::string> folders; // below the program folder, in the order made
};

// Plans and journal keep paths in Windows form; the direct system calls here need this conversion
// first.
std::string Native(const std::string& win) { return plat::ToNativePath(win); }

// Folders of a relative name, outermost first ("a\b\c" gives "a\", "a\b\").
std::vector<std::string> FoldersOf(const std::string& relative)
{
    std::vector<std::string> r;
    for (size_t i = 0; i < relative.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(relative[i]);
        // Skips the second byte of a pair, so a '\' value inside a character does not end a
        // folder.
        if (IsLead(c) && i + 1 < relative.size())
            ++i;
        else if (c == '\\' || c == '/')
            r.push_back(relative.substr(0, i + 1));
    }
    return r;
}

// Writes the byte count, a colon and the bytes: "a.exe" becomes "5:a.exe". No escaping is needed,
// since a name holding a colon or a line break is read back by its length.
void PutText(std::string& out, const std::string& s)
{
    out += std::to_string(s.size());
    out += ':';
    out += s;
}

// Reads what PutText wrote. On success pos stands just after the text: from 0 in "5:a.exe" it
// moves to 7. On failure pos and s are left as they were.
bool GetText(const std::string& in, size_t& pos, std::string& s)
{
    const size_t colon = in.find(':', pos);
    // At least one digit and at most nine, so the count stays below 1000000000 and the sum cannot
    // overflow.
    if (colon == std::string::npos || colon == pos || colon - pos > 9)
        return false;
    size_t n = 0;
    for (size_t i = pos; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9')
            return false;
        n = n * 10 + size_t(in[i] - '0');
    }
    // A count reaching past the end means a cut or damaged journal; substr alone would quietly
    // return a shorter name.
    if (colon + 1 + n > in.size())
        return false;
    s = in.substr(colon + 1, n);
    pos = colon + 1 + n;
    return true;
}

std::string FormatJournal(const Journal& j)
{
    std::string out = kJournalMagic;
    out += "B ";
    PutText(out, j.backupFolder);
    out += '\n';
    for (const Target& t : j.targets) {
        char head[32];
        std::snprintf(head, sizeof head, "F %d %o ", t.existed ? 1 : 0, t.mode);
        out += head;
        PutText(out, t.relative);
        out += '\n';
    }
    for (const std::string& f : j.folders) {
        out += "D ";
        PutText(out, f);
        out += '\n';
    }
    return out;
}

// Strict reader for FormatJournal's output: an unknown kind, a bad length or a missing line end
// refuses the whole text. The Journal may be partly filled by then, so callers must not use it
// after false.
bool ParseJournal(const std::string& in, Journal& j)
{
    if (in.compare(0, std::strlen(kJournalMagic), kJournalMagic) != 0)
        return false;
    size_t pos = std::strlen(kJournalMagic);
    while (pos < in.size()) {
        if (pos + 2 > in.size() || in[pos + 1] != ' ')
            return false;
        const char kind = in[pos];
        pos += 2;
        std::string text;
        if (kind == 'B') {
            if (!GetText(in, pos, j.backupFolder))
                return false;
        } else if (kind == 'F') {
            Target t;
            unsigned existed = 0, mode = 0;
            int used = 0;
            // Read from a copy that ends before the name's length: scanning
            // the rest of the journal in place measures all of it at every
            // entry, which a long journal made take hours.
            const size_t colon = in.find(':', pos);
            const std::string head = in.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
            // The closing %n tells how many characters were taken, without counting as a
            // conversion. For "1 755 5" it gives 6, so pos lands on the 5 that starts the name's
            // length.
            if (std::sscanf(head.c_str(), "%u %o %n", &existed, &mode, &used) != 2 || used <= 0)
                return false;
            pos += size_t(used);
            if (!GetText(in, pos, t.relative))
                return false;
            t.existed = existed != 0;
            // Keeps the permission bits and the set-id and sticky bits, the range fchmod is given
            // later.
            t.mode = mode & 07777;
            j.targets.push_back(t);
        } else if (kind == 'D') {
            if (!GetText(in, pos, text))
                return false;
            j.folders.push_back(text);
        } else {
            return false;
        }
        // The name was taken by length, so the line end must follow at once; anything else shows
        // that the length and the text disagree.
        if (pos >= in.size() || in[pos] != '\n')
            return false;
        ++pos;
    }
    return true;
}

// Copies a file to a new file of the given mode, flushed to disk.
bool CopyToNew(const std::string& fromNative, const std::string& toNative, unsigned mode)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe; the check for a regular file below
    // then turns it away.
    const int in = ::open(fromNative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    ::unlink(toNative.c_str());
    // O_EXCL with the unlink before it makes sure the copy goes into a fresh file, not into one
    // already there or through a link. The file stays private at 0600 until its content is whole.
    const int out = ::open(toNative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> block(1u << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file, a negative count a read error.
            ok = n == 0;
            break;
        }
        // write may take only part of the block, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // fchmod sets the mode exactly, without the umask that would trim the one given to open. fsync
    // comes before success is reported, so the caller's rename does not put unflushed content in
    // place.
    ok = ok && ::fchmod(out, mode_t(mode)) == 0 && ::fsync(out) == 0;
    // close stands first so that it runs even after a failure, and its own error spoils the copy
    // too.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(toNative.c_str());
    return ok;
}

// Puts a copy of `from` in place of `to`: written beside it, renamed over.
bool ReplaceWith(const std::string& fromNative, const std::string& toNative, unsigned mode)
{
    // Beside the target means on the same file system, where rename swaps the name in one step:
    // the target is either the old file or the whole new one, and a failed copy leaves it
    // untouched.
    const std::string temp = toNative + kTempSuffix;
    if (!CopyToNew(fromNative, temp, mode))
        return false;
    if (::rename(temp.c_str(), toNative.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// A backup that a restore can copy from.
bool IsBackupThere(const std::string& backupNative)
{
    struct stat st {};
    return ::stat(backupNative.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a folder on the target's way is a file now (ENOTDIR): no later
// try can put the target back there.
bool WayIsBlocked(const std::string& targetNative)
{
    // Only the parent needs a look: if it is itself a file, S_ISDIR fails, and if a folder further
    // up is one, stat reports ENOTDIR.
    const size_t slash = targetNative.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    struct stat st {};
    errno = 0;
    if (::stat(targetNative.substr(0, slash).c_str(), &st) != 0)
        return errno == ENOTDIR;
    return !S_ISDIR(st.st_mode);
}

// False only when something is left that a later try could still put
// right; what no try can mend is reported and passed over, so the journal
// does not roll back again at every start.
bool RollBack(const std::string& programFolder, const Journal& j)
{
    bool ok = true;
    // Walks all planned targets, whether or not the install reached them. Restoring an untouched
    // file just writes its old content again, and a new file not yet placed gives ENOENT, so
    // running this twice does no harm.
    for (size_t i = j.targets.size(); i-- > 0;) {
        const Target& t = j.targets[i];
        const std::string target = Native(programFolder + t.relative);
        ::unlink((target + kTempSuffix).c_str());
        if (t.existed) {
            const std::string backup = Native(programFolder + j.backupFolder + t.relative);
            if (!IsBackupThere(backup)) {
                OutputDebugStringA(("Kelvamor: no backup to restore " + t.relative).c_str());
                continue;
            }
            CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(programFolder + t.relative));
            // Copies the backup rather than moving it, so it is still there if a later try is
            // needed.
            if (!ReplaceWith(backup, target, t.mode)) {
                if (WayIsBlocked(target))
                    OutputDebugStringA(("Kelvamor: cannot restore " + t.relative).c_str());
                else
                    ok = false;
            }
        } else if (::unlink(target.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
            // ENOTDIR: a folder on its way is a file now, so it is not there.
            ok = false;
        }
    }
    // Innermost first, because rmdir takes only empty folders. One that still holds something
    // stays, and that does not count as a failure.
    for (size_t i = j.folders.size(); i-- > 0;)
        ::rmdir(Native(programFolder + j.folders[i]).c_str());
    plat::FlushPathCache();
    return ok;
}


// Sets the texts only; the caller must still return its failure.
void Fail(UpdateState& state, const char* why, const std::string& name)
{
    state.statusText = "更新未完成!";
    state.detailText = std::string(why) + name;
}

// What the install will replace, and the folders it will make.
bool PlanInstall(UpdateState& state, Journal& j)
{
    const std::string& folder = state.programFolder;
    // Stored relative to the program folder: with "C:\K\" and "C:\K\Update\1_bak\" it becomes
    // "Update\1_bak\".
    j.backupFolder = state.backupFolder.compare(0, folder.size(), folder) == 0
                         ? state.backupFolder.substr(folder.size())
                         : std::string("Update\\");
    if (state.perFileMode) {
        for (const UpdateItem& item : state.queue) {
            Target t;
            // localPath must begin with the program folder, as only its length is cut off. The min
            // keeps substr from throwing when localPath is shorter.
            t.relative = item.localPath.substr(std::min(folder.size(), item.localPath.size()));
            t.source = item.stagingPath;
            t.backup = item.backupPath;
            // The listed name may carry an extra ".qor": "tool.exe.qor" is judged as "tool.exe"
            // and gets 0755. This matters for new files only, since an existing target's own mode
            // replaces it below.
            std::string listed = item.relativePath;
            if (listed.size() > 4 && strcasecmp(listed.c_str() + listed.size() - 4, ".qor") == 0)
                listed.resize(listed.size() - 4);
            const bool program = listed.size() > 4 && strcasecmp(listed.c_str() + listed.size() - 4, ".exe") == 0;
            t.mode = program ? 0755 : 0644;
            j.targets.push_back(t);
        }
    } else {
        // Needs a queue that is not empty; InstallUpdateFiles returns before planning when it is.
        const std::string unpack = state.queue.front().stagingPath + "unzip\\";
        std::vector<std::string> names;
        CFileUtil::ListFiles(unpack, names, false);
        for (const std::string& name : names) {
            // A package file with such a name could overwrite the journal or the backups that
            // undoing this very install depends on. It is skipped and the rest goes on.
            if (IsUpdaterOwnFile(name)) {
                OutputDebugStringA(("Kelvamor: the package may not hold " + name).c_str());
                continue;
            }
            Target t;
            t.relative = name;
            t.source = unpack + name;
            t.backup = state.backupFolder + name;
            struct stat st {};
            if (::stat(Native(t.source).c_str(), &st) == 0)
                t.mode = st.st_mode & 07777;
            j.targets.push_back(t);
        }
    }
    // Folders already looked at, so one shared by many files is checked and journalled once.
    std::set<std::string> seen;
    for (Target& t : j.targets) {
        struct stat st {};
        const std::string target = Native(folder + t.relative);
        // lstat looks at the name itself, so even a dangling link counts as existing. A folder in
        // a file's place ends the plan while nothing has been changed yet.
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                Fail(state, "文件更新失败:", t.relative);
                return false;
            }
            t.existed = true;
            t.mode = st.st_mode & 07777;
        }
        for (const std::string& f : FoldersOf(t.relative)) {
            if (seen.count(f))
                continue;
            seen.insert(f);
            if (plat::IsDirectory(folder + f))
                continue;
            // A file where a folder must go: the install could only fail
            // half-way, so it does not start.
            if (plat::FileExists(folder + f)) {
                Fail(state, "文件更新失败:", t.relative);
                return false;
            }
            j.folders.push_back(f);
        }
    }
    return true;
}

// In package mode only the unpacked tree goes; the package file itself is not deleted here. The
// queue must not be empty in that mode.
void RemoveStaged(UpdateState& state)
{
    if (state.perFileMode) {
        for (const UpdateItem& item : state.queue)
            DeleteFileA(item.stagingPath.c_str());
    } else {
        CFileUtil::DeleteTree(state.queue.front().stagingPath + "unzip\\");
    }
}

// Rounds to the nearest whole percent by adding half before dividing: 2 of 3 gives (400 + 3) / 6 =
// 67. An empty total counts as done, and the cap holds when the part exceeds the whole.
unsigned Percent(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return 100;
    const uint64_t p = (part * 200 + whole) / (2 * whole);
    return unsigned(p > 100 ? 100 : p);
}

// One download through the transport, then the accept decision.
int FetchItem(UpdateState& state, UpdateItem& item, int index)
{
    if (!state.transport.DownloadFile)
        return 0;
    int r = state.transport.DownloadFile(state, item, index);
    if (r) {
        // Only an accepted file is marked as downloaded. A refused one is deleted and turns the
        // result into 0, so the caller's count comes up short and nothing is installed.
        const std::string staged = StagedFileOf(state, item);
        if (!AcceptUpdateFile(state, item, staged)) {
            DeleteFileA(staged.c_str());
            item.downloaded = 0;
            r = 0;
            state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, index);
        } else {
            item.downloaded = 1;
        }
    }
    return r;
}

// Steps after the downloads: install when all arrived.
int FinishDownloads(UpdateState& state, int count, int n)
{
    // Even one missing item stops the install. The count text moves down to the detail line to
    // make room for the headline.
    if (count != n) {
        state.detailText = state.statusText;
        state.statusText = "更新未完成!";
        state.result = 0;
        return state.WaitAndReport(WM_UPDATE_MARK, 0, -3) ? 1 : 0;
    }
    // The failure travels in state.result; the return value only tells whether WaitAndReport let
    // the worker go on. InstallUpdateFiles has already set the texts.
    if (!InstallUpdateFiles(state)) {
        state.result = 0;
        return state.WaitAndReport(WM_UPDATE_MARK, 0, -3) ? 1 : 0;
    }
    state.detailText = state.releaseNotes;
    if (!state.WaitAndReport(WM_UPDATE_MARK, 1, -3))
        return 0;
    state.statusText = "更新文件成功!";
    return 1;
}

std::string CountText(int count, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, "文件更新:%d/%d", count, n);
    return text;
}

} // namespace

// The folder must end with its separator, since the name is simply appended.
std::string InstallJournalPath(const std::string& programFolder) { return programFolder + kJournal; }

// Tells whether a package entry would land on the updater's own files. Case is ignored:
// "update/INSTALL.JOURNAL" and "Update\1_bak\a.exe" match, while "Update\readme.txt" does not.
bool IsUpdaterOwnFile(const std::string& relative)
{
    // Components, '\' and '/' alike, trail bytes kept.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < relative.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(relative[i]);
        if (IsLead(c) && i + 1 < relative.size()) {
            parts.back() += relative[i];
            parts.back() += relative[++i];
        } else if (c == '\\' || c == '/') {
            // Opens a new part only after a filled one, so doubled or leading separators add no
            // empty parts and cannot shift the positions tested below.
            if (!parts.back().empty())
                parts.emplace_back();
        } else {
            parts.back() += char(c);
        }
    }
    if (parts.back().empty())
        parts.pop_back();
    if (parts.empty())
        return false;
    auto endsWith = [](const std::string& s, const char* tail) {
        const size_t n = std::strlen(tail);
        return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
    };
    // The temporary copy of any file while it is replaced.
    if (endsWith(parts.back(), kTempSuffix))
        return true;
    if (parts.size() < 2 || strcasecmp(parts[0].c_str(), "Update") != 0)
        return false;
    // The journal, and the temporaries it is written through.
    if (parts.size() == 2 && strncasecmp(parts[1].c_str(), "install.journal", 15) == 0)
        return true;
    // The second part must be a folder with something below it; a plain file "Update\x_bak" has
    // only two parts and passes as an ordinary name.
    return parts.size() > 2 && endsWith(parts[1], "_bak");
}

// Returns 0 when WaitAndReport refuses to go on. A failed download or install can still return 1,
// with state.result set to 0.
int DownloadUpdateFiles(UpdateState& state)
{
    if (state.queue.empty() && !state.perFileMode)
        return 1;
    if (!state.perFileMode) {
        UpdateItem& item = state.queue.front();
        if (!item.downloaded)
            state.result = FetchItem(state, item, 0);
        if (!state.WaitAndReport(WM_UPDATE_PROGRESS, 100, -1))
            return 0;
        state.statusText = CountText(item.downloaded ? 1 : 0, 1);
        return FinishDownloads(state, item.downloaded ? 1 : 0, 1);
    }
    const int n = static_cast<int>(state.queue.size());
    uint64_t sum = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        UpdateItem& item = state.queue[size_t(i)];
        // Items already marked as downloaded are not fetched again but still count towards
        // progress and the total.
        if (!item.downloaded)
            state.result = FetchItem(state, item, i);
        // The size is added even when the fetch failed, so progress covers the items handled, not
        // those that arrived. A negative size counts as zero.
        sum += uint64_t(item.size < 0 ? 0 : item.size);
        if (!state.WaitAndReport(WM_UPDATE_PROGRESS, Percent(sum, state.totalSize), -1))
            return 0;
        if (item.downloaded)
            ++count;
    }
    state.statusText = CountText(count, n);
    if (!state.WaitAndReport(WM_UPDATE_MARK, 0, -2))
        return 0;
    return FinishDownloads(state, count, n);
}

// Either all targets are replaced or the old state is put back as far as RollBack can. Up to the
// journal write a failure needs no undoing, because no program file has been touched.
bool InstallUpdateFiles(UpdateState& state)
{
    if (state.queue.empty())
        return true;
    const std::string& folder = state.programFolder;
    if (!state.perFileMode) {
        const UpdateItem& item = state.queue.front();
        const std::string unpack = item.stagingPath + "unzip\\";
        // Files left from an earlier unpacking would otherwise be listed by PlanInstall and
        // installed along with the new ones.
        if (CFileUtil::FileExists(unpack))
            CFileUtil::DeleteTree(unpack);
        CFileUtil::MakeDirPath(unpack);
        // A package that does not come out whole installs nothing.
        if (!CFileUtil::UnzipArchive(item.stagingPath + state.packageName, unpack)) {
            CFileUtil::DeleteTree(unpack);
            Fail(state, "升级包解压失败:", state.packageName);
            return false;
        }
    }

    Journal journal;
    if (!PlanInstall(state, journal)) {
        RemoveStaged(state);
        return false;
    }
    // New files have nothing to back up; undoing them means deleting them.
    for (const Target& t : journal.targets) {
        if (!t.existed)
            continue;
        CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(t.backup));
        if (!CopyFileA((folder + t.relative).c_str(), t.backup.c_str(), FALSE)) {
            Fail(state, "文件备份失败:", t.relative);
            RemoveStaged(state);
            return false;
        }
    }
    CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(InstallJournalPath(folder)));
    if (!plat::WriteFileAtomic(InstallJournalPath(folder), FormatJournal(journal))) {
        Fail(state, "文件更新失败:", kJournal);
        RemoveStaged(state);
        return false;
    }

    // Clears the flag on each way out, success or failure. It is still set while RollBack runs, so
    // the flag covers the undoing as well.
    struct Installing {
        std::atomic<int>& flag;
        explicit Installing(std::atomic<int>& f) : flag(f) { flag = 1; }
        ~Installing() { flag = 0; }
    } installing(state.installing);
    for (const Target& t : journal.targets) {
        const std::string target = folder + t.relative;
        CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(target));
        const bool replaced = ReplaceWith(Native(t.source), Native(target), t.mode);
        // Runs before the cancel flag is read, so a cancel raised during this call already stops
        // at the same file. The check follows the last file too.
        if (replaced && state.afterInstalledFile)
            state.afterInstalledFile(t.relative);
        // A cancel confirmed mid-install puts the old files back.
        if (!replaced || state.cancelRequested) {
            Fail(state, replaced ? "更新已取消:" : "文件更新失败:", t.relative);
            // If RollBack leaves something a later try could mend, the journal stays for
            // RecoverInterruptedInstall.
            if (RollBack(folder, journal))
                DeleteFileA(InstallJournalPath(folder).c_str());
            RemoveStaged(state);
            return false;
        }
    }
    // This deletion completes the install: until it happens, a restart would put the old files
    // back. The staged files are cleared only afterwards.
    DeleteFileA(InstallJournalPath(folder).c_str());
    plat::FlushPathCache();
    RemoveStaged(state);
    return true;
}

// True when no journal could be read or the roll-back is finished; false leaves the journal where
// it is. Every name is checked before RollBack starts, so one bad entry stops it before any file
// is changed.
bool RecoverInterruptedInstall(const std::string& programFolder)
{
    const std::string path = InstallJournalPath(programFolder);
    std::string text;
    if (!plat::ReadWholeFile(path, text, size_t(64) << 20))
        return true;
    Journal journal;
    if (!ParseJournal(text, journal)) {
        OutputDebugStringA(("Kelvamor: unreadable install journal " + path).c_str());
        return false;
    }
    // Journal entries come from our own plan, but the file sits in the
    // program folder: keep every name below it.
    for (const Target& t : journal.targets)
        if (!plat::IsSafeRelativePath(t.relative))
            return false;
    for (const std::string& f : journal.folders)
        if (!plat::IsSafeRelativePath(f))
            return false;
    if (!plat::IsSafeRelativePath(journal.backupFolder))
        return false;
    if (!RollBack(programFolder, journal))
        return false;
    DeleteFileA(path.c_str());
    return true;
}
