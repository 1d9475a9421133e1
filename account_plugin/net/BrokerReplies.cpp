/*
 * Builds request strings with the low byte first and picks reply fields out by byte offset.
 * Requests start in WireRequest as a zeroed header and body, into which the callers write the
 * function number at 10 and their argument at 12. ReadUserList bounds the announced count by the
 * bytes received, then by the caller's room, before it touches an item.
 */
#include "account_plugin/net/BrokerReplies.h"

#include "account_plugin/data/TextFields.h"

#include <cstring>

namespace {

// Low byte first: 6001, which is 0x1771, is stored as 71 17.
void WirePut16(std::string& s, size_t at, uint16_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
}

void WirePut32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// HqRequestHeader: kind 1, tag, routing and mode 0, the body length twice.
std::string WireRequest(uint16_t bodyLength)
{
    std::string s(10 + size_t(bodyLength), '\0');
    s[0] = 1;
    WirePut16(s, 6, bodyLength);
    WirePut16(s, 8, bodyLength);
    return s;
}

} // namespace

namespace broker_wire {

std::string UserListRequest(const char* loginName)
{
    std::string s = WireRequest(54);
    WirePut16(s, 10, kUserListFunction);
    // One byte less than the field, so the zero fill still ends a name of full length.
    const std::string name = CutWholeChars(loginName ? loginName : "", kLoginNameField - 1);
    std::memcpy(s.data() + 12, name.data(), name.size());
    return s;
}

std::string UserDataRequest(uint16_t function, uint32_t user)
{
    std::string s = WireRequest(10);
    WirePut16(s, 10, function);
    WirePut32(s, 12, user);
    return s;
}

int ReplyBodyLength(const uint8_t* header)
{
    return header[12] | (header[13] << 8);
}

uint32_t RecordByteCount(const uint8_t* header)
{
    return uint32_t(header[16]) | uint32_t(header[17]) << 8 | uint32_t(header[18]) << 16 | uint32_t(header[19]) << 24;
}

UserListPage ReadUserList(const uint8_t* body, size_t length, size_t room, std::vector<UserRecord>* users)
{
    UserListPage page;
    if (!body || length < 4)
        return page;
    const int16_t n = int16_t(body[0] | (body[1] << 8));
    page.more = int16_t(body[2] | (body[3] << 8));
    page.count = n < 0 ? 0 : n;
    // Whole items only: 1200 bytes leave 1196 after the two counts, which hold 2 items of 587, so
    // an announced 3 becomes 2 with cut set.
    const size_t fits = (length - 4) / kUserItemSize;
    size_t take = size_t(page.count);
    if (take > fits) {
        take = fits;
        page.cut = true;
    }
    if (take > room) {
        take = room;
        page.cut = true;
    }
    for (size_t i = 0; i < take; ++i) {
        const uint8_t* item = body + 4 + i * kUserItemSize;
        UserRecord u;
        std::memset(&u, 0, sizeof u);
        std::memcpy(&u.id, item, 4);
        // The nickname runs up to the password field at 503.
        CopyTextField(u.nickname, FieldString(reinterpret_cast<const char*>(item) + 6, 503 - 6));
        // Without a vector the items are still counted in added.
        if (users)
            users->push_back(u);
        ++page.added;
    }
    return page;
}

} // namespace broker_wire
