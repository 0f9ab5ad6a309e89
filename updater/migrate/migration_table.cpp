// The migration table and the two loops over it.
#include "migration_table.h"

#include <new>

#include "account_lines.h"
#include "backup_migrate.h"
#include "base/err/err_log.h"
#include "migrate_flags.h"
#include "migrate_steps.h"
#include "updt_accounts.h"
#include "updt_patch.h"
#include "updt_preflash.h"
#include "updt_run.h"

// The rows' flags, defined with the table and in its order (gFixFisDir is
// the run's, updt_run.h): the analysis sets them from the rows' builds
// (setFlags), the rows read them.
extern "C" {

// Every flag starts at 0, so a row runs only once setFlags has ORed in its bits; gPhotoDbUpdates
// is shared by two rows that use different bits.
int gFixFtpPortRange = 0;
int gUpdateRsyncdConf = 0;
int gUpdateRsyncdSecrets = 0;
int gUpdateSmmspGroup = 0;
int gUpdateUsbBackup = 0;
int gUpdateNetBackup = 0;
int gUpdateCodepage = 0;
int gChmodPhotoEaDir = 0;
int gPhotoDbUpdates = 0;
int gDropMediaDb = 0;
int gDumpPgsqlDbs = 0;
int gRemoveRcAtalk = 0;
int gRemovePapdConf = 0;
int gAddFtpAccounts = 0;
int gRemoveEtcProfile = 0;
int gRemoveJumboFrameScript = 0;
int gSaveWriteable = 0;  // set by the analysis: old builds of models with "/writeable"
int gConvertMTUValue = 0;
int gMoveMTUValue = 0;
int gRewritePasswdHomes = 0;
int gRewriteUserConf = 0;
int gAddMailAccounts = 0;

}  // extern "C"

namespace updt::migrate {

namespace {

// A result below 0 from the recovery call fails the row; since the row sits before the write with
// a fail code, runStage returns UPDT_ERR_FLASH_WRITE at once.
int repairFlashDirectory(const Step &)
{
    if (RecoverFISDirTable_Q80ZPlus_V284() < 0) {
        VRAL_LOG_CALL("main", "fail to recover the flash directory");
        return -1;
    }
    return 0;
}

// Passes the call's result straight through; a negative one ends the before-write stage with
// UPDT_ERR_FTP_PORTS.
int capFtpPortRange(const Step &)
{
    return UpdateFTPPassivePortRange();
}

// Steps that log their own failures and never stop the run.
template <void (*Fn)()>
int logsItsFailures(const Step &)
{
    // Fn returns nothing, so the row always reports 0 and never fails, whatever fail code it
    // carries.
    Fn();
    return 0;
}

// Steps that report their result; the row's code says whether it counts.
template <int (*Fn)()>
int reports(const Step &)
{
    // A negative result counts only when the row's fail code is nonzero; with 0 it is ignored.
    return Fn();
}

// Fills two fields of a Step, the flag's address and its name as a string; rows without a flag
// write nullptr and "" themselves.
#define FLAG(f) &f, #f

constexpr Stage kBefore = Stage::BeforeWrite;
constexpr Stage kPhoto = Stage::PhotoFolders;
constexpr Stage kDb = Stage::Databases;
constexpr Stage kAfter = Stage::AfterWrite;

// In the order they run.  The steps after the write that must succeed
// (required) end the run with code 17 after all of them have run.
const Step kSteps[] = {
    {"RecoverFISDirTable_Q80ZPlus_V284", FLAG(gFixFisDir), kNotByBuild, kNotByBuild, 1, kBefore,
     UPDT_ERR_FLASH_WRITE, repairFlashDirectory},
    {"UpdateFTPPassivePortRange", FLAG(gFixFtpPortRange), kAnyBuild, 659, 1, kBefore, UPDT_ERR_FTP_PORTS,
     capFtpPortRange},
    {"UpdateRsyncdConf", FLAG(gUpdateRsyncdConf), kAnyBuild, 483, 1, kBefore, 0, logsItsFailures<UpdateRsyncdConf>},
    {"CheckAndUpdateRsyncdSecrets", FLAG(gUpdateRsyncdSecrets), kAnyBuild, 552, 1, kBefore, 0,
     logsItsFailures<CheckAndUpdateRsyncdSecrets>},
    {"CheckAndUpdateSmmspGroup", FLAG(gUpdateSmmspGroup), kAnyBuild, 555, 1, kBefore, 0,
     logsItsFailures<CheckAndUpdateSmmspGroup>},
    {"UpdateUsbBackupConfig", FLAG(gUpdateUsbBackup), kAnyBuild, 681, 1, kBefore, UPDT_ERR_SHARE_LIST,
     reports<UpdateUsbBackupConfig>},
    {"UpdateNetBackupConfig", FLAG(gUpdateNetBackup), kAnyBuild, 770, 1, kBefore, 0,
     logsItsFailures<UpdateNetBackupConfig>},
    {"UpdateCodepageConfig", FLAG(gUpdateCodepage), kAnyBuild, 807, 1, kBefore, 0,
     logsItsFailures<UpdateCodepageConfig>},

    {"ChmodPhotoEaDir", FLAG(gChmodPhotoEaDir), kAnyBuild, 702, 1, kPhoto, 0, chmodPhotoEaDir},
    {"UpdatePhotoDbColumns", FLAG(gPhotoDbUpdates), 401, 424, UPDT_PHOTO_DB_COLUMNS, kDb, 0, updatePhotoDbColumns},
    {"UpdatePhotoDbVideoTables", FLAG(gPhotoDbUpdates), 401, 481, UPDT_PHOTO_DB_VIDEO, kDb, 0,
     updatePhotoDbVideoTables},
    {"DropMediaDb", FLAG(gDropMediaDb), kAnyBuild, 620, 1, kDb, 0, dropMediaDb},
    {"DumpPgsqlDbs", FLAG(gDumpPgsqlDbs), kAnyBuild, 537, 1, kDb, 0, dumpPgsqlDbs},
    {"ReindexMedia", nullptr, "", kNotByBuild, kNotByBuild, 1, kDb, 0, reindexMedia},
    {"RemoveRcAtalk", FLAG(gRemoveRcAtalk), kAnyBuild, 107, 1, kAfter, UPDT_ERR_CONFIG, removeRcAtalk},
    {"RemovePapdConf", FLAG(gRemovePapdConf), kAnyBuild, 210, 1, kAfter, UPDT_ERR_CONFIG, removePapdConf},
    {"AddFtpAccounts", FLAG(gAddFtpAccounts), kAnyBuild, 229, 1, kAfter, UPDT_ERR_CONFIG, reports<AddFtpAccounts>},
    {"RemoveEtcProfile", FLAG(gRemoveEtcProfile), kAnyBuild, 250, 1, kAfter, UPDT_ERR_CONFIG,
     removeEtcProfile},
    {"RemoveJumboFrameScript", FLAG(gRemoveJumboFrameScript), kAnyBuild, 251, 1, kAfter, UPDT_ERR_CONFIG,
     removeJumboFrameScript},
    {"RemoveManutilConf", nullptr, "", kNotByBuild, kNotByBuild, 1, kAfter, UPDT_ERR_CONFIG, removeManutilConf},
    {"SaveWriteable", FLAG(gSaveWriteable), kNotByBuild, kNotByBuild, 1, kAfter, UPDT_ERR_CONFIG, saveWriteable},
    {"RemovePhpIni", nullptr, "", kNotByBuild, kNotByBuild, 1, kAfter, 0, removePhpIni},
    {"CleanCrontab", nullptr, "", kNotByBuild, kNotByBuild, 1, kAfter, 0, cleanCrontab},
    {"ConvertMTUValue", FLAG(gConvertMTUValue), kAnyBuild, 308, 1, kAfter, 0, convertMTUValue},
    {"MoveMTUValue", FLAG(gMoveMTUValue), kAnyBuild, 547, 1, kAfter, 0, moveMTUValue},
    {"RewritePasswdHomes", FLAG(gRewritePasswdHomes), kAnyBuild, 770, 1, kAfter, 0, reports<RewritePasswdHomes>},
    {"RewriteUserConf", FLAG(gRewriteUserConf), kAnyBuild, 770, 1, kAfter, 0, reports<RewriteUserConf>},
    {"AddMailAccounts", FLAG(gAddMailAccounts), kAnyBuild, 775, 1, kAfter, 0, reports<AddMailAccounts>},
};

#undef FLAG

// Set by runStage when a counted step fails in the after-write stage, and cleared when that stage
// starts.
bool gFlashGoesBack = false;

// A row without a flag is always selected. Example: gPhotoDbUpdates 0x2 selects the video-table
// row (bits 0x2) but not the columns row (bits 0x1).
bool selected(const Step &s)
{
    return s.flag == nullptr || (*s.flag & s.bits) != 0;
}

}  // namespace

// The whole table, in the order the stages walk it.
std::span<const Step> steps()
{
    return kSteps;
}

// Only ORs bits in, never clears them, and skips rows whose lastBuild is kNotByBuild. Example:
// build 410 falls within 401..424 and 401..481, so gPhotoDbUpdates becomes 0x1 | 0x2 = 0x3.
void setFlags(std::span<const Step> table, int build)
{
    for (const Step &s : table) {
        if (s.flag != nullptr && s.lastBuild != kNotByBuild && build >= s.firstBuild && build <= s.lastBuild)
            *s.flag |= s.bits;
    }
}

// The same walk with no row excluded.
int runStage(std::span<const Step> table, Stage stage)
{
    return runStage(table, stage, nullptr);
}

// Runs the stage's selected rows in table order; skip, when given, lets the caller leave out
// further rows.
int runStage(std::span<const Step> table, Stage stage, bool (*skip)(const Step &step))
{
    int code = 0;
    if (stage == Stage::AfterWrite)
        gFlashGoesBack = false;
    for (const Step &s : table) {
        if (s.stage != stage || !selected(s) || (skip != nullptr && skip(s)))
            continue;
        // Starts at -1 so a step cut short by bad_alloc counts as failed.
        int rc = -1;
        try {
            rc = s.run(s);
        } catch (const std::bad_alloc &) {
            // A step cut short counts as failed; the stage goes on as after
            // any failure of that step.
            VRAL_LOG_CALL("main", "%s failed: out of memory", s.name);
        }
        // Success, or a row with fail code 0, has no effect on the stage's result.
        if (rc >= 0 || s.failCode == 0)
            continue;
        // Before the write, the first counted failure stops the stage, and the remaining rows
        // never run.
        if (stage == Stage::BeforeWrite)
            return s.failCode;
        // Later stages keep the first failing row's code and still run every remaining row.
        if (code == 0)
            code = s.failCode;
        // In the after-write stage, a counted failure sets the flag, which saveWriteable reads
        // before removing /etc/rc and /etc/fstab; only failures in rows ahead of it are seen. In
        // the photo and database stages, this assignment clears the flag.
        gFlashGoesBack = stage == Stage::AfterWrite;
    }
    return code;
}

bool FlashGoesBack()
{
    return gFlashGoesBack;
}

// Logs the skip and returns 0, so the row never fails its stage.
int notAvailable(const Step &step)
{
    VRAL_LOG_CALL("main", "%s is not available in this updater, skipped", step.name);
    return 0;
}

}  // namespace updt::migrate
