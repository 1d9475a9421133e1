// Gateway answers as the forms read them, and dictionary images as the
// login imports them. First byte: 0 the input is a payload of structure
// 1123, 1 a dictionary image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "outside/ordicom/WtDict.h"

// The low bit of the first byte picks the path for the remaining bytes. When set, they are
// imported as a dictionary whose structures and fields are then walked; otherwise they become a
// structure 1123 answer, read line by line against a fixed dictionary.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CWtDict* dict = [] {
        auto* d = new CWtDict;
        d->AddField(123, 1, "code", 11);
        d->AddField(124, 1, "name", 48);
        d->AddField(125, 2, "market");
        d->AddStruct(1123, {123, 124, 125});
        return d;
    }();
    if (size == 0)
        return 0;
    // An exact-size copy lets a memory checker notice reads past the end.
    std::vector<uint8_t> buf(data + 1, data + size);
    if (data[0] & 1) {
        // A fresh dictionary keeps imports out of the shared one.
        CWtDict d;
        if (d.ImportCommon(buf.data(), int(buf.size()))) {
            for (int s = 0; s < d.GetStructNum(); ++s) {
                const int id = d.GetStructID(s);
                for (int f = 0; f < d.GetFieldNum(id); ++f)
                    d.GetFieldInfo(d.GetFieldID(id, f));
            }
        }
        return 0;
    }
    COrdicom o(dict);
    if (o.CreateStruct(1123, buf.data(), int(buf.size())) != 0)
        return 0;
    char text[198];
    o.GetReturnNo();
    o.GetErrmsg(text, sizeof(text));
    o.GetTotalReturn();
    // Lines count from 1.
    for (int line = 1; line <= o.GetLineCount(); ++line) {
        o.MoveToLine(line);
        // 999 is not in the dictionary, so an unknown id is asked for too.
        for (int id : {123, 124, 125, 999})
            o.GetItemValueFromID(id, text, sizeof(text), 0);
        o.GetItemValue(2, text, sizeof(text), 0);
    }
    return 0;
}
