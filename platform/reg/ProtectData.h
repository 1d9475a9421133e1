#pragma once
// Secrets the suite keeps on disk (saved passwords) are sealed with a key
// that belongs to the user: AES-256-GCM, a fresh random 12-byte IV per
// blob, the key in "protect.key" under ConfigFolder() with mode 0600.
// Blob: "QPD" + version 1, IV, cipher text, 16-byte tag.

#include <string>

namespace plat {

// False when the key cannot be made or read (for instance a key file that
// others may read).
bool ProtectData(const std::string& plain, std::string& blob);
// False for a blob that is truncated, of another version, altered or sealed
// with another key; `plain` is then empty.
bool UnprotectData(const std::string& blob, std::string& plain);

} // namespace plat
