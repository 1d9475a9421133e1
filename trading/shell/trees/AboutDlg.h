#pragma once
// The about box of the trading client: the product title with the client's
// version and the years of the product.

#include "platform/ui/Dialog.h"

#include <string>

class CAboutDlg : public plat::Dialog {
public:
    static constexpr int IDD = 100;
    enum { IDC_ICON = 128, IDC_TITLE = 1658, IDC_YEARS = 1882 };
    static constexpr size_t kMaxYearChars = 10;

    // title: the product title (GBK); years: at most 10 characters.
    CAboutDlg(const std::string& title, float version, const std::string& years, QWidget* parent = nullptr);
    // The product title and version of the client, the years from
    // connect.cfg [OTHER] ABOUTYEAR.
    explicit CAboutDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // "%s V%.2f"
    static std::string TitleText(const std::string& title, float version);
    const std::string& titleText() const { return m_titleText; }
    const std::string& yearText() const { return m_yearText; }

private:
    void Build();
    std::string m_titleText;
    std::string m_yearText;
};

// The frame's command 32831 runs it.
int RunAboutDialog(QWidget* parent);
