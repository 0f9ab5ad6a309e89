/*
 * Rebuilds the group databases from the group files. localBuild stores each group line by name,
 * with the member list filtered, and adds its gid to the gid index. currentGidBuild stores the
 * current gid, and descBuild fills the description table. groupDBBuild runs these steps through
 * buildSet, with the domain groups between the local and description steps. The gid-index helpers
 * lastIndexedGid, storeCurrentGid and currentGid are shared with the dump.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/err/err_guard.h"
#include "services/group/group_internal.h"
#include "services/user/vexa_user_list.h"

namespace {

using vexaaccounts::LineReader;

struct UserDbOwner {
    // Opens the user database when constructed and closes it on every return from localBuild.
    VEXAUSERDB *db = VEXAUserDBOpen();
    ~UserDbOwner() { VEXAUserDBClose(db); }
};

int localBuild(VEXAGROUPDB *db)
{
    LineReader in(GROUP_FILE);
    UserDbOwner users;
    if (!in.ok() || users.db == nullptr) {
        vexabdb::cacheOpenFailed();
        return -1;
    }
    char NAME[vexagroup::kKeySize];
    vexagroup::Buf members;
    vexaaccounts::KeyForms seen("group");
    std::string value;
    while (char *line = in.next()) {
        vexaaccounts::IdLine f;
        // A negative result from idLine stops the whole build, while 0 skips the line.
        const int r = vexaaccounts::idLine(in, line, NAME, sizeof NAME, &f);
        if (r < 0)
            return -1;
        if (r == 0)
            continue;
        const int len = f.len;
        // A group whose name has the key form of one already read fails the whole build.
        if (seen.add(in, NAME, len, line) != 0)
            return -1;
        // The members field is replaced by the list VEXAUserGetValidUserList2 gives back for it,
        // checked against the open user database.
        if (VEXAUserGetValidUserList2(f.rest, &members.p, &members.cb, nullptr, users.db) != 0) {
            VRAL_LOG_ERR("VEXAUserGetValidUserList2() failed! vexaerr=0x%04X", VRALErrGet());
            return -1;
        }
        // The stored value is the line up to the members field (f.rest), followed by the filtered
        // member list.
        value.assign(line, static_cast<size_t>(f.rest - line));
        value += members.p;
        const vexaaccounts::UidKey k = vexagroup::gidKey(f.id);
        // Name keys are stored with their terminator (len+1). The gid index maps the gid key to
        // the name, so each group needs both writes.
        if (VEXABDbSet(db->pGRPName, NAME, len + 1, value.c_str(), static_cast<int>(value.size()) + 1) != 0 ||
            VEXABDbSet(db->pGRPGID, k.text, sizeof k.text, NAME, len + 1) != 0) {
            VRAL_LOG_ERR("VEXABDbSet() failed! vexaerr=0x%04X", VRALErrGet());
            return -1;
        }
    }
    return vexaaccounts::readEnd(in, "feof failed", VRAL_LOG_SITE);
}

int currentGidBuild(VEXAGROUPDB *db)
{
    LineReader in(GROUP_FILE);
    if (!in.ok()) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    // A header gid that is missing or out of range falls back to the highest gid found in the
    // index.
    const long value = vexaaccounts::headerId(in, vexagroup::gidHeaderPrefix());
    int gid = static_cast<int>(value);
    if (value < GROUP_FIRST_GID || value > GROUP_LAST_GID) {
        if (vexagroup::lastIndexedGid(db->pGRPGID, &gid) != 0)
            return -1;
    }
    return vexagroup::storeCurrentGid(db, gid);
}

int descBuild(VEXAGROUPDB *db)
{
    LineReader in(GROUP_FILE_DESC);
    if (!in.ok()) {
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    char NAME[vexagroup::kLookupKeySize];
    while (char *line = in.next()) {
        if (line[0] == '#')
            continue;
        char *colon = strchr(line, ':');
        if (colon == nullptr) {
            VRAL_LOG_ERR("%s format error, group name = %s", GROUP_FILE_DESC, line);
            continue;
        }
        *colon = '\0';
        // The colon is briefly replaced with a NUL so that only the name is keyed, then restored
        // so the stored value is the whole line.
        const int len = vexaaccounts::buildKey(line, NAME, sizeof NAME);
        *colon = ':';
        // -2 stops the build, and any other negative length only skips the line.
        if (len == -2)
            return -1;
        if (len < 0) {
            // no group can carry it: its name has no key
            VRAL_LOG_ERR("%s line %d: group name has no key form, skipped", in.path(), in.lineNo());
            continue;
        }
        if (VEXABDbSet(db->pGRPDesc, NAME, len + 1, line, static_cast<int>(strlen(line)) + 1) != 0)
            return -1;
    }
    return vexaaccounts::readEnd(in, "feof failed", VRAL_LOG_SITE);
}

}  // namespace

namespace vexagroup {

int lastIndexedGid(VEXABDB *gidDb, int *pGid)
{
    char *key = nullptr;
    char *data = nullptr;
    int cbKey = 0;
    int cbData = 0;
    // Reads the last record in the index's own order, then sets the cursor back to NEXT whether
    // the read worked or not.
    if (VEXABDbCursorSetType(gidDb, BDB_CURSOR_LAST) != 0) {
        VRAL_ERR_SET(ERR_CONVERSION_FAILED);
        return -1;
    }
    const int r = VEXABDbCursorGet(gidDb, 1, &key, &cbKey, &data, &cbData);
    if (r == 0)
        *pGid = cbKey > 0 && key[cbKey - 1] == '\0' ? atoi(key) : 0;
    free(key);
    free(data);
    VEXABDbCursorSetType(gidDb, BDB_CURSOR_NEXT);
    if (r != 0) {
        VRAL_ERR_SET(ERR_DB_GET_FAILED);
        return -1;
    }
    return 0;
}

int storeCurrentGid(VEXAGROUPDB *db, int gid)
{
    // The gid is stored as its raw int bytes under the current-gid key in the gid index.
    if (VEXABDbSet(db->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &gid, sizeof gid) != 0) {
        VRAL_ERR_SET(ERR_DB_PUT_FAILED);
        return -1;
    }
    return 0;
}

int currentGid(VEXAGROUPDB *db, int *pGid)
{
    char *p = nullptr;
    int cb = 0;
    if (VEXABDbGet(db->pGRPGID, GROUP_KEY_CURRENT_GID, GROUP_KEY_CURRENT_GID_LEN, &p, &cb) != 0)
        return -1;
    // Only a value exactly the size of an int is taken; any other size is refused as
    // ERR_BAD_FORMAT.
    const bool ok = cb == static_cast<int>(sizeof *pGid);
    if (ok)
        memcpy(pGid, p, sizeof *pGid);
    free(p);
    if (!ok) {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace vexagroup

namespace {

int groupDBBuild(VEXAGROUPDB *db)
{
    if (db == nullptr || db->pGRPName == nullptr || db->pGRPGID == nullptr || db->pGRPDesc == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The three steps run in order: local groups and current gid, then domain groups with their
    // own failure message and flag, then descriptions.
    return vexaaccounts::buildSet(
        vexaaccounts::kGroupSet, db,
        {
            {[&] { return localBuild(db) != 0 || currentGidBuild(db) != 0 ? -1 : 0; }},
            {[&] { return GroupDBDomainBuild(db->pGRPName); }, "GroupDBDomainBuild() failed!", true},
            {[&] { return descBuild(db); }},
        },
        VRAL_LOG_SITE, "GroupDbConfSyncTimeSet() failed!");
}

}  // namespace

extern "C" int VEXAGroupDBBuild(VEXAGROUPDB *db)
{
    return vral::NoThrow(-1, [&] { return groupDBBuild(db); });
}
