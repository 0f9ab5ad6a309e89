/*
 * Maps a share's samba "guest ok" and "writeable" values to one share type. Returns -1 when a
 * value is null or is not a yes/no word.
 */
#include <optional>

#include "base/err/err_guard.h"
#include "services/account/smb_conf_syntax.h"
#include "services/share/share_internal.h"

namespace {

int shareFTypeGetFromConf(const char *guestOk, const char *writeable)
{
    if (guestOk == nullptr || writeable == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // the values in any of samba's yes/no words
    const std::optional<bool> guest = smbconf::boolValue(guestOk);
    const std::optional<bool> writes = smbconf::boolValue(writeable);
    // Guest allowed: writeable yes gives GUEST_WRITE, and no gives GUEST_READ.
    if (guest && writes && *guest)
        return *writes ? SHARE_TYPE_GUEST_WRITE : SHARE_TYPE_GUEST_READ;
    // Guest refused and not writeable gives DENIED. Guest refused but writeable yes is not mapped,
    // so it fails with ERR_CONVERSION_FAILED.
    if (guest && writes && !*writes)
        return SHARE_TYPE_DENIED;
    VRAL_ERR_SET(ERR_CONVERSION_FAILED);
    return -1;
}

}  // namespace

extern "C" int ShareFTypeGetFromConf(const char *guestOk, const char *writeable)
{
    return vral::NoThrow(-1, [&] { return shareFTypeGetFromConf(guestOk, writeable); });
}
