#pragma once
// Login passwords the user asked the terminal to remember, kept for the
// current user under HKEY_CURRENT_USER "Software\Microsoft\RWDrem", one
// value per prefix and product name ("RColbep" + PreName), sealed with the
// user's key (plat::ProtectData) as a binary value. The older form, a text
// value with every byte raised by one, is still read.

#include <string>

constexpr char kSavedPasswordKey[] = "Software\\Microsoft\\RWDrem";
constexpr char kLoginPasswordPrefix[] = "RColbep";
constexpr char kLevel2PasswordPrefix[] = "RColbepL2";
// Passwords are kept to this many characters.
constexpr int kSavedPasswordMax = 19;

// Value names use the product name given, or CoreGlobals().productName.
std::string SavedPasswordValueName(const char* prefix, const char* productName = nullptr);

// Creates the key when needed; failures are silent.
void SaveUserPassword(const char* prefix, const char* password, const char* productName = nullptr);
// Leaves *out as it was when nothing usable is stored (no key or value, a
// blob that does not open, an older value of more than 20 bytes).
void LoadSavedPassword(const char* prefix, std::string* out, const char* productName = nullptr);
// Forgets the saved password (the user cleared "save password").
void DeleteSavedPassword(const char* prefix, const char* productName = nullptr);
