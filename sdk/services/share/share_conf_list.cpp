// Parameters and user lists of share sections as samba reads them, through
// the one reader of smb.conf's syntax: names in samba's spellings and
// synonyms, booleans in its words, list items as it splits them.
#include <cstring>
#include <string>
#include <string_view>

#include "services/account/smb_conf_syntax.h"
#include "services/share/share_internal.h"

namespace {

// samba's names of the parameters the record holds (the man page's
// synonyms among them), each with the key this system writes; "read only"
// is "writeable" inverted.
struct Known {
    const char *samba;
    const char *key;
    bool inverted;
};
const Known kKnown[] = {
    {"comment", "comment", false},
    {"path", "path", false},
    {"directory", "path", false},
    {"invalid users", "invalid users", false},
    {"write list", "write list", false},
    {"read list", "read list", false},
    {"valid users", "valid users", false},
    {"guest ok", "guest ok", false},
    {"public", "guest ok", false},
    {"writeable", "writeable", false},
    {"writable", "writeable", false},
    {"write ok", "writeable", false},
    {"read only", "writeable", true},
    {"browseable", "browseable", false},
    {"browsable", "browseable", false},
    {"ftp write only", "ftp write only", false},
};
const char *const kListKeys[] = {"invalid users", "valid users", "read list", "write list"};
const char *const kBoolKeys[] = {"guest ok", "writeable", "browseable", "ftp write only"};

bool among(const char *key, const char *const (&keys)[4])
{
    for (const char *known : keys) {
        if (key != nullptr && strcmp(key, known) == 0)
            return true;
    }
    return false;
}

// An item the record's list can hold: a user or an "@" group.  "+" and
// "&" groups, "%" substitutions and an item holding "," cannot be.
bool representable(const std::string &item)
{
    if (item.empty())
        return false;
    const size_t name = item[0] == '@' ? 1 : 0;
    return item.size() > name && item[name] != '+' && item[name] != '&' &&
           item.find_first_of("%,") == std::string::npos;
}

}  // namespace

namespace vexashare {

const char *confKey(std::string_view name, bool *inverted)
{
    const std::string k = smbconf::paramKey(name);
    for (const Known &known : kKnown) {
        if (k == smbconf::paramKey(known.samba)) {
            if (inverted != nullptr)
                *inverted = known.inverted;
            return known.key;
        }
    }
    return nullptr;
}

bool isListKey(const char *key)
{
    return among(key, kListKeys);
}

bool isBoolKey(const char *key)
{
    return among(key, kBoolKeys);
}

std::optional<std::string> listFromConf(std::string_view raw)
{
    std::string out;
    for (const smbconf::Item &item : smbconf::listItems(raw)) {
        if (!representable(item.text))
            return std::nullopt;
        if (!out.empty())
            out += ',';
        out += item.text;
    }
    return out;
}

std::string listToConf(std::string_view list)
{
    std::string out;
    while (true) {
        const size_t comma = list.find(',');
        // samba splits a list at blanks and ";" too
        out += smbconf::listItemText(list.substr(0, comma));
        if (comma == std::string_view::npos)
            return out;
        out += ',';
        list.remove_prefix(comma + 1);
    }
}

}  // namespace vexashare
