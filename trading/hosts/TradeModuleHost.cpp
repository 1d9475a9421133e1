/*
 * Keeps the list of loaded module libraries and answers the requests they make through
 * ModuleCallback. Loading fills one record per library with its six entry points and its
 * description, then registers the callback; a record's position in the list is the module number
 * used by the lookups. For a trading request, the type picks a handler, which opens a
 * ModuleSendScope, sends on the shared link, checks the answer and fills the caller's
 * ModuleResult. LoadTradeModules has to run before InitTradeModules. FreeTradeModules unloads the
 * code behind the stored function pointers, so nothing may call through a record after it.
 */
#include "trading/hosts/TradeModuleHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "outside/ordicom/Ordicom.h"
#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/Path.h"
#include "platform/sys/Library.h"
#include "platform/text/CodePage.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/RelayConnectDlg.h"

namespace hosts {

namespace {

// The limit handed to ReadWholeFile: 64 shifted left by 20 bits is 67,108,864 bytes.
constexpr size_t kMaxModuleFileBytes = 64u << 20;

// The one list behind all the functions here, built at the first call. Adding to it or clearing it
// can invalidate references and pointers to its records.
std::vector<TradeModuleRecord>& Records()
{
    static std::vector<TradeModuleRecord> records;
    return records;
}

// A field's text up to its terminator or the field's end.
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// An empty file counts as a failed read, so the later steps always have bytes to work on.
bool ReadModuleFile(const std::string& winPath, std::string& out)
{
    return plat::ReadWholeFile(winPath, out, kMaxModuleFileBytes) && !out.empty();
}

// The text cut to size - 1 bytes at a whole character, terminated.
void PutText(char* out, size_t size, const std::string& text)
{
    // Without this test size - 1 would wrap round to a huge limit, and the terminator would have
    // no byte to go to.
    if (size == 0)
        return;
    size_t end = 0;
    while (end < text.size()) {
        // Walks the text in code page 936 steps so that a two-byte character is never split. With
        // size 4 and a text of one single-byte and two double-byte characters, end goes 0, 1, 3;
        // the next step would reach 5, past the limit of 3, so three bytes are copied and out[3]
        // gets the terminator.
        const int step = plat::CharBytes(936, text.data() + end, int(text.size() - end));
        if (step <= 0 || end + size_t(step) > size - 1)
            break;
        end += size_t(step);
    }
    std::memcpy(out, text.data(), end);
    out[end] = 0;
}

// Fills status and message only; the data area keeps what it held, so a module has to look at the
// status before it reads data.
void Fail(ModuleResult* r, int status, const std::string& text)
{
    r->status = status;
    PutText(r->message, sizeof(r->message), text);
}

// The synchronous mode of the link around one module request: the send
// returns once the answer is in the reply buffer (or none came in time),
// so the module's requests name no form.
class ModuleSendScope {
public:
    ModuleSendScope()
    {
        // The flags are cleared before the send, so an arrival or timeout left by an earlier
        // request cannot be taken for this one's. Handlers declare the scope ahead of their reply
        // and rows, which are therefore destroyed before the slot is released again.
        ReleaseRequestSlot();
        g_linkState.moduleSync = 1;
        g_linkState.moduleReplyArrived = 0;
        g_linkState.moduleTimedOut = 0;
    }
    ~ModuleSendScope()
    {
        // Runs on each way out of a handler, early returns included, so the link does not stay in
        // synchronous mode. The timeout flag is left as it is; the next scope clears it.
        g_linkState.moduleSync = 0;
        g_linkState.moduleReplyArrived = 0;
        ReleaseRequestSlot();
    }
    ModuleSendScope(const ModuleSendScope&) = delete;
    ModuleSendScope& operator=(const ModuleSendScope&) = delete;
};

// The two messages that differ by request type: refusal for a send that failed without a timeout,
// unpack for an answer that is too short or whose rows do not open.
struct TypeTexts {
    const char* refusal;
    const char* unpack;
};

// After the send: false with the result filled when there is no usable
// answer; otherwise the answer (its gateway error already handled).
bool TakeModuleAnswer(int sent, uint16_t tag, uint16_t subTag, const TypeTexts& texts, ModuleResult* r,
                      formkit::FormReply& reply)
{
    // A handler that had no request object passes sent as 0 and ends here too. The scope has
    // cleared the timeout flag, so that case gets the type's own refusal text, not the network
    // one.
    if (!sent || !g_linkState.moduleReplyArrived) {
        Fail(r, 1, g_linkState.moduleTimedOut ? "网络通讯故障!" : texts.refusal);
        return false;
    }
    reply = formkit::FormReply {};
    reply.header = ReadReplyHeader(g_linkState.lastReplyHeader);
    // Tested before the tags, because a tag mismatch would replace the specific error text with
    // the general network message.
    if (reply.header.replyCode == kWtErrorTextCode) {
        Fail(r, 1, g_linkState.lastErrorText);
        return false;
    }
    // Both tags must match what was asked, so an answer to some other request is not read as this
    // one's.
    if (reply.header.answerTag != tag || reply.header.subTag != subTag) {
        Fail(r, 1, "网络通讯故障!");
        return false;
    }
    if (g_linkState.request && g_linkState.request->replyBuffer) {
        reply.data = g_linkState.request->replyBuffer;
        // The header states the length, so it is capped at the buffer's size; a larger figure
        // would lead reads past the buffer's end.
        reply.length = std::min<int>(reply.header.plainLength, CWtRequest::kReplyBufferSize);
    }
    if (reply.length < CWtRequest::kAppHeaderSize) {
        Fail(r, 1, texts.unpack);
        return false;
    }
    // Asked only once the length covers the application header. A code other than 0 becomes the
    // result's status unchanged.
    if (const int code = reply.GatewayError()) {
        Fail(r, code, GetGatewayErrorText(code));
        return false;
    }
    return true;
}

// Opens the answer's rows; false with the result filled when it fails or
// the broker refused (the refusal status is refusalStatus, 0: the number).
bool OpenModuleRows(const formkit::FormReply& reply, int structure, const TypeTexts& texts, int refusalStatus,
                    ModuleResult* r, COrdicom& rows)
{
    // A failure to open is reported with status 1. A broker refusal gives refusalStatus, or the
    // broker's own number when that is 0: for number 27, Cancel and Funds report 27 while Order
    // and Quote report 1.
    if (!reply.Open(rows, structure)) {
        Fail(r, 1, texts.unpack);
        return false;
    }
    if (const int no = rows.GetReturnNo()) {
        Fail(r, refusalStatus ? refusalStatus : no, formkit::RefusalReason(rows));
        return false;
    }
    return true;
}

// The answer and its rows together, for the types that read rows.
bool TakeModuleRows(int sent, uint16_t tag, uint16_t subTag, int structure, int refusalStatus, const TypeTexts& texts,
                    ModuleResult* r, COrdicom& rows)
{
    formkit::FormReply reply;
    return TakeModuleAnswer(sent, tag, subTag, texts, r, reply) &&
           OpenModuleRows(reply, structure, texts, refusalStatus, r, rows);
}

std::string Value(const COrdicom& rows, int id)
{
    // Zero-filled, so a lookup that writes nothing yields an empty text, which atoi and atof turn
    // into 0.
    char text[256] = {};
    rows.GetItemValueFromID(id, text, sizeof(text), 0);
    return text;
}

CWtRequest* Request() { return g_linkState.request; }

// Sent with most requests here and expected back in the answer; Cancel uses 3 instead, and Generic
// uses the tags the module gives.
constexpr short kModuleSubTag = 3000;

// Sends one order and waits for its answer. On success the message is emptied and field 146 of the
// first row is put at the start of data, cut to 63 bytes plus the terminator.
void Order(const ModuleOrderRequest& q, ModuleResult* r)
{
    static constexpr TypeTexts texts {"系统调用买卖操作失败!", "买卖时, dovevon 类创建失败!"};
    ModuleSendScope scope;
    const std::string holder = FieldText(q.shareholder, sizeof(q.shareholder));
    const std::string code = FieldText(q.code, sizeof(q.code));
    const OrderTicket ticket {code, q.market, holder, q.price, q.quantity, q.kind, q.value133, ""};
    const int sent = Request() ? Request()->SendOrder(nullptr, ticket, kModuleSubTag) : 0;
    COrdicom rows(&g_wtDict);
    if (!TakeModuleRows(sent, 804, kModuleSubTag, 203, 1, texts, r, rows))
        return;
    rows.MoveToLine(1);
    r->status = 0;
    r->message[0] = 0;
    char* contract = reinterpret_cast<char*>(r->data);
    PutText(contract, 64, Value(rows, 146));
}

void Cancel(const ModuleCancelRequest& q, ModuleResult* r)
{
    static constexpr TypeTexts texts {"系统调用 委托撤单操作 失败!", "委托撤单操作中,dovevo 类调用失败!"};
    ModuleSendScope scope;
    // The market is a single character in the request, while SendCancelOrder takes a C string, so
    // it is wrapped in a one-character string that lives until the send returns.
    const std::string market(1, q.market);
    const std::string holder = FieldText(q.shareholder, sizeof(q.shareholder));
    const std::string code = FieldText(q.code, sizeof(q.code));
    const std::string contract = FieldText(q.contract, sizeof(q.contract));
    const std::string value100 = FieldText(q.value100, 100);
    const int sent = Request() ? Request()->SendCancelOrder(nullptr, market.c_str(), holder.c_str(), code.c_str(),
                                                            contract.c_str(), value100.c_str(), 3)
                               : 0;
    COrdicom rows(&g_wtDict);
    if (!TakeModuleRows(sent, 806, 3, 201, 0, texts, r, rows))
        return;
    r->status = 0;
    PutText(r->message, sizeof(r->message), "撤单成功!");
}

void Funds(ModuleResult* r)
{
    static constexpr TypeTexts texts {"系统调用 资金查询 失败!", "资金余额查询中,dovevo 类调用失败!"};
    ModuleSendScope scope;
    int sent = 0;
    // The module names no account: the query goes out for the session's current shareholder. With
    // none selected, sent stays 0 and the module gets the refusal text.
    const ShareholderEntry* e = g_wtSession.CurrentShareholder();
    if (Request() && e) {
        const std::string holder = FieldText(e->code, sizeof(e->code));
        sent = Request()->SendQueryFunds(nullptr, e->market, holder.c_str(), -1, kModuleSubTag, 0, 0, 0);
    }
    COrdicom rows(&g_wtDict);
    if (!TakeModuleRows(sent, 884, kModuleSubTag, 105, 0, texts, r, rows))
        return;
    constexpr int kMaxLines = kModuleMaxAnswer / int(sizeof(ModuleFundsEntry));
    // Holds the row count between 0 and the number of entries that kModuleMaxAnswer bytes make,
    // whatever the answer claims.
    const int lines = std::clamp(rows.GetLineCount(), 0, kMaxLines);
    uint8_t* out = r->data;
    int n = 0;
    // Rows are numbered from 1 and entries from 0. The loop ends at the first row that cannot be
    // reached, and n then counts just the entries written.
    for (int line = 1; line <= lines && rows.MoveToLine(line) == 0; ++line, ++n) {
        ModuleFundsEntry e {};
        e.currency = uint8_t(std::atoi(Value(rows, 132).c_str()));
        e.available = std::atof(Value(rows, 300).c_str());
        e.balance = std::atof(Value(rows, 301).c_str());
        // Data starts with a 2-byte count and the entries follow without padding, entry n at 2 + n
        // * sizeof(e). That address may not suit the entry's alignment, hence the copy through a
        // local.
        std::memcpy(out + 2 + size_t(n) * sizeof(e), &e, sizeof(e));
    }
    const uint16_t count = uint16_t(n);
    std::memcpy(out, &count, 2);
    r->status = 0;
}

void Quote(const ModuleQuoteRequest& q, ModuleResult* r)
{
    static constexpr TypeTexts texts {"系统调用 行情刷新 失败!", "行情查询中,dovevo 类调用失败!"};
    ModuleSendScope scope;
    // Reads at most 7 bytes of the code, stopping earlier at a terminator.
    const std::string code = FieldText(q.code, 7);
    const int sent = Request() ? Request()->SendQueryQuote(nullptr, q.market, code.c_str(), kModuleSubTag, 0, 0, 0) : 0;
    COrdicom rows(&g_wtDict);
    if (!TakeModuleRows(sent, 808, kModuleSubTag, 103, 1, texts, r, rows))
        return;
    rows.MoveToLine(1);
    ModuleQuoteResult out {};
    PutText(out.code, sizeof(out.code), Value(rows, 140));
    PutText(out.name, sizeof(out.name), Value(rows, 141));
    auto f = [&](int id) { return float(std::atof(Value(rows, id).c_str())); };
    out.close = f(946);
    out.open = f(945);
    out.last = f(949);
    out.value948 = f(948);
    // Each of the five levels takes one field from each of four runs of ids. For i = 2 these are
    // 912 for bid, 902 for its volume, 932 for ask and 922 for its volume.
    for (int i = 0; i < 5; ++i) {
        out.bid[i] = f(910 + i);
        out.bidVolume[i] = std::atoi(Value(rows, 900 + i).c_str());
        out.ask[i] = f(930 + i);
        out.askVolume[i] = std::atoi(Value(rows, 920 + i).c_str());
    }
    std::memcpy(r->data, &out, sizeof(out));
    r->status = 0;
}

// Passes on a request the module has composed itself, by function number and field lines, and
// returns the raw payload instead of parsed rows.
void Generic(const ModuleGenericRequest& q, ModuleResult* r)
{
    static constexpr TypeTexts texts {"网络通讯故障!", "dovevo类创建失败!"};
    const int function = q.function;
    {
        // The dictionary must know the function's request.
        uint8_t scratch[CWtRequest::kPayloadCapacity];
        COrdicom probe(&g_wtDict);
        // Tried on a scratch buffer before the scope is opened, so a function number that is not
        // positive or not in the dictionary is refused without touching the link.
        if (function <= 0 || probe.CreateStruct(function, scratch, sizeof(scratch)) != 0) {
            Fail(r, 1, texts.unpack);
            return;
        }
    }
    std::vector<std::pair<int, std::string>> fields;
    // The caller's count is cut to the size of the lines array, so the loop cannot read past it.
    const int lines = std::min<int>(q.lineCount, kMaxModuleLines);
    for (int i = 0; i < lines; ++i) {
        const ModuleFieldLine& line = q.lines[i];
        fields.emplace_back(line.field, FieldText(line.value, sizeof(line.value)));
    }
    ModuleSendScope scope;
    // Compared as unsigned but sent as short, with the same 16 bits: 40000 travels as -25536 and
    // still equals 40000 in the check of the answer.
    const uint16_t tag = uint16_t(q.answerTag), subTag = uint16_t(q.answerSubTag);
    const int sent = Request() ? Request()->SendFields(nullptr, function, fields, short(tag), short(subTag)) : 0;
    // Overwrites these copies of the field values with zeros as soon as the send is over, on the
    // failure paths too.
    for (auto& f : fields)
        std::fill(f.second.begin(), f.second.end(), '\0');
    formkit::FormReply reply;
    if (!TakeModuleAnswer(sent, tag, subTag, texts, r, reply))
        return;
    const int length = std::clamp(reply.PayloadLength(), 0, kModuleMaxAnswer);
    r->status = 0;
    const int32_t l = length;
    // Data holds a 4-byte length and then the payload. An empty payload is still a success, with
    // length 0 and nothing after it.
    std::memcpy(r->data, &l, 4);
    if (length > 0)
        std::memcpy(r->data + 4, reply.Payload(), size_t(length));
}

} // namespace

std::string TradeModuleRecord::TabName() const { return FieldText(info.tabName, sizeof(info.tabName)); }
std::string TradeModuleRecord::Title() const { return FieldText(info.title, sizeof(info.title)); }
// The count comes from the module itself, so it is clamped before PageName or a caller's loop uses
// it as a bound.
int TradeModuleRecord::PageCount() const { return std::clamp<int>(info.pageCount, 0, kMaxModulePages); }
std::string TradeModuleRecord::PageName(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    return FieldText(info.pages[page], sizeof(info.pages[page]));
}

bool LoadTradeModule(int position)
{
    std::vector<TradeModuleRecord>& all = Records();
    if (position < 0 || position >= int(all.size()))
        return false;
    TradeModuleRecord& rec = all[size_t(position)];
    // What is checked is what is loaded: the bytes read once, never the
    // file again by its name (nor a library of a similar name).
    std::string bytes;
    // A file that cannot be read or that the check turns down ends here, before any of its code
    // runs.
    if (!ReadModuleFile(rec.path, bytes) || !ModuleBytesMayLoad(rec.path, bytes))
        return false;
    const size_t slash = rec.path.find_last_of('\\');
    const std::string name = slash == std::string::npos ? rec.path : rec.path.substr(slash + 1);
    HMODULE h = plat::LoadLibraryFromBytes(bytes.data(), bytes.size(), name.c_str());
    if (!h)
        return false;
    // Pointers are taken in the order of kTradeModuleExports, and the assignments to the record
    // below rely on that order. Changing one means changing the other.
    FARPROC p[6];
    for (int i = 0; i < 6; ++i)
        p[i] = GetProcAddress(h, kTradeModuleExports[i]);
    // One missing export makes the whole library unusable. It is unloaded before the record is
    // touched, so the record never points into freed code.
    if (!std::all_of(p, p + 6, [](FARPROC f) { return f != nullptr; })) {
        FreeLibrary(h);
        return false;
    }
    rec.module = h;
    rec.getModuleInfo = reinterpret_cast<GetModuleInfoFn>(p[0]);
    rec.registerCallBack = reinterpret_cast<RegisterCallBackFn>(p[1]);
    rec.initModule = reinterpret_cast<InitModuleFn>(p[2]);
    rec.showModule = reinterpret_cast<ShowModuleFn>(p[3]);
    rec.arrangeWnd = reinterpret_cast<ArrangeWndFn>(p[4]);
    rec.exitModule = reinterpret_cast<ExitModuleFn>(p[5]);
    // Cleared first, so whatever the module leaves unset reads as zero or empty.
    rec.info = TradeModuleInfo {};
    rec.getModuleInfo(&rec.info);
    rec.registerCallBack(&ModuleCallback);
    return true;
}

int LoadTradeModules(const std::string& programFolder)
{
    // Starts from an empty list, so a repeated call replaces the modules and does not add to them.
    FreeTradeModules();
    std::vector<TradeModuleRecord>& all = Records();
    plat::FileFinder finder;
    bool more = finder.FindFile(programFolder + "module_*.dll");
    while (more && int(all.size()) < kMaxTradeModules) {
        // Moves to the current match and tells whether another follows. With a single match it
        // returns false, yet that file is still handled in this pass.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        // The record goes in before loading because LoadTradeModule works by position. If the
        // second of three files fails, its record is removed and the third file gets position 1.
        all.emplace_back();
        all.back().path = programFolder + finder.GetFileName();
        if (!LoadTradeModule(int(all.size()) - 1))
            all.pop_back(); // the position goes to the next file
    }
    return int(all.size());
}

void FreeTradeModules()
{
    for (TradeModuleRecord& rec : Records())
        if (rec.module)
            FreeLibrary(rec.module);
    Records().clear();
}

const std::vector<TradeModuleRecord>& TradeModuleRecords() { return Records(); }

const TradeModuleRecord* TradeModuleAt(int m)
{
    // The pointer leads into the list itself, so it holds only until the next load or free; look
    // it up again rather than keep it.
    return m >= 0 && m < int(Records().size()) ? &Records()[size_t(m)] : nullptr;
}

bool ModulePageExists(int m, int page)
{
    const TradeModuleRecord* rec = TradeModuleAt(m);
    return rec && page >= 0 && page < rec->PageCount();
}

void InitTradeModules(const std::string& programFolder)
{
    // This string ends with the function, so a module has to copy the user folder if it needs it
    // later.
    const std::string userFolder = programFolder + "V0002\\";
    for (const TradeModuleRecord& rec : Records())
        if (rec.initModule)
            rec.initModule(programFolder.c_str(), userFolder.c_str(), 0);
}

// Returns 1 for a known type and 0 for an unknown one. The 1 does not mean success: a failed
// request also returns 1, and its outcome is in the result's status.
extern "C" int ModuleCallback(int type, void* request, int, ModuleResult* result, int, int, void** out)
{
    switch (type) {
    // Hands out the address of the shared dictionary, not a copy. It needs no result, so it is
    // answered before the checks below.
    case 3101:
        if (out)
            *out = &g_wtDict;
        return 1;
    case 3102:
    case 3103:
    case 3104:
    case 3105:
    case 3200:
        break;
    default:
        return 0;
    }
    // Nothing can be told without a result; a request type that needs its
    // record has nothing to send without one.
    if (!result || (type != 3104 && !request))
        return 1;
    // The type alone decides how the untyped request pointer is read, so each case must name the
    // record that the module fills for that type.
    switch (type) {
    case 3102:
        Order(*static_cast<const ModuleOrderRequest*>(request), result);
        break;
    case 3103:
        Cancel(*static_cast<const ModuleCancelRequest*>(request), result);
        break;
    case 3104:
        Funds(result);
        break;
    case 3105:
        Quote(*static_cast<const ModuleQuoteRequest*>(request), result);
        break;
    case 3200:
        Generic(*static_cast<const ModuleGenericRequest*>(request), result);
        break;
    }
    return 1;
}

} // namespace hosts
