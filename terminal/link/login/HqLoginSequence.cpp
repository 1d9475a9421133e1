/*
 * Drives a login as a chain of requests and replies, from user check to extended markets. Start
 * picks and connects a host through Attempt; OnConnectResult sends the login, and from then on
 * each reply passes through OnReply to Step0 (quote link 0) or Step1 (extended link 1), which
 * handles it and sends the next request. The routing value given to TagRequest names the step, so
 * it must match the case that handles the answer. Link 0 failures try another host or stop, while
 * link 1 failures still end the login as Ok. EndWith sets m_end, after which replies are ignored.
 */
#include "terminal/link/login/HqLoginSequence.h"

#include "platform/fs/Path.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/link/HqCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

const char kLoginRefusedText[] = "请求被拒绝!";
const char kServerRefusedText[] =
    "主站拒绝提供服务!可能原因:\n1.您用的版本与服务器不匹配 \n2.服务器端太忙 \n3.网络其它原因,请检查通讯设置.";

const char kSzTableBrokenText[] = "深圳INF数据有问题!";
const char kShTableBrokenText[] = "上海初始化数据有问题!";
const char kTablesNotSavedText[] = "数据存盘失败!\n请确认运行目录有没有读写权限或磁盘空间是否足够,\n可能病毒将磁盘文件损坏,\n必要时请用数据维护工具清除缓存。";
const char kFastestFailedText[] = "查找最快的主站失败,请检查通讯设置!";
const char kVerifyGuestQuestion[] = "%s方式检验失败,\n您是否想以%s方式进入系统?";

namespace {

// Adds one reply's records to a table announced to hold total records; no
// reply grows it past that. parse gets the free room (at most most) and
// answers how many records it wrote there, or a negative error. Returns
// that answer, or -1 when the table was full already and nothing was read.
template <class Record, class Parse>
int AppendRecords(std::vector<Record>& table, int total, int most, Parse parse)
{
    const int room = total - static_cast<int>(table.size());
    if (room <= 0)
        return -1;
    // Only the slots this chunk may fill are made, not the whole rest of
    // the table for every chunk.
    const int take = std::max(0, std::min(room, most));
    const size_t at = table.size();
    table.resize(at + static_cast<size_t>(take));
    const int got = parse(table.data() + at, take);
    // Gives back the slots parse did not fill; a negative answer leaves the table as it was. With
    // total 1000, 900 records held and most 200, parse gets 100 slots, and an answer of 40 leaves
    // 940 records.
    table.resize(at + static_cast<size_t>(std::clamp(got, 0, take)));
    return got;
}

constexpr char kConnectFailed[] = "连接失败!";
constexpr char kWarmUp[] = "行情正在初始化,请稍候再连接!";
constexpr char kCannotConnect[] = "不能连接到行情主站!";
constexpr char kTimedOut[] = "连接超时!";
constexpr float kClientVersion = 5.59f;

bool IsGuestName(const std::string& name)
{
    // Upper and lower case are the same here, but the length must match: "guest" is a guest name,
    // "GUEST1" is not.
    return name.size() == 5 && strncasecmp(name.c_str(), "GUEST", 5) == 0;
}
} // namespace

// Answers an index into list. Both callers below take a value outside 0 to count - 1 as no host
// found, but react differently: AttemptHost stops the login, Finish keeps the primary host.
int ILoginDriver::FindFastest(const HostList& list, int extended)
{
    return FindFastestHost(list, extended);
}

CHqLoginSequence::CHqLoginSequence(ILoginDriver& driver, CHqProtocol& protocol, const ConnectConfig& config,
                                   CLoginHostChooser& hosts, const HostList& extendedHosts)
    : m_driver(driver), m_proto(protocol), m_config(config), m_hosts(hosts), m_extHosts(extendedHosts)
{
}

// Works on its own copy of the request, because verification may replace the user, password and
// identity in it. Kind 0 is always sent as GUEST without a password, whatever was typed. m_end
// must be back at None before Attempt, since OnReply drops replies while an end is set.
void CHqLoginSequence::Start(const LoginRequest& request)
{
    m_request = request;
    if (m_request.kind == 0) {
        m_request.user = "GUEST";
        m_request.password.clear();
    }
    m_end = LoginEnd::None;
    m_offline = false;
    Attempt();
}

// Ends the login as Ok without any connection. That is possible just at startup and while no end
// is set; when the dialog was opened with a connection already up, going offline is the same as
// cancelling.
void CHqLoginSequence::Offline()
{
    if (openedOnline) {
        Cancel();
        return;
    }
    if (!startupMode || m_end != LoginEnd::None)
        return;
    m_offline = true;
    m_driver.SaveConfig();
    m_driver.Status("初始化商业智能平台...");
    EndWith(LoginEnd::Ok);
}

// A dialog opened while online leaves that connection alone. Otherwise the link is dropped, unless
// canUsedConnectEver is set and the program is online, in which case the hosts are restored
// instead.
void CHqLoginSequence::Cancel()
{
    if (!openedOnline) {
        if (m_config.canUsedConnectEver && online) {
            m_driver.RestoreHosts();
        } else {
            m_driver.Disconnect(0);
            m_driver.SaveConfig();
        }
    }
    // OnTimer does not look at m_end, so a timer left running could disconnect and try another
    // host after the cancel.
    for (int id : {kLoginTimerConnect0, kLoginTimerReply0, kLoginTimerConnect1, kLoginTimerReply1})
        m_driver.StopTimer(id);
    m_replyTimer0 = m_replyTimer1 = false;
    m_waitingLogin = false;
    EndWith(LoginEnd::Cancel);
}

// True lets the login go on. Kind 1 checks name and password with the agent, kind 2 takes the user
// from a trading login, and other kinds pass unchecked. Both checks are skipped when the
// configuration has no user host. An identity stored here makes OnConnectResult choose the login
// request that sends no password.
bool CHqLoginSequence::Verify()
{
    switch (m_request.kind) {
    case 1: {
        if (!m_config.hasUserHost || IsGuestName(m_request.user))
            return true;
        if (m_request.user.empty()) {
            m_driver.Message("请输入用户名!");
            m_driver.Status("请输入用户名!");
            return false;
        }
        m_driver.Status("开始进行用户验证...");
        std::string text;
        // Without the agent nobody has checked the user: no login.
        if (!m_verifier || m_verifier->VerifyUser(m_request.user, m_request.password, &text) != 1) {
            m_driver.Status(text.empty() ? "用户验证失败!" : text);
            return false;
        }
        m_request.identity = m_verifier->Identity();
        return true;
    }
    case 2: {
        if (!m_config.hasUserHost)
            return true;
        m_driver.Status("正在初始化安全代理...");
        std::string text, user, password;
        // Without an agent the answer is 0 and the function returns below, so m_verifier is not
        // null in the lines after that test. An answer of 2 goes on as a guest; any other nonzero
        // answer takes over the user and password found.
        const int r = m_verifier ? m_verifier->VerifyTradingUser(&user, &password, &text) : 0;
        if (r == 0) {
            m_driver.Status(text.empty() ? "用户验证失败!" : text);
            return false;
        }
        if (r == 2) {
            m_request.user = "GUEST";
            m_request.password.clear();
        } else {
            m_driver.Status("校验完毕.");
            m_request.user = user;
            m_request.password = password;
        }
        m_request.identity = m_verifier->Identity();
        return true;
    }
    default:
        return true; // guests and headquarters users
    }
}

// Compares minutes since midnight with both ends included: 8:40 is 520 and 9:20 is 560, so 9:21
// (561) is outside. A failed connect in this window shows the warm-up text and does not try other
// hosts.
bool CHqLoginSequence::InMarketWarmUp()
{
    const int m = m_driver.MinuteOfDay();
    return m >= 8 * 60 + 40 && m <= 9 * 60 + 20;
}

// AttemptHost answers true just for a connect that failed at once outside the warm-up window.
// False means that the result will arrive through OnConnectResult or a timer, or that the attempt
// has stopped and enabled the buttons itself.
void CHqLoginSequence::Attempt()
{
    // A host whose connect fails on the spot is retried in this loop, not by
    // a nested call: the retry count comes from the configuration.
    while (AttemptHost()) {
        const NextHostResult next = m_hosts.Next();
        if (next == NextHostResult::NotRetried) {
            m_driver.EnableButtons();
            return;
        }
        // Another main host is shown in the host box and kept as the current one.
        if (next == NextHostResult::OtherHost)
            m_driver.HostSelected(m_hosts.Current());
    }
}

bool CHqLoginSequence::AttemptHost()
{
    m_driver.Status("正在连接服务器...");
    // The search runs on a first try, not on retries or a relogin, and needs more than one host.
    // The flag is cleared before probing, so later attempts skip the search even when this one
    // finds nothing, until the flag is set again.
    if (m_hosts.RetryCount() == 0 && reloginArg == 0 && searchFastestOnce && nlb && m_hosts.Hosts().count > 1) {
        searchFastestOnce = false;
        m_driver.Status("正在查找最快的主站...");
        const int best = m_driver.FindFastest(m_hosts.Hosts(), 0);
        if (best < 0 || best >= m_hosts.Hosts().count) {
            m_driver.Status(kFastestFailedText);
            m_driver.EnableButtons();
            return false;
        }
        m_hosts.SelectHost(best);
        m_driver.HostSelected(best);
    }
    // Per-login reset.
    m_waitingLogin = true;
    m_link1Replied = false;
    m_extendedOnline = false;
    m_extFailed = false;
    m_tables = HqCodeTableInfo{};
    m_tables.szDate = m_tables.shDate = TableState().tradingDate;
    m_codeCount[0] = m_codeCount[1] = 0;
    m_financeCursor = m_capitalCursor = BaseBatchCursor{};
    m_financeCount = m_capitalCount = m_financeDone = m_capitalDone = 0;

    // The agent is closed and prepared anew for each attempt, and closed again once Verify is
    // done, whether it passed or failed. It is therefore not held open during the quote login.
    if (m_verifier) {
        m_verifier->Close();
        m_verifier->Prepare(m_config);
    }
    // Users are checked just at startup. A failure stops the attempt without trying other hosts,
    // since the quote host had no part in it. For kind 1 the guest login may be offered; accepting
    // it selects the guest kind but does not start a login here.
    if (startupMode && !Verify()) {
        if (m_verifier)
            m_verifier->Close();
        m_waitingLogin = false;
        m_driver.EnableButtons();
        if (m_request.kind == 1 && m_config.guestLogin.enabled &&
            m_driver.OfferGuestLogin(m_config.registerLogin.text, m_config.guestLogin.text))
            m_driver.SelectGuestKind();
        return false;
    }
    if (m_verifier)
        m_verifier->Close();

    if (!m_hosts.Target(m_target)) {
        m_driver.Status(kCannotConnect);
        m_driver.EnableButtons();
        return false;
    }
    m_driver.Status(LoginHostStatus(m_target));
    // Started before Connect, so the timer is already running however soon the result comes.
    // OnConnectResult stops it; a connect that fails on the spot stops it just below.
    m_driver.StartTimer(kLoginTimerConnect0, m_config.logoTimeOut);
    if (m_driver.Connect(0, m_target.address, m_target.port))
        return false;
    m_driver.StopTimer(kLoginTimerConnect0);
    if (InMarketWarmUp()) {
        m_driver.Status(kWarmUp);
        m_driver.EnableButtons();
        return false;
    }
    m_driver.Status(kCannotConnect);
    return true;
}

// Used for failures that arrive later, outside the loop in Attempt. False means that no further
// try is allowed and the caller must enable the buttons; true means that Attempt ran and dealt
// with them itself where needed.
bool CHqLoginSequence::MoveToNextHost()
{
    const NextHostResult next = m_hosts.Next();
    if (next == NextHostResult::NotRetried)
        return false;
    // Another main host is shown in the host box and kept as the current one.
    if (next == NextHostResult::OtherHost)
        m_driver.HostSelected(m_hosts.Current());
    Attempt();
    return true;
}

// Stops the attempt but sets no end, so the user can correct the input and start again. Callers
// that want the dialog to finish call EndWith afterwards.
void CHqLoginSequence::Close()
{
    m_driver.Disconnect(0);
    m_waitingLogin = false;
    m_driver.EnableButtons();
}

void CHqLoginSequence::FailAndMoveOn(const std::string& status)
{
    m_driver.Disconnect(0);
    m_driver.Status(status);
    if (!MoveToNextHost())
        m_driver.EnableButtons();
}


// Link 0 is the main quote host, any other link the extended one. Success starts the reply timer
// and sends the login request; failure moves to another host on link 0, but ends the whole login
// as Ok on link 1.
void CHqLoginSequence::OnConnectResult(int link, bool ok)
{
    if (link == 0) {
        m_driver.StopTimer(kLoginTimerConnect0);
        if (!ok) {
            m_driver.Disconnect(0);
            if (InMarketWarmUp()) {
                m_driver.Status(kWarmUp);
                m_driver.EnableButtons();
                return;
            }
            FailAndMoveOn(m_driver.LinkStatus(0));
            return;
        }
        m_driver.StartTimer(kLoginTimerReply0, m_config.logoTimeOut);
        m_replyTimer0 = true;
        // Users the agent has already checked, and all trading logins, are sent by name with an
        // empty password. The others send name and password, with a last argument of 1 for kind 3
        // and 0 otherwise.
        if (!m_request.identity.empty() || m_request.kind == 2) {
            const QuoteRequest req = TagRequest(kRouteLoginAlt);
            m_proto.ReqLoginAlt(req, m_request.user.c_str(), "");
        } else {
            const QuoteRequest req = TagRequest(kRouteLogin);
            m_proto.ReqLogin(req, m_request.user.c_str(), m_request.password.c_str(), m_request.kind == 3 ? 1 : 0);
        }
        return;
    }
    m_driver.StopTimer(kLoginTimerConnect1);
    if (!ok) {
        m_driver.Disconnect(1);
        m_driver.Status(m_driver.LinkStatus(1));
        m_extFailed = true;
        EndWith(LoginEnd::Ok);
        return;
    }
    m_driver.StartTimer(kLoginTimerReply1, m_config.logoTimeOut);
    m_replyTimer1 = true;
    const QuoteRequest req = TagRequest(kRouteDsLogin);
    m_driver.Status("请求扩展行情服务...");
    // An answer other than 1 means that no reply will come, so the timer and the pending login are
    // taken back before ending. The quote login stays valid.
    if (m_proto.ReqDsLogin(req, m_request.user.c_str(), m_request.password.c_str()) != 1) {
        m_driver.StopTimer(kLoginTimerReply1);
        m_replyTimer1 = false;
        m_proto.CancelDsLogin();
        m_driver.Disconnect(1);
        m_extFailed = true;
        EndWith(LoginEnd::Ok);
    }
}

// The timer is stopped first, so it acts once. On link 0 a missing connect and a missing reply are
// treated alike and lead to the next host. On link 1 both are passed on as a failed connect, which
// ends the login as Ok without the extended markets.
void CHqLoginSequence::OnTimer(int id)
{
    m_driver.StopTimer(id);
    if (id == kLoginTimerConnect0 || id == kLoginTimerReply0) {
        m_replyTimer0 = false;
        FailAndMoveOn(kTimedOut);
    } else if (id == kLoginTimerConnect1 || id == kLoginTimerReply1) {
        m_replyTimer1 = false;
        OnConnectResult(1, false);
    }
}

void CHqLoginSequence::OnLinkLost()
{
    // m_waitingLogin is cleared when the server date arrives. A link lost later, for example
    // during the code tables, does not lead to another host here.
    if (!m_waitingLogin)
        return;
    if (m_replyTimer0) {
        m_driver.StopTimer(kLoginTimerReply0);
        m_replyTimer0 = false;
    }
    FailAndMoveOn(kConnectFailed);
}

void CHqLoginSequence::OnReply(int link, int16_t routing, const uint8_t* body, int length)
{
    if (m_end != LoginEnd::None)
        return;
    if (link == 0)
        Step0(routing, body, length);
    else
        Step1(routing, body, length);
}

void CHqLoginSequence::AfterLogin()
{
    const QuoteRequest req = TagRequest(kRouteServerInfo);
    m_driver.Status("初始化数据...");
    m_proto.ReqServerInfo(req, m_request.level2Right);
}

void CHqLoginSequence::AfterPassInfo()
{
    const QuoteRequest req = TagRequest(kRouteMessageConfig);
    m_driver.Status("提取远程消息配置...");
    m_proto.ReqMessageConfig(req);
}

void CHqLoginSequence::AfterMessageConfig()
{
    const QuoteRequest req = TagRequest(kRouteNotice);
    m_driver.Status("提取通告...");
    m_proto.ReqNotice(req, m_request.user.c_str());
}

// Each case reads one reply and sends the next request: login, server info, backup hosts if
// offered, pass info, broker file, message config, warnings if offered, notice, server date. After
// that come the code tables and update files, or the finish when the tables are current.
void CHqLoginSequence::Step0(int16_t routing, const uint8_t* body, int length)
{
    // The reply timer covers the first answer after connecting. Any reply stops it, and the later
    // steps do not start it again.
    if (m_replyTimer0) {
        m_driver.StopTimer(kLoginTimerReply0);
        m_replyTimer0 = false;
    }
    switch (routing) {
    case kRouteLogin: {
        uint8_t result = 0, listFlag = 0;
        char text[49];
        if (m_proto.GetLoginReply(body, length, &result, text, &listFlag) == 0) {
            m_driver.Status(text[0] ? text : kLoginRefusedText);
            Close();
            return;
        }
        AfterLogin();
        return;
    }
    case kRouteLoginAlt:
        // This reply carries no text: a missing body or a first byte of zero is a refusal.
        if (!body || length < 1 || body[0] == 0) {
            m_driver.Status(kLoginRefusedText);
            Close();
            return;
        }
        AfterLogin();
        return;
    case kRouteServerInfo: {
        // Preset to 1, so a result that is not filled in counts as a refusal; the server accepts
        // with 0.
        uint8_t result = 1;
        HqCodeTableInfo tables;
        if (m_proto.GetServerInfo(body, length, &tables, &result) != 1) {
            m_driver.Status(kConnectFailed);
            Close();
            return;
        }
        if (result != 0) {
            m_driver.Status(kConnectFailed);
            m_driver.Message(kServerRefusedText);
            Close();
            return;
        }
        m_tables = tables;
        // Both branches lead to the pass info; the backup host file is just an extra stop before
        // it. A single chunk is requested, so what SaveBackupHosts stores is at most its 2048-byte
        // buffer.
        if (HqServer().backupHostFile) {
            const QuoteRequest req = TagRequest(kRouteBackupHosts);
            m_driver.Status("提取备份信息...");
            m_proto.ReqFileChunk(req, 0, "hostbak.ini");
        } else {
            const QuoteRequest req = TagRequest(kRoutePassInfo);
            m_driver.Status("提取通行证信息...");
            m_proto.ReqPassInfo(req, m_config.qsid.c_str(), kClientVersion);
        }
        return;
    }
    case kRouteBackupHosts:
        SaveBackupHosts(body, length);
        m_driver.Status("提取通行证信息...");
        m_proto.ReqPassInfo(TagRequest(kRoutePassInfo), m_config.qsid.c_str(), kClientVersion);
        return;
    case kRoutePassInfo:
        // With noAutoup set the reply is not read, so a refusal in it cannot stop the login.
        // ReadOther forces that switch in share, local-data and low-traffic modes.
        if (!m_config.noAutoup) {
            char reason[256];
            if (m_proto.GetPassInfo(body, length, reason, sizeof reason) == 0) {
                m_driver.Status(reason);
                m_driver.Message(reason);
                Close();
                return;
            }
        }
        // The configured name is appended to the user folder to form the target path, so it must
        // be one plain file name. If a condition fails, the login goes on without the file.
        if (!m_config.otherFileName.empty() && !m_config.debugMode && !userDir.empty() &&
            plat::IsPlainFileName(m_config.otherFileName))
            AskFile(kRouteBrokerFile, m_config.otherFileName.c_str(), nullptr);
        else
            AfterPassInfo();
        return;
    case kRouteBrokerFile:
    case kRouteBrokerChunk:
        // FetchFile answers true for a finished download, and also for one that was not needed or
        // failed. The login then continues either way; the two other files below work the same.
        if (FetchFile(routing, kRouteBrokerFile, kRouteBrokerChunk, m_config.otherFileName.c_str(),
                      userDir + m_config.otherFileName, body, length))
            AfterPassInfo();
        return;
    case kRouteBlockInfo:
    case kRouteBlockChunk:
        if (FetchFile(routing, kRouteBlockInfo, kRouteBlockChunk, "block.dat", userDir + "hq_cache\\block.dat", body,
                      length))
            AfterBlockFile();
        return;
    case kRouteZhbInfo:
    case kRouteZhbChunk:
        if (FetchFile(routing, kRouteZhbInfo, kRouteZhbChunk, "zhb.zip", userDir + "hq_cache\\zhb.zip", body, length))
            BaseUpdates();
        return;
    case kRouteFinance: {
        // Finds the record a finance entry belongs to by its six-character code, and answers null
        // for an unknown one. The mask keeps the index at 0 or 1, the two tables there are.
        auto find = [this](int market, const char* code) -> StockRecord* {
            for (StockRecord& r : codeTables[market & 1])
                if (std::strncmp(r.code, code, 6) == 0)
                    return &r;
            return nullptr;
        };
        m_financeDone += std::max(0, m_proto.GetBaseDataList(body, length, find));
        BaseUpdates();
        return;
    }
    case kRouteCapital: {
        int securities = 0;
        // A zero here stops the login, unlike a failed file download. It also keeps CapitalBatches
        // from reaching the version map, which would otherwise list data that was not stored.
        if (m_proto.MergeCapitalChanges(body, length, &securities) == 0) {
            m_driver.Status("权息资料库不能存盘!");
            Close();
            return;
        }
        m_capitalDone += securities;
        CapitalBatches();
        return;
    }
    case kRouteMessageConfig:
        m_proto.GetMessageConfig(body, length);
        if (HqServer().WarningsOffered()) {
            const QuoteRequest req = TagRequest(kRouteWarnings);
            m_proto.ReqMessagesFirst(req);
            return;
        }
        AfterMessageConfig();
        return;
    case kRouteWarnings: {
        ServerWarnList& list = ServerWarnings();
        const int n = m_proto.GetServerWarnings(body, length, list.items, kMaxServerWarnItems);
        // Held to the size of the list, with an error answer giving an empty one. The count is set
        // before the stored flags are loaded.
        list.count = static_cast<int16_t>(std::clamp(n, 0, kMaxServerWarnItems));
        LoadServerWarnFlags();
        AfterMessageConfig();
        return;
    }
    case kRouteNotice:
        m_proto.GetNotice(body, length);
        m_proto.ReqServerDate(TagRequest(kRouteServerDate));
        return;
    case kRouteServerDate:
        m_proto.GetServerDate(body, length);
        m_waitingLogin = false;
        // When both tables are current, the block file, the info archive and the finance and
        // capital updates are skipped along with them. Otherwise Shenzhen is fetched first and
        // Shanghai follows from Codes.
        if (CodeTablesCurrent())
            Finish();
        else
            AskCodeCount(0);
        return;
    case kRouteDownloads:
    // Market 0's count is requested under kRouteDownloads, market 1's under kRouteShCount;
    // AskCodeCount must use the same pairing.
    case kRouteShCount:
        CodeCount(routing == kRouteDownloads ? 0 : 1, body, length);
        return;
    case kRouteSzCodes:
    case kRouteShCodes:
        Codes(routing == kRouteSzCodes ? 0 : 1, body, length);
        return;
    default:
        return; // not a step of the login
    }
}

// Keeps the received text in the user folder's tmp directory under the current host's address.
// Nothing depends on success: an empty reply, a missing folder or a file that cannot be opened is
// passed over, and the caller goes on to the pass info.
void CHqLoginSequence::SaveBackupHosts(const uint8_t* body, int length)
{
    uint8_t chunk[2048];
    const int n = m_proto.GetFileChunk(body, length, chunk, sizeof chunk);
    // The host address names the file: it must stay one plain name.
    const std::string name = m_target.address + ".ini";
    if (n <= 0 || userDir.empty() || !plat::IsPlainFileName(name))
        return;
    const std::string dir = plat::ToNativePath(userDir + "tmp");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = plat::ToNativePath(userDir + "tmp\\" + name);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(chunk, 1, static_cast<size_t>(n), f);
        std::fclose(f);
    }
}

void CHqLoginSequence::AskCodeCount(int market)
{
    const QuoteRequest req = TagRequest(market == 0 ? kRouteDownloads : kRouteShCount);
    if (market == 1)
        m_driver.Status("传输上海初始化数据");
    // Despite its name, this call asks for the number of records, which CodeCount reads from the
    // reply; the records themselves come through ReqCodeTableHead.
    m_proto.ReqCodeTableChunk(req, market, static_cast<uint32_t>(market == 0 ? m_tables.szDate : m_tables.shDate));
}

void CHqLoginSequence::AskCodes(int market)
{
    const QuoteRequest req = TagRequest(market == 0 ? kRouteSzCodes : kRouteShCodes);
    // The number of records held is the position of the next one. With 1000 records in the table
    // the request starts at index 1000, so the table must be empty before the first call.
    m_proto.ReqCodeTableHead(req, market, static_cast<int>(codeTables[market].size()));
}

void CHqLoginSequence::CodeCount(int market, const uint8_t* body, int length)
{
    const int count = CHqProtocol::GetReplyCount(body, length);
    // Too small a count is treated as broken data and ends the login as cancelled, before the old
    // table is cleared.
    if (count < kMinCodeCount) {
        m_driver.Message(market == 0 ? kSzTableBrokenText : kShTableBrokenText);
        Close();
        EndWith(LoginEnd::Cancel);
        return;
    }
    m_codeCount[market] = count;
    codeTables[market].clear();
    codeTables[market].reserve(static_cast<size_t>(count));
    m_driver.Progress(count, 0);
    AskCodes(market);
}

void CHqLoginSequence::Codes(int market, const uint8_t* body, int length)
{
    std::vector<StockRecord>& table = codeTables[market];
    const int count = m_codeCount[market];
    // More records than announced are dropped rather than overrunning the
    // table; a chunk without records ends the table as it stands instead
    // of asking for the same position forever.
    // A chunk holds at most what its body has room for.
    const int fits = length > 2 ? (length - 2) / static_cast<int>(kCodeRecordSize) : 0;
    const int got = AppendRecords(table, count, fits, [&](StockRecord* to, int most) {
        return m_proto.GetCodeRecords(body, length, to, most);
    });
    const int received = static_cast<int>(table.size());
    m_driver.Progress(count, received);
    // received is below count here, so count is at least 1 and the division is defined: 500 of
    // 2000 shows 25%. The same handler runs again for the next chunk.
    if (got > 0 && received < count) {
        char text[64];
        std::snprintf(text, sizeof text, market == 0 ? "传输深圳初始化数据%3d%%" : "传输上海初始化数据%3d%%",
                      received * 100 / count);
        m_driver.Status(text);
        AskCodes(market);
        return;
    }
    if (received < count) {
        // The server stopped short: the table is broken.
        m_driver.Message(market == 0 ? kSzTableBrokenText : kShTableBrokenText);
        Close();
        EndWith(LoginEnd::Cancel);
        return;
    }
    for (StockRecord& r : table) {
        r.market = static_cast<uint8_t>(market);
        r.category = 1;
    }
    // Shenzhen is complete, so the same steps start over for Shanghai. What follows runs once,
    // with both tables full.
    if (market == 0) {
        AskCodeCount(1);
        return;
    }
    if (!TakeOverTables())
        return;
    if (m_config.debugMode) {
        Finish();
        return;
    }
    AfterCodeTables();
}

// Stores both tables for the current host, so that a later login can find them current. A failed
// save ends the login as cancelled. Without a user folder nothing is stored and the tables stay in
// memory.
bool CHqLoginSequence::TakeOverTables()
{
    if (!userDir.empty()) {
        bool failed[2] = {false, false};
        if (!SaveCodeTables(userDir, m_target.address, m_target.port, m_tables, codeTables, failed)) {
            m_driver.Message("不能将TNF数据存盘");
            m_driver.Message(kTablesNotSavedText);
            Close();
            EndWith(LoginEnd::Cancel);
            return false;
        }
        // What the version maps say the cache holds is not fetched again.
        MarkCurrentCapitalData(userDir, static_cast<int>(codeTables[0].size()), static_cast<int>(codeTables[1].size()),
                               codeTables[0].data(), codeTables[1].data());
    }
    // Counted after the marking above, so the totals cover what is still to be fetched;
    // BatchProgress computes its percentages from them.
    m_financeCount = CountBaseDataPending(codeTables, false);
    m_capitalCount = CountBaseDataPending(codeTables, true);
    return true;
}

void CHqLoginSequence::AfterCodeTables()
{
    if (userDir.empty()) {
        BaseUpdates();
        return;
    }
    AskFile(kRouteBlockInfo, "block.dat", "更新概念板块股...");
}

void CHqLoginSequence::AfterBlockFile()
{
    // The low-traffic version goes without the info archive and continues with the base data.
    if (m_config.littleFluxVersion)
        BaseUpdates();
    else
        AskFile(kRouteZhbInfo, "zhb.zip", "更新信息文件...");
}

// Runs once after the files and again after each finance reply. Each call takes the next batch
// from the cursor kept in m_financeCursor; when none is left it stores the result and starts on
// the capital data.
void CHqLoginSequence::BaseUpdates()
{
    // Without a user folder there is nowhere to keep base data.
    if (userDir.empty()) {
        Finish();
        return;
    }
    HqSecurityKey keys[kFinanceBatch];
    // Tested before NextBaseBatch moves the cursor; afterwards the first batch could not be told
    // from the others.
    const bool first = m_financeCursor.phase == 0 && m_financeCursor.cursor == 0;
    const int n = NextBaseBatch(codeTables, m_financeCursor, false, kFinanceBatch, keys);
    if (n > 0) {
        BatchProgress("更新财务资料库%3d%%", m_financeDone, m_financeCount, first);
        const QuoteRequest req = TagRequest(kRouteFinance);
        m_proto.ReqBaseDataList16(req, keys, n);
        return;
    }
    m_driver.Status("正在将更新结果存盘...");
    // The version map is written just when the data file was. Otherwise the map would list data as
    // held that is not on disk, and later logins would not fetch it.
    if (WriteBaseDbf(userDir, codeTables))
        WriteVersionMap(userDir, codeTables, false);
    CapitalBatches();
}

// The same pattern for capital changes, called again after each merged reply. A reply that cannot
// be merged has already stopped the login in Step0, so the version map is written without a
// further test.
void CHqLoginSequence::CapitalBatches()
{
    HqSecurityKey keys[kCapitalBatch];
    const bool first = m_capitalCursor.phase == 0 && m_capitalCursor.cursor == 0;
    const int n = NextBaseBatch(codeTables, m_capitalCursor, true, kCapitalBatch, keys);
    if (n > 0) {
        BatchProgress("更新权息资料库%3d%%", m_capitalDone, m_capitalCount, first);
        const QuoteRequest req = TagRequest(kRouteCapital);
        m_proto.ReqBaseDataList15(req, keys, n);
        return;
    }
    WriteVersionMap(userDir, codeTables, true);
    Finish();
}

// format must take one int. With 150 of 600 done it shows 25%; a count of 0 shows 0%, and the cap
// keeps it at 100 if the replies bring more than was counted. The first batch resets the bar to 0.
void CHqLoginSequence::BatchProgress(const char* format, int done, int count, bool first)
{
    m_driver.Progress(count, first ? 0 : done);
    char text[64];
    std::snprintf(text, sizeof text, format, count > 0 ? std::min(100, done * 100 / count) : 0);
    m_driver.Status(text);
}

QuoteRequest CHqLoginSequence::TagRequest(int16_t routing)
{
    return QuoteRequest{static_cast<uint16_t>(NextRequestId(&m_slot, kLoginWindow)), routing, kRequestModeUser};
}

// Runs a download in two stages that share this function: the info reply decides whether the file
// is needed, then chunk replies follow until it ends. False means that a chunk request is out and
// the caller must wait for its reply; true means that this file is settled, with or without
// success.
bool CHqLoginSequence::FetchFile(int16_t routing, int16_t infoRouting, int16_t chunkRouting, const char* name,
                                 const std::string& winPath, const uint8_t* body, int length)
{
    if (routing != infoRouting)
        return FileChunk(routing, name, body, length) != CLoginFileDownload::Chunk::More;
    if (!FileInfo(body, length, winPath))
        return true;
    AskFile(chunkRouting, name, nullptr);
    return false;
}

void CHqLoginSequence::AskFile(int16_t routing, const char* name, const char* status)
{
    const QuoteRequest req = TagRequest(routing);
    if (status)
        m_driver.Status(status);
    // Routings listed here ask for size and checksum, all others for data at the current position.
    // A new file's info routing has to be added, or its first request would ask for a chunk. All
    // downloads share m_file and must run one after another.
    const bool info = routing == kRouteBlockInfo || routing == kRouteZhbInfo || routing == kRouteBrokerFile;
    if (info)
        m_proto.ReqFileInfo(req, name);
    else
        m_proto.ReqFileChunk(req, m_file.Position(), name);
}

// False covers both an unreadable reply and a file that Begin says need not be downloaded.
// FetchFile treats the two alike and lets the login go on.
bool CHqLoginSequence::FileInfo(const uint8_t* body, int length, const std::string& winPath)
{
    int32_t size = 0;
    uint8_t flag = 0;
    char md5[33];
    if (!m_proto.GetReplyHead(body, length, &size, &flag, md5))
        return false;
    if (m_file.Begin(size, flag, md5, plat::ToNativePath(winPath)) != CLoginFileDownload::Need::Download)
        return false;
    m_driver.Progress(size, 0);
    return true;
}

CLoginFileDownload::Chunk CHqLoginSequence::FileChunk(int16_t routing, const char* name, const uint8_t* body,
                                                      int length)
{
    uint8_t chunk[kLoginFileChunk];
    const int n = m_proto.GetFileChunk(body, length, chunk, sizeof chunk);
    // An error answer is handed on as an empty chunk, and Append decides whether that ends or
    // fails the download.
    const CLoginFileDownload::Chunk r = m_file.Append(chunk, std::max(n, 0));
    if (r == CLoginFileDownload::Chunk::More) {
        char text[64];
        std::snprintf(text, sizeof text,
                      routing == kRouteBlockChunk ? "更新概念板块股%3d%%" : "更新信息文件%3d%%", m_file.Percent());
        m_driver.Status(text);
        m_driver.Progress(m_file.Size(), static_cast<int>(m_file.Position()));
        AskFile(routing, name, nullptr);
        return r;
    }
    if (r == CLoginFileDownload::Chunk::Failed) {
        m_driver.Status("写盘错误!");
        return r;
    }
    // Reached when the download is complete. Just the info archive and the broker file may need
    // unpacking; block.dat is used as it was stored.
    const bool ok = routing == kRouteZhbChunk || routing == kRouteBrokerChunk;
    if (ok) {
        std::string file = routing == kRouteZhbChunk ? userDir + "hq_cache\\zhb.zip" : userDir + name;
        std::string lower = file;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The length test comes first because size() - 4 would wrap around for a shorter text and
        // compare would throw. Lower case lets "data.ZIP" count as an archive; a broker file of
        // another kind stays as downloaded.
        const bool zip = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".zip") == 0;
        if (routing == kRouteZhbChunk) {
            m_driver.Status("正在处理信息文件...");
            // A failed unpacking is just shown. The result stays the same, so the login continues
            // with the next step.
            if (!InstallInfoArchive(file, userDir, programDir))
                m_driver.Status("信息文件解压失败!");
        } else if (zip && !InstallBrokerArchive(file, userDir, programDir)) {
            m_driver.Status("信息文件解压失败!");
        }
    }
    return r;
}

bool CHqLoginSequence::CodeTablesCurrent() const
{
    // With a user folder the answer comes from the stored tables, which are checked for this very
    // host address and port; one stale market is enough to fetch both again.
    if (!userDir.empty())
        return CodeTableCachedCurrent(userDir, 0, m_target.address, m_target.port, m_tables.szDate,
                                      m_tables.szVersion) &&
               CodeTableCachedCurrent(userDir, 1, m_target.address, m_target.port, m_tables.shDate,
                                      m_tables.shVersion);
    // Versions count in hundreds; the last two digits do not make a table stale.
    return m_tables.szDate == localTables.szDate && m_tables.szVersion / 100 == localTables.szVersion / 100 &&
           m_tables.shDate == localTables.shDate && m_tables.shVersion / 100 == localTables.shVersion / 100;
}

void CHqLoginSequence::Finish()
{
    m_waitingLogin = false;
    m_driver.SaveConfig();
    if (startupMode) {
        // A guest is kind 0 or any user named GUEST in any case, so a registered login typed as
        // "guest" becomes one too and its name is put into the standard form.
        m_guest = !(m_request.kind != 0 && !IsGuestName(m_request.user));
        if (m_guest)
            m_request.user = "GUEST";
    }
    m_offline = false;
    m_driver.Status("初始化商业智能平台...");
    if (!useDs)
        hasDs = false;
    // The extended host is connected once per login: m_link1Replied is set by its first reply.
    if (hasDs && m_extHosts.count > 0 && !m_link1Replied) {
        // The stored primary may lie outside the list, so it is held to a valid index: a primary
        // of 7 with three hosts gives 2. The number of hosts is itself limited to kMaxHosts.
        m_extIndex = std::clamp(m_extHosts.primary, 0, std::clamp(m_extHosts.count, 1, kMaxHosts) - 1);
        if (m_extHosts.count > 1 && nlb) {
            m_driver.Status("正在检测扩展行情主站...");
            const int best = m_driver.FindFastest(m_extHosts, 1);
            if (best >= 0 && best < m_extHosts.count)
                m_extIndex = best;
        }
        ConnectExtended();
        return;
    }
    EndWith(LoginEnd::Ok);
}

void CHqLoginSequence::ConnectExtended()
{
    const int i = m_extIndex;
    // The address field may be filled to its end without a NUL, so the length is bounded by the
    // field size.
    std::string host(m_extHosts.address[i], strnlen(m_extHosts.address[i], kHostTextSize));
    m_driver.Status("正在连接到扩展行情主站,请稍等...");
    m_driver.StartTimer(kLoginTimerConnect1, m_config.logoTimeOut);
    if (m_driver.Connect(1, host, m_extHosts.port[i]))
        return;
    m_driver.StopTimer(kLoginTimerConnect1);
    m_driver.Status("不能连接到扩展行情主站!");
    m_extFailed = true;
    EndWith(LoginEnd::Ok);
}

// Runs the extended steps: login, markets, header, then codes and trading times where the stored
// ones are out of date. Each case but the login returns from the switch; the login breaks out to
// the code below it. Every way to stop early still ends the login as Ok.
void CHqLoginSequence::Step1(int16_t routing, const uint8_t* body, int length)
{
    if (m_replyTimer1) {
        m_driver.StopTimer(kLoginTimerReply1);
        m_replyTimer1 = false;
    }
    m_link1Replied = true;
    switch (routing) {
    case kRouteDsLogin:
        break;
    case kRouteDsMarkets:
        if (m_proto.GetDsMarkets(body, length) <= 0) {
            EndWith(LoginEnd::Ok);
            return;
        }
        if (!userDir.empty())
            WriteDsMarkets(userDir);
        AskDs(kRouteDsHeader);
        return;
    case kRouteDsHeader: {
        if (!m_proto.GetDsHeader(body, length, &dsHeader)) {
            EndWith(LoginEnd::Ok);
            return;
        }
        bool codesCurrent = false, timesCurrent = false;
        if (userDir.empty())
            codesCurrent = timesCurrent = std::memcmp(&dsHeader, &dsHeldHeader, sizeof dsHeader) == 0;
        else
            DsCachesCurrent(userDir, dsHeader, &codesCurrent, &timesCurrent);
        m_dsTimesNeeded = !timesCurrent;
        // AskDs sends the sizes of these lists as the position to read from, so they must be empty
        // before the first request.
        dsCodes.clear();
        dsTimes.clear();
        if (codesCurrent && timesCurrent) {
            EndWith(LoginEnd::Ok);
            return;
        }
        m_driver.Status("请求扩展行情商品信息...");
        if (!codesCurrent && dsHeader.codes > 0) {
            m_driver.Progress(dsHeader.codes, 0);
            AskDs(kRouteDsCodes);
        } else {
            DsTimesOrEnd();
        }
        return;
    }
    case kRouteDsCodes: {
        // Bounded by the announced count; a chunk short of 200 ends the list.
        const size_t at = dsCodes.size();
        const int got = AppendRecords(dsCodes, dsHeader.codes, 200, [&](ExtCodeRecord* to, int most) {
            return std::max(0, m_proto.GetDsCodes(body, length, to, most));
        });
        // -1 means that the list was already full and nothing was added, so there is nothing to
        // write. at == 0 tells the writer that this is the first chunk.
        if (got >= 0 && !userDir.empty())
            WriteDsCodes(userDir, dsHeader, at == 0, dsCodes.data() + at, got);
        m_driver.Progress(dsHeader.codes, static_cast<int>(dsCodes.size()));
        // Another chunk is requested after a full one while records are missing. With 450 codes
        // the replies add 200, 200 and 50, and the 50 ends it; with 400 the second full chunk ends
        // it, because the count is reached.
        if (got == 200 && static_cast<int>(dsCodes.size()) < dsHeader.codes)
            AskDs(kRouteDsCodes);
        else
            DsTimesOrEnd();
        return;
    }
    case kRouteDsTimes: {
        const size_t at = dsTimes.size();
        const int got = AppendRecords(dsTimes, dsHeader.times, 200, [&](ExtMarketTimes* to, int most) {
            return std::max(0, m_proto.GetDsTradeTimes(body, length, to, most));
        });
        if (got >= 0 && !userDir.empty())
            WriteDsTimes(userDir, at == 0, dsTimes.data() + at, got);
        if (got == 200 && static_cast<int>(dsTimes.size()) < dsHeader.times)
            AskDs(kRouteDsTimes);
        else
            EndWith(LoginEnd::Ok);
        return;
    }
    default:
        return;
    }
    char reason[256];
    // Reached by the login reply alone. A refusal drops link 1 and clears m_link1Replied again, so
    // the extended link does not count as answered.
    if (m_proto.GetDsLoginReply(body, length, reason, sizeof reason) != 1) {
        m_driver.Status(reason);
        m_driver.Disconnect(1);
        m_link1Replied = false;
        m_extFailed = true;
        EndWith(LoginEnd::Ok);
        return;
    }
    m_extendedOnline = true;
    m_driver.Status("请求扩展行情服务...");
    AskDs(kRouteDsMarkets);
}

void CHqLoginSequence::AskDs(int16_t routing)
{
    const QuoteRequest req = TagRequest(routing);
    // Stays 0 for a routing without a case, which then ends the login like a request that could
    // not be sent.
    int sent = 0;
    switch (routing) {
    case kRouteDsMarkets:
        sent = m_proto.ReqDsMarkets(req);
        break;
    case kRouteDsHeader:
        sent = m_proto.ReqDsHeader(req);
        break;
    case kRouteDsCodes:
        sent = m_proto.ReqDsCodes(req, static_cast<uint32_t>(dsCodes.size()), 200);
        break;
    case kRouteDsTimes:
        sent = m_proto.ReqDsTradeTimes(req, static_cast<uint32_t>(dsTimes.size()), 200);
        break;
    default:
        break;
    }
    if (sent != 1) {
        m_extFailed = true;
        EndWith(LoginEnd::Ok); // the extended markets never fail the login
    }
}

// Follows the codes, or takes their place when they are current. Trading times are fetched just
// when the stored ones are out of date and the header announces some.
void CHqLoginSequence::DsTimesOrEnd()
{
    if (m_dsTimesNeeded && dsHeader.times > 0) {
        m_driver.Progress(dsHeader.times, 0);
        AskDs(kRouteDsTimes);
    } else {
        EndWith(LoginEnd::Ok);
    }
}

// Setting m_end makes OnReply drop whatever still arrives. On Ok the credentials are replaced by
// those finally used, which may differ from the typed ones after verification; a cancel leaves the
// earlier credentials in place.
void CHqLoginSequence::EndWith(LoginEnd end)
{
    m_end = end;
    if (end == LoginEnd::Ok) {
        TheLoginCredentials().Clear();
        TheLoginCredentials().user = m_request.user;
        TheLoginCredentials().password = m_request.password;
    }
}

void LoginCredentials::Clear()
{
    // Overwritten first because std::string::clear just resets the length and leaves the
    // characters in the buffer.
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    user.clear();
}

LoginCredentials& TheLoginCredentials()
{
    // One object for the whole program, created on the first call, so it can be used from any
    // place without an order of initialisation.
    static LoginCredentials credentials;
    return credentials;
}
