/*
 * Picks a uid for a new user from the uid index. candidateUid proposes the uid after the last one
 * handed out. userGetFreeUid then walks forward from there, wrapping within the allowed range, and
 * returns the first uid that has no index record.
 */
#include <cstdlib>
#include <cstring>

#include "base/err/err_guard.h"
#include "services/user/user_query_internal.h"

namespace {

// The uid after the last one handed out: "#CURRENT_UID" plus 1, or without
// the marker the highest uid present plus 1.  -1 on a failed read.
long candidateUid(VEXABDB *uidDb)
{
    char *buf = nullptr;
    int cb = 0;
    if (VEXABDbGet(uidDb, USER_KEY_CURRENT_UID, USER_KEY_CURRENT_UID_LEN, &buf, &cb) == 0) {
        int v = 0;
        // The marker's value is an int stored as raw bytes; a value shorter than an int is treated
        // as a failed read.
        const bool ok = cb >= static_cast<int>(sizeof v);
        if (ok)
            memcpy(&v, buf, sizeof v);
        free(buf);
        if (!ok) {
            VRAL_ERR_SET(ERR_DB_GET_FAILED);
            return -1;
        }
        return static_cast<long>(v) + 1;
    }
    free(buf);
    if (VRALErrGet() != ERR_NOT_FOUND) {
        VRAL_ERR_SET(ERR_DB_GET_FAILED);
        return -1;
    }
    char *key = nullptr;
    int cbKey = 0;
    char *val = nullptr;
    int cbVal = 0;
    VEXABDbCursorSetType(uidDb, BDB_CURSOR_LAST);
    const int r = VEXABDbCursorGet(uidDb, 1, &key, &cbKey, &val, &cbVal);
    // The last key under the cursor is parsed as a decimal number; if the cursor read fails, -1 is
    // returned.
    const long highest = r == 0 ? strtol(key, nullptr, 10) : -1;
    free(key);
    free(val);
    return r == 0 ? highest + 1 : -1;
}

}  // namespace

namespace {

int userGetFreeUid(VEXAUSERDB *db)
{
    if (db == nullptr || db->pPWDUID == nullptr)
        return -1;
    long start = candidateUid(db->pPWDUID);
    if (start < 0)
        return -1;
    // A candidate outside the range restarts at USER_UID_FIRST; for example, a marker holding
    // USER_UID_LAST gives LAST + 1, which restarts at FIRST.
    if (start < USER_UID_FIRST + 1 || start > USER_UID_LAST)
        start = USER_UID_FIRST;
    long uid = start;
    char *buf = nullptr;
    int cb = 0;
    do {
        const vexaaccounts::UidKey k = vexaaccounts::uidKey(static_cast<int>(uid));
        if (VEXABDbGet(db->pPWDUID, k.text, sizeof k.text, &buf, &cb) != 0) {
            free(buf);
            // A missing record means the uid is free; any other read error fails.
            if (VRALErrGet() == ERR_NOT_FOUND)
                return static_cast<int>(uid);
            VRAL_ERR_SET(ERR_DB_GET_FAILED);
            return -1;
        }
        // Past USER_UID_LAST the walk wraps to USER_UID_FIRST. Since start lies within the range,
        // the loop ends once every uid in it has been tried once.
        uid = uid == USER_UID_LAST ? USER_UID_FIRST : uid + 1;
    } while (uid != start);
    free(buf);
    VRAL_ERR_SET(ERR_NO_FREE_UID);
    return -1;
}

}  // namespace

extern "C" int VEXAUserGetFreeUid(VEXAUSERDB *db)
{
    return vral::NoThrow(-1, [&] { return userGetFreeUid(db); });
}
