/* One run of the updater: its exit codes and their result ids, and the
 * state every stage shares (defined in run_state.cpp, beneath them all, so
 * that each stage links with only the stages below it). */
#ifndef UPDT_RUN_H
#define UPDT_RUN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exit codes of one run (4, 5 and 11 are not returned). */
#define UPDT_OK                  0
#define UPDT_ERR_OPEN_CWD        1    /* the current folder cannot be opened */
#define UPDT_ERR_RETURN_CWD      2    /* returning to it at exit failed */
#define UPDT_ERR_CHDIR           3    /* the package folder cannot be entered */
#define UPDT_ERR_READ_VER        6
#define UPDT_ERR_READ_PATCH_VER  7
#define UPDT_ERR_READ_MOD        8
#define UPDT_ERR_READ_PATCH_MOD  9
#define UPDT_ERR_VERSION         10
#define UPDT_ERR_COMPANY         12
#define UPDT_ERR_PATCH           13
#define UPDT_ERR_SHARE_LIST      14   /* the shares cannot be listed for the USB backup set */
#define UPDT_ERR_BACKUP          15
#define UPDT_ERR_SPACE           16   /* also: no memory for the flash directory */
#define UPDT_ERR_CONFIG          17
#define UPDT_ERR_PARTITION_INFO  18
#define UPDT_ERR_PATCH_INFO      19
#define UPDT_ERR_FLASH_WRITE     20   /* also: the flash-directory repair */
#define UPDT_ERR_FTP_PORTS       21
#define UPDT_ERR_DEFAULTFS       22
#define UPDT_ERR_MTD_BUFFER      23
#define UPDT_ERR_REBOOT          24
#define UPDT_ERR_OPTION          (-1)

#define UPDT_RESULT_IDS          25

#define UPDT_DEFAULT_VOLUME      "/volume1"
#define UPDT_VOLUME_PATCH_DIR    "upd@te"
#define UPDT_UPGRADE_FILE        "hda1.tgz"
#define UPDT_UPGRADE_TARGET      "VexaUpgrade.tar.gz"
#define UPDT_UPTIME_LIMIT        300   /* seconds since boot, old builds */

#define UPDT_MSG_MTD_BUFFER "Please reboot the system and upgrade immediately."
#define UPDT_MSG_REBOOT     "To perform upgrade task, you have to REBOOT your Vexabox first."
#define UPDT_MSG_SHARE_LIST "The shared folders could not be listed to carry the USB backup settings over. Please try the update again."

/* Result id of each exit code 0 to 24. */
extern const char *const gResultIds[UPDT_RESULT_IDS];

/* The run's shared state.  The driver sets it up from the options, the
 * model and the package; the stages below read it. */
extern char gszPatchDir[256];    /* the package folder, absolute; the current folder */
extern int gGroupUpdate;         /* option -g: no analysis, no backup */
extern int gIsBantam;            /* VEXAIsBantamModel answered non-zero */
extern int gNoInitrd;            /* "/initrd" does not exist */
extern int gUseMtdBuffer;        /* reserve and release the driver buffer */
extern int gFixFisDir;           /* repair the flash directory first */
extern char gszUpgradeVolume[32];

/* One pair of the partition-device table; a NULL name ends the table. */
typedef struct PARTDEV {
    const char *name;       /* partition name as in the flash directory */
    const char *device;     /* its MTD character device */
} PARTDEV;

/* One partition of the patch table; a NULL part ends the table. */
typedef struct PATCHINFO {
    const char *part;       /* partition name, as in the flash directory */
    const char *file;       /* its image file in the package folder */
    uint32_t start;         /* flash address; moved by the adjustment */
    uint32_t datalen;       /* image size, or the data length recorded now */
    uint32_t size;          /* partition size; changed by the adjustment */
    int balance;            /* spare erase blocks, negative when short */
    int nresize;            /* blocks gained (+) or given away (-) */
    int fneedupdate;        /* 1: the partition is to be written */
} PATCHINFO;

#define UPDT_TABLE_MAX       9        /* working tables incl. their end */

/* The working partition tables of the model, the patch table the flash
 * stage fills and the roll-back reads, and the write's progress. */
extern PARTDEV gPartDevTable[UPDT_TABLE_MAX];
extern PATCHINFO gPatchInfo[UPDT_TABLE_MAX];
extern int gPatchCount;
extern char gszDevMtdPartition[16];
extern uint32_t gEraseBlockSize;
extern uint64_t gProgressTotal;
extern uint64_t gProgressDone;

#ifdef __cplusplus
}
#endif

#endif
