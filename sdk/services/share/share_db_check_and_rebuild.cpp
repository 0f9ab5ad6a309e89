/*
 * Runs the generic cache check and rebuild on the share set for C callers, turning any exception
 * into -1.
 */
#include "base/err/err_guard.h"
#include "services/share/share_internal.h"

namespace {

int shareDBCheckAndRebuild(VEXASHAREDB **ppDb)
{
    return vexabdb::cacheCheck(vexaaccounts::kShareSet, reinterpret_cast<void **>(ppDb));
}

}  // namespace

extern "C" int VEXAShareDBCheckAndRebuild(VEXASHAREDB **ppDb)
{
    return vral::NoThrow(-1, [&] { return shareDBCheckAndRebuild(ppDb); });
}
