/*
 * Finds an unused gid for a new group. Starting just after the last recorded gid, it probes the
 * gid index as a ring running from GROUP_FIRST_GID to GROUP_LAST_GID.
 */
#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupGetFreeGid(VEXAGROUPDB *db)
{
    if (db == nullptr || db->pGRPGID == nullptr)
        return -1;
    int last = 0;
    if (vexagroup::currentGid(db, &last) != 0) {
        if (VRALErrGet() != ERR_NOT_FOUND) {
            VRAL_ERR_SET(ERR_DB_GET_FAILED);
            return -1;
        }
        // With no "#CURRENT_GID" record, the gid of the last key in the gid index serves as the
        // starting point.
        if (vexagroup::lastIndexedGid(db->pGRPGID, &last) != 0)
            return -1;
    }
    // A last gid outside the range, or equal to GROUP_LAST_GID, restarts at GROUP_FIRST_GID; e.g.
    // last = GROUP_FIRST_GID gives start GROUP_FIRST_GID+1.
    const int start = last >= GROUP_FIRST_GID && last < GROUP_LAST_GID ? last + 1 : GROUP_FIRST_GID;
    int gid = start;
    do {
        const vexaaccounts::UidKey k = vexagroup::gidKey(gid);
        vexagroup::Buf v;
        if (VEXABDbGet(db->pGRPGID, k.text, sizeof k.text, &v.p, &v.cb) != 0) {
            // only a key that is not there is free; a read that failed is no answer
            if (VRALErrGet() == ERR_NOT_FOUND)
                return gid;
            return -1;
        }
        // The probe wraps after GROUP_LAST_GID and stops once every gid in the range has been
        // found taken.
        gid = gid == GROUP_LAST_GID ? GROUP_FIRST_GID : gid + 1;
    } while (gid != start);
    VRAL_ERR_SET(ERR_NO_FREE_GID);
    return -1;
}

}  // namespace

extern "C" int VEXAGroupGetFreeGid(VEXAGROUPDB *db)
{
    return vral::NoThrow(-1, [&] { return groupGetFreeGid(db); });
}
