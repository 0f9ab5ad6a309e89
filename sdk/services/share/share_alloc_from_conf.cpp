/*
 * Builds a share record from one smb.conf section's key/value pairs. The three user lists are
 * cleaned against the group and user databases. The type comes from the first list holding
 * "@users", else from the "guest ok" and "writeable" pair. The result is kept only when converting
 * that type back gives the same pair. ParseDbs must be opened before allocFromConf, and its
 * destructor closes whatever it opened.
 */
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/err/err_guard.h"
#include "services/account/smb_conf_syntax.h"
#include "services/group/vexa_group.h"
#include "services/share/share_internal.h"
#include "services/user/vexa_user_list.h"

namespace {

// The same index in both arrays pairs a list key with the type it sets, and this order is the
// precedence: "invalid users" before "write list" before "read list".
const char *const kListKeys[3] = {"invalid users", "write list", "read list"};
const int kListTypes[3] = {SHARE_TYPE_DENIED, SHARE_TYPE_GUEST_WRITE, SHARE_TYPE_GUEST_READ};

// "@users" as a whole item: "@users2" is another group.
bool holdsUsersGroup(std::string_view list)
{
    // Items are compared as they stand, without trimming. Example: "@users2,@users" fails on
    // "@users2", drops it with its comma, then matches "@users".
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == "@users")
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// A yes/no setting as samba reads it; its default when absent, nothing
// when it is no yes/no word.
std::optional<bool> flag(const char *value, bool absent)
{
    // An absent key gives the default; a present value goes to boolValue, whose empty result marks
    // a word that is not yes or no.
    return value == nullptr ? std::optional<bool>(absent) : smbconf::boolValue(value);
}

struct Lists {
    char *buf[3] = {};
    int cb[3] = {};
    // Owns the cleaned list buffers, so they are freed on every return from allocFromConf, the
    // error returns included.
    ~Lists()
    {
        for (char *p : buf)
            free(p);
    }
};

}  // namespace

namespace vexashare {

VEXASHARE *allocFromConf(const char *section, VRALSzHash *pairs, const ParseDbs &dbs)
{
    auto value = [&](const char *key) { return SzVRALSzHashGetValue(pairs, key); };
    Lists lists;
    const char *cleaned[3];
    for (int i = 0; i < 3; ++i) {
        const char *raw = value(kListKeys[i]);
        if (raw == nullptr) {
            // An absent list counts as empty, so it sets no type and becomes an empty string in
            // the record.
            cleaned[i] = "";
            continue;
        }
        // a list that cannot be cleaned refuses the share: taken as empty
        // it would lift every denial it holds
        if (VEXAUserGetValidUserList2(raw, &lists.buf[i], &lists.cb[i], dbs.groups, dbs.users) != 0) {
            syslog(LOG_NOTICE, "%s:%d VEXAUserGetValidUserList2 error. sz[%d]=[%s]", __FILE_NAME__, __LINE__, i,
                   raw);
            return nullptr;
        }
        cleaned[i] = lists.buf[i];
    }
    VEXASHARE t{};
    t.fType = -1;
    // The loop stops at the first list that yields a type, keeping the precedence of kListKeys.
    for (int i = 0; i < 3 && t.fType < 0; ++i) {
        if (holdsUsersGroup(cleaned[i]))
            t.fType = kListTypes[i];
    }
    // samba's defaults: no guests, read only, browseable
    const std::optional<bool> guest = flag(value("guest ok"), false);
    const std::optional<bool> writes = flag(value("writeable"), false);
    const std::optional<bool> browseable = flag(value("browseable"), true);
    const std::optional<bool> ftpWriteOnly = flag(value("ftp write only"), false);
    if (!guest || !writes || !browseable || !ftpWriteOnly) {
        VRAL_LOG_ERR("a value is no yes or no, section[%s]", section);
        VRAL_ERR_SET(ERR_CONVERSION_FAILED);
        return nullptr;
    }
    const char *guestOk = *guest ? "yes" : "no";
    const char *writeable = *writes ? "yes" : "no";
    if (t.fType < 0)
        t.fType = ShareFTypeGetFromConf(guestOk, writeable);
    // a share is a record only when the record writes back what samba
    // reads: "guest ok = no" with "writeable = yes", or a list's "@users"
    // against the pair, has no type
    char typeGuest[8];
    char typeWrite[8];
    // Comparing both converted words with the section's own words rejects a type taken from a list
    // when the section's guest/writeable pair would read back differently.
    if (t.fType < 0 || ShareFTypeSetToConf(t.fType, typeGuest, typeWrite, sizeof typeGuest, sizeof typeWrite) != 0 ||
        strcmp(typeGuest, guestOk) != 0 || strcmp(typeWrite, writeable) != 0) {
        VRAL_LOG_ERR("errno=%d unknown error!! guest ok = %s, writeable = %s", VRALErrGet(), guestOk, writeable);
        VRAL_ERR_SET(ERR_CONVERSION_FAILED);
        return nullptr;
    }
    t.fBrowseable = *browseable ? 1 : 0;
    t.fFtpWriteOnly = *ftpWriteOnly ? 1 : 0;
    // The template only borrows section, the hash's values and the cleaned buffers; all of them
    // are still alive during the VEXAShareAlloc call.
    t.szName = const_cast<char *>(section);
    t.szComment = value("comment");
    t.szPath = value("path");
    t.szInvalidUsers = const_cast<char *>(cleaned[0]);
    t.szWriteList = const_cast<char *>(cleaned[1]);
    t.szReadList = const_cast<char *>(cleaned[2]);
    return VEXAShareAlloc(&t);
}

int ParseDbs::open()
{
    groups = VEXAGroupDBOpen();
    users = VEXAUserDBOpen();
    // If either open fails, the method returns -1 without closing the other here; the destructor
    // closes any handle that did open.
    if (groups == nullptr || users == nullptr) {
        vexabdb::cacheOpenFailed();
        return -1;
    }
    return 0;
}

ParseDbs::~ParseDbs()
{
    if (groups != nullptr)
        VEXAGroupDBClose(groups);
    if (users != nullptr)
        VEXAUserDBClose(users);
}

}  // namespace vexashare

namespace {

VEXASHARE *shareAllocFromConf(const char *section, VRALSzHash *pairs)
{
    if (section == nullptr || pairs == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return nullptr;
    }
    // The databases stay open only for this one conversion and close when dbs leaves scope.
    vexashare::ParseDbs dbs;
    if (dbs.open() != 0)
        return nullptr;
    return vexashare::allocFromConf(section, pairs, dbs);
}

}  // namespace

extern "C" VEXASHARE *ShareAllocFromConf(const char *section, VRALSzHash *pairs)
{
    // An exception thrown anywhere inside becomes a nullptr return.
    return vral::NoThrow(static_cast<VEXASHARE *>(nullptr), [&] { return shareAllocFromConf(section, pairs); });
}
