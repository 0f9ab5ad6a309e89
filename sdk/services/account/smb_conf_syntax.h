// smb.conf as samba reads it, for every SDK reader of the file: the share
// build, the domain-mode question and the user-list cleaning.  Parameter
// names match ignoring ASCII case and blanks, booleans and lists take
// samba's spellings, a line ending in "\" goes on in the next one.
#ifndef VEXA_SMB_CONF_SYNTAX_H
#define VEXA_SMB_CONF_SYNTAX_H

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file/file_line_reader.h"

namespace smbconf {

// A parameter name as samba compares it: ASCII lower case, blanks left out.
std::string paramKey(std::string_view name);

// yes/no, true/false, on/off, 1/0 in any case; nothing for any other text
// (samba then refuses the whole file).
std::optional<bool> boolValue(std::string_view value);

// One item of a list value: where it stands in the value, and its text.
struct Item {
    size_t begin = 0;
    size_t end = 0;
    std::string text;
};
// The items of a list value: split at blanks, "," and ";" outside double
// quotes, the quotes taken off.
std::vector<Item> listItems(std::string_view value);
// An item as a list value holds it: in double quotes when it holds a
// character listItems splits at.
std::string listItemText(std::string_view item);

// A section line: "[" first after blanks.
bool isSectionLine(std::string_view line);

// A parameter line: its name as written, the name's key and the value,
// both trimmed of blanks; nothing for a comment, a blank line or a line
// without "=".
struct Param {
    std::string name;
    std::string key;
    std::string value;
};
std::optional<Param> param(std::string_view line);

// Whether samba reads the next line of the file as more of this one: a
// parameter line (as joined so far) ending in "\".
bool goesOn(std::string_view line);
// Joins the next line of the file to *line, which goesOn: the "\" dropped,
// then the next line from its first byte that is no blank.
void joinNext(std::string *line, std::string_view next);

// Whole lines as samba takes them: a parameter line ending in "\" joined
// with the next one, its leading blanks dropped; comments and section lines
// never go on.  raw() holds the lines of the file the line was made of,
// newlines taken off.
class Reader {
public:
    explicit Reader(FILE *fp) : in_(fp) {}
    bool next();
    bool failed() const { return in_.Failed(); }
    const std::string &line() const { return line_; }
    const std::vector<std::string> &raw() const { return raw_; }

private:
    bool read(std::string *out);
    vralfile::LineReader in_;
    std::string line_;
    std::vector<std::string> raw_;
};

// Hands take() each parameter of every section of smb.conf named section
// (any ASCII case), in the file's order: samba reads a later section of
// the same name as more of the first.  0, or -1 when the file cannot be
// read.
int readSection(const char *section, const std::function<void(const Param &)> &take);

// The parameters of every section named "global" by key, a later value
// replacing an earlier one; as readSection.
int readGlobals(std::map<std::string, std::string> *globals);

// Whether these global parameters make the appliance a domain member:
// "server role" other than standalone or auto, else "security" domain or
// ads, in any case.
bool domainMember(const std::map<std::string, std::string> &globals);
// The same of smb.conf: 1, 0, or -1 when the file cannot be read.
int domainMember();

}  // namespace smbconf

#endif
