#pragma once
// Helpers every form and dialog of the trading client uses: its message
// box, list exports, remembered-text lists in settings files, the display
// form of an account number, and date and time steps.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/Route.h"

class QDateTimeEdit;
class QIcon;
class QStyle;

// The trading client's modal box. Button kinds: 0 OK; 1 OK and Cancel;
// 4 yes and no; 5 log in again and reconnect (exit in random-host mode);
// 273 send and reset; 1297 go on and exit. Icons 16 error, 32 question,
// 48 warning, others information. With hold, a button pressed within the
// first 5 seconds leaves the box open. text and caption are GBK.
int ShowTradeMessageBox(const char* text, const char* caption, int buttonKind, int icon, int hold);
// The style's picture for a box's icon kind (16, 32, 48, others).
QIcon TradeBoxIcon(const QStyle* style, int icon);
// Answers the boxes instead of showing them (tests, unattended runs): it
// gets the GBK texts, the button kind and the icon and returns the button.
// Without one the box is shown.
class TradeBoxRunner : public plat::Routed<TradeBoxRunner> {
public:
    virtual int Run(const char* text, const char* caption, int buttonKind, int icon) = 0;

protected:
    ~TradeBoxRunner() = default;
};
// The dialog's button labels and results for a kind (display text).
struct TradeBoxButton {
    std::u16string label;
    int result;
    bool focused;
};
std::vector<TradeBoxButton> TradeMessageBoxButtons(int buttonKind, bool randomHostMode);

// What the exports read of a form's report list.
class TradeListSource {
public:
    virtual ~TradeListSource() = default;
    virtual int ColumnCount() const = 0;
    // False when the column's header cannot be read.
    virtual bool HeaderText(int column, std::string& text) const = 0;
    virtual int RowCount() const = 0;
    virtual std::string CellText(int row, int column) const = 0;
    // 1 integer, 2 text, 3 decimal.
    virtual int ColumnKind(int column) const = 0;
    // The funds view (function 3010) writes its three summary lines first.
    virtual bool IsFundsView() const { return false; }
    virtual std::string FundsSummaryLine(int /*index*/) const { return {}; }
};
int ExportListToSpreadsheetText(const TradeListSource& list, const char* path);
int ExportListToPlainText(const TradeListSource& list, const char* path);

// Remembered-text lists: slotList of 30 bytes.
using TextSlot = char[30];
int ReadIniStringList(TextSlot* slotList, const char* prefix, const char* section, int max, const char* countKey,
                      const char* file);
void WriteIniStringList(const TextSlot* slotList, const char* prefix, const char* section, int count,
                        const char* countKey, const char* file);
int ReadIniIntList(int* values, const char* prefix, const char* section, int max, const char* countKey,
                   const char* file);
// A whole-number setting and the field it is read into; zeroIsDefault
// for the keys whose 0 means "not set" as much as a missing key does.
struct IniIntKey {
    const char* section;
    const char* key;
    int def;
    int* value;
    bool zeroIsDefault = false;
};
void ReadIniInts(const IniIntKey* keys, size_t count, const char* file);
template <size_t N>
void ReadIniInts(const IniIntKey (&keys)[N], const char* file)
{
    ReadIniInts(keys, N, file);
}
// The n-th (from 1) comma-separated field, cut to outSize - 1 bytes.
void GetCommaField(const char* text, char* out, int n, int outSize);
// The login dialogs' remembered account numbers: the combo's items and
// its edit text.
int RememberComboText(TextSlot* slotList, const std::vector<std::string>& items, const std::string& editText, int max,
                      int keepList);

// Display pattern of account numbers ("#" keeps, "?" drops) and the switch
// that shows them whole; both come with the relay's configuration.
extern std::string g_accountDisplayPattern;
extern int g_accountDisplayWhole;
void MaskAccountText(const std::string& account, std::string& out);
void StoreLoginAccountText(const std::string& account);

// What the shell does for these; the client provides it at start-up.
class TradeShell : public plat::Routed<TradeShell> {
public:
    // Restarts the idle lock of the main frame (nothing while there is none).
    virtual void RestartIdleLock(int milliseconds) = 0;
    // Opens a local document (Windows form) with the desktop; false when it
    // could not.
    virtual bool OpenDocument(const std::string& winPath) = 0;
    // Shows the blank view in the right pane.
    virtual void ActivateBlankView() = 0;

protected:
    ~TradeShell() = default;
};
extern int g_idleLockInterval;      // milliseconds
extern int g_suppressNextHelp;      // one-shot flag of the settings page
extern int g_blankViewBlocked;      // while the certificate steps run
extern std::string g_programFolder; // Windows form, trailing backslash
void RestartIdleTimer();
void ShowHelpFile();
// F12 (a Qt key code) opens the help file; false for every other key.
bool ShowHelpForKey(int key);
void ActivateBlankView();

void AdvanceDateOneDay(std::tm& time);
std::time_t SubtractSecondsFromTime(std::time_t time, std::time_t* out, int seconds);
std::time_t AddSecondsToTime(std::time_t time, int seconds);
// Dates from now minus to now plus 864000000 seconds.
int SetDateCtrlRange(QDateTimeEdit* picker);
int ReturnZero();
