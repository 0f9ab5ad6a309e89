/*
 * Checks a group name against the shared account name rule with a limit of 15; an exception counts
 * as invalid (0).
 */
#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupNameIsValid(const char *name)
{
    return vexaaccounts::nameRuleOk(name, 15);
}

}  // namespace

extern "C" int VEXAGroupNameIsValid(const char *name)
{
    return vral::NoThrow(0, [&] { return groupNameIsValid(name); });
}
