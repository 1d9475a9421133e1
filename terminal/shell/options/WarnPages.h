#pragma once
// The warning sheets' own pages: the market radar's options "雷達選項",
// the pop-up and sound options "其它設置" (local or server warnings) and
// the price-break and formula lists of the condition warnings.

#include "terminal/controls/PropertySheet.h"
#include "terminal/userfiles/LayoutTables.h"

#include "platform/base/Route.h"

#include <functional>
#include <memory>
#include <vector>
#include <string>

class CMainFrame;
class QTreeWidget;

// Both sound groups: the choice, the file, "..", "測試".
class CWarnSoundPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    // The file dialog and the player; tests answer them.
    std::function<bool(std::string& path)> browse;
    std::function<void(const std::string& path)> play;

protected:
    // Adds the pop-up box, the three sound radios, the file edit and the
    // two buttons below the page's other controls.
    void AddSoundControls(class QBoxLayout* box);
    void EnableSoundFile(bool enable);
    void OnBrowse();
    void OnTest();
};

class COtherWarnPage : public CWarnSoundPage {
public:
    explicit COtherWarnPage(QWidget* parent = nullptr);

    // The page's copy: percentages, the amount in 萬元.
    RadarSettingsRecord record;
    float risePercent = 5, fallPercent = 5, singlePercent = 1.2f, amountWan = 150, sharePercent = 0.1f;
    int soundChoice = 1;
    std::string soundFile;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // "系統缺省設置".
    void OnDefaults();
    // The frame's tick window grows to N (never shrinks); null: none.
    int* tickWindow = nullptr;

private:
    void UpdateEnabling();
};

class COtherWarn2Page : public CWarnSoundPage {
public:
    COtherWarn2Page(int mode, QWidget* parent = nullptr); // 0 local, 1 server

    int mode = 0;
    int popup = 1, soundChoice = 1;
    std::string soundFile;

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CAbsWarnPage : public CPropertyPage {
public:
    static constexpr int kMaxEntries = kMaxPriceWarnings;

    CAbsWarnPage(int mode, const char* titleGbk, QWidget* parent = nullptr); // 0 stocks, 1 formulas

    int mode = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void FillList();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnClear();
    QTreeWidget* list() const { return m_list; }

    // The security picker (numbers chosen; empty: cancelled), the price-level
    // dialog and the formula warning dialog: IDOK or IDCANCEL.
    std::function<std::vector<int>()> pickSecurities;
    std::function<int(PriceWarnEntry& entry, int number)> editPrices;
    std::function<int(FormulaWarnEntry& entry)> editFormula;
    // Whether trading is embedded (an added single security is edited at once).
    std::function<bool()> embeddedTrading;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTreeWidget* m_list = nullptr;
};

// What the warning subsystem lends the sheets: the radar range page, the
// server-warning choice page, the price-level and formula warning dialogs.
// The program provides it; without it the sheets have no pages of theirs
// and the price levels go to the frame's dialog of command 5350.
class WarningSheetPages : public plat::Routed<WarningSheetPages> {
public:
    // New pages the sheet owns.
    virtual CPropertyPage* RadarInfoPage() = 0;
    virtual CPropertyPage* ServerCheckPage() = 0;
    // IDOK or IDCANCEL.
    virtual int EditPrices(PriceWarnEntry& entry, int number) = 0;
    virtual int EditFormula(FormulaWarnEntry& entry) = 0;
    // Whether trading is embedded.
    virtual bool EmbeddedTrading() = 0;

protected:
    ~WarningSheetPages() = default;
};

// The three warning sheets: 33093 the market radar, 33619 the condition
// warnings, 33621 the server warnings. IDOK or IDCANCEL.
int RunWarningSheet(CMainFrame* frame, UINT command);
