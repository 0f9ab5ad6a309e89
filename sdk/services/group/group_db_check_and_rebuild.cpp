/*
 * Hands the caller's handle slot to the shared cache check for the group set, with -1 as the
 * NoThrow fallback.
 */
#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupDBCheckAndRebuild(VEXAGROUPDB **ppDb)
{
    return vexabdb::cacheCheck(vexaaccounts::kGroupSet, reinterpret_cast<void **>(ppDb));
}

}  // namespace

extern "C" int VEXAGroupDBCheckAndRebuild(VEXAGROUPDB **ppDb)
{
    return vral::NoThrow(-1, [&] { return groupDBCheckAndRebuild(ppDb); });
}
