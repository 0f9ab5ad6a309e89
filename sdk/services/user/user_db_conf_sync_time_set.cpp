/*
 * Records the current stat of the user set's source files into the opened user cache. Every one of
 * the cache's five tables must be open.
 */
#include <sys/stat.h>

#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace {

int userDbConfSyncTimeSet(VEXAUSERDB *pDb)
{
    if (pDb == nullptr || pDb->pPWDName == nullptr || pDb->pPWDUID == nullptr || pDb->pPWDSMB == nullptr ||
        pDb->pPWDVexaser == nullptr || pDb->pPWDShadow == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // There is one stat for each source file of the user set. If any stat fails, nothing is
    // stored.
    struct stat st[vexaaccounts::kUserSourceCount];
    if (vexabdb::cacheStatSources(vexaaccounts::kUserSet, st) != 0)
        return -1;
    return vexabdb::cacheStoreSources(vexaaccounts::kUserSet, pDb, st);
}

}  // namespace

extern "C" int UserDbConfSyncTimeSet(VEXAUSERDB *pDb)
{
    return vral::NoThrow(-1, [&] { return userDbConfSyncTimeSet(pDb); });
}
