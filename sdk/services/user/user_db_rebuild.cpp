/*
 * Rebuilds the user set's cache through the shared cache layer, mapping any exception to -1.
 */
#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace {

int userDBRebuild(void)
{
    return vexabdb::cacheRebuild(vexaaccounts::kUserSet);
}

}  // namespace

extern "C" int VEXAUserDBRebuild(void)
{
    return vral::NoThrow(-1, [&] { return userDBRebuild(); });
}
