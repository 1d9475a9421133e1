/*
 * Turns a parameter sentence into rows of a fixed byte width and records where each edit control
 * goes. LayoutParamText cuts the text at line breaks and passes each paragraph to LayOutParagraph,
 * which builds one long string and slices it into rows at the end. The mark count runs on from
 * paragraph to paragraph.
 */
#include "terminal/formula/DescFormLayout.h"

#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kDescMarker[] = "Param#";
constexpr size_t kDescMarkerBytes = sizeof kDescMarker - 1;
constexpr size_t kDescMaxMarks = 6;

bool DescLead(unsigned char b) { return plat::IsLeadByte(950, b); }

// One paragraph into rows of n bytes, continuing the mark count.
void LayOutParagraph(const std::string& p, int n, int k, int firstRow, DescFormLayout& out, size_t& markNo)
{
    std::string line; // the paragraph as laid out, rows of n bytes
    const size_t N = static_cast<size_t>(n);
    auto column = [&] { return line.size() % N; };
    for (size_t i = 0; i < p.size();) {
        if (p.compare(i, kDescMarkerBytes, kDescMarker) == 0) {
            // The marker and the one character after it make room for an edit.
            i += kDescMarkerBytes;
            if (i < p.size())
                i += DescLead(static_cast<unsigned char>(p[i])) && i + 1 < p.size() ? 2 : 1;
            const size_t room = N - column();
            // An edit is not split over two rows. With N = 20, k = 6 and 16 bytes in the row, room
            // is 4, so four blanks move the edit to column 0 of the next row.
            if (room < static_cast<size_t>(k))
                line.append(room, ' ');
            // Markers after the sixth get no mark but still take k blanks.
            if (markNo < kDescMaxMarks)
                out.marks.emplace_back(firstRow + static_cast<int>(line.size() / N), static_cast<int>(column()));
            ++markNo;
            line.append(static_cast<size_t>(k), ' ');
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(p[i]);
        // A lead byte that ends the paragraph has no partner and is copied as a single byte.
        const bool twoBytes = DescLead(b) && i + 1 < p.size();
        // A double-byte character never straddles two rows.
        if (twoBytes && column() == N - 1)
            line.push_back(' ');
        line.append(p, i, twoBytes ? 2 : 1);
        i += twoBytes ? 2 : 1;
    }
    for (size_t r = 0; r < line.size(); r += N)
        out.rows.push_back(line.substr(r, N));
}

} // namespace

DescFormLayout LayoutParamText(const std::string& big5, int rowBytes, int controlColumns)
{
    DescFormLayout out;
    const int k = std::max(1, controlColumns);
    // Keeps N at 2 or more, so the modulo is defined and an empty row has room for an edit.
    const int n = std::max(rowBytes, k + 1);
    size_t markNo = 0;
    size_t i = 0;
    while (i < big5.size()) {
        size_t end = big5.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = big5.size();
        if (end > i)
            LayOutParagraph(big5.substr(i, end - i), n, k, static_cast<int>(out.rows.size()), out, markNo);
        // A run of CR and LF bytes counts as one break, so blank lines produce no rows.
        i = big5.find_first_not_of("\r\n", end);
        if (i == std::string::npos)
            break;
    }
    return out;
}
