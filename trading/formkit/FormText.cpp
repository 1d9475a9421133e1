/*
 * Formats printf-style texts in fixed stack buffers and returns them as strings.
 */
#include "trading/formkit/FormText.h"

#include <cstdarg>
#include <cstdio>

namespace formkit {

std::string FormatText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

std::string FormatValue(const char* format, double v)
{
    char text[64];
    // At most 63 bytes come back; a longer number is cut, not refused.
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

} // namespace formkit
