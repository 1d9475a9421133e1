#pragma once
// Reads the log the programs write under QOR_UI_LOG (platform/ui/UiLog.h):
// the boxes, windows, titles and menus shown since a mark.

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

namespace e2e {

struct UiLine {
    QString kind; // box, window, title, hidden, menu
    QStringList fields;
    QString Field(int i) const { return i < fields.size() ? fields[i] : QString(); }
};

// A menu as it was shown: its items (">" before a sub-menu, "-" a separator)
// and where each lies on the screen.
struct ShownMenu {
    QString title;
    QStringList items;
    QRect geometry;
    std::vector<QRect> places;
    std::vector<bool> enabled;
    bool IsSubMenu(int i) const { return items[i].startsWith(u'>'); }
    QString Text(int i) const { return IsSubMenu(i) ? items[i].mid(1) : items[i]; }
    // Position of the item of that text (without ">"), -1 none.
    int Find(const QString& text) const;
};

// Items a widget painted (an "items" line): their texts with the marks the
// program puts before them, and where each lies on the screen.
struct ShownItems {
    QString kind;
    QString title;
    QRect area; // the widget on the screen
    QStringList texts;
    std::vector<QRect> places;
    // Position of the item of that text (marks aside), -1 none.
    int Find(const QString& text) const;
    // The text without the mark of a branch ("+", "-") or a selection ("*").
    QString Text(int i) const;
    bool Collapsed(int i) const { return texts[i].startsWith(u'+'); }
    bool Branch(int i) const { return texts[i].startsWith(u'+') || texts[i].startsWith(u'-'); }
    bool Selected(int i) const { return texts[i].startsWith(u'*'); }
};

// "x,y,w,h"; an empty rectangle when it is not one.
QRect ParseRect(QString text);
bool ParseMenu(const UiLine& line, ShownMenu* menu);
bool ParseItems(const UiLine& line, ShownItems* items);

class UiLogReader {
public:
    explicit UiLogReader(QString path = {}) : m_path(std::move(path)) {}
    void SetPath(const QString& path) { m_path = path; m_mark = 0; }
    const QString& Path() const { return m_path; }
    // What is written from now on is what Since() returns.
    void Mark();
    std::vector<UiLine> Since() const;
    // Waits (bounded) for a line since the mark of that kind; the last one.
    bool WaitKind(const QString& kind, int timeoutMs, UiLine* found) const;
    // The last "items" line of the whole log whose kind field is kind (and
    // that holds an item of that text, when given); since the mark only,
    // when sinceMark.
    bool LastItems(const QString& kind, ShownItems* found, bool sinceMark = false, const QString& holding = {}) const;
    // Waits (bounded) for an "items" line of that kind since the mark.
    bool WaitItems(const QString& kind, int timeoutMs, ShownItems* found) const;

private:
    QByteArray Read(qint64 from) const;
    std::vector<UiLine> Lines(qint64 from) const;
    QString m_path;
    qint64 m_mark = 0;
};

} // namespace e2e
