/*
 * Colours the search keywords in a text pane and appends the pane's selection to the memo file,
 * converting between the program's GBK or code page 950 bytes and Qt's Unicode text.
 */
#include "terminal/info/views/InfoPane.h"

#include "platform/fs/File.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"

#include <QTextDocument>
#include <QTextEdit>

void MarkPaneKeywords(QTextEdit* pane, const std::array<std::string, 10>& keywords, bool caretToFirst)
{
    QTextDocument* doc = pane->document();
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    // Starting as true when no caret move is wanted lets one flag serve both cases.
    bool placed = !caretToFirst;
    for (const std::string& word : keywords) {
        if (word.empty())
            continue;
        // The keyword must take the same script conversion as the displayed text, or it would not
        // match.
        const QString w = plat::DecodeText(950, ConvertText(word.c_str()));
        QTextCursor found = doc->find(w, 0, QTextDocument::FindCaseSensitively);
        if (!found.isNull() && !placed) {
            QTextCursor caret(doc);
            caret.setPosition(found.selectionStart());
            pane->setTextCursor(caret);
            placed = true;
        }
        // Searching on from a cursor with a selection starts after that selection, so the loop
        // moves forward.
        for (; !found.isNull(); found = doc->find(w, found, QTextDocument::FindCaseSensitively))
            found.mergeCharFormat(red);
    }
}

void AppendPaneSelectionToMemo(const QTextEdit* pane)
{
    const QString selected = pane->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    QString text = selected;
    // Qt separates paragraphs in selectedText with U+2029, not with a line end.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    const std::string path = AppGlobals().userFolder + "Zezuzuri.Txt";
    std::string old;
    plat::ReadWholeFile(path, old, size_t(64) << 20);
    old += std::string(71, '*') + "\r\n\r\n\r\n" + plat::EncodeText(950, text) + "\r\n";
    plat::WriteFileAtomic(path, old.data(), old.size());
}
