// QorUnInstall, the uninstaller: everything it does starts from its application object.
#include "tools/uninstall/UninstallApp.h"

#ifndef QOR_PROGRAM_BINDING_ONLY
int main(int argc, char** argv) { return UninstallMain(argc, argv); }
#endif
