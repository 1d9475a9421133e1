#pragma once
// The names users type for the selection files (condition, custom
// condition and plan files): trimmed, single-byte letters lower-cased and
// GBK characters left whole, and the test that keeps a name inside the
// user data folder.

#include <string>

// The typed name trimmed of white space with its single-byte letters
// lower-cased; the trail bytes of GBK characters are never changed.
std::string FoldSaveName(const std::string& typed);
// False for a name holding "\", "/" or "..": it would leave the folder.
bool IsPlainSaveName(const std::string& name);
