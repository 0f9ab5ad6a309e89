/*
 * C entry points to open and close the share cache: by file prefix, with the cache check applied,
 * and closing. Each passes the share set to the generic cache routines, and the opens turn any
 * exception into -1 or null.
 */
#include "base/err/err_guard.h"
#include "services/share/share_internal.h"

namespace {

int shareDBOpenFile(VEXASHAREDB **ppDb, const char *prefix)
{
    return vexabdb::cacheOpen(vexaaccounts::kShareSet, reinterpret_cast<void **>(ppDb), prefix);
}

}  // namespace

extern "C" int VEXAShareDBOpenFile(VEXASHAREDB **ppDb, const char *prefix)
{
    return vral::NoThrow(-1, [&] { return shareDBOpenFile(ppDb, prefix); });
}

namespace {

VEXASHAREDB *shareDBOpen(void)
{
    return static_cast<VEXASHAREDB *>(vexabdb::cacheOpenChecked(vexaaccounts::kShareSet));
}

}  // namespace

extern "C" VEXASHAREDB *VEXAShareDBOpen(void)
{
    return vral::NoThrow(static_cast<VEXASHAREDB *>(nullptr), [&] { return shareDBOpen(); });
}

extern "C" void VEXAShareDBClose(VEXASHAREDB *pDb)
{
    if (pDb == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return;
    }
    vexabdb::cacheClose(vexaaccounts::kShareSet, pDb);
}
