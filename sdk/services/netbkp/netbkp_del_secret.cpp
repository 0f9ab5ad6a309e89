/*
 * Deletes a network-backup account's line from the rsync secrets file: the name must pass
 * nameUsable, the file must exist, and the line beginning with the name and ':' is removed by
 * VRALFileSetLine with a NULL value.
 */
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "services/netbkp/netbkp_internal.h"

extern "C" int NetBackupDelSecret(const char *szName)
{
    // A NULL name fails without setting an error code, unlike a name that nameUsable rejects.
    if (szName == nullptr)
        return -1;
    if (!vexa::netbkp::nameUsable(szName)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return vral::NoThrow(-1, [&] {
        struct stat st {};
        if (stat(SZF_RSYNCD_SECRETS, &st) != 0) {
            const int e = errno;
            NETBKP_LOG("NetBackupDelSecret", ": stat(%s) failed! error_code[%d]=[%m]\n", SZF_RSYNCD_SECRETS, e);
            return -1;
        }
        const std::string key = vexa::netbkp::secretsKey(szName);
        if (VRALFileSetLine(SZF_RSYNCD_SECRETS, key.c_str(), nullptr, OP_MATCH_BEGIN) < 0) {
            NETBKP_LOG("NetBackupDelSecret", ": VRALFileSetLine(szFile=[%s], szKey=[%s]) failed (Delete Failed)",
                       SZF_RSYNCD_SECRETS, key.c_str());
            return -1;
        }
        return 0;
    });
}
