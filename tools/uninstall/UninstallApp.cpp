/*
 * Starts the uninstaller: joins the arguments into one installation path, runs the dialog modally
 * and shows any closing text it left. The exit value is 0 however the dialog ended.
 */
#include "tools/uninstall/UninstallApp.h"

#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/WindowSkin.h"
#include "tools/uninstall/UninstallDlg.h"

#include <QApplication>

int CUninstallApp::InitInstance(int argc, const char* const* argv)
{
    SetAppMessageBoxCaption("QorUnInstall");
    winskin::SkinControls(nullptr, 1, winskin::SkinVariant::Uninstaller);
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        // A folder containing a space may arrive split: "C:\My" and "App" become "C:\My App"
        // again.
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    CUninstallDlg dlg(commandLine);
    dlg.DoModal();
    // The last word comes after the dialog has gone.
    if (!dlg.FinalText().empty())
        AppMessageBox(nullptr, dlg.FinalText().c_str(), dlg.FinalStyle());
    return 0;
}

int UninstallMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    plat::InstallUnattendedMessageBoxes();
    CUninstallApp theApp;
    return theApp.InitInstance(argc, argv);
}
