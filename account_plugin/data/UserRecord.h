#pragma once
// One user (customer) of either data source and the users file
// "Broker\Users.icq": 563-byte records one after the other, no header.
//
// The record keeps zeros at 451-462, where the old layout held in-memory
// references; the references live beside it in UserRefs.

#include "account_plugin/data/AccountRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct UserRecord {
    uint32_t id;
    char reserved4[2];
    char nickname[20];     // at most 19 characters
    int16_t sex;           // non-zero male
    uint32_t birthDate;
    char reserved32[26];
    char address[106];
    char telephone[15];
    char fullName[216];
    char password[20];     // account store only
    char reserved415[32];
    int16_t accountCount;
    int16_t currentAccount;
    char references[12];   // zero: see UserRefs
    char reserved463[97];
    int16_t carried560;
    uint8_t carried562;
};
#pragma pack(pop)
static_assert(sizeof(UserRecord) == 563);
static_assert(offsetof(UserRecord, nickname) == 6 && offsetof(UserRecord, sex) == 26);
static_assert(offsetof(UserRecord, birthDate) == 28 && offsetof(UserRecord, address) == 58);
static_assert(offsetof(UserRecord, telephone) == 164 && offsetof(UserRecord, fullName) == 179);
static_assert(offsetof(UserRecord, password) == 395 && offsetof(UserRecord, accountCount) == 447);
static_assert(offsetof(UserRecord, currentAccount) == 449 && offsetof(UserRecord, references) == 451);
static_assert(offsetof(UserRecord, reserved463) == 463 && offsetof(UserRecord, carried560) == 560);

// What the old record pointed at from 451, 455 and 459. In the account
// store: the current account's branch code and folder name and the user's
// account rows; in broker mode the folder and file stem of the user's
// downloaded files.
struct UserRefs {
    std::string branchOrFolder;
    std::string folderOrStem;
    const std::vector<AccountRecord>* accounts = nullptr;
};

// The users of a Users.icq (whole records only); empty when it is missing.
std::vector<UserRecord> ReadUsersFile(const std::string& path);
// Writes the users, the reference bytes zero. False when it cannot.
bool WriteUsersFile(const std::string& path, const std::vector<UserRecord>& users);
