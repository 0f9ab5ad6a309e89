/*
 * Opens and closes the group set's cached database handle. Each open goes through vral::NoThrow,
 * so an exception turns into that open's failure value: -1 for the prefixed file open, and a null
 * handle for the checked open.
 */
#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupDBOpenFile(VEXAGROUPDB **ppDb, const char *prefix)
{
    return vexabdb::cacheOpen(vexaaccounts::kGroupSet, reinterpret_cast<void **>(ppDb), prefix);
}

}  // namespace

extern "C" int VEXAGroupDBOpenFile(VEXAGROUPDB **ppDb, const char *prefix)
{
    // A -1 here covers both a failed cache open and a caught exception.
    return vral::NoThrow(-1, [&] { return groupDBOpenFile(ppDb, prefix); });
}

namespace {

VEXAGROUPDB *groupDBOpen(void)
{
    return static_cast<VEXAGROUPDB *>(vexabdb::cacheOpenChecked(vexaaccounts::kGroupSet));
}

}  // namespace

extern "C" VEXAGROUPDB *VEXAGroupDBOpen(void)
{
    return vral::NoThrow(static_cast<VEXAGROUPDB *>(nullptr), [&] { return groupDBOpen(); });
}

extern "C" void VEXAGroupDBClose(VEXAGROUPDB *pDb)
{
    vexabdb::cacheClose(vexaaccounts::kGroupSet, pDb);
}
