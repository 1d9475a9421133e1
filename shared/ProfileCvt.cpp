#include "shared/ProfileCvt.h"
#include "platform/ini/Profile.h"
#include "shared/TextConvert.h"

DWORD GetProfileStringCvt(const char* section, const char* key, const char* def, char* buf, DWORD size,
                          const char* file)
{
    const DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, file);
    // The conversion never lengthens the text, so it fits where it was read.
    if (buf && size > 0 && buf[0] != '\0')
        ConvertTextInPlace(buf);
    return n;
}
