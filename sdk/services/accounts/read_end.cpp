/*
 * Tells a clean end of input (0) apart from a read error, which is logged with errno at the
 * caller's site and gives ERR_READ_FAILED.
 */
#include <cerrno>

#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int readEnd(const LineReader &in, const char *what, vral::LogSite site)
{
    if (in.atEnd())
        return 0;
    VRAL_LOG_FROM(LOG_ERR, site.file, site.line, "%s. errno=%d/%m", what, errno);
    VRAL_ERR_SET(ERR_READ_FAILED);
    return -1;
}

}  // namespace vexaaccounts
