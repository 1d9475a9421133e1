#pragma once
// The shareholder combo of the order forms: one row per shareholder entry
// of the current account whose market type is listed ("深A %s", ...), the
// entry index as item data, the login's default entry chosen, the
// remembered entry when the form remembers, and the pending shareholder
// code that the next selection prefers.

#include <string>
#include <vector>

class QComboBox;
struct ShareholderEntry;

namespace formkit {

// The shareholder code of an entry (its field may fill the array).
std::string EntryCodeText(const ShareholderEntry& entry);

// An entry of the current account that holds a code, by its table index.
struct HeldEntry {
    int index;
    const ShareholderEntry* entry;
    std::string code;
};
// The current account's entries in table order. The first entry without a
// code ends them; with skipBlank it is only passed over.
std::vector<HeldEntry> AccountEntries(bool skipBlank = false);
// Adds a holder row (format around code, in display form) that carries
// the entry index.
void AddHolderRow(QComboBox* combo, const char* format, const std::string& code, int entry);
// The default-shareholder slot of a market type, -1 for none.
int DefaultKindOfMarket(int marketType);
// A four-digit code in its six-digit form when it expands; other codes as
// they are. expanded (may be null) tells whether it was expanded.
std::string ExpandedCode(const std::string& code, bool* expanded = nullptr);
// A typed code on its way to a look-up. None: it is no code to look up
// (not four or six characters, or one of "000000", "000003" and "0003");
// Unknown: four digits that do not expand; Expanded: they did and code
// holds the six digits; Typed: code is looked up as it is.
enum class TypedCode { None, Unknown, Expanded, Typed };
TypedCode TakeTypedCode(std::string& code);
// The market type of a code; the exchange when the code names none.
int MarketTypeOr(const std::string& code, int exchange);

// The row format of a market type (GBK), null for types not listed.
const char* HolderRowFormat(int marketType);
// The same for the stock accounts only: null for the repo types too.
const char* StockHolderRowFormat(int marketType);

// Copies the login's per-market default shareholder codes into the table
// the code rules choose from (only where it holds none yet).
void SyncDefaultShareholders();

class HolderCombo {
public:
    explicit HolderCombo(QComboBox* combo) : m_combo(combo) {}
    QComboBox* Combo() const { return m_combo; }

    // Fills the rows; the login's default (or, with remember, the
    // remembered entry) is selected and becomes the remembered entry.
    // Returns the rows.
    int Fill(bool remember);
    // The entry index of the selected row, -1 when none.
    int SelectedEntry() const;
    // Selects the row of an entry; false when no row shows it.
    bool SelectEntry(int entry);
    // Selects the first entry of a market type, only the one with code when
    // code is not empty; the first row when none fits. Returns the entry.
    int SelectByMarket(int marketType, const std::string& code);
    int Rows() const;

private:
    QComboBox* m_combo;
};

} // namespace formkit
