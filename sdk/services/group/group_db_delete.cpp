/*
 * Deletes one group from the database. removeRecords drops the group's gid-index entry and its
 * name and description records. groupDBDelete checks the arguments, reads the stored line to get
 * the gid, and refuses any gid that is not the appliance's own. cacheWriteGuarded wraps the whole
 * delete.
 */
#include <cstring>

#include "services/group/group_internal.h"

namespace vexagroup {

int removeRecords(VEXAGROUPDB *db, const char *NAME, int klen, int gid, bool keepGid)
{
    // only this group's entry: another group of the same gid keeps its own
    if (!keepGid) {
        const vexaaccounts::UidKey k = gidKey(gid);
        // Only the duplicate entry whose data is this name is removed. Missing entries count as
        // done, so a partly deleted group can be deleted again.
        if (VEXABDbDeleteDup(db->pGRPGID, k.text, sizeof k.text, NAME, klen) != 0 && VRALErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    for (VEXABDB *h : {db->pGRPName, db->pGRPDesc}) {
        // A group with no description gives ERR_NOT_FOUND here, and that is not a failure.
        if (VEXABDbDelete(h, NAME, klen) != 0 && VRALErrGet() != ERR_NOT_FOUND)
            return -1;
    }
    return 0;
}

}  // namespace vexagroup

namespace {

int groupDBDelete(VEXAGROUPDB *db, const char *NAME, int len)
{
    if (db == nullptr || NAME == nullptr || len <= 0 || db->pGRPName == nullptr || db->pGRPGID == nullptr ||
        db->pGRPDesc == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Backslash names are refused without setting an error code.
    if (strchr(NAME, '\\') != nullptr)
        return -1;
    vexagroup::Buf line;
    if (vexaaccounts::getLine(db->pGRPName, NAME, len + 1, &line.p, &line.cb) != 0) {
        if (VRALErrGet() == ERR_NOT_FOUND)
            VRAL_ERR_SET(ERR_GROUP_NOT_FOUND);
        return -1;
    }
    VEXAGROUP *g = nullptr;
    if (VEXAGroupDBUnpack(line.p, &g) != 0) {
        // The unpacked record is freed even when unpacking fails.
        VEXAGroupFree(g);
        VRAL_LOG_ERR("VEXAGroupDBUnpack failed. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    const int gid = g->gid;
    VEXAGroupFree(g);
    if (!vexagroup::isApplianceGid(gid)) {
        VRAL_ERR_SET(ERR_GROUP_UNDELETABLE);
        return -1;
    }
    if (vexagroup::removeRecords(db, NAME, len + 1, gid, false) != 0) {
        // A failure after records were removed leaves the set half-changed, so it is marked stale.
        vexabdb::cacheMarkStale(vexaaccounts::kGroupSet, db);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int VEXAGroupDBDelete(VEXAGROUPDB *db, const char *NAME, int len)
{
    return vexabdb::cacheWriteGuarded(vexaaccounts::kGroupSet, db, [&] { return groupDBDelete(db, NAME, len); });
}
