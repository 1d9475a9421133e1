// The dBASE table library: our tables read by Debian's python3-dbf and
// tables written by it read by us, plus damaged tables.

#include "outside/tabulo/Tabulo.h"

#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

const char* const kPython = "/usr/bin/python3";

// Runs a Python program with python3-dbf; false when it fails.
bool RunPython(const std::string& program, const std::string& arg, std::string& out)
{
    // A missing interpreter gives the same false as a failed program, and out keeps what the
    // caller had in it.
    if (!std::filesystem::exists(kPython))
        return false;
    QProcess p;
    // No shell stands between, so the quotes and newlines of the program need no escaping; arg
    // reaches it as sys.argv[1].
    p.start(kPython, {"-W", "ignore", "-c", QString::fromStdString(program), QString::fromStdString(arg)});
    // False when the process could not start or still runs after 60 seconds; in the second case
    // the QProcess destructor kills it.
    if (!p.waitForFinished(60000))
        return false;
    out = p.readAllStandardOutput().toStdString();
    // The exit code has a meaning only after a normal exit, hence both checks. An uncaught Python
    // exception exits with 1 and so gives false, though out is already filled by then.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool HaveDbfModule()
{
    std::string out;
    return RunPython("import dbf", "", out);
}

// Describes one column for CreateBase. The struct starts zeroed, so a short name is followed by
// zero bytes, and a longer one is cut to ten characters, the most a dBASE field name holds.
DBFFIELD Field(const char* name, char type, int length, int decimals)
{
    DBFFIELD f{};
    std::strncpy(f.name, name, 10);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    return f;
}

// One row as text, used both as the values written and as the output expected from Python. Numbers
// must therefore be spelt as the print format gives them: shares with two decimals, market and
// region as bare integers.
struct Row {
    const char* code;
    const char* market;
    const char* shares;
    const char* region;
};
const Row kRows[] = {
    {"000001", "0", "1940591.82", "18"},
    {"600000", "1", "2810376.39", "1"},
    {"399001", "0", "0.00", "32"},
};

TEST(Tabulo, TablesWeWriteReadTheSameInPythonDbf)
{
    ASSERT_TRUE(HaveDbfModule()) << "python3 cannot load dbf: install the Debian package python3-dbf "
                                    "(scripts/setup does)";
    qortest::TempFolder folder;
    std::string path = folder.winPath() + "base.dbf";
    DBFINFO dbf;
    ASSERT_EQ(CreateBase(&dbf, path.c_str(),
                         {Field("GPDM", 'C', 6, 0), Field("SC", 'N', 1, 0), Field("LTAG", 'N', 16, 2),
                          Field("DY", 'N', 3, 0)}),
              0);
    for (const Row& r : kRows) {
        BlankRecord(&dbf);
        PrevFieldStr(&dbf, "GPDM", r.code);
        PrevFieldStr(&dbf, "SC", r.market);
        PrevFieldStr(&dbf, "LTAG", r.shares);
        PrevFieldStr(&dbf, "DY", r.region);
        // Row number -1 appends the record just filled as a new row.
        ASSERT_EQ(WriteDbf(&dbf, -1), 0);
    }
    // Closed before the other process opens the file, so that Python reads a finished table.
    ASSERT_EQ(CloseBase(&dbf), 0);
    std::string out;
    ASSERT_TRUE(RunPython("import dbf,sys\n"
                          "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
                          "print(','.join(t.field_names))\n"
                          "for r in t: print('%s|%d|%.2f|%d' % (r.gpdm.strip(), r.sc, r.ltag, r.dy))\n",
                          (folder.path() / "base.dbf").string(), out));
    // The module lists field names in lower case although the columns were created in upper case.
    std::string want = "gpdm,sc,ltag,dy\n";
    for (const Row& r : kRows)
        want += std::string(r.code) + "|" + r.market + "|" + r.shares + "|" + r.region + "\n";
    EXPECT_EQ(out, want);
}

TEST(Tabulo, TablesPythonDbfWritesReadTheSameHere)
{
    ASSERT_TRUE(HaveDbfModule()) << "python3 cannot load dbf: install the Debian package python3-dbf "
                                    "(scripts/setup does)";
    qortest::TempFolder folder;
    std::string out;
    ASSERT_TRUE(RunPython("import dbf,sys\n"
                          "t=dbf.Table(sys.argv[1],'GPDM C(6); SC N(1,0); LTAG N(16,2); DY N(3,0); NOTE C(20)',"
                          "dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
                          "t.append(('000001',0,1940591.82,18,'first'))\n"
                          "t.append(('999999',1,5.5,2,'gone'))\n"
                          "t.append(('600000',1,2810376.39,1,'third'))\n"
                          "dbf.delete(t[1]); t.close()\n",
                          (folder.path() / "py.dbf").string(), out));
    DBFINFO dbf;
    // The extension is added when the name has none.
    ASSERT_EQ(OpenBase(&dbf, (folder.winPath() + "py").c_str(), DBF_MODE_READ), 0);
    // The count includes the row marked deleted; only stepping through the table leaves it out.
    EXPECT_EQ(GetRecordCount(&dbf), 3);
    std::vector<std::string> seen;
    char text[64];
    // ReadDbf settles on row 1 and Skip moves on from there; -1 from either means there is no row
    // to read and ends the loop.
    for (int more = ReadDbf(&dbf, 1); more != -1; more = Skip(1, &dbf)) {
        std::string row;
        for (const char* f : {"GPDM", "SC", "LTAG", "DY", "NOTE"}) {
            ASSERT_GE(GetFieldStr2(&dbf, f, text, sizeof text), 0);
            std::string v = text;
            // Numbers are padded on the left and text on the right, so both ends are trimmed: "
            // 18" becomes "18". In a blank field the search gives npos, which erases everything,
            // and the next line then erases from npos + 1 = 0 of an empty string.
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            row += v + "|";
        }
        seen.push_back(row);
    }
    // The deleted row is passed over.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "000001|0|1940591.82|18|first|");
    EXPECT_EQ(seen[1], "600000|1|2810376.39|1|third|");
    // The two readers differ on an absent column: GetFieldStr2 reports -1, while GetFieldStr
    // returns 0 and leaves an empty text.
    EXPECT_EQ(GetFieldStr2(&dbf, "SSDATE", text, sizeof text), -1);
    EXPECT_EQ(GetFieldStr(&dbf, "SSDATE", text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(WriteDbf(&dbf, 1), -1); // opened read-only
    CloseBase(&dbf);
}

TEST(Tabulo, RowsAreRewrittenAndAppended)
{
    qortest::TempFolder folder;
    std::string path = folder.winPath() + "t.dbf";
    DBFINFO dbf;
    ASSERT_EQ(CreateBase(&dbf, path.c_str(), {Field("GPDM", 'C', 6, 0), Field("V", 'N', 8, 2)}), 0);
    for (const char* code : {"000001", "000002"}) {
        BlankRecord(&dbf);
        PrevFieldStr(&dbf, "GPDM", code);
        PrevFieldStr(&dbf, "V", "1.50");
        WriteDbf(&dbf, -1);
    }
    ASSERT_EQ(CloseBase(&dbf), 0);
    ASSERT_EQ(OpenBase(&dbf, path.c_str(), DBF_MODE_READWRITE), 0);
    ASSERT_EQ(ReadDbf(&dbf, 2), 0);
    PrevFieldStr(&dbf, "V", "99.25");
    PrevFieldStr(&dbf, "GPDM", "0000029999"); // cut to the width
    ASSERT_EQ(WriteDbf(&dbf, 2), 0);
    // The table has two rows, so row 7 is neither a rewrite nor an append and is refused.
    EXPECT_EQ(WriteDbf(&dbf, 7), -1);
    ASSERT_EQ(CloseBase(&dbf), 0);
    // Opened afresh, so the checks below see what reached the file and not the record buffer of
    // the writer.
    ASSERT_EQ(OpenBase(&dbf, path.c_str(), DBF_MODE_READ), 0);
    char text[32];
    ASSERT_EQ(ReadDbf(&dbf, 2), 0);
    GetFieldStr(&dbf, "v", text, sizeof text); // names match in any case
    // Five characters right-aligned in a width of 8 leave three blanks in front.
    EXPECT_STREQ(text, "   99.25");
    // A size of 4 leaves room for three characters and the closing NUL.
    GetFieldStr(&dbf, "GPDM", text, 4); // cut to the caller's buffer
    EXPECT_STREQ(text, "000");
    EXPECT_EQ(ReadDbf(&dbf, 3), -1);
    EXPECT_EQ(ReadDbf(&dbf, 0), -1);
    CloseBase(&dbf);
}

TEST(Tabulo, DamagedTablesAreRefusedOrCut)
{
    qortest::TempFolder folder;
    std::string path = folder.winPath() + "t.dbf";
    DBFINFO dbf;
    ASSERT_EQ(CreateBase(&dbf, path.c_str(), {Field("GPDM", 'C', 6, 0)}), 0);
    for (int i = 0; i < 3; ++i) {
        BlankRecord(&dbf);
        PrevFieldStr(&dbf, "GPDM", "123456");
        WriteDbf(&dbf, -1);
    }
    CloseBase(&dbf);
    std::string good = folder.read("t.dbf");
    // Opens the given bytes as a table and gives its row count, or -1 when the open is refused.
    // Each call overwrites the same x.dbf, which works because the table is closed before
    // returning.
    auto openBytes = [&](std::string bytes) {
        folder.write("x.dbf", bytes);
        DBFINFO d;
        int r = OpenBase(&d, (folder.winPath() + "x.dbf").c_str(), DBF_MODE_READ);
        long rows = GetRecordCount(&d);
        CloseBase(&d);
        return r == 0 ? rows : -1;
    };
    EXPECT_EQ(openBytes(good), 3);
    EXPECT_EQ(openBytes(good.substr(0, 20)), -1);          // shorter than a header
    // 32 bytes of header, 32 for the one field and a terminator make 65. The header still
    // announces three rows, but none of them is there.
    EXPECT_EQ(openBytes(good.substr(0, 65)), 0);           // exactly its header
    std::string many = good;
    // Byte 4 is the low byte of the row count, so 3 becomes 255; the rows really present decide.
    many[4] = static_cast<char>(0xFF);                      // a count past the end
    EXPECT_EQ(openBytes(many), 3);
    std::string wide = good;
    // The first field descriptor starts at byte 32 and holds its width at byte 16. A width of 200
    // cannot fit a record of 7 bytes, the deletion flag and six characters.
    wide[32 + 16] = static_cast<char>(200);                 // a field wider than the record
    EXPECT_EQ(openBytes(wide), -1);
    std::string foreign = good;
    foreign[0] = 0x02;
    EXPECT_EQ(openBytes(foreign), -1);
    EXPECT_EQ(OpenBase(&dbf, (folder.winPath() + "none.dbf").c_str(), DBF_MODE_READ), -1);
    // After a failed open the handle still answers calls, each with an error.
    EXPECT_EQ(Skip(1, &dbf), -1);
    EXPECT_EQ(GetFieldStr2(&dbf, "GPDM", nullptr, 0), -1);
}

} // namespace
