/*
 * A C entry that rebuilds the share cache through the generic cache routine, turning any exception
 * into -1.
 */
#include "base/err/err_guard.h"
#include "services/share/share_internal.h"

namespace {

int shareDBRebuild(void)
{
    return vexabdb::cacheRebuild(vexaaccounts::kShareSet);
}

}  // namespace

extern "C" int VEXAShareDBRebuild(void)
{
    return vral::NoThrow(-1, [&] { return shareDBRebuild(); });
}
