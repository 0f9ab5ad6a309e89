/*
 * Writes one group into the cached group database across three records: the name file keyed by the
 * group's key form, the gid index keyed by the gid text, and the description line carried over
 * from the old name. VEXAGroupDBSet checks its input, forms the new key and reads the replaced
 * group through readOld. It then packs the new line, and only after that removes the old records
 * and stores the new ones, all inside cacheWriteGuarded. A failure from the removal on marks the
 * set stale and keeps the error code. setMembers rewrites only the member list of a stored group.
 */
#include <strings.h>

#include <cstring>
#include <string>

#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

// The value is stored with its trailing NUL, so the stored length is size()+1; e.g.
// "staff:x:1000:" of 13 bytes is stored as 14.
int store(VEXABDB *h, const void *key, int klen, const std::string &value)
{
    return VEXABDbSet(h, key, klen, value.c_str(), static_cast<int>(value.size()) + 1);
}

// The group a write replaces.
struct Old {
    int gid = 0;
    bool keepGid = false;  // a system group: its gid entry stands
    // Set only when a description line was found; desc then holds the new name followed by the old
    // line from its first colon on.
    bool hasDesc = false;
    std::string desc;
};

// Reads the group stored under OLDNAME (klenOld counts the NUL) into old. A key holding a
// backslash is refused before any lookup, and a missing name record is reported as
// ERR_GROUP_NOT_FOUND.
int readOld(VEXAGROUPDB *db, const char *OLDNAME, int klenOld, const char *NAME, const char *name, Old *old)
{
    if (strchr(OLDNAME, '\\') != nullptr) {
        VRAL_ERR_SET(ERR_BAD_GROUP_NAME);
        return -1;
    }
    vexagroup::Buf line;
    if (vexaaccounts::getLine(db->pGRPName, OLDNAME, klenOld, &line.p, &line.cb) != 0) {
        if (VRALErrGet() == ERR_NOT_FOUND)
            VRAL_ERR_SET(ERR_GROUP_NOT_FOUND);
        return -1;
    }
    VEXAGROUP *g = nullptr;
    const int r = VEXAGroupDBUnpack(line.p, &g);
    // The gid is copied before g is freed, and g is freed on both the success and the failure
    // path.
    if (r == 0)
        old->gid = g->gid;
    VEXAGroupFree(g);
    if (r != 0)
        return -1;
    if (!vexagroup::isApplianceGid(old->gid)) {
        // a system group is rewritten in place, never renamed; "users" not at all
        if (strcmp(OLDNAME, NAME) != 0 || strcasecmp(name, "users") == 0) {
            VRAL_ERR_SET(ERR_GROUP_UNDELETABLE);
            return -1;
        }
        // removeRecords then leaves this gid's index entry alone, and the caller writes no new
        // one.
        old->keepGid = true;
    }
    vexagroup::Buf desc;
    // A group with no description line passes with hasDesc false; any other read failure fails the
    // write.
    if (vexaaccounts::getLine(db->pGRPDesc, OLDNAME, klenOld, &desc.p, &desc.cb) != 0)
        return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
    const char *colon = strchr(desc.p, ':');
    if (colon == nullptr) {
        VRAL_ERR_SET(ERR_BAD_FORMAT);
        return -1;
    }
    old->hasDesc = true;
    // E.g. new name "Staff" and stored line "STAFF:Team" give "Staff:Team": only the part from the
    // first colon on is kept.
    old->desc = std::string(name) + colon;
    return 0;
}

}  // namespace

namespace vexagroup {

// Reads the line stored under NAME (len+1 counts the NUL) and keeps its name and gid with the
// given members. It repacks the line and stores it under the same key, leaving the gid index and
// the description untouched.
int setMembers(VEXAGROUPDB *db, const char *NAME, int len, char **members)
{
    Buf stored;
    if (vexaaccounts::getLine(db->pGRPName, NAME, len + 1, &stored.p, &stored.cb) != 0)
        return -1;
    VEXAGROUP *g = nullptr;
    if (VEXAGroupDBUnpack(stored.p, &g) != 0) {
        VEXAGroupFree(g);
        return -1;
    }
    // rec borrows g's name, so packing must finish before VEXAGroupFree below.
    VEXAGROUP rec{g->szName, g->gid, members, 0, 0};
    struct group gr {};
    Buf line;
    int r = VEXAGroupToUnixGroup(&rec, &gr);
    if (r == 0 && VEXAGroupDBPackFromUnix(&gr, &line.p, &line.cb) < 0) {
        VRAL_LOG_ERR("VEXAGroupDBPackFromUnix failed. vexaerr=0x%04X", VRALErrGet());
        r = -1;
    }
    VEXAGroupFree(g);
    if (r == 0 && store(db->pGRPName, NAME, len + 1, line.p) != 0) {
        VRAL_LOG_ERR("VEXABDbSet pGRPName failed, str=%s. vexaerr=0x%04X", NAME, VRALErrGet());
        r = -1;
    }
    return r;
}

}  // namespace vexagroup

extern "C" int VEXAGroupDBSet(VEXAGROUPDB *db, const char *OLDNAME, int oldLen, VEXAGROUP *pGroup)
{
    // The whole write runs under cacheWriteGuarded for the group set, and the lambda's value is
    // the result.
    return vexabdb::cacheWriteGuarded(vexaaccounts::kGroupSet, db, [&] {
        if (db == nullptr || pGroup == nullptr || db->pGRPName == nullptr || db->pGRPGID == nullptr ||
            db->pGRPDesc == nullptr || (OLDNAME != nullptr && oldLen <= 0)) {
            VRAL_ERR_SET(ERR_BAD_PARAMETERS);
            return -1;
        }
        if (!VEXAGroupNameIsValid(pGroup->szName)) {
            VRAL_ERR_SET(ERR_BAD_GROUP_NAME);
            return -1;
        }
        char NAME[vexagroup::kKeySize];
        const int len = vexaaccounts::keyForm(pGroup->szName, NAME, sizeof NAME);
        if (len < 0) {
            VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed, str=%s.", pGroup->szName);
            VRAL_ERR_SET(ERR_BAD_GROUP_NAME);
            return -1;
        }
        const int klen = len + 1;
        // A new group or a changed key must not collide with a stored group; rewriting under the
        // same key skips that check.
        const bool renamed = OLDNAME == nullptr || strcmp(OLDNAME, NAME) != 0;
        if (renamed && VEXAGroupDBCheckExists(db, NAME, len, nullptr, 0)) {
            VRAL_ERR_SET(ERR_GROUP_EXISTS);
            return -1;
        }

        // Key, line and description are formed before anything is deleted.
        Old old;
        // oldLen+1 counts the NUL, as the stored keys do.
        if (OLDNAME != nullptr && readOld(db, OLDNAME, oldLen + 1, NAME, pGroup->szName, &old) != 0)
            return -1;
        struct group gr {};
        if (VEXAGroupToUnixGroup(pGroup, &gr) != 0) {
            VRAL_LOG_ERR("VEXAGroupToUnixGroup failed. vexaerr=0x%04X", VRALErrGet());
            return -1;
        }
        vexagroup::Buf line;
        if (VEXAGroupDBPackFromUnix(&gr, &line.p, &line.cb) < 0) {
            VRAL_LOG_ERR("VEXAGroupDBPackFromUnix failed. vexaerr=0x%04X", VRALErrGet());
            return -1;
        }

        // The cache from here on: a failure leaves the set for rebuild, so
        // no dump writes a half-done change.
        int r = 0;
        // The old records go first, so when OLDNAME equals NAME the store below replaces them.
        if (OLDNAME != nullptr)
            r = vexagroup::removeRecords(db, OLDNAME, oldLen + 1, old.gid, old.keepGid);
        if (r == 0 && store(db->pGRPName, NAME, klen, line.p) != 0) {
            VRAL_LOG_ERR("VEXABDbSet pGRPName failed, str=%s. vexaerr=0x%04X", NAME, VRALErrGet());
            r = -1;
        }
        if (r == 0 && !old.keepGid) {
            const vexaaccounts::UidKey k = vexagroup::gidKey(pGroup->gid);
            // The key is the gid text with its NUL (sizeof k.text), and the value is the key name
            // with its NUL.
            if (VEXABDbSet(db->pGRPGID, k.text, sizeof k.text, NAME, klen) != 0) {
                VRAL_LOG_ERR("VEXABDbSet pGRPGID failed. vexaerr=0x%04X", VRALErrGet());
                r = -1;
            }
        }
        if (r == 0 && old.hasDesc && store(db->pGRPDesc, NAME, klen, old.desc) != 0)
            r = -1;
        // cacheMarkStale may set a code of its own, so the first failure's code is saved and put
        // back.
        if (r != 0) {
            const int code = VRALErrGet();
            vexabdb::cacheMarkStale(vexaaccounts::kGroupSet, db);
            VRALErrSetCode(code);
        }
        return r;
    });
}
