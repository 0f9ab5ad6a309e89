/*
 * Builds the domain group table from GROUP_FILE_DOMAIN through the shared domain-list builder,
 * using the group settings.
 */
#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupDBDomainBuild(VEXABDB *h)
{
    static const vexaaccounts::DomainList kGroups = {GROUP_FILE_DOMAIN, "group", ":x:-1:", vexagroup::kDomainKeySize};
    return vexaaccounts::domainListBuild(h, kGroups);
}

}  // namespace

extern "C" int GroupDBDomainBuild(VEXABDB *h)
{
    return vral::NoThrow(-1, [&] { return groupDBDomainBuild(h); });
}
