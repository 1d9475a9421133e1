/*
 * Turns the process's arguments into one text and takes from it the three parts an update needs.
 * Each function feeds the next: the joined line is lower-cased and cut into parts, and the parts
 * are then checked and give the list file's stem. Nothing is kept between calls; failures come
 * back as a count or a text.
 */
#include "tools/update/UpdateCommandLine.h"

std::string JoinUpdateCommandLine(int argc, const char* const* argv)
{
    std::string line = "\"";
    line += argc > 0 && argv[0] ? argv[0] : "";
    line += '"';
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i] ? argv[i] : "";
    }
    return line;
}

int ParseUpdateCommandLine(const std::string& commandLine, std::vector<std::string>& parts)
{
    // ASCII letters only: a GBK trail byte in 'A'..'Z' is not a letter, but
    // lower-casing it would change the character, so double-byte pairs pass.
    std::string line = commandLine;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < line.size())
            ++i;
        else if (c >= 'A' && c <= 'Z')
            line[i] = static_cast<char>(c - 'A' + 'a');
    }
    parts.clear();
    std::vector<std::string> tokens;
    bool quotedSeen = false;
    bool previousBlank = false;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos) {
                // No closing quote: the rest is no argument.
                return 0;
            }
            tokens.push_back(line.substr(i + 1, close - i - 1));
            quotedSeen = true;
            i = close + 1;
            continue;
        }
        const bool blank = c == ' ';
        if (!blank && previousBlank) {
            const size_t end = line.find(' ', i);
            tokens.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            if (end == std::string::npos)
                break;
            i = end;
            previousBlank = false;
            continue;
        }
        previousBlank = blank;
        ++i;
    }
    // A quoted token is the program path, so the argument is the one after it. Without quotes the
    // path at the line's start follows no blank and was never stored, so index 0 is already the
    // argument.
    const size_t index = quotedSeen ? 1 : 0;
    if (tokens.size() <= index)
        return 0;
    const std::string& argument = tokens[index];
    const size_t amp = argument.find('&');
    const size_t head = amp == std::string::npos ? argument.size() : amp;
    parts.push_back((head > 3 ? argument.substr(0, head - 3) : std::string()) + "txt");
    const std::string rest = amp == std::string::npos ? argument : argument.substr(amp + 1);
    const size_t second = rest.find('&');
    if (second != std::string::npos) {
        parts.push_back(rest.substr(0, second));
        parts.push_back(rest.substr(second + 1));
    }
    return static_cast<int>(parts.size());
}

int CheckUpdateParts(const std::vector<std::string>& parts, std::string& stem, std::string& error)
{
    stem.clear();
    if (parts.size() != 3) {
        error = "启动参数错误!";
        return 0;
    }
    const size_t slash = parts[0].rfind('/');
    if (slash == std::string::npos) {
        error = "升级地址错误!";
        return 0;
    }
    const std::string name = parts[0].substr(slash + 1);
    // An address ending in "/update" arrives here as "/updtxt", the swap of the last three
    // characters having cut into the name, and fails for want of a dot.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        error = "升级文件无扩展名!";
        return 0;
    }
    stem = name.substr(0, dot);
    error.clear();
    return 1;
}
