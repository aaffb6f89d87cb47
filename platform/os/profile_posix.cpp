/*
 * Reads and edits INI files as lists of raw lines. Reading loads the file into lines, and each
 * lookup parses them in order until the first matching key of the first matching section. Writing
 * loads the same lines under a process-wide lock, changes or inserts a single entry (plus a header
 * if the section is new), and replaces the file through a temporary one. Lines that are not
 * touched keep their text, so comments and unknown lines survive a write.
 */
#include "platform/os/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace pv {
namespace {

std::mutex g_writeLock;  // one read-modify-write at a time

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Strips one matching pair and nothing more: ""a"" becomes "a", while a lone quote or a mismatched
// pair stays as it is.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// One parsed line of the file.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

// Splits a key line at its first "=", so " Port = 80=x " gives the name "Port" and the value
// "80=x". Blank lines, comments and lines without "=" stay kOther.
Line Parse(const std::string& raw) {
    Line line;
    std::string t = Trim(raw);
    if (t.empty() || t[0] == ';')
        return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = Line::kSection;
        // The name starts at index 1, so its length is close - 1: in "[abc]" the bracket is at 4
        // and three characters are taken. Without a closing bracket the rest of the line is the
        // name.
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return line;
    line.kind = Line::kKey;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
    return line;
}

// Reads the file's lines without their line ends. False when the file exists
// but cannot be read; a missing file gives no lines.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, bool& exists) {
    lines.clear();
    std::error_code ec;
    exists = std::filesystem::exists(path, ec);
    // A missing file leaves ec clear and counts as success; an error in the check itself is a
    // failure.
    if (!exists)
        return !ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // Drops a UTF-8 byte order mark, which would otherwise hide a section header on the first
    // line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
        // Steps past the line feed, so "a\n" gives one line and no empty one after it.
        start = end + 1;
    }
    return true;
}

// Writes the lines with CRLF to a temporary file beside path and renames it
// over path, so a failed write never leaves half a file.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, bool exists) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";

    // The temporary file lies in the same folder, so the rename stays within one directory.
    // mkstemp fills in the X characters, hence the writable copy of the name.
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    // mkstemp creates a file only its owner can use, so the mode is set explicitly: that of the
    // file being replaced, or 0644 for a new one.
    mode_t mode = 0644;
    struct stat st;
    if (exists && stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from what is done; an interrupted
    // call is repeated.
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // close can report a late write error, so it is checked before the rename puts the new file in
    // place.
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(name.data(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(name.data());
    return ok;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

ProfileFile::ProfileFile(const std::string& path) {
    bool exists = false;
    if (!ReadLines(path, m_lines, exists))
        m_lines.clear();
}

std::string ProfileFile::Read(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const {
    const std::vector<std::string>& lines = m_lines;
    bool inSection = false;
    bool seenSection = false;
    for (const std::string& raw : lines) {
        Line line = Parse(raw);
        if (line.kind == Line::kSection) {
            // Any header after the matching one ends the search, even one that repeats the same
            // name.
            if (seenSection)
                break;  // only the first matching section counts
            inSection = SameName(line.name, section);
            seenSection = inSection;
        } else if (inSection && line.kind == Line::kKey && SameName(line.name, key)) {
            return Unquote(line.value);
        }
    }
    return Trim(defaultValue);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path) {
    return ProfileFile(path).Read(section, key, defaultValue);
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path) {
    // Names and values must stay on their one line and keep their meaning.
    std::string s = Trim(section), k = Trim(key);
    // These characters would change how Parse reads the line back: "]" would end the header early,
    // "=" would move the split, and a leading "[" or ";" would turn the key into a header or a
    // comment.
    if (s.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || s.find(']') != std::string::npos ||
        k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';')
        return false;

    // Held from the read to the rename, so two threads writing different keys cannot undo each
    // other's change.
    std::lock_guard<std::mutex> guard(g_writeLock);
    std::vector<std::string> lines;
    bool exists = false;
    if (!ReadLines(path, lines, exists))
        return false;

    const std::string entry = k + "=" + value;
    size_t sectionAt = lines.size();  // header line of the first matching section
    for (size_t i = 0; i < lines.size(); ++i) {
        Line line = Parse(lines[i]);
        if (line.kind == Line::kSection && SameName(line.name, s)) {
            sectionAt = i;
            break;
        }
    }
    // No header matched; an empty or new file also takes this path.
    if (sectionAt == lines.size()) {
        lines.push_back("[" + s + "]");
        lines.push_back(entry);
        return WriteLines(path, lines, exists);
    }
    // A new key goes after the last non-blank line, keeping the blank lines before the next
    // header. With "[A]", "x=1", "", "[B]" lastUsed ends at 1 and the entry is inserted at index
    // 2.
    size_t lastUsed = sectionAt;  // last non-blank line of the section
    for (size_t i = sectionAt + 1; i < lines.size(); ++i) {
        Line line = Parse(lines[i]);
        if (line.kind == Line::kSection)
            break;
        if (line.kind == Line::kKey && SameName(line.name, k)) {
            lines[i] = entry;
            return WriteLines(path, lines, exists);
        }
        if (!Trim(lines[i]).empty())
            lastUsed = i;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastUsed + 1), entry);
    return WriteLines(path, lines, exists);
}

}  // namespace pv
