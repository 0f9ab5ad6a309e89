/*
 * Checks the user cache through the shared cache code for the user set. It passes along that
 * code's result.
 */
#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace {

int userDBCheckAndRebuild(VEXAUSERDB **ppDb)
{
    return vexabdb::cacheCheck(vexaaccounts::kUserSet, reinterpret_cast<void **>(ppDb));
}

}  // namespace

extern "C" int VEXAUserDBCheckAndRebuild(VEXAUSERDB **ppDb)
{
    return vral::NoThrow(-1, [&] { return userDBCheckAndRebuild(ppDb); });
}
