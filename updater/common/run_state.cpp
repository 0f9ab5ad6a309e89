// The run's shared state and the result ids of its exit codes, defined
// beneath every stage: each stage links with the stages below it alone.
#include "updt_run.h"

extern "C" {

const char *const gResultIds[UPDT_RESULT_IDS] = {
    "upgrade_success",      // 0
    "error_dirop",          // 1
    "error_dirop",          // 2
    "error_dirop",          // 3
    "error_bootmediaop",    // 4
    "error_bootmediaop",    // 5
    "error_read_ver",       // 6
    "error_read_patch_ver", // 7
    "error_read_mod",       // 8
    "error_read_patch_mod", // 9
    "error_version",        // 10
    "error_model",          // 11
    "error_company",        // 12
    "error_patch",          // 13
    "error_update_unknown", // 14
    "error_update_unknown", // 15
    "error_update_unknown", // 16
    "error_update_unknown", // 17
    "error_update_unknown", // 18
    "error_update_unknown", // 19
    "error_update_unknown", // 20
    "error_update_unknown", // 21
    "error_update_unknown", // 22
    "error_memory",         // 23
    "error_reboot",         // 24
};

char gszPatchDir[256];
int gGroupUpdate = 0;
int gIsBantam = 0;
int gNoInitrd = 0;
int gUseMtdBuffer = 1;
int gFixFisDir = 0;
char gszUpgradeVolume[32] = UPDT_DEFAULT_VOLUME;

PARTDEV gPartDevTable[UPDT_TABLE_MAX];
PATCHINFO gPatchInfo[UPDT_TABLE_MAX];
int gPatchCount;
char gszDevMtdPartition[16];
uint32_t gEraseBlockSize;
uint64_t gProgressTotal;
uint64_t gProgressDone;

}  // extern "C"
