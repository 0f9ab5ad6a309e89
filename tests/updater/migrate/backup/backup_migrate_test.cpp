// The backup-setting steps inside an appliance root: the old USB backup
// keys as the local set "MyBackupSet" with its crontab job, and the network
// sets with their configuration backups.
#include "backup_migrate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "backup_fixture.h"
#include "crond_standin.h"
#include "cron_reader.h"
#include "root_probe.h"
#include "test_tmp.h"

namespace {

using vexatest::probe::say;
using Lines = std::vector<std::string>;
using backuptest::Keys;
using backuptest::parseSections;
using backuptest::Sections;

// Operations: crond, hups, umask OCTAL, usb, net, mode PATH.
int probe(std::vector<std::string> ops)
{
    vexatest::CrondStandIn crond;
    // Words run strictly in order, so "umask" must come before the step whose files it shapes. A
    // word that takes an argument consumes the next element through at(++i), which throws when the
    // argument is missing.
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i] == "crond") {
            // A daemon that cannot start ends the probe with 91 and skips every later word.
            if (!crond.start(CRONDSTUB_PATH))
                return 91;
        } else if (ops[i] == "hups") {
            // Prints "hups N". The tests expect 2 when the crontab was rewritten and 0 when it was
            // left alone.
            say(crond.hups());
        } else if (ops[i] == "umask") {
            // The argument is read in base 8. For example, "022" becomes 18, which is umask 022,
            // so a file created with 0666 ends up 0644.
            umask(static_cast<mode_t>(strtol(ops.at(++i).c_str(), nullptr, 8)));
        } else if (ops[i] == "usb") {
            // The return value is dropped here. "usbrc" runs the same step and prints it, as in
            // "usb -1".
            UpdateUsbBackupConfig();
        } else if (ops[i] == "usbrc") {
            say("usb " + std::to_string(UpdateUsbBackupConfig()));
        } else if (ops[i] == "net") {
            UpdateNetBackupConfig();
        } else if (ops[i] == "mode") {
            struct stat st { };
            const std::string path = ops.at(++i);
            // Masking with 07777 drops the file-type bits, so 0644 prints as "mode 420". lstat
            // reports a link itself rather than its target, and a missing path prints -1.
            say("mode " + std::to_string(lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : -1));
        } else {
            // Any unknown word stops the probe with 92.
            return 92;
        }
    }
    // 0 means every word ran.
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

constexpr char kInfoHead[] = "unique=\"vexa_test\"\n# usbbkpid=\"comment\"\n";
// kInfoHead carries a commented-out usbbkpid line. Because the expected file after migration is
// head plus tail, that comment must survive while the real USB keys go.
constexpr char kInfoTail[] = "defaultfs=\"ext3\"\n";
// The old and new jobs share the schedule fields "30 3 * * 1,3,5". Only the command differs.
constexpr char kOldLine[] = "30\t3\t*\t*\t1,3,5\troot\t/usr/vexa/bin/vexausbbkp";
constexpr char kNewLine[] = "30\t3\t*\t*\t1,3,5\troot\t/usr/vexa/bin/vexalocalbkp -a \"MyBackupSet\"";
constexpr char kTabHead[] = "# system crontab\n0\t1\t*\t*\t*\troot\t/usr/sbin/ntpdate -b pool\n";
// The tail ends with no newline and holds a CRLF line, so moving the job must append "\n" before
// the new line rather than assume a line ending.
constexpr char kTabTail[] = "5\t4\t*\t*\t*\troot\t/bin/cleanup\r\n0\t0\t1\t*\t*\troot\t/bin/last";

class BackupMigrateRoot : public ::testing::Test {
protected:
    approot::Appliance app{"bkpmig"};

    // The default state has maxshares 256, USB keys with a dated id and result "ok", and a crontab
    // holding the old job between head and tail.
    void SetUp() override
    {
        app.mkdir("/var/run");
        // Every process run in the root loads this library.
        app.setEnv("LD_PRELOAD", CRONDSYNC_PATH);
        backuptest::writeShares(app);
        defaults("maxshares=\"256\"\n");
        info("usbbkpshares=\"\"\nusbbkpid=\"20070315093000-A1B2\"\nusbbkpresult=\"ok\"\n");
        crontab(std::string(kOldLine) + "\n");
    }
    // The factory defaults always begin with the same unique key, followed by the case's keys.
    void defaults(const std::string &keys)
    {
        app.writeFile("/etc.defaults/vexainfo.conf", "unique=\"vexa_test\"\n" + keys);
    }
    // The USB keys are placed between head and tail, so their removal can be checked by comparing
    // the file with head plus tail.
    void info(const std::string &usbKeys) { app.writeFile("/etc/vexainfo.conf", kInfoHead + usbKeys + kInfoTail); }
    void crontab(const std::string &middle) { app.writeFile("/etc/crontab", kTabHead + middle + kTabTail); }

    Lines run(const Lines &ops) { return vexatest::probe::run(app, ops); }
    // Expects exactly one section, named MyBackupSet. When there is none it returns no keys, and
    // the EXPECTs above have already recorded the failure.
    Keys localSet()
    {
        const Sections s = parseSections(app.readFile("/etc/vexalocalbkp.conf"));
        EXPECT_EQ(s.size(), 1u);
        EXPECT_EQ(s.empty() ? "" : s[0].first, "MyBackupSet");
        return s.empty() ? Keys{} : s[0].second;
    }
    // A substring match over every syslog message, so callers pass only part of a message.
    bool logged(const std::string &part) const
    {
        for (const std::string &m : app.syslog()) {
            if (m.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(BackupMigrateRoot, UsbKeysBecomeTheLocalSetAndTheJobMoves)
{
    // umask 022 makes the new set file 0644, which prints as "mode 420". "hups 2" shows the daemon
    // was signalled after the crontab changed.
    EXPECT_EQ(run({"crond", "umask", "022", "usb", "hups", "mode", "/etc/vexalocalbkp.conf"}),
              (Lines{"hups 2", "mode 420"}));
    // The first 15 characters are exactly "\n[MyBackupSet]\n": 1 + 13 + 1.
    EXPECT_EQ(app.readFile("/etc/vexalocalbkp.conf").substr(0, 15), "\n[MyBackupSet]\n");
    // last_bkp_time is cut from the id "20070315093000-A1B2": digits 0–3 give the year, 4–5 the
    // month, 6–7 the day, 8–9 and 10–11 the hour and minute, giving 2007/03/15 09:30 with the
    // seconds dropped. The empty usbbkpshares yields the full share list.
    EXPECT_EQ(localSet(), (Keys{{"dest_type", "usbbkp"},
                                {"incrbkp", "0"},
                                {"dest_id", "20070315093000-A1B2"},
                                {"dest_share", "usbbackup"},
                                {"bkp_shares", "music,photo"},
                                {"bkp_apps", ""},
                                {"last_bkp_time", "2007/03/15 09:30"},
                                {"last_bkp_result", "ok"}}));
    // The migrated USB keys are removed, and the commented usbbkpid line stays.
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), std::string(kInfoHead) + kInfoTail);
    // The old line leaves the middle, and the new job goes after the tail.
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTabHead) + kTabTail + "\n" + kNewLine + "\n");
}

// A commented-out copy of the old job is no job: the one cron runs moves,
// and cron reads every other line as before.
TEST_F(BackupMigrateRoot, CommentedOldJobIsNotTheJob)
{
    // A tab-indented comment that holds the old command. The step must tell it from the live line.
    const std::string comment = "\t# 0\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexausbbkp\n";
    crontab(comment + kOldLine + "\n");
    // The expected result is built from cron's own reading: remove the old job's reading, then add
    // the new job's.
    std::vector<std::string> expected = vexatest::cronReading(app.readFile("/etc/crontab"));
    expected.erase(std::find(expected.begin(), expected.end(), vexatest::cronReading(kOldLine).at(0)));
    expected.push_back(vexatest::cronReading(kNewLine).at(0));
    EXPECT_EQ(run({"crond", "usb", "hups"}), Lines{"hups 2"});
    EXPECT_EQ(vexatest::cronReading(app.readFile("/etc/crontab")), expected);
    // The comment keeps its place while only the live line is moved.
    EXPECT_EQ(app.readFile("/etc/crontab"), kTabHead + comment + kTabTail + "\n" + kNewLine + "\n");
}

struct UsbCase {
    const char *name;
    const char *defaults;  // keys of the factory defaults
    const char *usbKeys;   // the USB keys of vexainfo.conf
    // Only the listed keys are compared. An empty list means the step writes no set and leaves the
    // USB keys in place.
    Keys set;              // keys that differ from the ones above; empty: no set written
};

void PrintTo(const UsbCase &c, std::ostream *os)
{
    *os << c.name;
}

class UsbKeys : public BackupMigrateRoot, public ::testing::WithParamInterface<UsbCase> { };

TEST_P(UsbKeys, GiveTheSet)
{
    const UsbCase &c = GetParam();
    defaults(c.defaults);
    info(c.usbKeys);
    // An empty middle gives a crontab without the old job, so these cases check only the set and
    // the keys.
    crontab("");
    run({"usb"});
    // With no set written, the USB keys must stay untouched and the key-read failure must be
    // logged.
    if (c.set.empty()) {
        EXPECT_FALSE(app.exists("/etc/vexalocalbkp.conf"));
        EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), kInfoHead + std::string(c.usbKeys) + kInfoTail);
        EXPECT_TRUE(logged("VRALFileGetKeyValue() failed!!"));
        return;
    }
    Keys got = localSet();
    for (const auto &[k, v] : c.set)
        EXPECT_EQ(got[k], v) << k;
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), std::string(kInfoHead) + kInfoTail);
}

// Worked cases. An id that is not digits gives "0000/00/00 00:00". An empty id gives an empty
// time. When maxshares is missing, zero or negative, a given list yields no set, while an empty
// list falls back to the full one. A huge maxshares keeps the list "a,b", and an id that is too
// long yields no set.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbKeys,
    ::testing::Values(
        UsbCase{.name = "id_empty",
                .defaults = "maxshares=\"8\"\n",
                .usbKeys = "usbbkpshares=\"music\"\nusbbkpid=\"\"\nusbbkpresult=\"\"\n",
                .set = {{"dest_id", ""}, {"last_bkp_time", ""}, {"bkp_shares", "music"}}},
        UsbCase{.name = "id_not_digits",
                .defaults = "maxshares=\"8\"\n",
                .usbKeys = "usbbkpid=\"ABCD-1\"\nusbbkpresult=\"fail\"\n",
                .set = {{"dest_id", "ABCD-1"}, {"last_bkp_time", "0000/00/00 00:00"}, {"last_bkp_result", "fail"}}},
        UsbCase{.name = "id_time_and_dash",
                .defaults = "maxshares=\"8\"\n",
                .usbKeys = "usbbkpid=\"19991231235959-Z\"\n",
                .set = {{"dest_id", "19991231235959-Z"}, {"last_bkp_time", "1999/12/31 23:59"}}},
        UsbCase{.name = "maxshares_missing_no_list",
                .defaults = "",
                .usbKeys = "usbbkpid=\"x\"\n",
                .set = {{"bkp_shares", "music,photo"}}},
        UsbCase{.name = "maxshares_missing_list", .defaults = "", .usbKeys = "usbbkpshares=\"a,b\"\n", .set = {}},
        UsbCase{.name = "maxshares_0_no_list",
                .defaults = "maxshares=\"0\"\n",
                .usbKeys = "usbbkpshares=\"\"\n",
                .set = {{"bkp_shares", "music,photo"}}},
        UsbCase{
            .name = "maxshares_0_list", .defaults = "maxshares=\"0\"\n", .usbKeys = "usbbkpshares=\"a\"\n", .set = {}},
        UsbCase{.name = "maxshares_negative_no_list",
                .defaults = "maxshares=\"-1\"\n",
                .usbKeys = "usbbkpresult=\"ok\"\n",
                .set = {{"bkp_shares", "music,photo"}}},
        UsbCase{.name = "maxshares_negative_list",
                .defaults = "maxshares=\"-1\"\n",
                .usbKeys = "usbbkpshares=\"a\"\n",
                .set = {}},
        UsbCase{.name = "maxshares_huge_no_list",
                .defaults = "maxshares=\"99999999999\"\n",
                .usbKeys = "usbbkpid=\"20070315093000-A1B2\"\n",
                .set = {{"bkp_shares", "music,photo"}}},
        UsbCase{.name = "maxshares_huge_list",
                .defaults = "maxshares=\"99999999999\"\n",
                .usbKeys = "usbbkpshares=\"a,b\"\n",
                .set = {{"bkp_shares", "a,b"}}},
        UsbCase{.name = "id_too_long",
                .defaults = "maxshares=\"8\"\n",
                .usbKeys = "usbbkpid=\"20070315093000-A1B2C3D4E5F6G7\"\n",
                .set = {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BackupMigrateRoot, WithoutNormalSharesTheListIsEmpty)
{
    // Only a USB share remains, so joining the normal shares gives an empty list, which is written
    // and logged.
    backuptest::writeShares(app, "[global]\n\tworkgroup = W\n[usbshare1]\n\tpath = /volumeUSB1/usbshare\n");
    run({"usb"});
    EXPECT_EQ(localSet().at("bkp_shares"), "");
    EXPECT_TRUE(logged("VRALStrJoin() failed!!"));
}

// Ways another user (or a broken system) keeps the normal shares from
// being listed.  An empty list would be written for good: the step fails
// instead, writes nothing and keeps the old keys and job for a retry.
struct Unlisted {
    const char *name;
    // Runs as shell text just before the probe, in the same shell, so anything it starts is still
    // running during the step.
    std::string before;       // root's shell text before the step, in the same root
    bool messageFits = true;  // "/tmp" has room for the message file
};

void PrintTo(const Unlisted &c, std::ostream *os)
{
    *os << c.name;
}

class UnlistedShares : public BackupMigrateRoot, public ::testing::WithParamInterface<Unlisted> { };

TEST_P(UnlistedShares, FailTheStepAndKeepEverything)
{
    const Unlisted &c = GetParam();
    const std::string infoBefore = app.readFile("/etc/vexainfo.conf");
    const std::string tabBefore = app.readFile("/etc/crontab");
    // The probe runs last in the shell, so its status is the shell's. Setup lines exit with 90 or
    // 91 when they fail.
    const approot::RunResult r =
        app.run({"/bin/sh", "-c", c.before + "\n" + vexatest::probe::command() + " crond usbrc hups"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // "usb -1" is the step's failure code. "hups 0" shows crond was never signalled, since the
    // crontab was not rewritten.
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"usb -1", "hups 0"})) << r.err << r.out;
    EXPECT_FALSE(app.exists("/etc/vexalocalbkp.conf"));
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), infoBefore);
    EXPECT_EQ(app.readFile("/etc/crontab"), tabBefore);
    EXPECT_TRUE(logged("Fail to enum local shares!!"));
    EXPECT_TRUE(logged("the shares cannot be listed: the USB backup settings stay for a later update"));
    // When "/tmp" is full the message file cannot be written, so it is checked only when it fits.
    if (c.messageFits) {
        EXPECT_EQ(app.readFile("/tmp/update.message"),
                  "extramsg=\"The shared folders could not be listed to carry the USB backup settings over. Please "
                  "try the update again.\"\n");
    }
}

// In the lock case, two fifos give a handshake. The background user takes the lock and then writes
// to /tmp/held, so "read" returns only once the lock is held. "cat /tmp/never" then blocks,
// keeping the lock held through the step.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnlistedShares,
    ::testing::Values(
        // The lock file is open to all, as the lock table makes it: the
        // user holds it through the step.
        Unlisted{.name = "lock_held_by_another_user",
                 .before = "mkdir -p /tmp/lock && : >/tmp/lock/lock_smb && chmod 666 /tmp/lock/lock_smb && "
                           "mkfifo -m 666 /tmp/held /tmp/never || exit 90\n"
                           "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                           "'exec 9</tmp/lock/lock_smb; flock -x 9; echo held >/tmp/held; exec cat /tmp/never' & "
                           "read x </tmp/held"},
        Unlisted{.name = "share_cache_cannot_be_built", .before = "rm /usr/vexa/etc/private/smbpasswd"},
        Unlisted{.name = "no_share_configuration", .before = "rm /usr/vexa/etc/smb.conf"},
        // The user fills "/tmp" (a small one of this run's own) to its last
        // block: the share cache cannot be written.
        Unlisted{.name = "tmp_filled_by_another_user",
                 .before = "mount -t tmpfs -o size=256k,mode=1777 tmpfs /tmp || exit 90\n"
                           "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cat /dev/zero >/tmp/fill' "
                           "2>/dev/null\n"
                           "[ -s /tmp/fill ] || exit 91",
                 .messageFits = false}),
    [](const auto &info) { return std::string(info.param.name); });

// The set is still written and the USB keys removed, but the crontab stays byte for byte and crond
// gets no signal.
TEST_F(BackupMigrateRoot, RefusedScheduleKeepsTheOldLine)
{
    // weekday 7 alone reads as no day at all, which Set refuses
    const std::string old = "30\t3\t*\t*\t7\troot\t/usr/vexa/bin/vexausbbkp\n";
    crontab(old);
    EXPECT_EQ(run({"crond", "usb", "hups"}), Lines{"hups 0"});
    EXPECT_EQ(localSet().at("dest_id"), "20070315093000-A1B2");
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), std::string(kInfoHead) + kInfoTail);
    EXPECT_EQ(app.readFile("/etc/crontab"), kTabHead + old + kTabTail);
    EXPECT_TRUE(logged("VEXAScheduleSet() failed!!"));
}

TEST_F(BackupMigrateRoot, WithoutTheOldJobTheCrontabStays)
{
    crontab("");
    EXPECT_EQ(run({"crond", "usb", "hups"}), Lines{"hups 0"});
    EXPECT_EQ(localSet().at("last_bkp_result"), "ok");
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), std::string(kInfoHead) + kInfoTail);
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTabHead) + kTabTail);
}

// An existing local set leaves every file as it was. The only change outside "/tmp" allowed is
// crond's pid file.
TEST_F(BackupMigrateRoot, LocalSetsInUseAreLeftAlone)
{
    app.writeFile("/etc/vexalocalbkp.conf", "\n[Mine]\n\tdest_type=\"usb\"\n");
    EXPECT_EQ(run({"crond", "usb", "hups"}), Lines{"hups 0"});
    for (const approot::Change &c : backuptest::changesOutsideTmp(app))
        EXPECT_EQ(c.path, "/var/run/crond.pid");
}

// Nothing is written, and the keys and job stay for a retry.
TEST_F(BackupMigrateRoot, SetNotWrittenKeepsTheKeysAndTheJob)
{
    // a link to nowhere: the set file cannot be made without writing through it
    app.symlink("/nowhere/set.conf", "/etc/vexalocalbkp.conf");
    EXPECT_EQ(run({"crond", "usb", "hups"}), Lines{"hups 0"});
    for (const approot::Change &c : backuptest::changesOutsideTmp(app))
        EXPECT_EQ(c.path, "/var/run/crond.pid");
    EXPECT_TRUE(logged("VEXALocalBkpConfSetOne() failed!!"));
}

// "[empty]" has no keys at all, and "[a b]" has a name with a blank and its own incrbkp.
constexpr char kNetSets[] =
    "[office]\n\tbkp_server=\"srv\"\n\tbkp_shares=\"music,photo\"\n\tfuture_key=\"kept\"\n\tserver_pass=\"pw\"\n"
    "[empty]\n"
    "[a b]\n\tbkp_shares=\"\"\n\tincrbkp=\"3\"\n";

TEST_F(BackupMigrateRoot, NetworkSetsBackUpTheirOwnShare)
{
    app.writeFile("/etc/vexanetbkp.conf", kNetSets, 0600);
    // Each set's bkp_shares becomes the set's own name. Keys the step does not know, such as
    // future_key, are kept, and missing keys are added with the values below.
    run({"net"});
    const Sections s = parseSections(app.readFile("/etc/vexanetbkp.conf"));
    ASSERT_EQ(s.size(), 3u);
    const Keys ints = {{"last_bkp_status", "-1"}, {"ssh", "0"}, {"blockbkp", "0"}, {"server_type", "1"}};
    // Adds the numeric keys every set gains to a case's own keys.
    auto with = [&](Keys k) {
        k.insert(ints.begin(), ints.end());
        return k;
    };
    EXPECT_EQ(s[0].first, "office");
    EXPECT_EQ(s[0].second, with({{"bkp_server", "srv"},
                                 {"bkp_shares", "office"},
                                 {"future_key", "kept"},
                                 {"server_pass", "pw"},
                                 {"incrbkp", "0"},
                                 {"bkp_ip", ""},
                                 {"bkp_auth_user", ""},
                                 {"last_bkp_time", ""},
                                 {"bkp_module", ""},
                                 {"server_pass2", ""},
                                 {"bkp_apps", ""}}));
    EXPECT_EQ(s[1].first, "empty");
    EXPECT_EQ(s[1].second.at("bkp_shares"), "empty");
    EXPECT_EQ(s[2].first, "a b");
    EXPECT_EQ(s[2].second.at("bkp_shares"), "a b");
    // An incrbkp the set already has keeps its value of 3 instead of the default 0.
    EXPECT_EQ(s[2].second.at("incrbkp"), "3");
}

// Sets edited by hand: a comment holding "=", a quoted key with blanks,
// a line that opens no set, a line the set reader takes for a key, a
// bracketed name.  Every set is migrated; every hand line stays.
TEST_F(BackupMigrateRoot, HandEditedSetsAreMigratedKeepingTheirLines)
{
    app.writeFile("/etc/vexanetbkp.conf",
                  "[office]\n# set by admin=bob\n\tbkp_server=\"srv\"\n\t\" note \"=\"x\"\n\tbkp_shares=\"music\"\n"
                  "[Daily [NAS]]\n[junk\n\tbkp_ip=\"10.0.0.9\"\n\"incrbkp=\"\n\tbkp_shares=\"old\"\n"
                  "[home]\n\tbkp_shares=\"\"\n",
                  0600);
    run({"net"});
    const std::string text = app.readFile("/etc/vexanetbkp.conf");
    // Each section is sliced out by the positions of its header lines, so a line found in a slice
    // belongs to that set.
    const size_t daily = text.find("[Daily [NAS]]\n");
    const size_t home = text.find("[home]\n");
    ASSERT_EQ(text.find("[office]\n"), 0u);
    ASSERT_NE(daily, std::string::npos);
    ASSERT_NE(home, std::string::npos);
    const std::string office = text.substr(0, daily);
    const std::string nas = text.substr(daily, home - daily);
    for (const char *line : {"\tbkp_shares=\"office\"\n", "\tbkp_server=\"srv\"\n", "# set by admin=bob\n",
                             "\t\" note \"=\"x\"\n"})
        EXPECT_NE(office.find(line), std::string::npos) << line;
    for (const char *line : {"\tbkp_shares=\"Daily [NAS]\"\n", "\tbkp_ip=\"10.0.0.9\"\n", "[junk\n"})
        EXPECT_NE(nas.find(line), std::string::npos) << line;
    // The quoted "incrbkp=" line is checked not to remain in the Daily [NAS] slice.
    EXPECT_EQ(nas.find("\"incrbkp=\""), std::string::npos);
    EXPECT_NE(text.substr(home).find("\tbkp_shares=\"home\"\n"), std::string::npos);
    // None of the write or read failures are logged.
    EXPECT_FALSE(logged("SetOne"));
    EXPECT_FALSE(logged("ErrVRALFile"));
    EXPECT_FALSE(logged("refused"));
}

// Folder names chosen by backup clients, each with a configuration backup;
// the probe runs in "/", where a command let loose would touch its file.
const char *const kFolders[] = {
    "plain", "with blank", "it's \"quoted\"", "semi;touch pwned1;x", "$(touch pwned2)", "`touch pwned3`", "-dash"};

TEST_F(BackupMigrateRoot, ConfigurationBackupsMoveIntoTheirAppFolders)
{
    const std::string base = "/var/services/NetBackup/";
    // Each client folder gets a configbackup.dss, and its name is reused in the file's content so
    // a misplaced move shows.
    for (const char *f : kFolders)
        app.writeFile(base + f + "/configbackup.dss", std::string("dss of ") + f);
    app.writeFile(base + "has app/configbackup.dss", "dss");
    app.writeFile(base + "has app/@app/other", "other");
    app.writeFile(base + "app is file/configbackup.dss", "stays");
    app.writeFile(base + "app is file/@app", "a file");
    app.writeFile(base + "app is link/configbackup.dss", "stays too");
    // @app is a link to /etc here. The move must not go through it, which is checked by the
    // absence of /etc/configbackup.dss.
    app.symlink("/etc", base + "app is link/@app");
    app.writeFile(base + "no dss/readme", "nothing to move");
    app.writeFile(base + "loose file", "not a folder");

    // Under umask 077 a new folder would be at most 0700, so getting 0777 (511) shows the step
    // sets the @app mode itself.
    Lines ops = {"umask", "077", "net"};
    for (const char *f : kFolders)
        ops.insert(ops.end(), {"mode", base + f + "/@app"});
    const Lines out = run(ops);
    EXPECT_EQ(out, Lines(std::size(kFolders), "mode 511"));  // 0777

    for (const char *f : kFolders) {
        EXPECT_EQ(app.readFile(base + f + "/@app/configbackup.dss"), std::string("dss of ") + f) << f;
        EXPECT_FALSE(app.exists(base + f + "/configbackup.dss")) << f;
    }
    EXPECT_EQ(app.readFile(base + "has app/@app/configbackup.dss"), "dss");
    EXPECT_EQ(app.readFile(base + "app is file/configbackup.dss"), "stays");
    EXPECT_EQ(app.readFile(base + "app is file/@app"), "a file");
    EXPECT_EQ(app.readFile(base + "app is link/configbackup.dss"), "stays too");
    EXPECT_FALSE(app.exists("/etc/configbackup.dss"));
    EXPECT_FALSE(app.exists(base + "no dss/@app"));
    // The probe runs in "/", so any folder name executed as a command would have created one of
    // these files.
    for (const char *p : {"/pwned1", "/pwned2", "/pwned3"})
        EXPECT_FALSE(app.exists(p)) << p;
    // Only the set folders changed.
    for (const approot::Change &c : backuptest::changesOutsideTmp(app))
        EXPECT_EQ(c.path.rfind(base, 0), 0u) << c.kind << " " << c.path;
}

}  // namespace
