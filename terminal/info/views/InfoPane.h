#pragma once
// What the text panes of the information views share: the keywords of the
// last local search marked in red, and the memo file "Zezuzuri.Txt" of the
// user folder that a selection is appended to.

#include <array>
#include <string>

class QTextEdit;

// Every occurrence of each keyword (GBK) in red, in the order entered; with
// caretToFirst the caret goes to the first occurrence of the first keyword
// that occurs.
void MarkPaneKeywords(QTextEdit* pane, const std::array<std::string, 10>& keywords, bool caretToFirst);
// Appends the pane's selection after a line of 71 asterisks and three line
// ends; nothing without a selection.
void AppendPaneSelectionToMemo(const QTextEdit* pane);
