// Crontab schedules inside an appliance root, with a cron daemon stand-in
// that counts the reload signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "base/err/vral_err.h"
#include "crond_standin.h"
#include "cron_reader.h"
#include "root_probe.h"
#include "services/crontab/vexa_crontab.h"

namespace {

using vexatest::probe::hex;
using vexatest::probe::num;
using vexatest::probe::say;
using Lines = std::vector<std::string>;

// Formats a schedule as "MASK FIRST-LAST/INTERVAL :MINUTE xRUNS CMD", the form every expected
// "get" line below uses. For example, a mask of 42 with hours 8 to 20 every 4 at minute 0 prints
// "42 8-20/4 :0 x4", where 4 counts the runs at 8, 12, 16 and 20.
std::string scheduleText(const VEXASCHEDULE &s)
{
    return std::to_string(s.wdayMask) + " " + std::to_string(s.hourFirst) + "-" + std::to_string(s.hourLast) + "/" +
           std::to_string(s.hourInterval) + " :" + std::to_string(s.minute) + " x" + std::to_string(s.runsPerDay) +
           " " + s.szCmd;
}

// Operations: crond, hups, pidfile TEXT ("PID" stands for the stand-in's
// pid), nopidfile, rmtab, set MASK FIRST INTERVAL LAST MINUTE CMD, setlong N (a command of N
// bytes), setfull (a command filling its field), get CMD, remove CMD,
// update CMD LINE|-.
int probe(vexatest::probe::Ops next)
{
    vexatest::CrondStandIn crond;
    while (next.more()) {
        const std::string op = next();
        if (op == "crond") {
            if (!crond.start(CRONDSTUB_PATH))
                return 91;
        } else if (op == "hups") {
            say(crond.hups());
        } else if (op == "pidfile") {
            // Only the first "PID" is replaced. With a pid of 1234, "PID\nPID\n" becomes
            // "1234\nPID\n", which is how the two_lines case gets a pid file with text after the
            // first line.
            std::string text = next();
            const size_t at = text.find("PID");
            if (at != std::string::npos)
                text.replace(at, 3, std::to_string(crond.pid()));
            // The path is inside the appliance root, where SetUp created /var/run.
            FILE *fp = fopen("/var/run/crond.pid", "w");
            if (fp == nullptr || fputs(text.c_str(), fp) < 0 || fclose(fp) != 0)
                return 93;
        } else if (op == "nopidfile" || op == "rmtab") {
            // unlink fails when the file is already gone, so "nopidfile" and "rmtab" need the file
            // to exist at that moment.
            if (unlink(op == "rmtab" ? "/etc/crontab" : "/var/run/crond.pid") != 0)
                return 93;
        } else if (op == "set" || op == "setlong" || op == "setfull") {
            // Value-initialising zeroes every field. szCmd therefore stays terminated after a
            // shorter memset, and hourInterval and minute start at 0.
            VEXASCHEDULE s{};
            // These defaults serve setlong and setfull: every day at 03:00, which writes the
            // 15-byte prefix "0\t3\t*\t*\t*\troot\t".
            s.wdayMask = 127;
            s.hourFirst = s.hourLast = 3;
            if (op == "set") {
                // The fields are taken in the op's order: MASK FIRST INTERVAL LAST MINUTE. The
                // tests pass some masks in hex, such as "0x2A".
                s.wdayMask = num(next());
                s.hourFirst = num(next());
                s.hourInterval = num(next());
                s.hourLast = num(next());
                s.minute = num(next());
                // snprintf truncates to the field and always terminates it, so the too-long and
                // unterminated cases are built by setlong and setfull instead.
                snprintf(s.szCmd, sizeof s.szCmd, "%s", next().c_str());
            } else if (op == "setlong") {
                // N bytes of 'x' over a zeroed field. 1008 fills a 1024-byte line exactly once the
                // prefix and line break are added, and 1010 goes past it.
                memset(s.szCmd, 'x', static_cast<size_t>(num(next())));
            } else {
                // Fills every byte of the field, so no terminator is left. The
                // command_without_terminator case expects this to be refused.
                memset(s.szCmd, 'x', sizeof s.szCmd);
            }
            // Going by the expected outputs, a success prints as "set 0" and a failure adds the
            // error code, as in "set -1 0x0D00".
            say(vexatest::probe::result("set", VEXAScheduleSet(&s)));
        } else if (op == "get") {
            VEXASCHEDULE s{};
            // A positive result means the job was found and the schedule is printed. Zero means
            // not found, and the error code set by the call is printed, as in "get 0 0x2000". A
            // negative result already carries its code.
            const int r = VEXAScheduleGet(next().c_str(), &s);
            say(vexatest::probe::result("get", r) + (r == 0 ? " " + hex(VRALErrGet()) : "") +
                (r > 0 ? " " + scheduleText(s) : ""));
        } else if (op == "remove") {
            say(vexatest::probe::result("remove", VEXAScheduleRemove(next().c_str())));
        } else if (op == "update") {
            const std::string cmd = next();
            const std::string line = next();
            // "-" passes no line, per the op list above, so the matched line is deleted instead of
            // replaced.
            say(vexatest::probe::result("update", VEXAUpdateCrontab(cmd.c_str(), vexatest::probe::orNull(line))));
        } else {
            return 92;
        }
    }
    // A zero exit means every op ran. The test checks the printed lines and the files on its own.
    return 0;
}

// run() in CrontabRoot hands its op list to this probe, and each say() becomes one element of the
// Lines it returns.
VEXATEST_ROOT_PROBE(probe)

using vexatest::CronJob;
using vexatest::cronJobs;
using vexatest::cronRead;
using vexatest::cronReading;

// The crontab holds exactly one job, and cron runs it as cmd, as root.
void expectOneJob(const std::string &tab, const std::string &cmd)
{
    // cronJobs reads the text as cron would, so this checks what cron runs and not only the bytes
    // written.
    const std::vector<CronJob> jobs = cronJobs(tab);
    // ASSERT stops this helper before jobs[0] is read when the count is wrong.
    ASSERT_EQ(jobs.size(), 1u) << tab;
    EXPECT_TRUE(jobs[0].valid) << tab;
    EXPECT_EQ(jobs[0].user, "root");
    EXPECT_EQ(jobs[0].command, cmd);
    // An empty input means no "%" in the line was taken by cron as the start of standard input.
    EXPECT_EQ(jobs[0].input, "");
}

// A crontab with no jobs. Each fixture test starts from it, and the expected files show that
// writes keep these two lines in place.
constexpr char kTab[] = "# m h dom mon dow user command\nSHELL=/bin/sh\n";
constexpr char kJob[] = "/usr/vexa/bin/job";

class CrontabRoot : public ::testing::Test {
protected:
    // Every path used below, such as /etc/crontab, lies inside this appliance's root.
    approot::Appliance app{"crontab"};

    void SetUp() override
    {
        app.mkdir("/var/run");
        app.setEnv("LD_PRELOAD", CRONDSYNC_PATH);
        // Each test starts with a crontab that holds only kTab.
        app.writeFile("/etc/crontab", kTab);
    }

    Lines run(const Lines &ops) { return vexatest::probe::run(app, ops); }

    // Matches a fragment anywhere in any syslog message of the appliance, so tests can check the
    // fixed part of a message.
    bool logged(const std::string &part) const
    {
        for (const std::string &m : app.syslog()) {
            if (m.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    // Only the stand-in's pid file changed.
    void expectCrontabUntouched(const std::string &tab = kTab)
    {
        // Besides the text staying the same, every recorded change must be to the pid file. A
        // rewrite of the crontab with identical bytes would still fail here, and the change kind
        // is printed.
        EXPECT_EQ(app.readFile("/etc/crontab"), tab);
        for (const approot::Change &c : app.changes())
            EXPECT_EQ(c.path, "/var/run/crond.pid") << c.kind;
    }
};

// One schedule written by "set", the exact crontab line expected, and what "get" reads back from
// that line.
struct RoundTrip {
    const char *name;
    Lines record;      // mask first interval last minute
    const char *line;  // as written, the command appended
    const char *read;  // as read back
};

// gtest prints the case name on failure instead of dumping the struct.
void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.name;
}

class CrontabRoundTrip : public CrontabRoot, public ::testing::WithParamInterface<RoundTrip> { };

// set, then hups, then get. "hups 1" shows the set sent exactly one reload, and the file must hold
// the header plus only the new line.
TEST_P(CrontabRoundTrip, RecordToLineAndBack)
{
    const RoundTrip &c = GetParam();
    Lines ops = {"crond", "set"};
    ops.insert(ops.end(), c.record.begin(), c.record.end());
    ops.insert(ops.end(), {kJob, "hups", "get", kJob});
    EXPECT_EQ(run(ops), (Lines{"set 0", "hups 1", std::string("get 1 ") + c.read + " " + kJob}));
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + c.line + kJob + "\n");
    expectOneJob(app.readFile("/etc/crontab"), kJob);
}

// 0x2A is 42, bits 1, 3 and 5, which are written as "1,3,5". 0x41 is 65, bits 0 and 6, written as
// "0,6". When first equals last, the interval 5 is dropped from the line, so it reads back as
// 6-6/0 with one run.
INSTANTIATE_TEST_SUITE_P(Cases, CrontabRoundTrip,
                         ::testing::Values(RoundTrip{.name = "every_day_once",
                                                     .record = {"127", "3", "0", "3", "30"},
                                                     .line = "30\t3\t*\t*\t*\troot\t",
                                                     .read = "127 3-3/0 :30 x1"},
                                           RoundTrip{.name = "odd_days_every_four_hours",
                                                     .record = {"0x2A", "8", "4", "20", "0"},
                                                     .line = "0\t8-20/4\t*\t*\t1,3,5\troot\t",
                                                     .read = "42 8-20/4 :0 x4"},
                                           RoundTrip{.name = "first_equals_last_with_interval",
                                                     .record = {"0x41", "6", "5", "6", "59"},
                                                     .line = "59\t6\t*\t*\t0,6\troot\t",
                                                     .read = "65 6-6/0 :59 x1"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Bit 7 has no weekday: it is dropped, not written as a second Sunday.
TEST_F(CrontabRoot, WeekdayBitsAboveSaturdayAreNotWritten)
{
    // 0x81 sets bits 0 and 7. Only bit 0 becomes "0" in the weekday field, and the set still
    // succeeds without signalling, since no crond op runs.
    EXPECT_EQ(run({"set", "0x81", "0", "0", "0", "0", kJob}), Lines{"set 0"});
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "0\t0\t*\t*\t0\troot\t" + kJob + "\n");
}

// One refused operation with the crontab text it starts from. That text must be unchanged
// afterwards.
struct Refused {
    const char *name;
    Lines ops;
    const char *tab = kTab;  // the crontab before and after
};

void PrintTo(const Refused &c, std::ostream *os)
{
    *os << c.name;
}

class CrontabRefused : public CrontabRoot, public ::testing::WithParamInterface<Refused> { };

TEST_P(CrontabRefused, LeavesTheFileAndTheDaemonAlone)
{
    // Some cases start from kJobsEndingInT, so the tab is rewritten before the probe runs.
    app.writeFile("/etc/crontab", GetParam().tab);
    Lines ops = {"crond"};
    ops.insert(ops.end(), GetParam().ops.begin(), GetParam().ops.end());
    ops.push_back("hups");
    const Lines out = run(ops);
    // Exactly the refused op's line and the "hups" line. An extra output would mean the op printed
    // more than a result.
    ASSERT_EQ(out.size(), 2u);
    // Cutting at the first space drops the op name, so one expected code covers set, get, remove
    // and update alike.
    EXPECT_EQ(out[0].substr(out[0].find(' ') + 1), "-1 0x0D00");
    // A refused call must not signal the daemon.
    EXPECT_EQ(out[1], "hups 0");
    expectCrontabUntouched(GetParam().tab);
}

// Lines are matched with their line break: "t\n" would name the job
// ending in "t", "t\r" the one ending in "t" on a CRLF line.
constexpr char kJobsEndingInT[] = "# m h dom mon dow user command\nSHELL=/bin/sh\n"
                                  "0\t1\t*\t*\t*\troot\t/bin/out\r\n0\t2\t*\t*\t*\troot\t/bin/cat\n";

// interval_24 covers all 24 hours with an interval that can never repeat. line_over_1024_bytes
// uses 1010 bytes, two more than the longest command that fits. The get, remove and update cases
// with a line break check that a break in the command is refused before any line is matched.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrontabRefused,
    ::testing::Values(Refused{.name = "no_weekday", .ops = {"set", "0", "3", "0", "3", "0", kJob}},
                      Refused{.name = "only_bit_seven", .ops = {"set", "0x80", "3", "0", "3", "0", kJob}},
                      Refused{.name = "hour_24", .ops = {"set", "127", "24", "0", "24", "0", kJob}},
                      Refused{.name = "interval_24", .ops = {"set", "127", "0", "24", "23", "0", kJob}},
                      Refused{.name = "first_above_last", .ops = {"set", "127", "9", "1", "8", "0", kJob}},
                      Refused{.name = "minute_60", .ops = {"set", "127", "3", "0", "3", "60", kJob}},
                      Refused{.name = "minute_negative", .ops = {"set", "127", "3", "0", "3", "-1", kJob}},
                      Refused{.name = "empty_command", .ops = {"set", "127", "3", "0", "3", "0", ""}},
                      Refused{.name = "command_with_lf",
                              .ops = {"set", "127", "3", "0", "3", "0", "/bin/true\n* * * * * root /bin/evil"}},
                      Refused{.name = "command_with_cr", .ops = {"set", "127", "3", "0", "3", "0", "/bin/true\r"}},
                      Refused{.name = "line_over_1024_bytes", .ops = {"setlong", "1010"}},
                      Refused{.name = "command_without_terminator", .ops = {"setfull"}},
                      // an empty command matches the first line that is no comment
                      Refused{.name = "get_empty", .ops = {"get", ""}},
                      Refused{.name = "remove_empty", .ops = {"remove", ""}},
                      Refused{.name = "update_empty", .ops = {"update", "", "-"}},
                      Refused{.name = "update_empty_with_line", .ops = {"update", "", "x"}},
                      Refused{.name = "get_lf", .ops = {"get", "t\n"}, .tab = kJobsEndingInT},
                      Refused{.name = "get_cr", .ops = {"get", "t\r"}, .tab = kJobsEndingInT},
                      Refused{.name = "remove_lf", .ops = {"remove", "t\n"}, .tab = kJobsEndingInT},
                      Refused{.name = "remove_cr", .ops = {"remove", "t\r"}, .tab = kJobsEndingInT},
                      Refused{.name = "update_delete_lf", .ops = {"update", "t\n", "-"}, .tab = kJobsEndingInT},
                      Refused{.name = "update_replace_cr",
                              .ops = {"update", "t\r", "0\t3\t*\t*\t*\troot\tx"},
                              .tab = kJobsEndingInT},
                      // no crontab line makes cron run a command holding "\%"
                      Refused{.name = "escaped_percent", .ops = {"set", "127", "3", "0", "3", "0", "date +\\%Y"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CrontabRoot, LongestCommandThatFitsIsWritten)
{
    // "0\t3\t*\t*\t*\troot\t" is 15 bytes: 1008 more fill the line buffer
    EXPECT_EQ(run({"crond", "setlong", "1008", "hups"}), (Lines{"set 0", "hups 1"}));
    // The 15-byte prefix, 1008 bytes of command and the line break make exactly 1024 bytes.
    EXPECT_EQ(app.readFile("/etc/crontab"),
              std::string(kTab) + "0\t3\t*\t*\t*\troot\t" + std::string(1008, 'x') + "\n");
}

// A single job line placed after kTab, the "get" output expected for it, and an optional log
// fragment.
struct Parse {
    const char *name;
    const char *line;
    const char *result;  // after "get "
    const char *log;     // a message that must be logged, or ""
};

void PrintTo(const Parse &c, std::ostream *os)
{
    *os << c.name;
}

class CrontabParse : public CrontabRoot, public ::testing::WithParamInterface<Parse> { };

TEST_P(CrontabParse, ReadsTheLine)
{
    const Parse &c = GetParam();
    // No crond op runs here, so these cases check parsing only and not signalling.
    app.writeFile("/etc/crontab", std::string(kTab) + c.line + "\n");
    EXPECT_EQ(run({"get", kJob}), Lines{std::string("get ") + c.result});
    // An empty log means nothing is checked. It does not mean nothing may be logged.
    if (c.log[0] != '\0') {
        EXPECT_TRUE(logged(c.log)) << c.log;
    }
}

// Sunday as 0 and 7 collapses to bit 0, giving mask 1, and "1,1" gives 2. Day 9 is skipped with a
// log, leaving "2", which is mask 4. "2-23/3" runs at 2, 5, 8, 11, 14, 17, 20 and 23, eight times.
// Only the first word of the command comes back. Each field limit sits at 20 characters, which
// fails, while 19 passes.
INSTANTIATE_TEST_SUITE_P(Cases, CrontabParse,
                         ::testing::Values(Parse{.name = "sunday_as_0_and_7",
                                                 .line = "5\t1\t*\t*\t0,7\troot\t/usr/vexa/bin/job",
                                                 .result = "1 1 1-1/0 :5 x1 /usr/vexa/bin/job",
                                                 .log = ""},
                                           Parse{.name = "day_twice_is_one_day",
                                                 .line = "5\t1\t*\t*\t1,1\troot\t/usr/vexa/bin/job",
                                                 .result = "1 2 1-1/0 :5 x1 /usr/vexa/bin/job",
                                                 .log = ""},
                                           Parse{.name = "day_9_skipped",
                                                 .line = "5\t1\t*\t*\t9,2\troot\t/usr/vexa/bin/job",
                                                 .result = "1 4 1-1/0 :5 x1 /usr/vexa/bin/job",
                                                 .log = "VEXAScheduleGet("},
                                           Parse{.name = "range_every_3",
                                                 .line = "0\t2-23/3\t*\t*\t*\troot\t/usr/vexa/bin/job -a \"Set\"",
                                                 .result = "1 127 2-23/3 :0 x8 /usr/vexa/bin/job",
                                                 .log = ""},
                                           Parse{.name = "range_without_step",
                                                 .line = "0\t1-5\t*\t*\t*\troot\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "hour field format error. : 1-5"},
                                           Parse{.name = "first_above_last",
                                                 .line = "0\t20-8/4\t*\t*\t*\troot\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "hour field exceeded. : 20-8/4"},
                                           Parse{.name = "hour_24",
                                                 .line = "0\t24\t*\t*\t*\troot\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "hour field exceeded. : 24"},
                                           Parse{.name = "hour_field_20_chars",
                                                 .line = "0\t1-2/1,1-2/1,1-2/1,12\t*\t*\t*\troot\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "is too long"},
                                           Parse{.name = "weekday_field_20_chars",
                                                 .line = "0\t1\t*\t*\t0,1,2,3,4,5,6,0,1,2,\troot\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "is too long"},
                                           Parse{.name = "weekday_field_19_chars",
                                                 .line = "0\t1\t*\t*\t0,1,2,3,4,5,6,0,1,2\troot\t/usr/vexa/bin/job",
                                                 .result = "1 127 1-1/0 :0 x1 /usr/vexa/bin/job",
                                                 .log = ""},
                                           Parse{.name = "user_job_line",
                                                 .line = "0\t1\t*\t*\t*\t/usr/vexa/bin/job",
                                                 .result = "-1 0x4000",
                                                 .log = "not a root job line"},
                                           Parse{.name = "commented_out",
                                                 .line = "#0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job",
                                                 .result = "0 0x2000",
                                                 .log = ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CrontabRoot, GetWithoutCrontabFails)
{
    // An existing but empty crontab is "not found", result 0. A missing crontab is an error,
    // result -1, and is logged.
    app.writeFile("/etc/crontab", "");
    EXPECT_EQ(run({"get", kJob}), Lines{"get 0 0x2000"});
    // A second probe in the same root: rmtab deletes the file before the get.
    EXPECT_EQ(run({"rmtab", "get", kJob}), Lines{"get -1 0x0900"});
    EXPECT_TRUE(logged("VEXAScheduleGet"));
}

TEST_F(CrontabRoot, SettingTwiceLeavesOneLine)
{
    // The last line has no break, and it must stay that way after both sets.
    app.writeFile("/etc/crontab",
                  std::string(kTab) + "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n1\t1\t*\t*\t*\troot\t/bin/other");
    // Each successful set signals once, so two sets give "hups 2". The second set finds and
    // replaces the line the first one wrote. Mask 4 is bit 2, written as "2".
    EXPECT_EQ(run({"crond", "set", "2", "4", "0", "4", "10", kJob, "set", "4", "5", "0", "5", "11", kJob, "hups"}),
              (Lines{"set 0", "set 0", "hups 2"}));
    EXPECT_EQ(app.readFile("/etc/crontab"),
              std::string(kTab) + "11\t5\t*\t*\t2\troot\t/usr/vexa/bin/job\n1\t1\t*\t*\t*\troot\t/bin/other");
}

// A job is found by its command anywhere in a line: a longer command that
// holds it and comes first is the line replaced.
TEST_F(CrontabRoot, CommandInsideAnotherJobsCommandMatchesThatLine)
{
    app.writeFile("/etc/crontab", std::string(kTab) + "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job-extra\n" +
                                      "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n");
    EXPECT_EQ(run({"crond", "set", "127", "2", "0", "2", "0", kJob, "hups"}), (Lines{"set 0", "hups 1"}));
    // The file now holds two lines with the same command and different hours, because the exact
    // line was never touched.
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n" +
                                                "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n");
}

TEST_F(CrontabRoot, AppendAfterUnterminatedLastLineEndsItFirst)
{
    // There is no header, and the last line lacks its break. The set must add "\n" before
    // appending, or the new job would join the old line.
    app.writeFile("/etc/crontab", "1\t1\t*\t*\t*\troot\t/bin/other");
    EXPECT_EQ(run({"crond", "set", "127", "2", "0", "2", "0", kJob, "hups"}), (Lines{"set 0", "hups 1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"),
              "1\t1\t*\t*\t*\troot\t/bin/other\n0\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n");
}

TEST_F(CrontabRoot, ExistingLineOf128BytesIsNotReplaced)
{
    const std::string tab =
        std::string(kTab) + "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job " + std::string(100, 'a') + "\n";
    app.writeFile("/etc/crontab", tab);
    // The over-long matching line makes the set fail with 0x0100 before anything is written, so
    // there is no reload and the file is unchanged.
    EXPECT_EQ(run({"crond", "set", "127", "2", "0", "2", "0", kJob, "hups"}), (Lines{"set -1 0x0100", "hups 0"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), tab);
    EXPECT_TRUE(logged("Failed to get line in crontab (0x100)"));
}

TEST_F(CrontabRoot, RemoveDeletesTheFirstMatchingLine)
{
    // A commented CRLF line that names the job comes first, followed by two matching jobs and an
    // unterminated last line.
    app.writeFile("/etc/crontab",
                  std::string(kTab) +
                      "#0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\r\n0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n"
                      "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\nlast");
    // Only the first uncommented match goes. The comment, the second job and the unterminated
    // "last" are kept byte for byte.
    EXPECT_EQ(run({"crond", "remove", kJob, "hups"}), (Lines{"remove 0", "hups 1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "#0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\r\n"
                                                                "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\nlast");
}

TEST_F(CrontabRoot, RemovingAnAbsentJobSucceedsAndSignals)
{
    // Nothing to delete still counts as success and still reloads cron, while leaving the file as
    // it was.
    EXPECT_EQ(run({"crond", "remove", kJob, "hups"}), (Lines{"remove 0", "hups 1"}));
    expectCrontabUntouched();
}

// Crontabs in cron's own syntax around the job's line (head, the line,
// tail): the job is looked for only among the lines cron takes for jobs,
// and after a set and a remove cron reads every other line as before.
struct AroundJob {
    const char *name;
    std::string head;
    // Holds a whole line including its break, or "" when the crontab has no job with the command.
    std::string job;  // "": the crontab has no job of the command
    std::string tail;
    // The expected "get" output for the crontab before any change.
    const char *get;
};

void PrintTo(const AroundJob &c, std::ostream *os)
{
    *os << c.name;
}

class CrontabAsCronReadsIt : public CrontabRoot, public ::testing::WithParamInterface<AroundJob> { };

TEST_P(CrontabAsCronReadsIt, OnlyTheJobChanges)
{
    const AroundJob &c = GetParam();
    const std::string newLine = std::string("30\t5\t*\t*\t*\troot\t") + kJob + "\n";
    // cronReading gives the entries cron takes from a text. The expectations are built from the
    // reading of the untouched crontab.
    const std::string before = kTab + c.head + c.job + c.tail;
    const std::vector<std::string> reading = cronReading(before);
    // The job text holds one line, so its first entry is the old job as cron sees it.
    const std::string oldEntry = c.job.empty() ? "" : cronReading(c.job).at(0);
    const std::string newEntry = cronReading(newLine).at(0);
    app.writeFile("/etc/crontab", before);
    EXPECT_EQ(run({"get", kJob}), Lines{std::string("get ") + c.get});

    EXPECT_EQ(run({"crond", "set", "127", "5", "0", "5", "30", kJob, "hups"}), (Lines{"set 0", "hups 1"}));
    std::vector<std::string> expected = reading;
    // After set, the old entry is replaced in place, or the new one is appended when there was
    // none. Every other entry must read as before.
    auto at = std::find(expected.begin(), expected.end(), oldEntry);
    if (at != expected.end())
        *at = newEntry;
    else
        expected.push_back(newEntry);
    EXPECT_EQ(cronReading(app.readFile("/etc/crontab")), expected);
    EXPECT_EQ(app.readFile("/etc/crontab"),
              c.job.empty() ? before + newLine : kTab + c.head + newLine + c.tail);

    // Restored because the set above rewrote the file, so the remove starts from the same crontab.
    app.writeFile("/etc/crontab", before);
    EXPECT_EQ(run({"crond", "remove", kJob, "hups"}), (Lines{"remove 0", "hups 1"}));
    expected = reading;
    expected.erase(std::remove(expected.begin(), expected.end(), oldEntry), expected.end());
    EXPECT_EQ(cronReading(app.readFile("/etc/crontab")), expected);
    // The job line is removed entirely. With no job, the text is simply before.
    EXPECT_EQ(app.readFile("/etc/crontab"), kTab + c.head + c.tail);
}

// kJobLine is a 04:00 daily job. kJobRead is what "get" must print for it, or for any line cron
// reads the same way.
constexpr char kJobLine[] = "0\t4\t*\t*\t*\troot\t/usr/vexa/bin/job\n";
constexpr char kJobRead[] = "1 127 4-4/0 :0 x1 /usr/vexa/bin/job";

// Comments, indented comments and settings that name the command are never taken for the job. An
// indented, space-separated job line is, and it is rewritten in the tab-separated form.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrontabAsCronReadsIt,
    ::testing::Values(
        AroundJob{.name = "tab_indented_comment_above",
                  .head = "\t# 0 3 * * * root /usr/vexa/bin/job\n",
                  .job = kJobLine,
                  .tail = "",
                  .get = kJobRead},
        AroundJob{.name = "blank_indented_comment_above",
                  .head = "   #0\t3\t*\t*\t*\troot\t/usr/vexa/bin/job\n",
                  .job = kJobLine,
                  .tail = "1\t1\t*\t*\t*\troot\t/bin/other\n",
                  .get = kJobRead},
        AroundJob{.name = "comment_below",
                  .head = "",
                  .job = kJobLine,
                  .tail = "\t#0\t3\t*\t*\t*\troot\t/usr/vexa/bin/job\n",
                  .get = kJobRead},
        AroundJob{.name = "setting_naming_the_command",
                  .head = "JOB=/usr/vexa/bin/job\n",
                  .job = kJobLine,
                  .tail = "",
                  .get = kJobRead},
        AroundJob{.name = "setting_with_blanks_and_quotes",
                  .head = "  JOB_CMD = \"/usr/vexa/bin/job -q\"\nMAILTO =root\n",
                  .job = kJobLine,
                  .tail = "",
                  .get = kJobRead},
        AroundJob{.name = "blank_lines_around",
                  .head = " \t\n\n",
                  .job = kJobLine,
                  .tail = "\n  \n1\t1\t*\t*\t*\troot\t/bin/other\n",
                  .get = kJobRead},
        AroundJob{.name = "indented_job_is_the_job",
                  .head = "# the backup\n",
                  .job = "  \t0 4 * * * root /usr/vexa/bin/job\n",
                  .tail = "",
                  .get = kJobRead},
        AroundJob{.name = "only_a_commented_job",
                  .head = "\t# 0 4 * * * root /usr/vexa/bin/job\n",
                  .job = "",
                  .tail = "1\t1\t*\t*\t*\troot\t/bin/other\n",
                  .get = "0 0x2000"}),
    [](const auto &info) { return std::string(info.param.name); });

struct PidFile {
    const char *name;
    // nullptr makes the test remove the pid file instead of writing one.
    const char *text;  // "PID" is the stand-in's pid; nullptr: no file
    const char *hups;
};

void PrintTo(const PidFile &c, std::ostream *os)
{
    *os << c.name;
}

class CrontabReload : public CrontabRoot, public ::testing::WithParamInterface<PidFile> { };

// Only a plain decimal pid above 1 is signalled; anything else is logged and
// the edit still succeeds.  "-1" would reach every process (the probe too).
TEST_P(CrontabReload, SignalsOnlyAPlainPid)
{
    const PidFile &c = GetParam();
    // The pid file is set up after crond starts, so it replaces whatever file was there.
    Lines ops = {"crond"};
    if (c.text != nullptr)
        ops.insert(ops.end(), {"pidfile", c.text});
    else
        ops.push_back("nopidfile");
    // remove on an absent job still reloads cron, which makes it a plain trigger for the signal
    // path.
    ops.insert(ops.end(), {"remove", kJob, "hups"});
    const Lines out = run(ops);
    EXPECT_EQ(out, (Lines{"remove 0", c.hups}));
    // The log and the missing signal must go together: a refused pid is logged, and an accepted
    // one is not.
    EXPECT_EQ(logged("Failed to hup crond"), std::string(c.hups) == "hups 0");
}

// leading_zero writes "0" before the pid, such as "01234" for pid 1234, and is still signalled. In
// two_lines only the first PID is replaced, leaving "PID" on the second line. too_large cannot be
// a pid.
INSTANTIATE_TEST_SUITE_P(Cases, CrontabReload,
                         ::testing::Values(PidFile{.name = "with_newline", .text = "PID\n", .hups = "hups 1"},
                                           PidFile{.name = "without_newline", .text = "PID", .hups = "hups 1"},
                                           PidFile{.name = "leading_zero", .text = "0PID\n", .hups = "hups 1"},
                                           PidFile{.name = "minus_one", .text = "-1\n", .hups = "hups 0"},
                                           PidFile{.name = "one", .text = "1\n", .hups = "hups 0"},
                                           PidFile{.name = "zero", .text = "0\n", .hups = "hups 0"},
                                           PidFile{.name = "plus", .text = "+PID\n", .hups = "hups 0"},
                                           PidFile{.name = "blank_first", .text = " PID\n", .hups = "hups 0"},
                                           PidFile{.name = "trailing_text", .text = "PIDx\n", .hups = "hups 0"},
                                           PidFile{.name = "two_lines", .text = "PID\nPID\n", .hups = "hups 0"},
                                           PidFile{.name = "too_large", .text = "99999999999\n", .hups = "hups 0"},
                                           PidFile{.name = "empty", .text = "", .hups = "hups 0"},
                                           PidFile{.name = "missing", .text = nullptr, .hups = "hups 0"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The reader above knows cron's rule.
TEST(CronReader, AppliesThePercentRule)
{
    // "\%" is cron's literal percent. The first unescaped "%" ends the command, and the rest
    // becomes input, with each further "%" turned into a line break: "in%put" gives "in\nput".
    const CronJob job = cronRead("0\t1-5/2\t*\t*\t1,3\troot\techo a\\%b%in%put");
    EXPECT_TRUE(job.valid);
    EXPECT_EQ(job.user, "root");
    EXPECT_EQ(job.command, "echo a%b");
    EXPECT_EQ(job.input, "in\nput");
    // Minute 60 is out of range.
    EXPECT_FALSE(cronRead("60\t1\t*\t*\t*\troot\tx").valid);
    EXPECT_FALSE(cronRead("0\t1-5\t*\t*\t9\troot\tx").valid);
    // A line that stops after the user field has no command.
    EXPECT_FALSE(cronRead("0\t1\t*\t*\t*\troot").valid);
}

// kTar is the command as it should run. kTarLine is the same text with each "%" written as "\%",
// as it must appear in the crontab.
constexpr char kTar[] = "tar czf /b/etc-$(date +%Y%m%d).tgz /etc";
constexpr char kTarLine[] = "tar czf /b/etc-$(date +\\%Y\\%m\\%d).tgz /etc";

using CrontabPercent = CrontabRoot;

TEST_F(CrontabPercent, CronRunsTheCommandAsSet)
{
    // "get" returns only the first word, "tar", but the file must hold the whole escaped command,
    // and cron must read it back as kTar.
    EXPECT_EQ(run({"crond", "set", "127", "3", "0", "3", "30", kTar, "hups", "get", kTar}),
              (Lines{"set 0", "hups 1", "get 1 127 3-3/0 :30 x1 tar"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "30\t3\t*\t*\t*\troot\t" + kTarLine + "\n");
    expectOneJob(app.readFile("/etc/crontab"), kTar);

    // The second set finds the escaped line by its unescaped command and replaces it, so the
    // crontab still holds a single job.
    EXPECT_EQ(run({"crond", "set", "0x2A", "8", "4", "20", "5", kTar, "hups"}), (Lines{"set 0", "hups 1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "5\t8-20/4\t*\t*\t1,3,5\troot\t" + kTarLine + "\n");
    expectOneJob(app.readFile("/etc/crontab"), kTar);

    // remove matches the escaped line the same way, leaving only the header.
    EXPECT_EQ(run({"crond", "remove", kTar, "hups"}), (Lines{"remove 0", "hups 1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), kTab);
}

// The first word comes back as cron runs it.
TEST_F(CrontabPercent, GetUnescapesTheCommand)
{
    const char kCmd[] = "/usr/vexa/bin/job%1 -a";
    // "get" returns the first word with "\%" turned back into "%", while the file keeps the
    // escaped form. No crond runs here, so no reload is checked.
    EXPECT_EQ(run({"set", "127", "3", "0", "3", "0", kCmd, "get", kCmd}),
              (Lines{"set 0", "get 1 127 3-3/0 :0 x1 /usr/vexa/bin/job%1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "0\t3\t*\t*\t*\troot\t/usr/vexa/bin/job\\%1 -a\n");
    expectOneJob(app.readFile("/etc/crontab"), kCmd);
}

// A line written before "%" was escaped is still the job's line.
TEST_F(CrontabPercent, OlderUnescapedLineIsTheJobsLine)
{
    // A line with a bare "%" that cron would read as input still matches kTar for get, set and
    // remove.
    const std::string older = std::string(kTab) + "0\t1\t*\t*\t*\troot\t" + kTar + "\n";
    app.writeFile("/etc/crontab", older);
    EXPECT_EQ(run({"get", kTar}), Lines{"get 1 127 1-1/0 :0 x1 tar"});
    EXPECT_EQ(run({"crond", "set", "127", "2", "0", "2", "0", kTar, "hups"}), (Lines{"set 0", "hups 1"}));
    // The set rewrites the older line in its escaped form, so cron now runs kTar whole.
    EXPECT_EQ(app.readFile("/etc/crontab"), std::string(kTab) + "0\t2\t*\t*\t*\troot\t" + kTarLine + "\n");
    expectOneJob(app.readFile("/etc/crontab"), kTar);

    // Restored so the remove starts from the unescaped line as well.
    app.writeFile("/etc/crontab", older);
    EXPECT_EQ(run({"crond", "remove", kTar, "hups"}), (Lines{"remove 0", "hups 1"}));
    EXPECT_EQ(app.readFile("/etc/crontab"), kTab);
}

}  // namespace
