#pragma once
// A program folder, a server folder and a temp folder for the updater's
// tests, a window that keeps the worker's reports, and list building.

#include "tests/support/TempFolder.h"
#include "tools/update/UpdateRun.h"
#include "tools/update/UpdateState.h"

#include <openssl/evp.h>

#include <QProcess>
#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace updtest {

// Digests bytes in memory with OpenSSL, independently of the file digest code under test. The
// result is 32 upper-case digits.
inline std::string Md5Hex(const std::string& bytes)
{
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    // The high half of the byte comes first: 0xD4 gives "D", then "4".
    for (unsigned char c : d) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

struct Report {
    UINT message;
    long long wParam;
    long long lParam;
};

// Keeps messages in the order they arrive and answers 0 to each one, without passing it to the
// base class.
class ReportWindow : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        reports.push_back({message, static_cast<long long>(wParam), static_cast<long long>(lParam)});
        return 0;
    }
    std::vector<long long> Progress() const
    {
        // Leaves out progress reports whose value is -1. Both widths are tested: a 32-bit -1
        // widened without its sign arrives as 4294967295, which is not -1 as a long long but
        // becomes -1 as an int.
        std::vector<long long> r;
        for (const Report& x : reports)
            if (x.message == WM_UPDATE_PROGRESS && x.wParam != -1 && static_cast<int>(x.wParam) != -1)
                r.push_back(x.wParam);
        return r;
    }
    std::vector<Report> reports;
};

// The name may use backslashes and a leading one, as real lists do; ServeList derives the served
// path from it but lists it unchanged.
struct ListFile {
    std::string listed; // as it goes into the list
    std::string bytes;  // served
    std::string description = "desc";
};

// Files of a whole tree below a folder: relative name -> (bytes, mode);
// the Update folder left out.
inline std::map<std::string, std::pair<std::string, unsigned>> Snapshot(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<std::string, unsigned>> r;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        // Matches the folder itself and what lies below it; a name such as Updates.txt does not
        // start with "Update/" and is kept. Stopping the recursion saves walking the backups.
        if (rel == "Update" || rel.rfind("Update/", 0) == 0) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        // Keeps the permission bits with setuid, setgid and sticky, so a restored file with the
        // right bytes but a different mode still shows as a difference.
        unsigned mode = unsigned(fs::status(it->path()).permissions()) & 07777;
        if (it->is_directory()) {
            // The slash at the end keeps folders apart from files and makes an empty folder count
            // in the comparison.
            r[rel + "/"] = {"", mode};
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        r[rel] = {bytes, mode};
    }
    return r;
}

// python3 -m http.server on a free loopback port, serving a folder.
class WebServer {
public:
    // Port 0 lets the system choose, and the chosen number is read from the server's first output;
    // -u stops Python from holding that output back. The wait is about 10 seconds (100 rounds of
    // 100 ms) and ends early if the process dies. On failure the port stays 0, which callers have
    // to check.
    explicit WebServer(const std::filesystem::path& folder)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                    QString::fromStdString(folder.string())});
        QByteArray out;
        const QRegularExpression portText("port (\\d+)");
        for (int i = 0; i < 100 && m_port == 0; ++i) {
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
                break;
            out += m_process.readAll();
            const auto m = portText.match(QString::fromLatin1(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~WebServer()
    {
        // Asks the server to stop, kills it after 5 seconds, and waits again so that the process
        // is gone before its QProcess is.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

class UpdateFixture {
public:
    UpdateFixture()
    {
        // winPath ends in a backslash, so paths are built by plain concatenation.
        state.programFolder = program.winPath();
        state.tempFolder = temp.winPath();
        state.transport = LocalFileTransport();
        state.parts = {"file://" + server.path().string() + "/pkg.txt", "qorw", "5.59"};
        state.callerVersion = "5.59";
    }
    // Serves the files and returns the list's text.
    std::string ServeList(const std::string& version, const std::vector<ListFile>& files, const std::string& notes = "")
    {
        // A file {"a.dll", "A"} adds the lines "a.dll", "1", "desc" and the digest of "A". The
        // size and digest come from the served bytes, so the list is consistent; a test that wants
        // a mismatch edits the returned text.
        std::string list = version + "\n" + std::to_string(files.size()) + "\nfile://" + server.path().string()
                           + "/files\n";
        for (const ListFile& f : files) {
            std::string rel = f.listed;
            if (!rel.empty() && rel[0] == '\\')
                rel.erase(0, 1);
            for (char& c : rel)
                if (c == '\\')
                    c = '/';
            server.write("files/" + rel, f.bytes);
            list += f.listed + "\n" + std::to_string(f.bytes.size()) + "\n" + f.description + "\n" + Md5Hex(f.bytes)
                    + "\n";
        }
        return list + notes;
    }

    qortest::TempFolder program;
    qortest::TempFolder server;
    qortest::TempFolder temp;
    UpdateState state;
};

} // namespace updtest
