#pragma once
// The status dialog: what the terminal is connected to, since when, and
// how much local day data it has. The rows come from facts the opener
// gathers (BuildSysInfoRows is headless); texts are GBK.

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;

struct SysInfoLink {
    bool enabled = false;   // the kind of server is in use at all
    bool connected = false;
    std::string name;       // the quote host's name
    std::string address;
    int port = 0;
    int32_t date = 0;       // yyyymmdd of the connect
    std::string time;       // "hh:mm:ss"
};

struct SysInfoFacts {
    std::string programTitle;
    int32_t startDate = 0;
    std::string startTime;
    bool relayOn = false;
    SysInfoLink quote, info, ext;
    bool integratedTrading = false;
    // The trading module's status callback: bit 0 logged in, bit 1 locked;
    // fills the address and port. Absent: no trading row.
    std::function<int(std::string* address, int* port)> tradingStatus;
    int userLevel = -1;          // 0..9 shows the level rows
    std::string userLevelName;
    bool branchOption = false;
    int branchId = 0;
    uint32_t orderedItems = 0;   // bit 31 is the first name
    bool urgentNotice = false;   // a current urgent notice was found at start-up
};

struct SysInfoRow {
    std::string label;
    std::string value;
    int icon = 0;
};

// The names of the separately ordered items, in bit order from the most
// significant bit; bits past the table name nothing.
std::vector<std::string>& OrderedItemNames();

std::vector<SysInfoRow> BuildSysInfoRows(const SysInfoFacts& facts);

class CSysInfoDlg : public plat::Dialog {
public:
    static constexpr int IDD = 387;
    enum { IDC_LIST = 1026, IDC_NOTICE = 1606 };

    explicit CSysInfoDlg(QWidget* parent = nullptr);

    SysInfoFacts facts;
    // Opens the urgent notice through the keyboard genie's dispatcher
    // (kind, text); the number of information items picks the notice.
    std::function<void(int kind, const std::string& text)> runGenieChoice;
    int infoItemCount = 0;

    QTreeWidget* List() const { return m_list; }
    BOOL OnInitDialog() override;
    void OnViewNotice();

private:
    QTreeWidget* m_list;
};
