// The dBASE table reader over arbitrary bytes.

#include "outside/tabulo/Tabulo.h"

#include "fuzz/FuzzScratch.h"
#include "platform/fs/File.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Writes the input over one scratch file per process, opens it as a table and reads the fields of
// each row as text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = [] {
        return fuzzscratch::MakeFolder("qorfuzz-dbf-") + "/t.dbf";
    }();
    fuzzscratch::WriteWinFile(path, data, size);
    DBFINFO dbf;
    if (OpenBase(&dbf, path.c_str(), DBF_MODE_READ) != 0)
        return 0;
    char text[300];
    const auto* fields = GetFields(&dbf);
    // Ends at -1 or after 10000 rows, so one input cannot run long whatever row count it claims.
    for (int more = ReadDbf(&dbf, 1), rows = 0; more != -1 && rows < 10000; more = Skip(1, &dbf), ++rows)
        for (const auto& f : *fields)
            GetFieldStr2(&dbf, f.name, text, sizeof text);
    GetFieldStr(&dbf, "NOSUCH", text, sizeof text);
    CloseBase(&dbf);
    return 0;
}
