/*
 * Keeps remembered passwords in the current user's registry, one per value name. Saving, loading
 * and deleting build that name the same way, so a password is found again only with the same
 * prefix and product. The value's registry type tells the loader which of the two stored forms it
 * has.
 */
#include "terminal/userfiles/SavedPasswords.h"

#include "platform/reg/ProtectData.h"
#include "platform/reg/Registry.h"
#include "terminal/market/CoreGlobals.h"

#include <cstring>
#include <vector>

namespace {

// The older text form never held more than this.
constexpr DWORD kOldFormMax = 20;

} // namespace

std::string SavedPasswordValueName(const char* prefix, const char* productName)
{
    std::string name = prefix ? prefix : "";
    name += productName ? std::string(productName) : CoreGlobals().productName;
    return name;
}

void SaveUserPassword(const char* prefix, const char* password, const char* productName)
{
    plat::RegKey key;
    if (key.Create(HKEY_CURRENT_USER, kSavedPasswordKey) != ERROR_SUCCESS)
        return;
    // A null password is stored as an empty one; deleting is a separate call.
    std::string plain = password ? password : "";
    if (plain.size() > size_t(kSavedPasswordMax))
        plain.resize(kSavedPasswordMax);
    std::string blob;
    if (!plat::ProtectData(plain, blob))
        return;
    key.SetBinary(SavedPasswordValueName(prefix, productName), blob);
}

void LoadSavedPassword(const char* prefix, std::string* out, const char* productName)
{
    if (!out)
        return;
    plat::RegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSavedPasswordKey) != ERROR_SUCCESS)
        return;
    const std::string name = SavedPasswordValueName(prefix, productName);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(key.Handle(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return;
    // The extra byte keeps the pointer non-null for an empty value, since a null one would only
    // ask for the size again.
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key.Handle(), name.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS)
        return;
    if (type == REG_BINARY) {
        // Opened into a local first, so a failure can't leave a partial result in *out.
        std::string plain;
        if (plat::UnprotectData(std::string(reinterpret_cast<const char*>(data.data()), got), plain))
            *out = plain;
        return;
    }
    if (type == REG_SZ) {
        // Sizes of text values count their zero, when one was stored.
        const size_t length = strnlen(reinterpret_cast<const char*>(data.data()), got);
        if (length > kOldFormMax)
            return;
        std::string plain(length, '\0');
        // Undoes the older form's shift: a stored 'b' becomes 'a'.
        for (size_t i = 0; i < length; ++i)
            plain[i] = char(data[i] - 1);
        *out = plain;
    }
}

void DeleteSavedPassword(const char* prefix, const char* productName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSavedPasswordKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, SavedPasswordValueName(prefix, productName).c_str());
    RegCloseKey(key);
}
