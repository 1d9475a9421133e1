#pragma once
// How the parameter form lays a formula's parameter sentence out: rows of
// a fixed byte width, each "Param#" marker (and the character after it)
// replaced by the room of one edit control. Texts are display (Big5) bytes.

#include <string>
#include <vector>

struct DescFormLayout {
    std::vector<std::string> rows;        // every row holds whole characters
    std::vector<std::pair<int, int>> marks; // (row, column) of each edit, at most six
};

// rowBytes: N, the bytes of a row; controlColumns: K, the columns an edit
// takes. N is raised to K + 1 so that an edit fits a row.
DescFormLayout LayoutParamText(const std::string& big5, int rowBytes, int controlColumns);
