/*
 * Reads and writes the users file as raw records. Writing clears the reference bytes in a copy, so
 * the caller's users stay unchanged.
 */
#include "account_plugin/data/UserRecord.h"

#include "account_plugin/data/RecordFile.h"

std::vector<UserRecord> ReadUsersFile(const std::string& path)
{
    return ReadRecordFile<UserRecord>(path);
}

bool WriteUsersFile(const std::string& path, const std::vector<UserRecord>& users)
{
    std::vector<UserRecord> rows = users;
    for (UserRecord& u : rows)
        std::memset(u.references, 0, sizeof u.references);
    return WriteRecordFile(path, rows);
}
