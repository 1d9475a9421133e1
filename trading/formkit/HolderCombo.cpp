/*
 * Turns the session's shareholder table into combo rows and prepares typed codes for look-up. Each
 * row carries its entry's table index as item data, and selections are read and made through that
 * index, because row numbers differ from it once an entry is left out. SyncDefaultShareholders
 * fills the default slots that Fill reads for the login's account type, so it has to run first for
 * those defaults to be found. The chosen entry is shared between forms through
 * Shell().rememberedEntry.
 */
#include "trading/formkit/HolderCombo.h"

#include <QComboBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "trading/formkit/FormState.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"

namespace formkit {

int DefaultKindOfMarket(int marketType)
{
    switch (marketType) {
    case 0: return kDefaultSzA;
    case 1: return kDefaultShA;
    case 2: return kDefaultSzB;
    case 3: return kDefaultShB;
    case 12: return kDefaultThirdA;
    case 13: return kDefaultThirdB;
    case 14: return kDefaultThirdHk;
    case 16: return kDefaultSzRepo;
    case 17: return kDefaultShRepo;
    default: return -1;
    }
}

std::string EntryCodeText(const ShareholderEntry& e)
{
    // A code that fills the whole array has no terminator, so the length is bounded by the array's
    // size.
    return std::string(e.code, strnlen(e.code, sizeof(e.code)));
}

// With the codes "A", "" and "B" the default gives only A at index 0; skipBlank gives A at 0 and B
// at 2. The entry pointers lead into the session's table, so they show later changes there, while
// code is a copy.
std::vector<HeldEntry> AccountEntries(bool skipBlank)
{
    std::vector<HeldEntry> held;
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        std::string code = EntryCodeText(e);
        if (!code.empty())
            held.push_back({i, &e, std::move(code)});
        else if (!skipBlank)
            break;
    }
    return held;
}

void AddHolderRow(QComboBox* combo, const char* format, const std::string& code, int entry)
{
    char row[96];
    std::snprintf(row, sizeof(row), format, code.c_str());
    combo->addItem(wtshell::DisplayText(row), entry);
}

std::string ExpandedCode(const std::string& code, bool* expanded)
{
    if (expanded)
        *expanded = false;
    if (code.size() != 4)
        return code;
    // The code is expanded in place, so the buffer has room for six digits and the terminator.
    char buf[8] = {};
    std::memcpy(buf, code.data(), 4);
    if (!ExpandFourDigitCode(buf))
        return code;
    if (expanded)
        *expanded = true;
    return buf;
}

TypedCode TakeTypedCode(std::string& code)
{
    // The excluded codes are tested before expansion, so "0003" is refused as typed. The caller's
    // code changes only when four digits expand; for Unknown it stays as it was.
    if ((code.size() != 4 && code.size() != 6) || code == "000000" || code == "000003" || code == "0003")
        return TypedCode::None;
    if (code.size() == 6)
        return TypedCode::Typed;
    bool expanded = false;
    code = ExpandedCode(code, &expanded);
    return expanded ? TypedCode::Expanded : TypedCode::Unknown;
}

int MarketTypeOr(const std::string& code, int exchange)
{
    const int type = GetMarketTypeOfCode(code.c_str());
    return type == -1 ? exchange : type;
}

const char* HolderRowFormat(int marketType)
{
    switch (marketType) {
    case 0: return "深A %s";
    case 1: return "沪A %s";
    case 2: return "深B %s";
    case 3: return "沪B %s";
    case 12: return "三板 %s";
    case 13: return "三板B %s";
    case 14: return "三板港 %s";
    case 16: return "深回购 %s";
    case 17: return "沪回购 %s";
    default: return nullptr;
    }
}

const char* StockHolderRowFormat(int marketType)
{
    return marketType == 16 || marketType == 17 ? nullptr : HolderRowFormat(marketType);
}

void SyncDefaultShareholders()
{
    const ShareholderDefaults& d = g_shareholderDefaults;
    for (int t = 0; t < ShareholderDefaults::kMarkets; ++t) {
        const int kind = DefaultKindOfMarket(t);
        // A slot that already holds a code is kept, so repeated calls do not overwrite it.
        if (kind < 0 || !d.set[t] || g_defaultShareholders.slot[kind].present == 1)
            continue;
        // The zeroed buffer supplies the terminator that a completely filled code field would
        // lack.
        char code[13] = {};
        std::memcpy(code, d.code[t], sizeof(d.code[t]));
        g_defaultShareholders.Set(kind, code);
    }
    // This code has a slot of its own, one that DefaultKindOfMarket gives for no market type.
    if (d.setB && g_defaultShareholders.slot[kDefaultShAAlt].present != 1) {
        char code[13] = {};
        std::memcpy(code, d.codeB, sizeof(d.codeB));
        g_defaultShareholders.Set(kDefaultShAAlt, code);
    }
}

int HolderCombo::Fill(bool remember)
{
    if (!m_combo)
        return 0;
    // Signals stay blocked until the selection is made, so clearing and adding rows does not run
    // the form's selection handlers.
    m_combo->blockSignals(true);
    m_combo->clear();
    int chosen = -1;
    const int loginType = g_loginParams.accountType;
    const int kind = DefaultKindOfMarket(loginType);
    std::string loginDefault;
    if (kind >= 0 && g_defaultShareholders.slot[kind].present == 1)
        loginDefault = g_defaultShareholders.slot[kind].code;
    for (const HeldEntry& held : AccountEntries()) {
        const char* format = HolderRowFormat(held.entry->market);
        if (!format)
            continue;
        AddHolderRow(m_combo, format, held.code, held.index);
        // The first row that fits both the default code and the login's market wins. The
        // remembered entry below overrides it in either order: found earlier, it has already set
        // chosen; found later, it replaces it.
        if (chosen < 0 && !loginDefault.empty() && held.code == loginDefault && held.entry->market == loginType)
            chosen = m_combo->count() - 1;
        if (remember && held.index == Shell().rememberedEntry)
            chosen = m_combo->count() - 1;
    }
    if (chosen < 0 && m_combo->count() > 0)
        chosen = 0;
    m_combo->setCurrentIndex(chosen);
    m_combo->blockSignals(false);
    // The remembered entry is updated even when remember is false, so one form's fill affects the
    // next form that remembers. An empty combo leaves it alone.
    if (chosen >= 0)
        Shell().rememberedEntry = SelectedEntry();
    return m_combo->count();
}

int HolderCombo::SelectedEntry() const
{
    if (!m_combo || m_combo->currentIndex() < 0)
        return -1;
    return m_combo->currentData().toInt();
}

// The selection changes without a signal, so a caller that needs the follow-up of a user's choice
// has to run it itself. The remembered entry is not touched.
bool HolderCombo::SelectEntry(int entry)
{
    if (!m_combo)
        return false;
    const int row = m_combo->findData(entry);
    if (row < 0)
        return false;
    m_combo->blockSignals(true);
    m_combo->setCurrentIndex(row);
    m_combo->blockSignals(false);
    return true;
}

// Unlike AccountEntries, the search does not stop at an entry without a code. When none fits, the
// first row's entry is returned, which may be of another market, so a result of 0 or more does not
// prove a match.
int HolderCombo::SelectByMarket(int marketType, const std::string& code)
{
    if (!m_combo)
        return -1;
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    int entry = -1;
    for (int i = 0; i < count && entry < 0; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // Entries of market types 8 and 9 are passed over even when that type is asked for.
        if (e.market == 8 || e.market == 9 || e.market != marketType)
            continue;
        if (!code.empty() && EntryCodeText(e) != code)
            continue;
        // An entry counts only if a row shows it; otherwise the search goes on to the next one.
        if (m_combo->findData(i) >= 0)
            entry = i;
    }
    m_combo->blockSignals(true);
    if (entry >= 0)
        m_combo->setCurrentIndex(m_combo->findData(entry));
    else if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    m_combo->blockSignals(false);
    return SelectedEntry();
}

int HolderCombo::Rows() const
{
    return m_combo ? m_combo->count() : 0;
}

} // namespace formkit
