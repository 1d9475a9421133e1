/*
 * Keeps one module record per library, built empty on first call and shared by reference.
 */
#include "terminal/shell/app/OutsideLibraries.h"

PrexqModule& PrexqLibrary()
{
    static PrexqModule module;
    return module;
}

CalvixModule& CalvixLibrary()
{
    static CalvixModule module;
    return module;
}

FisdatModule& FisdatLibrary()
{
    static FisdatModule module;
    return module;
}
