/*
 * Deletes a local user from every user table. Users whose uid is at or below the floor are
 * refused. Domain names are refused, as are users the name table does not hold. A removal that
 * fails partway marks the cache stale.
 */
#include <cstdlib>
#include <cstring>

#include "base/string/heap_ptr.h"
#include "services/user/user_internal.h"
#include "services/account/vexa_account.h"

namespace vexauser {

// The highest protected uid: 1024, or 1025 when guest support is on. Every uid up to and including
// it is refused.
unsigned int deleteFloor()
{
    return VEXAGuestSupportGet() ? 1025u : 1024u;
}

// Removes NAME's records. A table that holds no record for NAME is not counted as a failure.
// keepUid leaves the uid index alone.
int removeRecords(VEXAUSERDB *db, const char *NAME, int klen, int uid, bool keepUid)
{
    // only this user's uid record: another user of the same uid keeps its own
    if (!keepUid) {
        const vexaaccounts::UidKey k = vexaaccounts::uidKey(uid);
        // Deletes only the uid→NAME pair, so other names stored under the same uid stay.
        if (VEXABDbDeleteDup(db->pPWDUID, k.text, sizeof k.text, NAME, klen) != 0 && VRALErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    for (VEXABDB *h : {db->pPWDName, db->pPWDSMB, db->pPWDVexaser, db->pPWDShadow}) {
        if (VEXABDbDelete(h, NAME, klen) != 0 && VRALErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    return 0;
}

}  // namespace vexauser

namespace {

int userDBDelete(VEXAUSERDB *db, const char *NAME)
{
    if (db == nullptr || NAME == nullptr || NAME[0] == '\0' || db->pPWDSMB == nullptr || db->pPWDShadow == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    const unsigned int floor = vexauser::deleteFloor();
    // A name containing a backslash is a domain user and is rejected with -1.
    if (strchr(NAME, '\\') != nullptr)
        return -1;
    // Keys include their trailing NUL.
    const int klen = static_cast<int>(strlen(NAME)) + 1;
    char *line = nullptr;
    int cb = 0;
    if (vexaaccounts::getLine(db->pPWDName, NAME, klen, &line, &cb) != 0) {
        if (VRALErrGet() == ERR_NOT_FOUND)
            VRAL_ERR_SET(ERR_USER_NOT_FOUND);
        return -1;
    }
    vral::HeapPtr<char> lineOwner(line);
    struct passwd *pw = nullptr;
    int cbPw = 0;
    // The uid comes from parsing the name table's passwd line.
    if (VEXAUserDBUnpackPasswd(line, &pw, &cbPw) != 0)
        return -1;
    const int uid = static_cast<int>(pw->pw_uid);
    free(pw);
    if (static_cast<unsigned int>(uid) <= floor) {
        VRAL_ERR_SET(ERR_USER_UNDELETABLE);
        return -1;
    }
    if (vexauser::removeRecords(db, NAME, klen, uid, false) != 0) {
        // Some tables may already have lost their record, so the cache is marked stale instead of
        // being left half-changed.
        vexabdb::cacheMarkStale(vexaaccounts::kUserSet, db);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int VEXAUserDBDelete(VEXAUSERDB *db, const char *NAME)
{
    // The deletion runs inside the user set's write guard.
    return vexabdb::cacheWriteGuarded(vexaaccounts::kUserSet, db, [&] { return userDBDelete(db, NAME); });
}
