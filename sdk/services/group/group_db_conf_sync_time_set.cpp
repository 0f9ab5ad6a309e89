/*
 * Records the current state of the group source files for the cache set. Every source is stat'ed
 * by path first, then a stream the caller already has open replaces that source's entry with fstat
 * of the stream.
 */
#include <sys/stat.h>

#include <cstring>

#include "base/err/err_guard.h"
#include "services/group/group_internal.h"

namespace {

int groupDbConfSyncTimeSet(VEXAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || pDb->pGRPGID == nullptr || pDb->pGRPDesc == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    struct stat st[vexaaccounts::kGroupSourceCount];
    if (vexabdb::cacheStatSources(vexaaccounts::kGroupSet, st) != 0)
        return -1;
    // an open stream stands for what it was opened on
    const std::pair<FILE *, const char *> given[] = {{fpGroup, GROUP_FILE}, {fpDesc, GROUP_FILE_DESC}};
    // Null streams are skipped, so their sources keep the by-path stat.
    for (const auto &[fp, path] : given) {
        struct stat fst {};
        if (fp == nullptr)
            continue;
        if (fstat(fileno(fp), &fst) != 0) {
            VRAL_LOG_ERR("stat [%s] failed!! errno=%d/%m", path, errno);
            VRAL_ERR_SET(ERR_OPEN_FAILED);
            return -1;
        }
        for (int i = 0; i < vexaaccounts::kGroupSet.nSources; ++i) {
            // Streams are matched to sources by exact path string; a path that no source uses
            // changes nothing.
            if (strcmp(vexaaccounts::kGroupSet.sources[i].path, path) == 0)
                st[i] = fst;
        }
    }
    return vexabdb::cacheStoreSources(vexaaccounts::kGroupSet, pDb, st);
}

}  // namespace

extern "C" int GroupDbConfSyncTimeSet(VEXAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc)
{
    return vral::NoThrow(-1, [&] { return groupDbConfSyncTimeSet(pDb, fpGroup, fpDesc); });
}
