/*
 * Reports a name with no key form: logs its file and line, records ERR_BAD_FORMAT, and returns -1.
 */
#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

int badName(const LineReader &in)
{
    VRAL_LOG_AS(kLogLine, "%s line %d: name has no key form", in.path(), in.lineNo());
    VRAL_ERR_SET(ERR_BAD_FORMAT);
    return -1;
}

}  // namespace vexaaccounts
