/*
 * Parses smb.conf the way samba reads it: continued lines, section headers, parameter lines whose
 * keys ignore ASCII case and blanks, and boolean and list values. Reader pulls lines from the line
 * reader, joins continued ones and keeps the raw lines each logical line came from. readSection
 * walks the file with a Reader, tracks whether the current section matches, and hands each
 * parameter found there to a callback. readGlobals gathers the global parameters into a map, and
 * domainMember decides membership from such a map or from the file itself.
 */
#include "services/account/smb_conf_syntax.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstring>
#include <memory>

#include "base/err/vral_err.h"
#include "services/share/vexa_share.h"

namespace {

bool blank(char c)
{
    // Only these four count as blanks; other control characters stay part of a name or value.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool listSeparator(char c)
{
    return blank(c) || c == ',' || c == ';';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool comment(std::string_view line)
{
    const std::string_view t = trimmed(line);
    return !t.empty() && (t.front() == '#' || t.front() == ';');
}

bool equalNoCase(std::string_view a, const char *b)
{
    // The size check comes first, so a longer text sharing the prefix, such as "yesx", does not
    // match "yes"; it also keeps strncasecmp within the view's bytes.
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

namespace smbconf {

std::string paramKey(std::string_view name)
{
    std::string s;
    // Only ASCII letters are lowered and every blank is dropped, e.g. " Server Role" gives
    // "serverrole".
    for (char c : name) {
        if (!blank(c))
            s += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return s;
}

std::optional<bool> boolValue(std::string_view value)
{
    const std::string_view v = trimmed(value);
    for (const char *t : {"yes", "true", "on", "1"}) {
        if (equalNoCase(v, t))
            return true;
    }
    for (const char *f : {"no", "false", "off", "0"}) {
        if (equalNoCase(v, f))
            return false;
    }
    return std::nullopt;
}

std::vector<Item> listItems(std::string_view value)
{
    std::vector<Item> out;
    size_t i = 0;
    while (true) {
        // A run of separators counts as one, so "a,,b" gives two items, not an empty one between
        // them.
        while (i < value.size() && listSeparator(value[i]))
            ++i;
        if (i >= value.size())
            return out;
        Item item;
        // begin and end bound the item in value with its quotes; text holds it without them.
        item.begin = i;
        bool quoted = false;
        // Separators inside quotes stay in the item, and an unclosed quote runs to the end of the
        // value; e.g. a "b c",d gives "a", "b c" and "d".
        for (; i < value.size() && (quoted || !listSeparator(value[i])); ++i) {
            if (value[i] == '"')
                quoted = !quoted;
            else
                item.text += value[i];
        }
        item.end = i;
        out.push_back(std::move(item));
    }
}

std::string listItemText(std::string_view item)
{
    for (char c : item) {
        // An item holding any separator is wrapped in quotes, so that listItems reads it back as
        // one item.
        if (listSeparator(c))
            return "\"" + std::string(item) + "\"";
    }
    return std::string(item);
}

bool isSectionLine(std::string_view line)
{
    const std::string_view t = trimmed(line);
    return !t.empty() && t.front() == '[';
}

std::optional<Param> param(std::string_view line)
{
    // Comments and section lines are ruled out before "=" is looked for, so "# x = y" and "[a=b]"
    // give no parameter.
    if (comment(line) || isSectionLine(line))
        return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    Param p;
    p.name = trimmed(line.substr(0, eq));
    p.key = paramKey(p.name);
    p.value = trimmed(line.substr(eq + 1));
    // A name made only of blanks, as in " = x", has an empty key and gives nothing.
    if (p.key.empty())
        return std::nullopt;
    return p;
}

bool goesOn(std::string_view line)
{
    // A comment or section line ending in "\" never continues.
    return !line.empty() && line.back() == '\\' && !comment(line) && !isSectionLine(line);
}

void joinNext(std::string *line, std::string_view next)
{
    // Drops the trailing "\"; only spaces and tabs are stripped from the start of the next line.
    line->pop_back();
    const size_t from = next.find_first_not_of(" \t");
    if (from != std::string_view::npos)
        *line += next.substr(from);
}

bool Reader::read(std::string *out)
{
    if (!in_.Next())
        return false;
    std::string_view l = in_.Line();
    // Only one trailing newline is cut; a "\r" before it stays in the line.
    if (!l.empty() && l.back() == '\n')
        l.remove_suffix(1);
    *out = l;
    // Every physical line read for the current logical line is kept in raw_, including the joined
    // ones.
    raw_.push_back(*out);
    return true;
}

bool Reader::next()
{
    // raw_ is cleared here, so raw() describes only the line last returned.
    raw_.clear();
    if (!read(&line_))
        return false;
    if (!goesOn(line_))
        return true;
    // once a parameter line goes on, every further "\" does
    std::string more;
    // After the first join goesOn is not asked again. At the end of the file, the last "\" stays
    // in the line.
    while (!line_.empty() && line_.back() == '\\' && read(&more))
        joinNext(&line_, more);
    return true;
}

int readSection(const char *section, const std::function<void(const Param &)> &take)
{
    // take() may throw (a full map): the file is closed all the same
    const std::unique_ptr<FILE, int (*)(FILE *)> fp(fopen(SHARE_CONF, "re"), fclose);
    if (!fp) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    int r = 0;
    {
        // The inner scope ends the reader before the file is closed.
        Reader in(fp.get());
        bool inside = false;
        while (in.next()) {
            if (isSectionLine(in.line())) {
                char name[SHARE_SECTION_SIZE];
                // A header that fails to parse also ends a matching section. Each later header of
                // the same name turns matching back on.
                inside = VEXAShareParseSectionName(in.line().c_str(), name, sizeof name) == 0 &&
                         strcasecmp(name, section) == 0;
            } else if (inside) {
                if (std::optional<Param> p = param(in.line()))
                    take(*p);
            }
        }
        // A read error still yields -1, even though take() may already have seen some parameters.
        if (in.failed()) {
            VRAL_ERR_SET(ERR_READ_FAILED);
            r = -1;
        }
    }
    return r;
}

int readGlobals(std::map<std::string, std::string> *globals)
{
    // operator[] overwrites, so for a repeated key the last value in file order wins.
    return readSection("global", [globals](const Param &p) { (*globals)[p.key] = p.value; });
}

bool domainMember(const std::map<std::string, std::string> &globals)
{
    const auto role = globals.find("serverrole");
    // The role is compared as a key, so "Standalone Server" reads as "standaloneserver". Without a
    // role, or with "auto", the decision falls to security.
    const std::string r = role != globals.end() ? paramKey(role->second) : "";
    if (!r.empty() && r != "auto")
        return r != "standalone" && r != "standaloneserver";
    const auto security = globals.find("security");
    // The security value must equal "domain" or "ads" whole, ignoring only ASCII case.
    return security != globals.end() &&
           (equalNoCase(security->second, "domain") || equalNoCase(security->second, "ads"));
}

int domainMember()
{
    // without smb.conf samba runs on its defaults: no member
    struct stat st {};
    // Only a missing file means 0; any other stat failure goes on to readGlobals, which returns -1
    // when it cannot open the file.
    if (stat(SHARE_CONF, &st) != 0 && errno == ENOENT)
        return 0;
    std::map<std::string, std::string> g;
    if (readGlobals(&g) != 0)
        return -1;
    return domainMember(g) ? 1 : 0;
}

}  // namespace smbconf
