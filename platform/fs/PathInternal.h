#pragma once
// Helpers shared by the files of platform/fs.

#include <string>
#include <vector>

namespace plat::fsdetail {

// GBK (GB18030) and UTF-8 names; ASCII passes without a conversion.
std::string GbkToUtf8(const std::string& s);
std::string Utf8ToGbk(const std::string& s);
// True for a byte that starts a double-byte character.
inline bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// Components of a Windows-form path ('\' and '/' separate; trail bytes of
// double-byte characters never do).
std::vector<std::string> SplitComponents(const std::string& winPath, bool& absolute, bool& trailingSeparator);
// Position of the last separator, std::string::npos when there is none.
size_t LastSeparator(const std::string& winPath);
// The native form of a path whose components all exist as written (no
// case-blind search): what ToNativePath gives for such a path, without a
// look at the disk. Callers try it first and fall back on ToNativePath.
std::string ExactNativePath(const std::string& winPath);

} // namespace plat::fsdetail
