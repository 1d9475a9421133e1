/*
 * Builds a small information box from two strings, the title line and the years. Both constructors
 * prepare these strings first, one from its arguments and the other from the client configuration,
 * and then call Build, which creates the widgets and has OnInitDialog fill the labels.
 * RunAboutDialog shows the configured form modally and returns its result.
 */
#include "trading/shell/trees/AboutDlg.h"

#include "platform/ini/Profile.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/ShellEnv.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

namespace {
constexpr const char* kDefaultYears = "2004-2008";
}

CAboutDlg::CAboutDlg(const std::string& title, float version, const std::string& years, QWidget* parent)
    : plat::Dialog(parent), m_titleText(TitleText(title, version))
{
    // Room for 10 bytes and the terminator; the default years take 9.
    char cut[kMaxYearChars + 1];
    CopyTextField(cut, sizeof cut, years);
    m_yearText = cut;
    Build();
}

CAboutDlg::CAboutDlg(QWidget* parent) : plat::Dialog(parent)
{
    char years[64] = {};
    const std::string& cfg = g_clientConfig.connectCfg;
    // The default years come back when the key is absent.
    GetPrivateProfileStringA("OTHER", "ABOUTYEAR", kDefaultYears, years, sizeof years,
                             cfg.empty() ? nullptr : cfg.c_str());
    char cut[kMaxYearChars + 1];
    CopyTextField(cut, sizeof cut, years);
    m_titleText = TitleText(g_clientConfig.productTitle, g_clientConfig.version);
    m_yearText = cut;
    Build();
}

std::string CAboutDlg::TitleText(const std::string& title, float version)
{
    char text[160];
    // At most 159 bytes are kept, so a very long title pushes out the version; 5.1 prints as
    // V5.10.
    std::snprintf(text, sizeof text, "%s V%.2f", title.c_str(), double(version));
    return text;
}

void CAboutDlg::Build()
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"關于"));
    auto* icon = new QLabel(this);
    SetItemId(icon, IDC_ICON);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* title = new QLabel(this);
    SetItemId(title, IDC_TITLE);
    auto* fixed = new QLabel(QString::fromUtf16(u"版權所有"), this);
    auto* years = new QLabel(this);
    SetItemId(years, IDC_YEARS);
    auto* ok = new CDlgButton(this);
    SetItemId(ok, IDOK);
    ok->setText(QString::fromUtf16(u"確定"));
    ok->setDefault(true);
    ok->setMinimumSize(75, 23);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(fixed);
    texts->addWidget(years);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::ToQColor(wtshell::SchemeColour(kSchemeDialog)));
    setPalette(pal);
    setAutoFillBackground(true);
    // Runs inside the constructor, where the virtual call reaches this class's own version; the
    // labels must exist and both strings be set by now.
    OnInitDialog();
}

BOOL CAboutDlg::OnInitDialog()
{
    // The text goes in as a named Qt property, so no cast to the label type is needed.
    item(IDC_TITLE)->setProperty("text", wtshell::DisplayText(m_titleText));
    item(IDC_YEARS)->setProperty("text", wtshell::DisplayText(m_yearText));
    return TRUE;
}

int RunAboutDialog(QWidget* parent)
{
    CAboutDlg dlg(parent);
    return dlg.DoModal();
}
