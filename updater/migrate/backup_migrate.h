// The steps that carry the old firmware's backup settings over: the USB
// backup keys become the local set "MyBackupSet" with its crontab job, and
// every network set backs up the share of its own name.  Failures are
// logged and end the step; only shares that cannot be listed stop the
// update, as the set would be written without them for good.
#ifndef UPDT_BACKUP_MIGRATE_H
#define UPDT_BACKUP_MIGRATE_H

// 0, or -1 when the normal shares were to be listed and could not be:
// nothing written, the old keys and job kept, the reason in the message
// file (the update must not go on).
int UpdateUsbBackupConfig(void);
void UpdateNetBackupConfig(void);
// Moves each network set folder's configbackup.dss into its @app folder.
void MoveNetBackupConfigBackup(void);

#endif
