#pragma once
// The page "外掛" of the system options sheet (the outside information,
// finance and order-entry programs, the web links about a security), the
// order program dialog it edits them with, and the trading page "交易" of
// the trading settings sheet.

#include "terminal/controls/PropertySheet.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMainFrame;

// Dialog 737: a description and a path, both required.
class COrderProgramDlg : public plat::Dialog {
public:
    explicit COrderProgramDlg(QWidget* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    std::string title;       // GBK
    std::string description; // GBK, at most 60 characters
    std::string path;        // GBK, at most 255 characters
};

class CExternPage : public CPropertyPage {
public:
    static constexpr int kMaxPrograms = 10, kMaxLinks = 10;
    using Pair = std::pair<std::string, std::string>; // (description or name, path or URL), GBK

    explicit CExternPage(QWidget* parent = nullptr);

    int InsideOpenPage = 0, EXTERNINFO = 0, ExternInvest = 0;
    std::string infoPath, investPath, mainOrderPath;
    std::vector<Pair> programs;
    std::vector<Pair> links;

    // Order programs can be set up: EXTERNWT set, no embedded trading, no
    // TrumbelDLLWt.
    static bool ExternalOrderMode();

    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnAddProgram();
    void OnModifyProgram();
    void OnDeleteProgram();
    void OnAddLink();
    void OnModifyLink();
    void OnDeleteLink();

    // The order program dialog and the link dialog (title GBK; the pair is
    // edited in place; true on OK), the file dialog; tests answer them.
    std::function<bool(const char* title, Pair& pair)> editProgram;
    std::function<bool(const char* title, Pair& pair)> editLink;
    std::function<bool(const char* filterGbk, std::string& path)> browse;

private:
    // The link dialog (738) unless editLink is set.
    bool EditLinkPair(const char* title, Pair& pair);
    void UpdateEnabling();
    void FillPrograms(int select);
    void FillLinks(int select);
    bool m_orderMode = false;
    bool m_shareMode = false;
};

class CJyPage : public CPropertyPage {
public:
    explicit CJyPage(QWidget* parent = nullptr);
    int DbClickPrice = 0, TradeAllWtl = 0;
    void DoDataExchange(plat::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void UpdateEnabling();
};

// Command 32929: the sheet "交易设置" with its one page.
int RunTradeSettings(CMainFrame* frame);
