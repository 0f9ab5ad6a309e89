/*
 * Describes the domain user list and builds its records into a given table through the shared
 * domain-list builder.
 */
#include "base/err/err_guard.h"
#include "services/user/user_internal.h"

namespace vexauser {

// The domain users' file, the word "user", the passwd-form text ":x:-1:-1:::", and a length of
// twice USER_KEY_SIZE.
const vexaaccounts::DomainList kDomainUsers = {USER_FILE_DOMAIN, "user", ":x:-1:-1:::", 2 * USER_KEY_SIZE};

}  // namespace vexauser

namespace {

int userDBDomainBuild(VEXABDB *h)
{
    return vexaaccounts::domainListBuild(h, vexauser::kDomainUsers);
}

}  // namespace

extern "C" int UserDBDomainBuild(VEXABDB *h)
{
    return vral::NoThrow(-1, [&] { return userDBDomainBuild(h); });
}
