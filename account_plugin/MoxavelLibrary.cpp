// The Moxavel shared library: the plug-in's code from moxavel_core, whole.
// Its application object starts when the library is loaded and ends when it
// is unloaded; the eight BROKER_* exports are defined beside it
// (MoxavelExports.cpp).

#include "account_plugin/core/MoxavelModule.h"

namespace {

__attribute__((constructor)) void MoxavelLoaded() { CMoxavelApp::InitInstance(); }

__attribute__((destructor)) void MoxavelUnloaded() { CMoxavelApp::ExitInstance(); }

} // namespace
