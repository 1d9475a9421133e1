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

// "x,y,w,h"; an empty rectangle when it is not one.
QRect ParseRect(QString text);
bool ParseMenu(const UiLine& line, ShownMenu* menu);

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

private:
    QByteArray Read(qint64 from) const;
    QString m_path;
    qint64 m_mark = 0;
};

} // namespace e2e
