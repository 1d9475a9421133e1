/*
 * Downloads the update list and files over HTTP with Qt, blocking the calling thread, and chooses
 * among the three ways of fetching. UpdaterTransport hands out two dispatchers, which pass a
 * request to the quote host, to the local file transport or to the HTTP functions here. Both HTTP
 * downloads give their callbacks to one shared GET, which runs its own event loop, watches length
 * and time, and returns flags that they turn into texts and reports. A file is written under a
 * temporary name and renamed once it is complete; in per-file mode its MD5 must match too.
 */
#include "tools/update/UpdateHttp.h"

#include "tools/update/UpdateDialogs.h"

#include "platform/fs/Path.h"
#include "platform/sys/Process.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateRun.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>

namespace {

constexpr int64_t kMaxPackageBytes = INT32_MAX;
constexpr int kIdleMs = 30000;  // a server silent this long has failed
constexpr int kCancelPollMs = 250;

// Process-wide, and open to change while a download runs. Fetch takes one copy at its start, so a
// change counts from the next download on.
std::atomic<int64_t> g_paceStartMs{UpdateDownloadPace{}.startMs};
std::atomic<int64_t> g_paceRate{UpdateDownloadPace{}.minBytesPerSecond};

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The lower-case name wins when it is set and not empty. A null upper name means there is no
// fallback.
std::string EnvOf(const char* lower, const char* upper)
{
    const char* v = std::getenv(lower);
    if ((!v || !*v) && upper)
        v = std::getenv(upper);
    return v ? v : "";
}

// The proxies of the environment; Qt's own system configuration never
// proxies loopback names, and it reads no_proxy its own way.
class EnvProxyFactory : public QNetworkProxyFactory {
public:
    // Decides for each query from the environment as it stands at that moment. A value that is
    // empty, not a valid URL or of another scheme leads to a direct connection, not to a failure.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const std::string host = query.peerHostName().toStdString();
        if (NoProxyCovers(EnvOf("no_proxy", "NO_PROXY"), host))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        const bool https = query.protocolTag().compare("https", Qt::CaseInsensitive) == 0;
        // HTTP_PROXY in capitals may come from a CGI request header; only the
        // lower-case name counts for http.
        std::string value = https ? EnvOf("https_proxy", "HTTPS_PROXY") : EnvOf("http_proxy", nullptr);
        if (value.empty())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        if (value.find("://") == std::string::npos)
            value = "http://" + value;
        const QUrl url(QString::fromStdString(value));
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != "http" && scheme != "socks5" && scheme != "socks5h"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        // Port 1080 is used when the value names none, for an HTTP proxy as well as for a SOCKS
        // one.
        QNetworkProxy proxy(scheme == "http" ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy, url.host(),
                            quint16(url.port(1080)));
        if (!url.userName().isEmpty()) {
            proxy.setUser(url.userName(QUrl::FullyDecoded));
            proxy.setPassword(url.password(QUrl::FullyDecoded));
        }
        return {proxy};
    }
};

struct FetchResult {
    int status = 0;          // the HTTP status; 0 without an answer
    bool netError = false;   // no connection, lost, timed out
    bool lengthBad = false;  // none, too large, or not what arrived
    bool writeFailed = false;
    bool cancelled = false;
    int64_t expected = 0;
    int64_t received = 0;
};

// onLength may be left empty, but onData and onProgress are called without a test and must be set.
// The default limit of 0 refuses every length.
struct FetchCalls {
    int64_t limit = 0;                                         // largest body taken
    std::function<bool(int64_t expected)> onLength;            // false stops (no report)
    std::function<bool(const char* data, size_t n)> onData;    // false: the write failed
    std::function<bool(int64_t received, int64_t expected)> onProgress; // false: cancelled
};

// Called from Qt's authentication signals. When auth is left untouched Qt gives up and the 401 or
// 407 stands; when it is filled in Qt tries the request again.
bool Ask(UpdateState& state, bool proxy, const QString& where, QAuthenticator* auth)
{
    UpdateDialogs* dialogs = UpdateDialogs::Get();
    if (!dialogs || state.cancelRequested)
        return false;
    std::string user, password;
    if (!dialogs->AskCredentials(state, proxy, where.toStdString(), user, password))
        return false;
    auth->setUser(QString::fromStdString(user));
    auth->setPassword(QString::fromStdString(password));
    return true;
}

// One GET in its own event loop on the calling thread.
FetchResult Fetch(UpdateState& state, const std::string& url, const FetchCalls& calls)
{
    FetchResult r;
    QNetworkAccessManager nam;
    nam.setProxyFactory(new EnvProxyFactory);
    QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    request.setRawHeader("User-Agent", " ");
    // The length must be that of the bytes we keep.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A redirect may lead from http to https but not back, and five are followed at most. The
    // redirected handler below also tests each target's address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);

    QEventLoop loop;
    QNetworkReply* reply = nam.get(request);
    // Bounds what Qt buffers while a callback holds this thread, instead of letting a large
    // package gather in memory.
    reply->setReadBufferSize(512 * 1024);
    bool headersSeen = false, stopped = false;
    QTimer idle, poll, deadline;
    idle.setSingleShot(true);
    deadline.setSingleShot(true);
    // The whole download's bound: the start allowance until the length is
    // known, then that with the length at the slowest rate. Time held in
    // the callbacks (a paused worker, a credentials question) is added.
    const UpdateDownloadPace pace = GetUpdateDownloadPace();
    QElapsedTimer clock;
    clock.start();
    int64_t boundMs = UpdateDownloadBoundMs(pace, 0);
    int64_t heldMs = 0;
    // With a bound of 60000 ms, 20000 held and 30000 elapsed, 50000 remain. The clamp fits the
    // value to the timer's int and makes an overdue bound fire at once.
    auto armDeadline = [&] {
        const int64_t left = boundMs + heldMs - clock.elapsed();
        deadline.start(int(std::clamp<int64_t>(left, 0, INT32_MAX)));
    };
    auto held = [&](auto&& call) {
        const int64_t from = clock.elapsed();
        auto result = call();
        heldMs += clock.elapsed() - from;
        return result;
    };

    // Aborted from the event loop: Qt may be inside its own error handling
    // when a handler decides to stop.
    auto stop = [&] {
        if (!stopped) {
            stopped = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    // True means the body may be read. Both metaDataChanged and read call this, so headersSeen
    // keeps the checks and onLength from running twice; after a refusal read turns back at the
    // stopped flag before it asks again.
    auto headers = [&]() -> bool {
        if (headersSeen)
            return true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        r.status = status.toInt();
        // headersSeen stays false, so the answer behind the redirect gets the same checks. The
        // status of a 3xx that is not followed is picked up after the loop.
        if (r.status >= 300 && r.status < 400)
            return false; // a redirect being followed
        headersSeen = true;
        if (r.status != 200) {
            // Nothing but 200 carries the body we want; 2xx others fail the
            // length test, the rest the status test.
            r.lengthBad = r.status >= 200 && r.status < 300;
            stop();
            return false;
        }
        bool ok = false;
        const QByteArray length = reply->rawHeader("Content-Length").trimmed();
        const qlonglong n = length.toLongLong(&ok);
        // The length must be stated, above zero and within the limit, because the deadline, the
        // percentage and the final comparison all rest on it. Where Transfer-Encoding is present,
        // HTTP no longer lets Content-Length measure the body.
        if (!ok || n <= 0 || n > calls.limit || reply->hasRawHeader("Transfer-Encoding")) {
            r.lengthBad = true;
            stop();
            return false;
        }
        r.expected = n;
        boundMs = UpdateDownloadBoundMs(pace, n);
        armDeadline();
        if (calls.onLength && !calls.onLength(n)) {
            r.lengthBad = true;
            stop();
            return false;
        }
        return true;
    };
    // Drains what Qt has buffered, and runs once more from the finished handler for the tail.
    // received can't pass expected: a surplus stops the transfer before it is handed on.
    auto read = [&] {
        idle.start(kIdleMs);
        if (stopped || !headers())
            return;
        char buffer[51200];
        for (;;) {
            const qint64 got = reply->read(buffer, sizeof buffer);
            if (got <= 0)
                break;
            if (r.received + got > r.expected) {
                r.lengthBad = true;
                stop();
                return;
            }
            r.received += got;
            if (!calls.onData(buffer, size_t(got))) {
                r.writeFailed = true;
                stop();
                return;
            }
            // The report may block while the worker is paused, so its time is credited to the
            // deadline. The idle timer is restarted below for the same reason.
            if (!held([&] { return calls.onProgress(r.received, r.expected); })) {
                r.cancelled = true;
                stop();
                return;
            }
            idle.start(kIdleMs);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { headers(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, read);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&] { idle.start(kIdleMs); });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        if (!plat::IsWebAddress(to.toString().toStdString()))
            stop();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (!stopped)
            read();
        loop.quit();
    });
    QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired, &loop,
                     [&](QNetworkReply*, QAuthenticator* auth) {
                         // The question blocks this event loop, so a running idle timer would be
                         // overdue on return and would end the request.
                         idle.stop();
                         held([&] { return Ask(state, false, QString::fromStdString(url), auth); });
                         idle.start(kIdleMs);
                         armDeadline();
                     });
    QObject::connect(&nam, &QNetworkAccessManager::proxyAuthenticationRequired, &loop,
                     [&](const QNetworkProxy& proxy, QAuthenticator* auth) {
                         idle.stop();
                         held([&] {
                             return Ask(state, true, proxy.hostName() + ":" + QString::number(proxy.port()), auth);
                         });
                         idle.start(kIdleMs);
                         armDeadline();
                     });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        r.netError = true;
        stop();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        // read credits held time without re-arming the timer, so it can fire early and has to be
        // checked against the clock.
        if (clock.elapsed() < boundMs + heldMs) {
            armDeadline(); // time was held meanwhile
            return;
        }
        r.netError = true;
        stop();
    });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A silent server causes no progress call, so without this poll a cancel would go unseen
        // until the idle limit.
        if (state.cancelRequested) {
            r.cancelled = true;
            stop();
        }
    });
    idle.start(kIdleMs);
    poll.start(kCancelPollMs);
    armDeadline();
    // A reply that is already finished sends no further signal, so a loop started now would not be
    // told to quit.
    if (!reply->isFinished())
        loop.exec();
    else if (!stopped)
        read();
    idle.stop();
    poll.stop();
    deadline.stop();

    // Without accepted headers the status is taken late, from whatever answer there was; no answer
    // at all counts as a network failure.
    if (!headersSeen && !r.cancelled && !r.lengthBad) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        r.status = status.isValid() ? status.toInt() : 0;
        if (r.status == 0)
            r.netError = true;
    } else if (!stopped && reply->error() != QNetworkReply::NoError) {
        // Left unset after stop(), because the abort it queues also leaves an error on the reply.
        r.netError = true; // lost mid-body
    }
    if (!r.netError && !r.cancelled && r.status == 200 && r.received != r.expected)
        r.lengthBad = true;
    delete reply;
    return r;
}

bool Succeeded(const FetchResult& r)
{
    return !r.netError && !r.lengthBad && !r.writeFailed && !r.cancelled && r.status == 200 && r.expected > 0
           && r.received == r.expected;
}


// A file written with checked writes; removed unless kept.
class PartFile {
public:
    explicit PartFile(std::string path) : m_path(std::move(path)) {}
    // A download that ends before KeepAs succeeds, by a cancel or a failed check, leaves no part
    // file behind.
    ~PartFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    bool Open()
    {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd >= 0;
    }
    bool Write(const char* data, size_t n) { return WriteAllBytes(m_fd, data, n); }
    // The data is flushed to disk before the rename, so the target name does not come to stand for
    // a half-written file. A file already under that name is replaced in one step.
    bool KeepAs(const std::string& target)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_kept = true;
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_kept = false;
};

// The quote-host switch comes first and outranks the address. After it, an address that yields a
// local path goes to the file transport and the rest goes to HTTP.
int DispatchInfo(UpdateState& state, const std::string& url, std::string& list)
{
    if (state.fromQuoteHost)
        return HqDownloadUpdateInfo(state, url, list);
    if (!LocalPathOfUrl(url).empty())
        return LocalFileTransport().DownloadInfo(state, url, list);
    return HttpDownloadUpdateInfo(state, url, list);
}

int DispatchFile(UpdateState& state, UpdateItem& item, int index)
{
    if (state.fromQuoteHost)
        return HqDownloadUpdateFile(state, item, index);
    if (!LocalPathOfUrl(item.url).empty())
        return LocalFileTransport().DownloadFile(state, item, index);
    return HttpDownloadUpdateFile(state, item, index);
}

} // namespace


void SetUpdateDownloadPace(const UpdateDownloadPace& pace)
{
    g_paceStartMs = std::max<int64_t>(pace.startMs, 1);
    g_paceRate = std::max<int64_t>(pace.minBytesPerSecond, 1);
}

UpdateDownloadPace GetUpdateDownloadPace()
{
    UpdateDownloadPace pace;
    pace.startMs = g_paceStartMs;
    pace.minBytesPerSecond = g_paceRate;
    return pace;
}

// With startMs 60000 and 1000 bytes a second, 5000000 bytes are given 60000 + 5000000 ms. The cap
// of 2^40 bytes keeps the multiplication by 1000 within 64 bits, and the floor of 1 keeps a zero
// rate out of the division.
int64_t UpdateDownloadBoundMs(const UpdateDownloadPace& pace, int64_t length)
{
    const int64_t rate = std::max<int64_t>(pace.minBytesPerSecond, 1);
    const int64_t bytes = std::clamp<int64_t>(length, 0, int64_t(1) << 40);
    return std::max<int64_t>(pace.startMs, 1) + bytes * 1000 / rate;
}

bool NoProxyCovers(const std::string& noProxy, const std::string& hostIn)
{
    std::string host = Lower(hostIn);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    size_t at = 0;
    while (at <= noProxy.size()) {
        size_t end = noProxy.find(',', at);
        if (end == std::string::npos)
            end = noProxy.size();
        std::string entry = Lower(noProxy.substr(at, end - at));
        at = end + 1;
        const size_t b = entry.find_first_not_of(" \t");
        const size_t e = entry.find_last_not_of(" \t");
        if (b == std::string::npos)
            continue;
        entry = entry.substr(b, e - b + 1);
        if (entry == "*")
            return true;
        // Brackets enclose an IPv6 address, perhaps with a port behind it; without them, more than
        // one colon is taken for a bare IPv6 address and left whole. Ports are dropped, so an
        // entry covers its host on every port.
        if (entry.front() == '[') {
            const size_t close = entry.find(']');
            entry = close == std::string::npos ? std::string() : entry.substr(1, close - 1);
        } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
            entry.erase(entry.find(':')); // "host:port"
        }
        while (!entry.empty() && entry.back() == '.')
            entry.pop_back();
        if (!entry.empty() && entry.front() == '*')
            entry.erase(0, 1);
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry.empty())
            continue;
        if (host == entry)
            return true;
        if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0
            && host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

// Gathers the list in memory. A cancel stores its text but sends neither mark nor notice; the
// other failures send both, with one text for a bad address or a lost connection and another for
// an unusable answer. The list is empty after a failure.
int HttpDownloadUpdateInfo(UpdateState& state, const std::string& url, std::string& list)
{
    list.clear();
    auto fail = [&](const char* text, bool notice) {
        state.statusText = text;
        state.detailText = text;
        list.clear();
        state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, WPARAM(-1));
        if (notice)
            state.WaitAndReport(WM_UPDATE_NOTICE, 0, 0);
        return 0;
    };
    if (!plat::IsWebAddress(url))
        return fail("升级失败!", true);
    FetchCalls calls;
    calls.limit = kMaxUpdateListBytes;
    calls.onLength = [&](int64_t n) {
        list.reserve(size_t(n));
        return true;
    };
    calls.onData = [&](const char* data, size_t n) {
        list.append(data, n);
        return true;
    };
    // A cancel stops the list at once: nothing more of it is wanted.
    calls.onProgress = [&](int64_t got, int64_t expected) {
        return state.WaitAndReport(WM_UPDATE_PROGRESS, 0, UpdatePercent(got, expected));
    };
    const FetchResult r = Fetch(state, url, calls);
    if (r.cancelled || state.cancelRequested) {
        state.statusText = state.detailText = "下载升级信息文件失败!";
        list.clear();
        return 0;
    }
    if (r.netError)
        return fail("升级失败!", true);
    if (!Succeeded(r))
        return fail("下载升级信息文件失败!", true);
    state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_DONE, WPARAM(-1));
    return 1;
}

// The body goes to disk and into the MD5 in the same pass, so the file need not be read again.
// downloaded becomes 1 only after the rename, and a cancel returns 0 without a failure mark.
int HttpDownloadUpdateFile(UpdateState& state, UpdateItem& item, int index)
{
    if (!state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FETCHING, index))
        return 0;
    item.downloaded = 0;
    const bool perFile = state.perFileMode != 0;
    const std::string target = perFile ? item.stagingPath : item.stagingPath + state.packageName;
    const std::string nativeTarget = plat::ToNativePath(target);
    auto failed = [&](bool withProgress) {
        state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, index);
        if (withProgress)
            state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), 0);
        return 0;
    };
    if (!plat::IsWebAddress(item.url) || (!perFile && !plat::IsPlainFileName(state.packageName)))
        return failed(true);
    CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(target));
    PartFile part(nativeTarget + ".part");
    if (!part.Open()) {
        state.detailText = "文件存盘失败";
        return failed(false);
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    FetchCalls calls;
    // A single file may not be longer than its listed size, and a size of 0 or less refuses every
    // answer. A package may reach INT32_MAX bytes, the most that the cast into item.size in
    // onLength can carry.
    calls.limit = perFile ? int64_t(item.size > 0 ? item.size : 0) : kMaxPackageBytes;
    calls.onLength = [&](int64_t n) {
        if (!perFile) {
            item.size = int32_t(n);
            state.totalSize = uint32_t(n);
        }
        return true;
    };
    calls.onData = [&](const char* data, size_t n) {
        md5.addData(QByteArrayView(data, qsizetype(n)));
        return part.Write(data, n);
    };
    calls.onProgress = [&](int64_t got, int64_t expected) {
        return state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), UpdatePercent(got, expected));
    };
    const FetchResult r = Fetch(state, item.url, calls);
    if (r.cancelled || state.cancelRequested)
        return 0;
    if (r.writeFailed) {
        state.detailText = "文件存盘失败";
        return failed(false);
    }
    // A 404 ends here and sets the progress back to 0. A 206 passes this test, fails Succeeded
    // through lengthBad and leaves the progress as it is.
    if (r.netError || r.status < 200 || r.status > 299)
        return failed(true);
    if (!Succeeded(r))
        return failed(false);
    // Both digests are lower-cased, so capitals in the list's digest still match.
    if (perFile && Lower(md5.result().toHex().toStdString()) != Lower(item.md5))
        return failed(false);
    if (!part.KeepAs(nativeTarget)) {
        state.detailText = "文件存盘失败";
        return failed(false);
    }
    item.downloaded = 1;
    state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_DONE, index);
    return 1;
}

UpdateTransport UpdaterTransport()
{
    UpdateTransport t;
    t.DownloadInfo = DispatchInfo;
    t.DownloadFile = DispatchFile;
    return t;
}
