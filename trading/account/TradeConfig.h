#pragma once
// The trade settings sheet "交易系统设置" (the frame's command 32818): price
// and quantity limits of orders, the order price following the quote and
// the splitting of large buy orders, and the function opened at start-up;
// and the prompt dialog of the lock notice, the password tips and the
// trading-route question. Everything is kept in V0002\newmodem.ini and in
// memory.

#include <string>

#include "platform/ui/Dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
struct FunctionRegistryEntry;

namespace tradeconfig {

// A price limit as stored: a number within 0..10, else 5.
float StoredLimit(const std::string& text);
// The quantity limit as stored: a negative one becomes 1000.
int StoredQuantity(long long value);
// The base quantities as stored: stocks 1..99, repos 1..1000, bonds 1..999.
int StoredStockBase(long long value);
int StoredRepoBase(long long value);
int StoredBondBase(long long value);
// The combo selections a page opens with: the buy level 5 and the sell
// level 0 when the setting is outside the list.
int ShownBuyIndex(int bindex);
int ShownSellIndex(int sindex);
// A registry entry's text in display form (Big5): "page--function", or the
// function alone on the page "全部".
std::string RegistryText(const FunctionRegistryEntry& entry);
// The eleven price levels, ask 5 to last price (GBK).
const char* LevelName(int index);
constexpr int kLevels = 11;

} // namespace tradeconfig

// A page of the sheet: filled when it is first shown, stored on OK.
class CConfigPage : public QWidget {
public:
    using QWidget::QWidget;
    virtual void Load() = 0;
    virtual void Store() = 0;
};

// Price and quantity limits (1423).
class CTradeSet : public CConfigPage {
public:
    enum : int { IDD = 1423, IDC_USE = 1622, IDC_BUY = 1422, IDC_SELL = 1677, IDC_SUM = 1424 };
    explicit CTradeSet(QWidget* parent = nullptr);
    void Load() override;
    void Store() override;
    QCheckBox* Use() const { return m_use; }
    QLineEdit* Buy() const { return m_buy; }
    QLineEdit* Sell() const { return m_sell; }
    QLineEdit* Sum() const { return m_sum; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableLimits();
    void Validate(QLineEdit* edit, int kind, std::string& last);
    QCheckBox* m_use;
    QLineEdit *m_buy, *m_sell, *m_sum;
    std::string m_lastBuy, m_lastSell, m_lastSum;
};

// Price following and splitting (405).
class CAutoTrace : public CConfigPage {
public:
    enum : int { IDD = 405, IDC_TRACE = 1107, IDC_BUY_LEVEL = 1747, IDC_SELL_LEVEL = 1748, IDC_SPLIT = 1131,
                 IDC_STOCK = 1755, IDC_REPO = 1756, IDC_BOND = 1757 };
    explicit CAutoTrace(QWidget* parent = nullptr);
    void Load() override;
    void Store() override;
    QCheckBox* Trace() const { return m_trace; }
    QComboBox* BuyLevel() const { return m_buyLevel; }
    QComboBox* SellLevel() const { return m_sellLevel; }
    QCheckBox* Split() const { return m_split; }
    QLineEdit* Stock() const { return m_stock; }
    QLineEdit* Repo() const { return m_repo; }
    QLineEdit* Bond() const { return m_bond; }

private:
    QCheckBox *m_trace, *m_split;
    QComboBox *m_buyLevel, *m_sellLevel;
    QLineEdit *m_stock, *m_repo, *m_bond;
};

// The start function (410).
class COtherCfg : public CConfigPage {
public:
    enum : int { IDD = 410, IDC_START = 1776 };
    explicit COtherCfg(QWidget* parent = nullptr);
    void Load() override;
    void Store() override;
    QComboBox* Start() const { return m_start; }

private:
    QComboBox* m_start;
};

// The sheet: each page that was shown stores itself on OK.
class CTradeConfig : public plat::Dialog {
public:
    explicit CTradeConfig(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    CTradeSet* TradeSet() const { return m_tradeSet; }
    CAutoTrace* AutoTrace() const { return m_autoTrace; }
    COtherCfg* OtherCfg() const { return m_other; }
    QTabWidget* Tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
    CTradeSet* m_tradeSet;
    CAutoTrace* m_autoTrace;
    COtherCfg* m_other;
    CConfigPage* m_pages[3];
    bool m_shown[3] = {};
};

// The prompt (1484): a notice with "每次都提示", or the trading-route
// question.
class CTradePromptDlg : public plat::Dialog {
public:
    enum : int { IDD = 1484, IDC_TEXT = 1483, IDC_GROUP = 1817, IDC_BANK = 1816, IDC_BRANCH = 1026, IDC_CHECK = 1105 };
    explicit CTradePromptDlg(QWidget* parent = nullptr);

    std::string m_text;    // GBK
    int m_form = 0;        // 0 notice, 1 route question
    int m_tipFlag = 0;     // 1: a password tip
    std::string m_tipText; // GBK
    int m_check = 1;
    int m_radio = -1;      // 0 bank, 1 branch office

    BOOL OnInitDialog() override;
    void OnOK() override;
    QCheckBox* Check() const { return m_checkBox; }
    QRadioButton* Bank() const { return m_bank; }
    QRadioButton* Branch() const { return m_branch; }
    std::string Shown() const;

private:
    QLabel* m_label;
    QWidget* m_group;
    QRadioButton *m_bank, *m_branch;
    QCheckBox* m_checkBox;
};

// The lock notice the frame shows after an automatic lock.
void ShowLockNotice(QWidget* frame);
