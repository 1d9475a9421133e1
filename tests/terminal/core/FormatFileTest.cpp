/*
 * Checks helpers that test file names, measure streams, empty folders, save bitmaps and keep
 * numbered strings in an ini file. Each test builds its own temporary folder, hands the helpers
 * backslash paths into it and looks at what they leave on disk. The bitmap tests read header
 * fields straight from the saved bytes, then load the file through Qt as an independent check. No
 * state passes between the tests, so their order is free.
 */
#include "shared/files/FileHelpers.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Builds the value from the highest byte down, so bytes 36 00 00 00 in hex give 54. The cast to
// uint8_t keeps a char above 127 from being sign-extended over the other bits. The index is not
// checked, so the caller must know that four bytes are there.
uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
uint16_t U16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

TEST(FormatFile, ExistenceAndNames)
{
    qortest::TempFolder dir;
    dir.write("Data/Sz000001.day", "x");
    const std::string root = dir.winPath();
    EXPECT_EQ(FileExists((root + "Data\\Sz000001.day").c_str()), 1);
    EXPECT_EQ(FileExists((root + "data\\SZ000001.DAY").c_str()), 1); // case-blind
    EXPECT_EQ(FileExists((root + "Data").c_str()), 0);               // a folder
    EXPECT_EQ(FileExists((root + "Data\\none.day").c_str()), 0);
    EXPECT_EQ(FileExists(nullptr), 0);
    EXPECT_EQ(FilesExist((root + "Data\\*.day").c_str()), 1);
    EXPECT_EQ(FilesExist((root + "Data\\*.lc5").c_str()), 0);
    // Unlike FileExists above, this one takes wildcards and also accepts a folder.
    EXPECT_EQ(FilesExist((root + "Data").c_str()), 1);

    struct Case {
        const char* name;
        // The name has to end in ".zip" in any case: the bare extension passes, while "zip" lacks
        // the dot and "a.zipx" goes on after it.
        int zip;
    } names[] = {{"a.zip", 1}, {"A.ZIP", 1}, {"b.Zip", 1}, {"zip", 0}, {"a.zipx", 0}, {".zip", 1}, {"", 0}};
    for (const Case& c : names)
        EXPECT_EQ(IsZipFileName(c.name), c.zip) << c.name;
    EXPECT_EQ(IsZipFileName(nullptr), 0);

    // The offscreen screen has no task bar.
    EXPECT_EQ(IsTaskbarShown(), 0);

    char folder[300];
    GetProgramFolder(folder, sizeof(folder));
    // Has to stop the test on an empty string, because the index below would wrap around at length
    // 0.
    ASSERT_GT(std::strlen(folder), 0u);
    EXPECT_EQ(folder[std::strlen(folder) - 1], '\\');
}

TEST(FormatFile, StreamLengthKeepsPosition)
{
    qortest::TempFolder dir;
    dir.write("f.bin", std::string(1234, 'z'));
    std::FILE* f = std::fopen((dir.path() / "f.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Position 17 is neither end of the stream, so a helper that rewound to 0 or stayed at 1234
    // would be caught.
    std::fseek(f, 17, SEEK_SET);
    EXPECT_EQ(GetFileLength(f), 1234);
    EXPECT_EQ(std::ftell(f), 17);
    std::fclose(f);
    EXPECT_EQ(GetFileLength(nullptr), -1);
}

TEST(FormatFile, DeleteFolderContentsKeepsFolderAndOutsideFiles)
{
    qortest::TempFolder dir;
    dir.write("cache/a.dat", "1");
    dir.write("cache/sub/b.dat", "2");
    dir.write("cache/sub/deeper/c.dat", "3");
    dir.write("cache/.keep", "4");
    dir.write("outside/precious.dat", "5");
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "cache/link");

    DeleteFolderContents((dir.winPath() + "cache").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "cache"));
    EXPECT_FALSE(dir.exists("cache/a.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache/sub"));
    EXPECT_TRUE(dir.exists("cache/.keep"));
    // symlink_status looks at the link itself; a plain exists would follow it and miss one left
    // dangling.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "cache/link")));
    EXPECT_TRUE(dir.exists("outside/precious.dat")); // a link is never followed

    // Nothing to assert: a null or missing folder just has to return.
    DeleteFolderContents(nullptr);
    DeleteFolderContents((dir.winPath() + "missing").c_str());
}

TEST(FormatFile, BmpOf24BitsHasNoColourTable)
{
    qortest::TempFolder dir;
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(0, 0, QColor(255, 0, 0)); // top left
    const std::string path = dir.winPath() + "shot.bmp";
    ASSERT_EQ(SaveBitmapToBmpFile(image, path.c_str()), 1);

    const std::string b = dir.read("shot.bmp");
    // Rows are padded to whole 4-byte units: 3 pixels take 72 bits, (72 + 31) / 32 gives 3 units,
    // hence 12 bytes for 9 used. The file is then 54 + 24 = 78 bytes.
    const uint32_t stride = (24 * 3 + 31) / 32 * 4; // 12
    // Asserted first, as the fixed offsets read below rely on this length.
    ASSERT_EQ(b.size(), 54 + 2 * stride);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), 3u);
    EXPECT_EQ(U32(b, 22), 2u);
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 24);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), 2 * stride);
    EXPECT_EQ(U32(b, 38), 1000u);
    EXPECT_EQ(U32(b, 42), 1000u);
    EXPECT_EQ(U32(b, 46), 0u);
    // Rows bottom-up, pixels blue-green-red: the top-left pixel opens the last row.
    EXPECT_EQ(static_cast<uint8_t>(b[54 + stride]), 0);
    // With a stride of 12 the top-left pixel starts at byte 66, so its blue is at 66 and its red
    // at 68.
    EXPECT_EQ(static_cast<uint8_t>(b[54 + stride + 2]), 255);
    EXPECT_EQ(static_cast<uint8_t>(b[54]), 30);

    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString((dir.path() / "shot.bmp").string()), "BMP"));
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(back.pixelColor(2, 1), QColor(10, 20, 30));
}

TEST(FormatFile, BmpOfIndexedAndDeepImages)
{
    qortest::TempFolder dir;
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorCount(3);
    indexed.setColor(0, qRgb(0, 0, 0));
    indexed.setColor(1, qRgb(0, 255, 0));
    indexed.setColor(2, qRgb(1, 2, 3));
    indexed.fill(1);
    // The odd pixel sits in the bottom right corner, so a flipped or shifted row would show on
    // reloading.
    indexed.setPixel(4, 2, 2);
    ASSERT_EQ(SaveBitmapToBmpFile(indexed, (dir.winPath() + "i.bmp").c_str()), 1);
    const std::string b = dir.read("i.bmp");
    EXPECT_EQ(U16(b, 28), 8);
    // The table has all 256 entries of 4 bytes although the image defines 3, so pixels start at
    // 1078. Rows of 5 bytes are padded to 8, giving 1102 bytes in all.
    EXPECT_EQ(U32(b, 10), 54u + 256 * 4);
    EXPECT_EQ(U32(b, 46), 256u);
    EXPECT_EQ(b.size(), 54 + 256 * 4 + 3 * 8u);
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString((dir.path() / "i.bmp").string()), "BMP"));
    EXPECT_EQ(back.pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(back.pixelColor(4, 2), QColor(1, 2, 3));

    QImage argb(4, 4, QImage::Format_ARGB32);
    argb.fill(QColor(9, 8, 7));
    ASSERT_EQ(SaveBitmapToBmpFile(argb, (dir.winPath() + "a.bmp").c_str()), 1);
    const std::string a = dir.read("a.bmp");
    EXPECT_EQ(U16(a, 28), 32);
    EXPECT_EQ(U32(a, 10), 54u);
    EXPECT_EQ(a.size(), 54 + 4 * 16u);

    // Nine pixels spill into a second byte, padded to a 4-byte row. Two table entries put the
    // pixels at 62, and the file is 70 bytes long.
    QImage mono(9, 2, QImage::Format_Mono);
    mono.setColorCount(2);
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    mono.fill(1);
    ASSERT_EQ(SaveBitmapToBmpFile(mono, (dir.winPath() + "m.bmp").c_str()), 1);
    const std::string m = dir.read("m.bmp");
    EXPECT_EQ(U16(m, 28), 1);
    EXPECT_EQ(U32(m, 10), 54u + 8);
    EXPECT_EQ(m.size(), 54 + 8 + 2 * 4u);

    EXPECT_EQ(SaveBitmapToBmpFile(QImage(), (dir.winPath() + "n.bmp").c_str()), 0);
    EXPECT_EQ(SaveBitmapToBmpFile(argb, nullptr), 0);
    // A missing folder is a failure; the path is not created.
    EXPECT_EQ(SaveBitmapToBmpFile(argb, (dir.winPath() + "no\\such\\folder\\x.bmp").c_str()), 0);
}

TEST(FormatFile, NumberedProfileStrings)
{
    qortest::TempFolder dir;
    const std::string ini = dir.winPath() + "list.ini";
    // The keys mix padded and plain numbers, and both forms must be found. The control character
    // in the third value ends it at "gam".
    dir.write("list.ini", "[HOST]\r\nNum=3\r\nName01=alpha\r\nName2=beta\r\nName03=gam\x01ma\r\n");
    char values[5][30] = {};
    EXPECT_EQ(ReadNumberedProfileStrings(values, "Name", "HOST", 5, "Num", ini.c_str()), 3);
    EXPECT_STREQ(values[0], "alpha");
    EXPECT_STREQ(values[1], "beta");
    EXPECT_STREQ(values[2], "gam");

    // A count out of range means the maximum.
    dir.write("list.ini", "[HOST]\r\nNum=9\r\nName01=a\r\n");
    // The result is the number of slots covered, not of values found: only Name01 exists, yet 5 is
    // returned, as it is without any Num key.
    EXPECT_EQ(ReadNumberedProfileStrings(values, "Name", "HOST", 5, "Num", ini.c_str()), 5);
    dir.write("list.ini", "[HOST]\r\nName01=a\r\n");
    EXPECT_EQ(ReadNumberedProfileStrings(values, "Name", "HOST", 5, "Num", ini.c_str()), 5);

    char out[3][30] = {"one", "two", "three"};
    // All 30 bytes are filled, so the text has to be bounded by the slot size; 29 characters and a
    // terminator come back.
    std::memset(out[2], 'x', 30); // a full slot without a terminator
    WriteNumberedProfileStrings(out, "Item", "LIST", 3, "Count", ini.c_str());
    char in[3][30] = {};
    EXPECT_EQ(ReadNumberedProfileStrings(in, "Item", "LIST", 3, "Count", ini.c_str()), 3);
    EXPECT_STREQ(in[0], "one");
    EXPECT_STREQ(in[1], "two");
    EXPECT_EQ(std::string(in[2]), std::string(29, 'x'));
    EXPECT_NE(dir.read("list.ini").find("Count=03"), std::string::npos);
}

} // namespace
