#include <cstring>

#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace {

int userNameIsValid(const char *name)
{
    // "." and ".." would name the homes folder or its parent as a home
    if (name != nullptr && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0))
        return 0;
    // every line of the account stays within what its readers take
    if (name != nullptr && strlen(name) > vexauser::kNameMaxBytes)
        return 0;
    return vexaaccounts::nameRuleOk(name, 64);
}

}  // namespace

extern "C" int VEXAUserNameIsValid(const char *name)
{
    return vral::NoThrow(0, [&] { return userNameIsValid(name); });
}
