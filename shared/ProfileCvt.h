#pragma once
// Reading a settings value that is shown to the user: the value comes back
// converted to the display script.

#include "platform/base/WinTypes.h"

// What GetPrivateProfileStringA returns; a value that is not empty is
// converted in place (ConvertTextInPlace). An empty value stays as it is.
DWORD GetProfileStringCvt(const char* section, const char* key, const char* def, char* buf, DWORD size,
                          const char* file);
