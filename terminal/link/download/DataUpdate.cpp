/*
 * Fetches one file from the server through a chain of requests and replies and installs it under
 * hq_cache. Open asks for the file information; from then on OnReply drives the run, either ending
 * it at once or asking for one chunk after another until the file is written. The tag of the
 * latest request ties the chain together, and a reply with another tag is dropped. The endings go
 * through Done, which fixes the result and closes the view. The static slots outlive a single run,
 * so the tag sequence and the navigation flags carry over from one dialog to the next.
 */
#include "terminal/link/download/DataUpdate.h"

#include "shared/ZipReader.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/RequestTag.h"

#include "platform/fs/Path.h"

#include <cstdio>
#include <cstring>

namespace {

const char kWriteError[] = "写盘错误!";
const char kCheckError[] = "数据校验错误!";
const char kUnpackError[] = "数据解压失败!";
const char kProcessing[] = "正在处理信息...";
const char kPercent[] = "更新数据%3d%%";
constexpr size_t kMaxFileName = 12; // 13 with the terminator

// Accepts 1 to 12 ASCII letters, digits, dots, underscores and hyphens. Separators and colons are
// refused, so the name stays within the folder it is appended to; "." and ".." consist of allowed
// characters and therefore need their own test.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxFileName || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_'
              || c == '-'))
            return false;
    return true;
}

} // namespace

int& DataUpdateKindSlot()
{
    static int kind = 0;
    return kind;
}

int& NavigationUpdatedFlag()
{
    static int flag = 0;
    return flag;
}

int& NavigationAskedFlag()
{
    static int flag = 0;
    return flag;
}

uint16_t& DataUpdateTagSlot()
{
    static uint16_t slot = 0;
    return slot;
}

CDataUpdate::CDataUpdate(CHqProtocol* protocol, IDataUpdateView* view, int kind)
    : m_proto(protocol), m_view(view), m_kind(kind), m_name(FileName(kind))
{
}

std::string CDataUpdate::FileName(int kind)
{
    std::string name;
    switch (kind) {
    case kUpdateShareReform:
        name = "ggdata.zip";
        break;
    case kUpdateNavigation:
        // ".zip" takes 4 of the 12 characters, so the stem may have at most 8. The default gives
        // "solv.zip" with 8 in all; a stem of 9 makes 13 and the function returns an empty name.
        name = (AppGlobals().navFileStem.empty() ? std::string("solv") : AppGlobals().navFileStem) + ".zip";
        break;
    case kUpdateNotice:
        name = "urgent.mht";
        break;
    default:
        return {};
    }
    // The name is sent to the server and becomes a local file name.
    return IsPlainFileName(name) ? name : std::string();
}

const char* CDataUpdate::StatusText(int kind)
{
    switch (kind) {
    case kUpdateShareReform:
        return "正在更新股改信息数据...";
    case kUpdateNavigation:
        return "正在更新Solvanta导航信息...";
    case kUpdateNotice:
        return "正在更新复合通告信息...";
    default:
        return "";
    }
}

// The user folder is joined without a separator and must already end in one.
std::string CDataUpdate::LocalPath() const { return AppGlobals().userFolder + "hq_cache\\" + m_name; }

bool CDataUpdate::Open()
{
    m_view->Status(StatusText(m_kind));
    // An empty name means an unknown kind or a refused stem. It is tested first, so no request
    // goes out for it.
    if (m_name.empty() || !Send(kUpdRouteInfo, 0)) {
        Done(Result::Failed);
        return false;
    }
    return true;
}

bool CDataUpdate::Send(int16_t routing, uint32_t offset)
{
    // Stored before the request goes out, so that even a very early reply finds its tag, while
    // replies to the previous request stop matching.
    m_tag = static_cast<uint16_t>(NextRequestId(&DataUpdateTagSlot(), ReqWndDataUpdate));
    const QuoteRequest req{m_tag, routing, kRequestModeUser};
    if (!m_proto)
        return false;
    const int sent = routing == kUpdRouteInfo ? m_proto->ReqFileInfo(req, m_name.c_str())
                                              : m_proto->ReqFileChunk(req, offset, m_name.c_str());
    return sent == 1;
}

void CDataUpdate::Done(Result result)
{
    // The first result stands: a Cancel after the end changes nothing, and the view is closed
    // once.
    if (m_result != Result::Running)
        return;
    // Set before the view is told, so a Cancel made from within Close returns at the test above.
    m_result = result;
    m_view->Close();
}

void CDataUpdate::Cancel() { Done(Result::Cancelled); }

// Runs after a finished download and also when the local copy was already current, so the
// share-reform cache is loaded in both cases. The notice page needs no step here.
void CDataUpdate::Installed()
{
    if (m_kind == kUpdateShareReform)
        LoadShareReformCache();
    else if (m_kind == kUpdateNavigation)
        NavigationUpdatedFlag() = 1;
}

void CDataUpdate::OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    if (m_result != Result::Running || tag != m_tag || !body || length < 0)
        return;
    if (routing == kUpdRouteInfo) {
        int32_t size = 0;
        uint8_t flag = 0;
        char md5[33] = {};
        m_proto->GetReplyHead(body, length, &size, &flag, md5);
        // A size of zero or less ends the run as NoFile. Installed is not called on this path, so
        // the navigation flag is set directly.
        if (size <= 0) {
            if (m_kind == kUpdateNavigation)
                NavigationUpdatedFlag() = 1;
            Done(Result::NoFile);
            return;
        }
        if (m_file.Begin(size, flag, md5, plat::ToNativePath(LocalPath())) == CLoginFileDownload::Need::None) {
            Installed();
            Done(Result::Current);
            return;
        }
        m_view->Progress(size, 0);
        // Chunks are fetched one at a time: this asks for offset 0, and each later request waits
        // until the previous chunk has been appended.
        if (!Send(kUpdRouteChunk, 0))
            Done(Result::Failed);
        return;
    }
    if (routing != kUpdRouteChunk)
        return;
    uint8_t chunk[kFileChunkMax];
    const int n = m_proto->GetFileChunk(body, length, chunk, kFileChunkMax);
    switch (m_file.Append(chunk, n)) {
    case CLoginFileDownload::Chunk::More: {
        char text[64];
        std::snprintf(text, sizeof text, kPercent, m_file.Percent());
        m_view->Status(text);
        m_view->Progress(m_file.Size(), static_cast<int>(m_file.Position()));
        // The position reached is the next offset to ask for: after one full chunk of 2048 bytes
        // the request names 2048.
        if (!Send(kUpdRouteChunk, m_file.Position()))
            Done(Result::Failed);
        return;
    }
    case CLoginFileDownload::Chunk::Failed:
        // Too many or too few bytes, a wrong digest or a write that failed:
        // the local copy stays as it was.
        m_view->Message(m_file.failure() == CLoginFileDownload::Failure::Write ? kWriteError : kCheckError,
                        MB_OK | MB_ICONWARNING);
        Done(Result::Failed);
        return;
    case CLoginFileDownload::Chunk::Written:
        break;
    }
    // The notice is a single page used as it comes; the two packages are unpacked into the folder
    // that holds the zip. A failure returns before Installed, so neither the cache load nor the
    // navigation flag follows.
    if (m_kind == kUpdateShareReform || m_kind == kUpdateNavigation) {
        m_view->Status(kProcessing);
        if (!UnzipToFolder(LocalPath(), AppGlobals().userFolder + "hq_cache\\", nullptr, nullptr)) {
            m_view->Message(kUnpackError, MB_OK | MB_ICONWARNING);
            Done(Result::Failed);
            return;
        }
    }
    Installed();
    Done(Result::Updated);
}
