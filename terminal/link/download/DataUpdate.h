#pragma once
// Brings one server file of the user data folder's hq_cache\ up to date:
// the share-reform package, the navigation package or the composite notice
// page. The file information (size and MD5 text) decides whether the local
// copy is current; otherwise the file comes in 2048-byte chunks, is checked
// against the announced size and digest, replaces the local copy whole and
// is unpacked. The update dialog shows what it reports and hands it the
// replies of window 16.

#include "terminal/link/HqProtocol.h"
#include "terminal/link/login/LoginDownloads.h"

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

enum DataUpdateKind : int { kUpdateShareReform = 0, kUpdateNavigation = 1, kUpdateNotice = 2 };

constexpr int16_t kUpdRouteInfo = 126;
constexpr int16_t kUpdRouteChunk = 127;

// The kind the next update dialog fetches, written by its requester.
int& DataUpdateKindSlot();
// Set when the navigation package is current (reported absent, found
// current or unpacked); the main frame clears it when it reloads the groups.
int& NavigationUpdatedFlag();
// Set when a window asked for the navigation package, so that it is asked
// for once (a failed fetch is not retried at every security shown); cleared
// with the flag above.
int& NavigationAskedFlag();
// The request sequence of window 16, kept across dialogs.
uint16_t& DataUpdateTagSlot();

class IDataUpdateView {
public:
    virtual ~IDataUpdateView() = default;
    // The code's GBK texts; the implementer converts them for display.
    virtual void Status(const std::string& text) = 0;
    virtual void Progress(int range, int position) = 0;
    virtual void Message(const char* text, UINT type) = 0;
    // The run is over: the dialog closes.
    virtual void Close() = 0;
};

class CDataUpdate {
public:
    enum class Result { Running, NoFile, Current, Updated, Failed, Cancelled };

    CDataUpdate(CHqProtocol* protocol, IDataUpdateView* view, int kind);

    // "ggdata.zip", "<navigation stem>.zip", "urgent.mht"; empty for another kind.
    static std::string FileName(int kind);
    static const char* StatusText(int kind);

    // Shows the kind's text and asks for the file information. False when
    // the request could not go out (the view is closed).
    bool Open();
    void OnReply(uint16_t tag, int16_t routing, const uint8_t* body, int length);
    void Cancel();

    Result result() const { return m_result; }
    uint16_t LastTag() const { return m_tag; }
    // The local file (Windows form).
    std::string LocalPath() const;

private:
    bool Send(int16_t routing, uint32_t offset);
    void Done(Result result);
    void Installed();

    CHqProtocol* m_proto;
    IDataUpdateView* m_view;
    int m_kind;
    std::string m_name;
    uint16_t m_tag = 0;
    Result m_result = Result::Running;
    CLoginFileDownload m_file;
};
