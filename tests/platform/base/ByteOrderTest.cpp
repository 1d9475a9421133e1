#include "platform/base/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstdint>

// The formats' fields sit at any offset: each access is checked one byte
// past an aligned start, against the bytes written out by hand.
TEST(ByteOrder, ReadsAndWritesAtAnyOffset)
{
    const uint8_t bytes[] = {0xEE, 0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0x88, 0xEE};
    const uint8_t* at = bytes + 1;
    EXPECT_EQ(plat::GetLe16(at), 0x8201u);
    EXPECT_EQ(plat::GetLe32(at), 0x84038201u);
    EXPECT_EQ(plat::GetLe64(at), 0x8807860584038201ull);
    EXPECT_EQ(plat::GetBe16(at), 0x0182u);
    EXPECT_EQ(plat::GetBe32(at), 0x01820384u);

    struct Case {
        const char* name;
        void (*put)(uint8_t*);
        uint8_t want[8];
        int size;
    };
    const Case cases[] = {
        {"le16", [](uint8_t* p) { plat::PutLe16(p, 0xA1B2); }, {0xB2, 0xA1}, 2},
        {"le32", [](uint8_t* p) { plat::PutLe32(p, 0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1}, 4},
        {"le64", [](uint8_t* p) { plat::PutLe64(p, 0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}, 8},
        {"be16", [](uint8_t* p) { plat::PutBe16(p, 0xA1B2); }, {0xA1, 0xB2}, 2},
        {"be32", [](uint8_t* p) { plat::PutBe32(p, 0xA1B2C3D4u); }, {0xA1, 0xB2, 0xC3, 0xD4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[10];
        for (uint8_t& b : out)
            b = 0xEE;
        c.put(out + 1);
        for (int i = 0; i < c.size; ++i)
            EXPECT_EQ(out[1 + i], c.want[i]) << i;
        // Nothing beside the field is touched.
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1 + c.size], 0xEE);
    }
}
