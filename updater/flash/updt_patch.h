/* The flash patch engine: partition tables, the patch table, the flash
 * write with its backup and roll-back, and the flash-directory repair.
 * The working tables and the progress are the run's state (updt_run.h). */
#ifndef UPDT_PATCH_H
#define UPDT_PATCH_H

#include <stdint.h>

#include "services/mtd/vexa_mtd.h"
#include "updt_run.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_NORMAL_COUNT    8
#define UPDT_BANTAM_COUNT    6
#define UPDT_BACKUP_DIR      "b@ckup"
#define UPDT_BACKUP_PREFIX   "mtd_"
#define UPDT_FIS_IMAGE_SIZE  1536
#define UPDT_ATTEMPTS        3
#define UPDT_COPY_CHUNK      16384
#define UPDT_VERIFY_CHUNK    8192

/* Partitions the stages name: the flash directory and the boot loader's
 * configuration (both fixed in size; the lock leaves them alone). */
#define UPDT_FIS_DIR_PART     "FIS Directory"
#define UPDT_BOOT_CONFIG_PART "RedBoot Config"

/* Built-in variants, copied into the working tables by the driver. */
extern const PATCHINFO gPatchInfoNormal[UPDT_NORMAL_COUNT];
extern const PARTDEV gPartDevNormal[UPDT_NORMAL_COUNT + 1];
extern const PATCHINFO gPatchInfoBantam[UPDT_BANTAM_COUNT];
extern const PARTDEV gPartDevBantam[UPDT_BANTAM_COUNT + 1];

extern const unsigned char gFisImageQ80ZPlus[UPDT_FIS_IMAGE_SIZE];

/* Copies the built-in variant (bantam non-zero: six partitions) into the
 * working tables and sets gPatchCount and gszDevMtdPartition. */
void UPDTSelectPartitionTables(int bantam);

/* Device of the first pair named part (ignoring case); NULL. */
const char *SzUPDTGetDeviceByName(const char *part);
/* Index of the first of count entries named name (ignoring case); -1. */
int GetIdxByName(const char *name, FISDIRENTRY *directory, int count);
/* Fills gPatchInfo from the directory and the package folder; 0 or -1. */
int UPDTInitPatchInfo(FISDIRENTRY *directory, int count);
/* 1 when any of the first count entries has a negative balance, else 0. */
int UPDTNeedResize(PATCHINFO *table, int count);
/* 1 for "vexacfg", "vendor", the boot configuration and the directory. */
int IsFixedPartition(const char *part);
/* Moves erase blocks to the short partitions and shifts those behind;
 * 0, or -1 when no donor is left or a fixed partition is short. */
int ErrUPDTAdjustPartitionSize(PATCHINFO *table, int count);
/* Checks a moved layout against the directory it came from: every
 * partition block-aligned, inside the directory's flash span, no two
 * overlapping, each large enough for its data.  0 or -1. */
int UPDTCheckLayout(const PATCHINFO *table, int count, const FISDIRENTRY *directory, int entries);
/* Checks the directory as read: every partition block-aligned, inside the
 * flash up to the end of the directory partition, no two overlapping, no
 * name listed twice.  0 or -1. */
int UPDTCheckDirectory(const FISDIRENTRY *directory, int entries);

/* Copies every directory entry's partition into a new "b@ckup" (root's,
 * 0700, held open for the write and the roll-back; one of an earlier run is
 * renamed "b@ckup.<n>", never removed) and reads each copy back against
 * its device; 0 or -1. */
int UPDTBackupOldPartition(FISDIRENTRY *directory, int count);
/* Renames a "b@ckup" of an earlier run in the package folder (the current
 * folder) to the first free "b@ckup.<n>" and logs where; every road of a
 * run does so first.  0 (also when there is none) or -1: it stays. */
int UPDTKeepEarlierBackup(void);
/* 1 when "b@ckup" in the package folder is the folder this run made, the
 * only one the run may remove; else 0. */
int UPDTBackupIsOwn(void);
/* Removes what this run put in "b@ckup": each copy it made, through the
 * folder it holds, then the name in the package folder when it still
 * stands for that folder, emptied (never a folder swapped in, never by a
 * path through the package folder).  0 when all of it went, or when the
 * run made no folder; -1 when anything was left (logged). */
int UPDTRemoveBackup(void);
/* Writes, verifies and records every marked partition; 0 or -1. */
int UPDTDoPatch(FISDIRENTRY *directory, int count);
/* Copies exactly length bytes of source onto device; 0 or -1 (also when
 * the source ends early). */
int UPDTCopyFile(const char *source, const char *device, uint64_t length, int chunk);
/* 0 when the first length bytes of device equal those of source; -1. */
int UPDTVerifyFile(const char *source, const char *device, uint64_t length, int chunk);
/* Restores every marked partition and its entry from "b@ckup" (the
 * directory as read before the write).  Goes on after a failed partition
 * and returns -1 when any failed; 0 at once when the write never reached
 * the flash.  After -1 "b@ckup" must be kept: it holds the only copies. */
int UPDTRollBack(FISDIRENTRY *directory, int count);
/* 1 once UPDTDoPatch has issued its first flash operation, else 0. */
int UPDTFlashTouched(void);

/* Rewrites the directory partition from the built-in image; 0 or -1. */
int RecoverFISDirTable_Q80ZPlus_V284(void);

/* Lock (1) or unlock (other) every partition but the directory and the
 * boot loader's configuration; 0 or -1 at the first failure. */
int UPDTLockAll(int mode);
int UPDTLockAllPartitions(void);
int UPDTUnlockAllPartitions(void);

#ifdef __cplusplus
}
#endif

#endif
