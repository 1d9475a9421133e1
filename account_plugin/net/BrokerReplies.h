#pragma once
// The broker server's requests and replies: the user list (6001), a user's
// current holdings (6003) and journal (6004), over the quote protocol's
// request and reply headers. The reply readers take outside input.

#include "account_plugin/data/UserRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace broker_wire {

constexpr uint16_t kUserListFunction = 6001;
constexpr uint16_t kHoldingsFunction = 6003;
constexpr uint16_t kJournalFunction = 6004;

constexpr int kReplyHeaderSize = 16;        // HqReplyHeader
constexpr int kRecordReplyHeaderSize = 24;  // HqReplyHeader, byte count, 4 unused
constexpr int kUserItemSize = 587;
constexpr int kUserListBodyLimit = 32768;   // room after the header in the reply buffer
constexpr int kLoginNameField = 50;
// The most record bytes one reply may announce: far above a customer's
// journal, far below what would exhaust memory.
constexpr uint32_t kRecordBytesLimit = 64u << 20;

// Request 6001 (64 bytes): the login name cut to 49 characters.
std::string UserListRequest(const char* loginName);
// Request 6003 or 6004 (20 bytes) for one user.
std::string UserDataRequest(uint16_t function, uint32_t user);

// The 16-bit value at offset 12 of a reply header: the body length of a
// 6001 reply; 0 in a 6003/6004 reply when the server has nothing.
int ReplyBodyLength(const uint8_t* header);
// The byte count at offset 16 of a 6003/6004 reply header (24 bytes).
uint32_t RecordByteCount(const uint8_t* header);

// One 6001 body as read.
struct UserListPage {
    int count = 0;        // users announced (negative counts as 0)
    int more = 0;         // > 0 when further replies follow
    int added = 0;        // users appended
    bool cut = false;     // the items announced did not fit the body
};

// Appends the users of a 6001 body of length bytes, none beyond room more:
// each a fresh all-zero record with the item's id and nickname (nothing
// else of the item is kept). Items past the body are not read.
UserListPage ReadUserList(const uint8_t* body, size_t length, size_t room, std::vector<UserRecord>* users);

} // namespace broker_wire
