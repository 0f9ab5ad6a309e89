// The sections the parse refused and keeps as read: samba still reads
// them, so a share of the same name is never added beside one, and user
// and group renames reach their user lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/string/heap_ptr.h"
#include "services/account/smb_conf_syntax.h"
#include "services/share/share_internal.h"

namespace {

// A list line with its items renamed; false when it is no list line or
// nothing in it changes.
bool renamedLine(const std::string &line, const vexashare::Rename &rename, std::string *out)
{
    // A line whose name is not a list setting gives false; the list is the text after the first
    // '='.
    const std::optional<smbconf::Param> p = smbconf::param(line);
    const size_t eq = line.find('=');
    if (!p || !vexashare::isListKey(vexashare::confKey(p->name)))
        return false;
    const std::string value = line.substr(eq + 1);
    *out = line.substr(0, eq + 1);
    size_t at = 0;
    bool changed = false;
    // Each item that rename maps is replaced with the new name's list spelling, while the text
    // between items and after the last one is copied as it was. For example, "valid users = bob,
    // carol" with bob mapped to robert gives "valid users = robert, carol".
    for (const smbconf::Item &item : smbconf::listItems(value)) {
        const std::optional<std::string> to = rename(item.text);
        if (!to)
            continue;
        *out += value.substr(at, item.begin - at);
        *out += smbconf::listItemText(*to);
        at = item.end;
        changed = true;
    }
    *out += value.substr(at);
    return changed;
}

int storeList(VEXABDB *h, const char *key, int len, const VRALSzList *lines)
{
    // The packed size is the list's cbAlloc; len here includes the key's NUL.
    vral::HeapPtr<void> packed(VEXAListDBPack(lines, lines->cbAlloc));
    if (!packed || VEXABDbSet(h, key, len, packed.get(), lines->cbAlloc) != 0)
        return -1;
    return 0;
}

std::string extraKey(const char *key, int len)
{
    // len is the key's length without its NUL, and strnlen stops at any earlier NUL, so "DOCS"
    // with len 4 names kExtraPrefix followed by "DOCS".
    return std::string(vexashare::kExtraPrefix) + std::string(key, strnlen(key, static_cast<size_t>(len)));
}

struct KeptKey {
    char text[32];
    int len;
    // Six zero-padded digits follow kKeptPrefix, so n = 7 gives the prefix then "000007", and byte
    // order matches number order below a million; len counts the NUL.
    explicit KeptKey(int n) { len = snprintf(text, sizeof text, "%s%06d", vexashare::kKeptPrefix, n) + 1; }
};

// body(n, list) for each kept section in file order, until it returns
// other than 0; 0 at the last one, body's result, or -1.
template <typename Body>
int forEachKept(VEXABDB *h, Body body)
{
    // Numbers run from 1, and the walk stops at the first one missing; keepVerbatim's counter (1,
    // 2, 3 ...) keeps them unbroken.
    for (int n = 1;; ++n) {
        const KeptKey key(n);
        char *data = nullptr;
        int cb = 0;
        const int got = VEXABDbGet(h, key.text, key.len, &data, &cb);
        vral::HeapPtr<char> own(data);
        if (got != 0)
            return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
        vral::HeapPtr<VRALSzList> list(VEXAListDBUnpack(data, cb));
        // Item 0 is the section's header line, so a list without items is malformed.
        if (!list || list->nItem < 1) {
            if (list)
                VRAL_ERR_SET(ERR_BAD_FORMAT);
            return -1;
        }
        const int r = body(n, list.get());
        if (r != 0)
            return r;
    }
}

}  // namespace

namespace vexashare {

int keptStore(VEXABDB *h, int n, const VRALSzList *lines)
{
    const KeptKey key(n);
    return storeList(h, key.text, key.len, lines);
}

int extraStore(VEXABDB *h, const char *key, int len, const VRALSzList *lines)
{
    const std::string k = extraKey(key, len);
    // An empty list removes the entry rather than storing nothing.
    if (lines->nItem == 0)
        return extraMove(h, key, len, nullptr, 0);
    return storeList(h, k.c_str(), static_cast<int>(k.size()) + 1, lines);
}

int extraGet(VEXABDB *h, const char *key, int len, std::vector<std::string> *lines)
{
    const std::string k = extraKey(key, len);
    char *data = nullptr;
    int cb = 0;
    const int got = VEXABDbGet(h, k.c_str(), static_cast<int>(k.size()) + 1, &data, &cb);
    vral::HeapPtr<char> own(data);
    // The vector is cleared first, so a share with no entry gets an empty vector and 0.
    lines->clear();
    if (got != 0)
        return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
    vral::HeapPtr<VRALSzList> list(VEXAListDBUnpack(data, cb));
    if (!list)
        return -1;
    for (int i = 0; i < list->nItem; ++i)
        lines->push_back(VRALSzListItem(list.get(), i));
    return 0;
}

int extraMove(VEXABDB *h, const char *key, int len, const char *newKey, int newLen)
{
    const std::string k = extraKey(key, len);
    // With newKey, the entry is copied to the new name and then removed, and a missing entry
    // returns 0 with nothing done. Without newKey, the entry is only removed, missing or not.
    if (newKey != nullptr) {
        const std::string to = extraKey(newKey, newLen);
        char *data = nullptr;
        int cb = 0;
        const int got = VEXABDbGet(h, k.c_str(), static_cast<int>(k.size()) + 1, &data, &cb);
        vral::HeapPtr<char> own(data);
        if (got != 0)
            return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
        if (VEXABDbSet(h, to.c_str(), static_cast<int>(to.size()) + 1, data, cb) != 0)
            return -1;
    }
    if (VEXABDbDelete(h, k.c_str(), static_cast<int>(k.size()) + 1) != 0 && VRALErrGet() != ERR_NOT_FOUND)
        return -1;
    return 0;
}

int keptHolds(VEXABDB *h, const char *key, int len)
{
    // Gives 1 when a kept section's header has the given key form, 0 when none does, and -1 when a
    // read fails; a header that does not parse matches nothing.
    return forEachKept(h, [&](int, const VRALSzList *list) {
        char name[SHARE_SECTION_SIZE];
        char NAME[SHARE_KEY_SIZE];
        if (VEXAShareParseSectionName(VRALSzListItem(list, 0), name, sizeof name) != 0)
            return 0;
        const int nameLen = vexaaccounts::keyForm(name, NAME, sizeof NAME);
        return nameLen == len && memcmp(NAME, key, static_cast<size_t>(len)) == 0 ? 1 : 0;
    });
}

int keptRename(VEXABDB *h, const Rename &rename)
{
    int changed = 0;
    // Only sections in which some item changed are stored again, under the same number; the result
    // is how many were.
    const int r = forEachKept(h, [&](int n, const VRALSzList *list) {
        std::vector<std::string> lines;
        bool any = false;
        lines.push_back(VRALSzListItem(list, 0));
        for (int i = 1; i < list->nItem; ++i) {
            // a list continued on further lines is renamed as samba reads
            // it, and then written on one line
            std::string line = VRALSzListItem(list, i);
            // last is the final physical line of the setting; lines not renamed are copied
            // unjoined, and i then jumps past what the join took.
            int last = i;
            while (smbconf::goesOn(line) && last + 1 < list->nItem)
                smbconf::joinNext(&line, VRALSzListItem(list, ++last));
            std::string renamed;
            if (renamedLine(line, rename, &renamed)) {
                lines.push_back(renamed);
                any = true;
            } else {
                for (int k = i; k <= last; ++k)
                    lines.push_back(VRALSzListItem(list, k));
            }
            i = last;
        }
        if (!any)
            return 0;
        // the list functions may move the list: owned once it is complete
        VRALSzList *raw = PslVRALSzListAlloc(512);
        bool pushed = raw != nullptr;
        for (const std::string &line : lines)
            pushed = pushed && VRALSzListPush(&raw, line.c_str()) >= 0;
        vral::HeapPtr<VRALSzList> fresh(raw);
        if (!pushed)
            return -1;
        if (keptStore(h, n, fresh.get()) != 0) {
            VRAL_LOG_ERR("cannot store kept section %s. vexaerr=0x%04X", VRALSzListItem(list, 0), VRALErrGet());
            return -1;
        }
        ++changed;
        return 0;
    });
    return r < 0 ? -1 : changed;
}

int keptRenameUsers(VEXASHAREDB *db, VRALSzHash *map)
{
    return keptRename(db->pShareDB, [&](const std::string &item) -> std::optional<std::string> {
        char NAME[SHARE_KEY_SIZE];
        // Group items, starting with '@', '+' or '&', are left alone; a user is looked up in map
        // by its key form, and a hit gives the new name.
        if (item.empty() || strchr("@+&", item[0]) != nullptr ||
            vexaaccounts::keyForm(item.c_str(), NAME, sizeof NAME) < 0)
            return std::nullopt;
        const char *to = SzVRALSzHashGetValue(map, NAME);
        return to != nullptr ? std::optional<std::string>(to) : std::nullopt;
    });
}

int keptRenameGroup(VEXASHAREDB *db, const char *oldGroup, const char *newGroup)
{
    return keptRename(db->pShareDB, [&](const std::string &item) -> std::optional<std::string> {
        // "@", "+" and "&" before a group name
        const size_t name = item.find_first_not_of("@+&");
        // name == 0 is a user with no group prefix, and npos is an item of prefix marks only. The
        // rest must equal oldGroup exactly, so "+@staff" renamed from staff to team becomes
        // "+@team".
        if (name == 0 || name == std::string::npos || item.compare(name, std::string::npos, oldGroup) != 0)
            return std::nullopt;
        return item.substr(0, name) + newGroup;
    });
}

}  // namespace vexashare
