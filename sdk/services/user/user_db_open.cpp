/*
 * Opens and closes the user cache through the shared cache code for the user set.
 */
#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace {

// Opens the cache's tables, passing prefix on to the shared cache code.
int userDBOpenFile(VEXAUSERDB **ppDb, const char *prefix)
{
    return vexabdb::cacheOpen(vexaaccounts::kUserSet, reinterpret_cast<void **>(ppDb), prefix);
}

}  // namespace

extern "C" int VEXAUserDBOpenFile(VEXAUSERDB **ppDb, const char *prefix)
{
    return vral::NoThrow(-1, [&] { return userDBOpenFile(ppDb, prefix); });
}

namespace {

// Returns the opened cache from cacheOpenChecked, or null.
VEXAUSERDB *userDBOpen(void)
{
    return static_cast<VEXAUSERDB *>(vexabdb::cacheOpenChecked(vexaaccounts::kUserSet));
}

}  // namespace

extern "C" VEXAUSERDB *VEXAUserDBOpen(void)
{
    return vral::NoThrow(static_cast<VEXAUSERDB *>(nullptr), [&] { return userDBOpen(); });
}

extern "C" void VEXAUserDBClose(VEXAUSERDB *pDb)
{
    // Handed to the shared cache code for the user set.
    vexabdb::cacheClose(vexaaccounts::kUserSet, pDb);
}
