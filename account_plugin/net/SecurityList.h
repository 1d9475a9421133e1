#pragma once
// Request 4053 (the security list with two prices, in pages) and its reply
// body: an item count, then 23-byte items.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kSecurityListFunction = 4053;
constexpr int kSecurityListPage = 500;
constexpr int kSecurityListItemSize = 23;
// The reply body area of the link.
constexpr int kSecurityListMaxBody = 32768;

struct SecurityListItem {
    uint8_t market;     // 0 Shenzhen, non-zero Shanghai
    char code[7];       // six characters, terminated
    char name[9];       // eight bytes of GBK, terminated
    float firstPrice;
    float secondPrice;
};

// The 20 bytes of the request for count securities from first.
std::string SecurityListRequest(uint32_t first, uint32_t count);

// One assembled reply message (16 header bytes, the body as sent) into the
// reply areas: header (16 bytes) and body (kHqReplyBufferSize bytes),
// inflated. False when it does not fit the link's 32768-byte body area,
// before or after inflation, or does not inflate.
bool UnpackSecurityListReply(const uint8_t* message, int size, uint8_t* header, uint8_t* body);

// The items of a reply body of length bytes. False for a damaged body (no
// count, a negative count, items past the body, a body over the area):
// nothing of it is taken.
bool ParseSecurityList(const uint8_t* body, int length, std::vector<SecurityListItem>* items);
