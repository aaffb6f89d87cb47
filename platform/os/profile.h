// INI files ("profiles"): named sections of key=value lines, read and written
// the way the settings files of the system expect.
//
// Reading: sections and keys match case-insensitively (ASCII), the first
// matching section and the first matching key in it win, values are trimmed
// and lose one pair of surrounding quotes ('"' or '\''); lines beginning with
// ";" are comments. LF and CRLF line ends are both read.
// Writing: replaces the value of an existing key, adds a missing key at the
// end of its section and a missing section at the end of the file, and writes
// the whole file with CRLF line ends. Writes within the process are serialised.
#pragma once

#include <string>
#include <vector>

namespace pv {

// A profile read once: lookups answer from the lines read then, with the
// rules of ReadProfileString. A file that is missing or cannot be read has
// no keys.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& path);
    std::string Read(const std::string& section, const std::string& key,
                     const std::string& defaultValue) const;

private:
    std::vector<std::string> m_lines;
};

// The value of key in section of the file at path; defaultValue (trimmed)
// when the file, the section or the key is missing. A key that is present
// with an empty value reads as the empty string.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& path);

// Sets key in section to value, creating the file, the section or the key as
// needed. False when the file cannot be read or written; the file is then
// left as it was.
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);

}  // namespace pv
