#pragma once
// Libraries loaded by name. The suite names them "x.dll"; here that is
// "libx.so" or "x.so" (or the name as given) in the folder named with it,
// else beside the program, else in the program folder.

#include "platform/base/WinTypes.h"

#include <string>

using FARPROC = void (*)();

// Null when no candidate exists or it does not load (the reason goes to
// the trace output).
HMODULE LoadLibraryA(const char* name);
inline HMODULE LoadLibrary(const char* name) { return LoadLibraryA(name); }
// Null for a missing symbol. Cast the result to the function's own type.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

namespace plat {
// The native file LoadLibraryA would open for `name`; empty when none.
std::string FindLibraryFile(const char* name);
// Loads a library from bytes already read (and checked) by the caller, so
// that what runs is exactly what was checked; name only labels it in the
// trace output. Null when the bytes do not load.
HMODULE LoadLibraryFromBytes(const void* data, size_t size, const char* name);
} // namespace plat
