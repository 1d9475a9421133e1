/*
 * Turns a log of tab-separated lines into records and finds the newest one a test is after.
 * Lines() reads from a byte offset and splits the text into UiLine records; ParseItems and
 * ParseMenu turn such a record into texts with their places on the screen. Mark() stores the
 * current size of the log as that offset, so call it before the action whose lines are awaited.
 * The file is opened afresh on each look, and nothing but the path and the mark is kept between
 * polls.
 */
#include "tests/e2e/support/UiLogReader.h"

#include "tests/e2e/support/Desktop.h"

#include <QFile>

namespace e2e {

// Separators are passed over even when "-" itself is asked for. Text() drops the ">" of a
// sub-menu, so "Open" also finds ">Open".
int ShownMenu::Find(const QString& text) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i] != u"-"_qs && Text(i) == text)
            return i;
    return -1;
}

int ShownItems::Find(const QString& text) const
{
    for (int i = 0; i < texts.size(); ++i)
        if (Text(i) == text)
            return i;
    return -1;
}

QString ShownItems::Text(int i) const
{
    const QString& t = texts[i];
    return t.startsWith(u'+') || t.startsWith(u'-') || t.startsWith(u'*') ? t.mid(1) : t;
}

// After kind, title and area, each field is a text and its place, as in "+Stocks@10,20,80,16". A
// false result can leave items partly filled.
bool ParseItems(const UiLine& line, ShownItems* items)
{
    if (line.kind != u"items"_qs || line.fields.size() < 3)
        return false;
    items->kind = line.fields[0];
    items->title = line.fields[1];
    items->area = ParseRect(line.fields[2]);
    items->texts.clear();
    items->places.clear();
    for (qsizetype i = 3; i < line.fields.size(); ++i) {
        // The last @ is the one that counts, so a text may hold the character itself:
        // "a@b@1,2,3,4" is the text "a@b".
        const qsizetype at = line.fields[i].lastIndexOf(u'@');
        if (at < 0)
            return false;
        items->texts << line.fields[i].left(at);
        items->places.push_back(ParseRect(line.fields[i].mid(at + 1)));
    }
    return true;
}

// The leading "!" marks a disabled menu item; ParseMenu reads that mark itself, so it is dropped
// here.
QRect ParseRect(QString text)
{
    if (text.startsWith(u'!'))
        text.remove(0, 1);
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return {};
    bool ok[4];
    const QRect r(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
    return ok[0] && ok[1] && ok[2] && ok[3] ? r : QRect();
}

bool ParseMenu(const UiLine& line, ShownMenu* menu)
{
    if (line.kind != u"menu"_qs || line.fields.size() < 4)
        return false;
    menu->title = line.fields[0];
    menu->items = line.fields[1].isEmpty() ? QStringList() : line.fields[1].split(u" | "_qs);
    menu->geometry = ParseRect(line.fields[2]);
    const QStringList places = line.fields[3].isEmpty() ? QStringList() : line.fields[3].split(u" | "_qs);
    // Item texts may hold " | " themselves; then the places tell the count.
    if (places.size() != menu->items.size())
        return false;
    menu->places.clear();
    menu->enabled.clear();
    for (const QString& p : places) {
        menu->places.push_back(ParseRect(p));
        menu->enabled.push_back(!p.startsWith(u'!'));
    }
    return true;
}

QByteArray UiLogReader::Read(qint64 from) const
{
    QFile f(m_path);
    // A log that is missing, or no longer than the offset, gives no bytes and so no lines.
    if (!f.open(QIODevice::ReadOnly) || f.size() <= from || !f.seek(from))
        return {};
    return f.readAll();
}

void UiLogReader::Mark()
{
    QFile f(m_path);
    // With no log yet the mark is 0, so all that a program writes later counts as new.
    m_mark = f.exists() ? f.size() : 0;
}

std::vector<UiLine> UiLogReader::Since() const { return Lines(m_mark); }

// Goes from the newest line back. ParseItems fills found while looking, so found must not be null,
// and after false it may hold a line that did not fit.
bool UiLogReader::LastItems(const QString& kind, ShownItems* found, bool sinceMark, const QString& holding) const
{
    const std::vector<UiLine> lines = Lines(sinceMark ? m_mark : 0);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->kind == u"items"_qs && it->Field(0) == kind && ParseItems(*it, found) &&
            (holding.isEmpty() || found->Find(holding) >= 0))
            return true;
    return false;
}

bool UiLogReader::WaitItems(const QString& kind, int timeoutMs, ShownItems* found) const
{
    return WaitFor([&] { return LastItems(kind, found, true); }, timeoutMs, 30);
}

std::vector<UiLine> UiLogReader::Lines(qint64 from) const
{
    std::vector<UiLine> out;
    QByteArray bytes = Read(from);
    // A line still being written is taken on the next look.
    const qsizetype end = bytes.lastIndexOf('\n');
    bytes.truncate(end < 0 ? 0 : end);
    for (const QString& text : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = text.split(u'\t');
        UiLine line;
        line.kind = fields.takeFirst();
        line.fields = fields;
        out.push_back(std::move(line));
    }
    return out;
}

bool UiLogReader::WaitKind(const QString& kind, int timeoutMs, UiLine* found) const
{
    return WaitFor(
        [&] {
            const std::vector<UiLine> lines = Since();
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (it->kind == kind) {
                    if (found)
                        *found = *it;
                    return true;
                }
            return false;
        },
        timeoutMs, 30);
}

} // namespace e2e
