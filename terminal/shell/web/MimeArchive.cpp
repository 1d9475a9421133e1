/*
 * Splits a multipart MIME text into its parts and keeps the first HTML part as text and the images
 * as decoded bytes. ReadMimeArchive takes the boundary from the top headers, walks from one
 * boundary to the next and collects each part with its headers and still encoded body. A second
 * pass picks parts by content type, undoes the transfer encoding and, for HTML, the charset. The
 * helpers hold no state and answer damaged input with a fallback instead of an error.
 */
#include "terminal/shell/web/MimeArchive.h"

#include "platform/text/CodePage.h"

#include <QStringDecoder>

#include <vector>

namespace {

struct MimePart {
    std::map<std::string, std::string> headers; // lower-case names
    // Still in its transfer encoding; MimeDecodeBody undoes that.
    QByteArray body;
};

// Changes ASCII letters only and keeps the length, so a position found in the lowered copy is
// valid in the original; MimeParam relies on this.
std::string MimeLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string MimeTrim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Headers up to the first empty line (folded lines joined); *bodyAt is where
// the body starts.
std::map<std::string, std::string> MimeHeaders(const QByteArray& data, qsizetype from, qsizetype* bodyAt)
{
    std::map<std::string, std::string> out;
    std::string last;
    qsizetype at = from;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        // A last line without a newline still counts as a line.
        if (end < 0)
            end = data.size();
        std::string line = data.mid(at, end - at).toStdString();
        // This can land one past the end of the data when the newline is missing; the min at the
        // end of the function brings it back.
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        // A "multipart/related;" line followed by an indented "boundary=x" is joined to
        // "multipart/related; boundary=x".
        if ((line[0] == ' ' || line[0] == '\t') && !last.empty()) {
            out[last] += " " + MimeTrim(line);
            continue;
        }
        const size_t colon = line.find(':');
        // A line without a colon is ignored, and last keeps pointing at the header before it.
        if (colon == std::string::npos)
            continue;
        last = MimeLower(MimeTrim(line.substr(0, colon)));
        // A repeated header replaces the earlier value.
        out[last] = MimeTrim(line.substr(colon + 1));
    }
    *bodyAt = std::min(at, data.size());
    return out;
}

// A parameter of a header value ("boundary", "charset"), quotes removed.
std::string MimeParam(const std::string& value, const char* name)
{
    // The search runs on the lowered copy, but the result is cut from value, because a boundary is
    // case-sensitive.
    const std::string lower = MimeLower(value);
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = lower.find(key, at)) != std::string::npos) {
        // The name must start a parameter: in "x-charset=a; charset=b" the first hit follows '-'
        // and is skipped, the second follows a space and gives "b".
        if (at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t')
            break;
        at += key.size();
    }
    if (at == std::string::npos)
        return {};
    at += key.size();
    if (at < value.size() && value[at] == '"') {
        // If the closing quote is missing, the rest of the value is taken.
        const size_t end = value.find('"', at + 1);
        return value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    const size_t end = value.find(';', at);
    return MimeTrim(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

// Turns "=3D" into "=" and drops a "=" at a line end together with that line end. A "=" followed
// by anything else that is no hex number stays as it is.
QByteArray MimeQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=') {
            out.append(c);
            continue;
        }
        if (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
            // In "a=\r\nb" i moves from 1 to 3 here and the loop's ++i takes it to 'b', giving
            // "ab".
            i += (in[i + 1] == '\r' && i + 2 < in.size() && in[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        if (i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QByteArray MimeDecodeBody(const MimePart& p)
{
    const auto it = p.headers.find("content-transfer-encoding");
    const std::string enc = it == p.headers.end() ? std::string() : MimeLower(it->second);
    if (enc == "base64")
        return QByteArray::fromBase64(p.body);
    if (enc == "quoted-printable")
        return MimeQuotedPrintable(p.body);
    // Other encodings, or none named, mean the bytes are used as they stand.
    return p.body;
}

QString MimeText(const QByteArray& bytes, const std::string& charset)
{
    const std::string cs = MimeLower(charset);
    // An unnamed charset is read as code page 936, like the Chinese ones; a name Qt does not know
    // falls back to UTF-8.
    if (cs == "gb2312" || cs == "gbk" || cs == "gb18030" || cs.empty())
        return plat::DecodeText(936, bytes.constData(), int(bytes.size()));
    QStringDecoder dec(cs.c_str());
    if (!dec.isValid())
        return QString::fromUtf8(bytes);
    return dec.decode(bytes);
}

} // namespace

bool ReadMimeArchive(const QByteArray& data, MimeArchive* out)
{
    *out = MimeArchive{};
    qsizetype bodyAt = 0;
    const auto top = MimeHeaders(data, 0, &bodyAt);
    const auto ct = top.find("content-type");
    if (ct == top.end())
        return false;
    const std::string boundary = MimeParam(ct->second, "boundary");
    // An empty boundary would leave "--" as the marker, which ordinary text can contain.
    if (boundary.empty() || boundary.size() > 200)
        return false;
    const QByteArray marker = QByteArray("--") + QByteArray::fromStdString(boundary);
    std::vector<MimePart> parts;
    qsizetype at = data.indexOf(marker, bodyAt);
    while (at >= 0 && parts.size() < 1000) {
        qsizetype start = at + marker.size();
        // The boundary followed by "--" closes the archive; what comes after it is ignored.
        if (data.mid(start, 2) == "--")
            break;
        // The part's headers begin on the line after its boundary.
        const qsizetype lineEnd = data.indexOf('\n', start);
        if (lineEnd < 0)
            break;
        start = lineEnd + 1;
        qsizetype headEnd = 0;
        MimePart part;
        part.headers = MimeHeaders(data, start, &headEnd);
        // Searching from headEnd keeps header text out of it. With no further boundary the part
        // runs to the end of the data and, as at becomes negative, the loop ends.
        qsizetype next = data.indexOf(marker, headEnd);
        qsizetype end = next < 0 ? data.size() : next;
        // The line end before the next boundary belongs to it.
        if (end > headEnd && data[end - 1] == '\n')
            --end;
        if (end > headEnd && data[end - 1] == '\r')
            --end;
        part.body = data.mid(headEnd, std::max<qsizetype>(0, end - headEnd));
        parts.push_back(std::move(part));
        at = next;
    }
    for (const MimePart& p : parts) {
        const auto t = p.headers.find("content-type");
        const std::string type = t == p.headers.end() ? std::string() : MimeLower(t->second);
        // Later HTML parts are passed over unless the earlier ones decoded to nothing.
        if (type.rfind("text/html", 0) == 0 && out->html.isEmpty()) {
            out->html = MimeText(MimeDecodeBody(p), MimeParam(t->second, "charset"));
        } else if (type.rfind("image/", 0) == 0) {
            const auto loc = p.headers.find("content-location");
            // An image without a location has no key to be found by and is dropped; for a repeated
            // location the last one wins.
            if (loc != p.headers.end() && !loc->second.empty())
                out->images[loc->second] = MimeDecodeBody(p);
        }
    }
    // Images alone are not enough: the result is then false although out->images may be filled.
    return !out->html.isEmpty();
}
