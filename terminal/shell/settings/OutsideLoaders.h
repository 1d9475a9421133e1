#pragma once
// Loading the optional libraries of the program folder into PrexqLibrary(),
// CalvixLibrary() and FisdatLibrary() (terminal/shell/app/OutsideLibraries.h).
// Each returns 1 only when every export resolved. A library that does not
// load leaves the handle null, so a later call tries again; one that loads
// but lacks an export stays loaded.

#include "terminal/shell/app/OutsideLibraries.h"

int LoadPrexq();   // "Prexq.dll": also sets PrexqLibrary().ready
int LoadCalvix();  // "calvix.dll"
int LoadFisdat();  // "fisdat.dll"
void FreePrexq();
void FreeCalvix();
void FreeFisdat();
