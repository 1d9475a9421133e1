#pragma once
// A packed gateway payload: rows of one structure of the field dictionary
// (CWtDict), with the answer's return number, total row count and error text.
//
// Packed payload (all integers little-endian):
//   offset size
//   0      2    magic 'Q' 'O'
//   2      2    structure id
//   4      4    used length: the whole payload, this header included
//   8      4    return number (int32): 0 success, 2 success with more rows
//               to come, other values failure
//   12     4    total rows of a paged query (int32)
//   16     4    row count
//   20     2    fields per row (the structure's field count)
//   22     2    error text length e (at most 1024)
//   24     e    error text (GBK, no terminator)
//   24+e        rows: per field of the structure, in dictionary order, a u16
//               value length and the value bytes (GBK, no terminator)
//
// Reading (CreateStruct on an answer) checks all of it against the length
// given and the dictionary: a payload that does not fit is refused. A
// buffer that does not begin with the magic is taken as a fresh buffer for
// packing (the request builders zero its first byte); reading it gives the
// return number -1. Rows and field positions are counted as the callers
// do: lines from 1, field positions from 0.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/ordicom/WtDict.h"

class COrdicom {
public:
    static constexpr int kHeaderSize = 24;
    static constexpr int kMaxErrorText = 1024;

    explicit COrdicom(const CWtDict* dict = nullptr);
    // A copy of another buffer's binding and position (shares its bytes).
    COrdicom(const COrdicom& other);
    COrdicom& operator=(const COrdicom& other);
    ~COrdicom();

    void SetDict(const CWtDict* dict);

    // Binds buffer (capacity when packing, length when reading) to the
    // structure. 0 on success; 1 no dictionary or no such structure; 2 a
    // null buffer or negative length; 3 the buffer holds a payload that is
    // damaged or of another structure.
    int CreateStruct(int structureId, void* buffer, int length);

    // Packing. InitBuffer writes an empty payload (header only) and starts
    // the first row; -1 when the capacity cannot hold the header.
    int InitBuffer();
    // Sets a field of the row being built; flag 1 marks a password (its
    // copy inside this object is wiped once the row is written). 0 on
    // success, -1 for a field the structure lacks or no row being built.
    // A value longer than the field's maximum length is cut there.
    int SetItemValue(int fieldId, const char* text, int flag);
    // Writes the row being built (unset fields empty) and starts the next;
    // -1 when the capacity is exceeded (the payload is kept as it was).
    int AddLine();
    int GetUsedBufferLen() const;
    // The answer's header fields, written by the gateway side; -1 when
    // there is no payload being packed or the text does not fit.
    int SetReturnNo(int value);
    int SetTotalReturn(int value);
    int SetErrmsg(const char* text);

    // Reading.
    int GetReturnNo() const;
    // Copies the error text (at most size - 1 bytes, terminated); returns
    // its length.
    int GetErrmsg(char* out, int size) const;
    int GetTotalReturn() const;
    int GetLineCount() const;
    // 0 on success, -1 when the line does not exist.
    int MoveToLine(int line);
    int MoveNext();
    int CurrentLine() const { return m_line; }
    // Copies the value (at most size - 1 bytes, terminated; empty on
    // failure) of the current line. Returns the value's full length, or -1
    // when the structure lacks the field or there is no current line.
    int GetItemValue(int position, char* out, int size, int flag) const;
    int GetItemValueFromID(int fieldId, char* out, int size, int flag) const;

private:
    enum class Mode { None, Fresh, Packing, Reading };

    bool ParseForReading();
    void WipeRow();
    void PutHeader32(int offset, uint32_t v);
    int ErrorLength() const;

    const CWtDict* m_dict = nullptr;
    const std::vector<uint16_t>* m_fields = nullptr;
    int m_structure = -1;
    uint8_t* m_buf = nullptr;
    int m_capacity = 0;
    Mode m_mode = Mode::None;

    // Packing: the row being built, and which values are passwords.
    std::vector<std::string> m_row;
    std::vector<bool> m_secret;
    bool m_rowOpen = false;
    int m_used = 0;

    // Reading: the offset of every line's first value.
    std::vector<int> m_lineStart;
    int m_line = 0;
};
