/*
 * Looks up one group by name. The name is first turned into its lookup key, then a shared,
 * non-blocking lock on the password and group sets is taken. The group line is read from a freshly
 * opened handle and unpacked into *ppGroup, and the handle's unique_ptr closes it on every return.
 */
#include <sys/file.h>

#include "base/err/err_guard.h"
#include <memory>

#include "base/lock/lock_holder.h"
#include "services/group/group_internal.h"

namespace {

int readGroup(const char *NAME, int len, VEXAGROUP **ppGroup)
{
    // unique_ptr calls VEXAGroupDBClose only when the open returned a handle.
    const std::unique_ptr<VEXAGROUPDB, void (*)(VEXAGROUPDB *)> owner(VEXAGroupDBOpen(), VEXAGroupDBClose);
    VEXAGROUPDB *db = owner.get();
    if (db == nullptr) {
        vexabdb::cacheOpenFailed();
        return -1;
    }
    vexagroup::Buf line;
    int r = 0;
    // Any read failure, not only a missing key, is reported as ERR_GROUP_NOT_FOUND.
    if (vexaaccounts::getLine(db->pGRPName, NAME, len + 1, &line.p, &line.cb) != 0) {
        VRAL_ERR_SET(ERR_GROUP_NOT_FOUND);
        r = -1;
    } else if (VEXAGroupDBUnpack(line.p, ppGroup) != 0) {
        VRAL_LOG_ERR("VEXAGroupDBUnpack failed. vexaerr=0x%04X", VRALErrGet());
        r = -1;
    }
    return r;
}

}  // namespace

namespace {

int groupGet(const char *name, VEXAGROUP **ppGroup)
{
    if (name == nullptr || ppGroup == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    char NAME[vexagroup::kLookupKeySize];
    const int len = vexaaccounts::lookupKey(name, NAME, sizeof NAME, ERR_GROUP_NOT_FOUND);
    if (len < 0) {
        VRAL_LOG_ERR("VRALUnicodeUTF8StrUpper failed, str=%s.", name);
        return -1;
    }
    // only locks taken here are released: a caller's hold stays
    vral::LockHolder lock(LOCK_ID_PW | LOCK_ID_GR | LOCK_SH | LOCK_NB, 5);
    if (!lock.held())
        return -1;
    // readGroup runs with the lock held; release takes its result and returns it.
    return lock.release(readGroup(NAME, len, ppGroup));
}

}  // namespace

extern "C" int VEXAGroupGet(const char *name, VEXAGROUP **ppGroup)
{
    return vral::NoThrow(-1, [&] { return groupGet(name, ppGroup); });
}
