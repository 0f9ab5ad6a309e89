// The three cache sets: their files, the sources each mirrors, and the
// build that fills them.
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "base/err/err_log.h"
#include "services/accounts/accounts.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user.h"

namespace vexaaccounts {

namespace {

int buildUsers(void *rec)
{
    return VEXAUserDBBuild(static_cast<VEXAUSERDB *>(rec));
}

// The user set's cache files, each tied by offsetof to the VEXAUSERDB field that holds it; only
// the uid file sets the first flag, and only the shadow and smb files set the second.
const vexabdb::CacheFile kUserFiles[] = {
    {".name.0832", offsetof(VEXAUSERDB, pPWDName), false, false},
    {".misc.0832", offsetof(VEXAUSERDB, pPWDVexaser), false, false},
    {".shadow.0832", offsetof(VEXAUSERDB, pPWDShadow), false, true},
    {".smb.0832", offsetof(VEXAUSERDB, pPWDSMB), false, true},
    {".uid.0832", offsetof(VEXAUSERDB, pPWDUID), true, false},
};

// The passwd file is listed twice, the second time with false in its last field; the middle
// numbers 0 to 4 each appear once across the five entries.
const vexabdb::CacheSource kUserSources[] = {
    {USER_FILE_PASSWD, 0, true},
    {USER_FILE_PASSWD, 4, false},
    {USER_FILE_VEXAUSER, 1, true},
    {USER_FILE_SHADOW, 2, true},
    {USER_FILE_SMBPASSWD, 3, true},
};
// Keeps this table's length equal to kUserSourceCount, which kUserSet passes as its source count.
static_assert(sizeof kUserSources / sizeof kUserSources[0] == kUserSourceCount);

int buildGroups(void *rec)
{
    return VEXAGroupDBBuild(static_cast<VEXAGROUPDB *>(rec));
}

const vexabdb::CacheFile kGroupFiles[] = {
    {".name.0832", offsetof(VEXAGROUPDB, pGRPName), false, false},
    {".id.0832", offsetof(VEXAGROUPDB, pGRPGID), true, false},
    {".desc.0832", offsetof(VEXAGROUPDB, pGRPDesc), false, false},
};

const vexabdb::CacheSource kGroupSources[] = {
    {GROUP_FILE, 0, true},
    {GROUP_FILE, 1, false},
    {GROUP_FILE_DESC, 2, true},
};
static_assert(sizeof kGroupSources / sizeof kGroupSources[0] == kGroupSourceCount);

// Unlike the other builders, this one opens the share config itself, setting ERR_OPEN_FAILED when
// it cannot. Once the file is open, it is closed after VEXAShareDBBuild whatever that returns.
int buildShares(void *rec)
{
    FILE *fp = fopen(SHARE_CONF, "re");
    if (fp == nullptr) {
        VRAL_LOG_AS(kLogShareBuild, "fopen(%s) failed. errno=%d/%m", SHARE_CONF, errno);
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    const int r = VEXAShareDBBuild(fp, static_cast<VEXASHAREDB *>(rec));
    fclose(fp);
    return r;
}

const vexabdb::CacheFile kShareFiles[] = {
    {SHARE_DB_SUFFIX, offsetof(VEXASHAREDB, pShareDB), false, false},
};

const vexabdb::CacheSource kShareSources[] = {
    {SHARE_CONF, 0, true},
};

}  // namespace

// The file count 5 and kUserSourceCount must match the table lengths above, and the lock path is
// the prefix with ".lock" joined on at compile time.
const vexabdb::CacheSet kUserSet = {
    USER_DB_PREFIX,
    USER_DB_TMP_PREFIX,
    USER_DB_PREFIX ".lock",
    kUserFiles,
    5,
    kUserSources,
    kUserSourceCount,
    sizeof(VEXAUSERDB),
    buildUsers,
    "VEXAUserDBOpenFile",
    "VEXAUserDBRebuild",
};

const vexabdb::CacheSet kGroupSet = {
    GROUP_DB_PREFIX,
    GROUP_DB_TMP_PREFIX,
    GROUP_DB_PREFIX ".lock",
    kGroupFiles,
    3,
    kGroupSources,
    kGroupSourceCount,
    sizeof(VEXAGROUPDB),
    buildGroups,
    "VEXAGroupDBOpenFile",
    "VEXAGroupDBRebuild",
};

// The counts here are written as plain 1s to match the one-entry tables; no static_assert ties
// them together as it does for the user and group sets.
const vexabdb::CacheSet kShareSet = {
    SHARE_DB_PREFIX,
    SHARE_DB_TMP_PREFIX,
    SHARE_DB_PREFIX ".lock",
    kShareFiles,
    1,
    kShareSources,
    1,
    sizeof(VEXASHAREDB),
    buildShares,
    "VEXAShareDBOpenFile",
    "VEXAShareDBRebuild",
};

}  // namespace vexaaccounts
