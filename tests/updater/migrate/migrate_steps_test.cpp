// The configuration steps after the flash write, run one by one inside an
// appliance root: the crontab filter, the MTU keys, and what each leaves
// when its write fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "approot.h"
#include "failcall.h"
#include "migration_table.h"
#include "migrate_probe.h"
#include "root_probe.h"

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// The folder's probe (preflash_root_test.cpp) hands over the words it does
// not know: "fsync-fails:<path prefix>" arms a failing fsync for what
// follows; the name of a table row runs that row.
bool runStepOp(const std::string &op)
{
    // The prefix "fsync-fails:" is 12 characters long, so rfind at position 0 only tests for that
    // prefix, and substr(12) keeps the rest. For example, "fsync-fails:/etc/crontab." arms the
    // failure for paths that begin with "/etc/crontab.".
    if (op.rfind("fsync-fails:", 0) == 0) {
        failcall::Arm({.call = failcall::Call::Fsync, .pathPrefix = op.substr(12), .times = 0});
        return true;
    }
    // Steps are matched by their exact name in the migration table. Each row is passed to its own
    // run, and the integer result is said after the name. So "CleanCrontab" says "CleanCrontab 0"
    // on success and "CleanCrontab -1" on failure.
    for (const updt::migrate::Step &s : updt::migrate::steps()) {
        if (op == s.name) {
            vexatest::probe::say(op + " " + std::to_string(s.run(s)));
            return true;
        }
    }
    // Returning false hands an unknown word back to the caller; the probe in
    // preflash_root_test.cpp then stops with 92.
    return false;
}

namespace {

// One crontab text to write before CleanCrontab and the text expected after it; name labels a
// failing case.
struct CrontabCase {
    const char *name;
    const char *before;
    const char *after;
};

// Each test gets its own appliance root named "migrate". run hands the words to the probe inside
// that root and returns the lines the probe said, in order.
class MigrateRoot : public ::testing::Test {
protected:
    Lines run(const Lines &ops) { return vexatest::probe::run(app_, ops); }
    approot::Appliance app_{"migrate"};
};

TEST_F(MigrateRoot, CrontabRewrittenInPlaceWithItsOwnerAndMode)
{
    // The file is written with mode 0640 so the mode can be checked after the rewrite. The first
    // three lines name vacuumdb or match the rm pattern and must go; the fourth stays.
    app_.writeFile("/etc/crontab",
                   "0 3 * * * root vacuumdb -a\n5 * * * * root /bin/rm -f /var/log/*.html\n"
                   "5 * * * * root /bin/rm -f /var/log/*Xhtml\n1 1 * * * root /bin/keep\n",
                   0640);
    EXPECT_EQ(run({"CleanCrontab"}), Lines{"CleanCrontab 0"});
    EXPECT_EQ(app_.readFile("/etc/crontab"), "1 1 * * * root /bin/keep\n");
    const std::vector<approot::Change> changes = app_.changes();
    // Exactly one change is recorded, and it is at /etc/crontab itself.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].path, "/etc/crontab");
    // stat -c %a prints the octal mode, so "640\n" shows that the rewrite kept the mode.
    const approot::RunResult st = app_.run({"/usr/bin/stat", "-c", "%a", "/etc/crontab"});
    EXPECT_EQ(st.out, "640\n");
}

TEST_F(MigrateRoot, CrontabLines)
{
    const CrontabCase cases[] = {
        {.name = "none_to_drop", .before = "0 1 * * * root /bin/true\n", .after = "0 1 * * * root /bin/true\n"},
        {.name = "only_dropped", .before = "0 3 * * * root vacuumdb -a\n", .after = ""},
        {.name = "last_line_without_newline",
         .before = "0 3 * * * root vacuumdb\n1 2 * * * root /bin/x",
         .after = "1 2 * * * root /bin/x"},
        // The dot of the pattern is any character; the star is a star.
        {.name = "pattern_dot",
         .before = "5 * * * * root /bin/rm -f /var/log/*xhtml\n5 * * * * root /bin/rm -f /var/log/a.html\n",
         .after = "5 * * * * root /bin/rm -f /var/log/a.html\n"},
        {.name = "anywhere_in_the_line",
         .before = "#/bin/rm -f /var/log/*.html old\nrm -f /var/log/*.html\n",
         .after = "rm -f /var/log/*.html\n"},
        {.name = "empty_lines_kept", .before = "\n\nx vacuumdb\n\n", .after = "\n\n\n"},
        // Only what cron reads as a job, or a job commented out, goes: a
        // setting that names the command is no job and stays.
        {.name = "setting_lines_naming_the_command_kept",
         .before = "PATH=/usr/vexa/pgsql/bin:/bin\nVACUUM = vacuumdb -a\nMAILTO=vacuumdb@nas\n"
                   "RM=/bin/rm -f /var/log/*.html\n0 3 * * * root vacuumdb -a\n",
         .after = "PATH=/usr/vexa/pgsql/bin:/bin\nVACUUM = vacuumdb -a\nMAILTO=vacuumdb@nas\n"
                  "RM=/bin/rm -f /var/log/*.html\n"},
        {.name = "indented_job_dropped",
         .before = " \t0 3 * * * root vacuumdb -a\n\t5 * * * * root /bin/rm -f /var/log/*.html\n1 1 * * * root /bin/keep\n",
         .after = "1 1 * * * root /bin/keep\n"},
        {.name = "indented_comment_dropped",
         .before = "  # 0 3 * * * root vacuumdb -a\n\t#5 * * * * root /bin/rm -f /var/log/*.html\n# keep\n",
         .after = "# keep\n"},
        {.name = "blank_lines_kept", .before = " \t\n0 3 * * * root vacuumdb\n  \n", .after = " \t\n  \n"},
    };
    // The same root and path are reused for every case, but each case writes the crontab afresh
    // first, so no case starts from another case's result.
    for (const CrontabCase &c : cases) {
        app_.writeFile("/etc/crontab", c.before);
        // A case with nothing to drop still returns 0.
        EXPECT_EQ(run({"CleanCrontab"}), Lines{"CleanCrontab 0"}) << c.name;
        EXPECT_EQ(app_.readFile("/etc/crontab"), c.after) << c.name;
    }
}

// With no crontab, the step succeeds and creates none: no file appears and no change is recorded.
TEST_F(MigrateRoot, NoCrontabIsLeftWithout)
{
    EXPECT_EQ(run({"CleanCrontab"}), Lines{"CleanCrontab 0"});
    EXPECT_FALSE(app_.exists("/etc/crontab"));
    EXPECT_TRUE(app_.changes().empty());
}

TEST_F(MigrateRoot, FailedCrontabWriteKeepsTheOldOne)
{
    const std::string before = "0 3 * * * root vacuumdb -a\n5 * * * * root /bin/rm -f /var/log/*.html\n";
    app_.writeFile("/etc/crontab", before);
    // The failure is armed before the step runs. The step returns -1, the file keeps every byte
    // and no change is recorded.
    EXPECT_EQ(run({"fsync-fails:/etc/crontab.", "CleanCrontab"}), Lines{"CleanCrontab -1"});
    EXPECT_EQ(app_.readFile("/etc/crontab"), before);
    EXPECT_TRUE(app_.changes().empty());
    // The syslog lines are joined so that one search covers them all and the whole log is shown
    // when a check fails.
    std::string log;
    for (const std::string &l : app_.syslog())
        log += l + "\n";
    // Each removal that could not be written is logged on its own line: vacuumdb by name, and the
    // rm command in quotes.
    EXPECT_NE(log.find("Failed to remove vacuumdb from crontab."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to remove \"rm -f /var/log/*.html\" from crontab."), std::string::npos) << log;
}

// The steps run in order on one /etc/vexainfo.conf. before is the file written first, and after is
// the file expected once every step is done.
struct MtuCase {
    const char *name;
    Lines steps;
    std::string before;
    std::string after;
};

TEST_F(MigrateRoot, MtuKeys)
{
    // In the first case, ConvertMTUValue lowers 4074 to 4000. MoveMTUValue then carries that value
    // to eth0_mtu, replacing 1500, and drops MTUValue. ConvertMTUValue leaves 7000 as it is.
    const MtuCase cases[] = {
        {.name = "jumbo_lowered_and_moved",
         .steps = {"ConvertMTUValue", "MoveMTUValue"},
         .before = "unique=\"x\"\nMTUValue=\"4074\"\neth0_mtu=\"1500\"\n",
         .after = "unique=\"x\"\neth0_mtu=\"4000\"\n"},
        {.name = "moved_only",
         .steps = {"MoveMTUValue"},
         .before = "MTUValue=\"9000\"\nunique=\"x\"\n",
         .after = "unique=\"x\"\neth0_mtu=\"9000\"\n"},
        {.name = "other_value_kept", .steps = {"ConvertMTUValue"}, .before = "MTUValue=\"7000\"\n", .after = "MTUValue=\"7000\"\n"},
        {.name = "nothing_to_move", .steps = {"MoveMTUValue"}, .before = "eth0_mtu=\"1500\"\n", .after = "eth0_mtu=\"1500\"\n"},
        // An empty old key is removed without emptying the new one.
        {.name = "empty_old_key",
         .steps = {"MoveMTUValue"},
         .before = "MTUValue=\"\"\neth0_mtu=\"1500\"\n",
         .after = "eth0_mtu=\"1500\"\n"},
    };
    for (const MtuCase &c : cases) {
        app_.writeFile("/etc/vexainfo.conf", c.before);
        // Every step of a case must say its name with 0, e.g. {"ConvertMTUValue 0", "MoveMTUValue
        // 0"}.
        Lines expected;
        for (const std::string &s : c.steps)
            expected.push_back(s + " 0");
        EXPECT_EQ(run(c.steps), expected) << c.name;
        EXPECT_EQ(app_.readFile("/etc/vexainfo.conf"), c.after) << c.name;
    }
}

// The old key goes only once the new one holds its value.
TEST_F(MigrateRoot, FailedMtuMoveKeepsTheOldKey)
{
    const std::string before = "MTUValue=\"9000\"\nunique=\"x\"\n";
    app_.writeFile("/etc/vexainfo.conf", before);
    // With fsync failing on /etc/vexainfo.conf, MoveMTUValue returns -1, and the file still holds
    // MTUValue with no eth0_mtu added.
    EXPECT_EQ(run({"fsync-fails:/etc/vexainfo.conf", "MoveMTUValue"}), Lines{"MoveMTUValue -1"});
    EXPECT_EQ(app_.readFile("/etc/vexainfo.conf"), before);
}

}  // namespace
