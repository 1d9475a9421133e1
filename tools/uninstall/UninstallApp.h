#pragma once
// The uninstaller's application object: the skin for the whole program,
// then the dialog with the command line (the installation folder).

#include <string>

class CUninstallApp {
public:
    // The modal run and the final box; the process's exit value.
    int InitInstance(int argc, const char* const* argv);
};

// The program's main: a QApplication and the application object.
int UninstallMain(int argc, char** argv);
