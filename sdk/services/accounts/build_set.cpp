/*
 * Stats every source file of a cache set first, then runs the build steps, and only then stores
 * those stats with the record. Sets with more than kMaxSources sources are refused with
 * ERR_BAD_PARAMETERS before anything runs. A failing step is logged at the caller's site when it
 * names a message.
 */
#include "base/err/err_log.h"
#include "base/err/vral_err.h"
#include "services/accounts/accounts.h"

namespace vexaaccounts {

namespace {

// More than any set has (the user set's five).
constexpr int kMaxSources = 8;

}  // namespace

int buildSet(const vexabdb::CacheSet &set, void *rec, std::initializer_list<BuildStep> steps, vral::LogSite site,
             const char *storeFailed, const StatSources &statSources)
{
    struct stat st[kMaxSources];
    if (set.nSources > kMaxSources) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if ((statSources ? statSources(st) : vexabdb::cacheStatSources(set, st)) != 0)
        return -1;
    for (const BuildStep &step : steps) {
        if (step.run() == 0)
            continue;
        if (step.failed != nullptr)
            VRAL_LOG_FROM(LOG_ERR, site.file, site.line, "%s vexaerr=0x%04X", step.failed, VRALErrGet());
        // A domain-list step's failure is tolerated only when cacheDomainListFailed() returns 0;
        // any other failing step ends the build with -1.
        if (!step.domainList || vexabdb::cacheDomainListFailed() != 0)
            return -1;
    }
    if (vexabdb::cacheStoreSources(set, rec, st) != 0) {
        VRAL_LOG_FROM(LOG_ERR, site.file, site.line, "%s vexaerr=0x%04X", storeFailed, VRALErrGet());
        return -1;
    }
    return 0;
}

}  // namespace vexaaccounts
