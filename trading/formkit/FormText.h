#pragma once
// A form's printf-style texts (GBK): a message cut at 1023 bytes as the
// message boxes' texts always were, a value in a format of its own.

#include <string>

namespace formkit {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One number in a format such as "%.2f".
std::string FormatValue(const char* format, double v);

} // namespace formkit
