/*
 * Reports the appliance's domain or workgroup name from smb.conf's global parameters: the realm
 * when security is ads, otherwise the workgroup. The name is copied into buf. *pIsDomain is set
 * from domainMember on the same globals, and *pSambaOn, when given, from VEXARunSambaGet. A
 * missing security, realm or workgroup key is logged and returns -1.
 */
#include <strings.h>
#include <syslog.h>

#include <cstring>
#include <map>
#include <string>

#include "base/err/err_guard.h"
#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/account/smb_conf_syntax.h"
#include "services/account/vexa_account.h"

extern "C" int VEXAWinsQuery1(char *buf, int cb, int *pIsDomain, int *pSambaOn)
{
    if (buf == nullptr || cb <= 0 || pIsDomain == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    return vral::NoThrow(-1, [&] {
        // samba's reading: every global section, names in any case and
        // spacing, the security mode in any case
        std::map<std::string, std::string> globals;
        if (smbconf::readGlobals(&globals) != 0) {
            VRAL_LOG_ERR("VRALFileGetSection failed [%X]!!", VRALErrGet());
            return -1;
        }
        const auto security = globals.find("security");
        if (security == globals.end()) {
            VRAL_LOG_ERR("key [security] not found or error!!");
            return -1;
        }
        // Any other security mode, including domain, picks the workgroup key.
        const bool ads = strcasecmp(security->second.c_str(), "ads") == 0;
        const char *key = ads ? "realm" : "workgroup";
        const auto found = globals.find(key);
        if (found == globals.end()) {
            VRAL_LOG_ERR("key [%s] not found or error!!", key);
            return -1;
        }
        const char *name = found->second.c_str();

        // Cut to fit with its terminator: callers pass the buffer on as a string.
        memset(buf, 0, static_cast<size_t>(cb));
        // The name is cut to cb-1 bytes, e.g. cb 4 and "WORKGROUP" leave "WOR" and a NUL.
        memcpy(buf, name, strnlen(name, static_cast<size_t>(cb) - 1));
        *pIsDomain = smbconf::domainMember(globals) ? 1 : 0;
        if (pSambaOn != nullptr)
            *pSambaOn = VEXARunSambaGet();
        return 0;
    });
}
