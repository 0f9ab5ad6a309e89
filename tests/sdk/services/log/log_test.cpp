// The binary log files inside the appliance root, read back with a reader
// of the test's own: layout, wrapping, shrinking, damaged logs, limits,
// the configuration file and the recorded user name.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "failcall.h"
#include "log_reader.h"
#include "root_probe.h"
#include "services/log/log_internal.h"
#include "services/log/vexa_log.h"
#include "test_tmp.h"

namespace {

using Lines = std::vector<std::string>;
using logtest::readLog;
// The file the built-in settings give to the system log. Classes 1 and 2 are read back from it in
// these tests.
constexpr char kSys[] = "/var/log/vexasys.log";
// The program name each record carries. Its 21 characters count in every record length below.
constexpr char kProgram[] = "test_sdk_services_log";

// Reads the whole file through read() in 64 KiB chunks. A missing file yields an empty string, and
// readLog then reports on that empty input.
std::string fileBytes(const char *path)
{
    std::string s;
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

const char *text(const std::string &t)
{
    // Lets a probe argument stand for a null text pointer. The returned pointer lives only as long
    // as the string in ops.
    return t == "NULL" ? nullptr : t.c_str();
}

// Writes n events numbered from 0 with random padding, reading the log
// back after every one: the file stays within the limit and holds a run of
// the newest events, oldest first, each once.
std::string many(int n, uint32_t limit, uint32_t padMax, unsigned seed)
{
    // A fixed seed makes the padding lengths, and so the wrap points, the same on every run.
    std::mt19937 rng(seed);
    int wraps = 0;
    bool wasWrapped = false;
    size_t lastSurvivors = 0;
    for (int i = 0; i < n; ++i) {
        const std::string seq = std::to_string(i);
        // The padding length is taken modulo padMax, so it is below padMax; its letter cycles with
        // i.
        const std::string pad(rng() % padMax, static_cast<char>('a' + i % 26));
        if (VEXALogSet(1, 1, 7, seq.c_str(), pad.c_str(), "", nullptr) != 0)
            return "write " + seq + " failed";
        const std::string bytes = fileBytes(kSys);
        const logtest::Log log = readLog(bytes);
        if (!log.error.empty())
            return "after " + seq + ": " + log.error;
        if (bytes.size() > limit)
            return "after " + seq + ": size " + std::to_string(bytes.size());
        // After every write, the newest record must be the last one a reader walks and must carry
        // this sequence number.
        if (log.records.empty() || log.records.back().texts[0] != seq)
            return "after " + seq + ": newest missing";
        for (size_t k = 0; k < log.records.size(); ++k) {
            // The survivors must be a gapless run ending at i. For example, after event 10 with
            // three records, they read 8, 9 and 10.
            const int want = i - static_cast<int>(log.records.size() - 1 - k);
            // A padding text at padMax or longer would mean two records' bytes ran together.
            if (log.records[k].texts[0] != std::to_string(want) || log.records[k].texts[1].size() >= padMax)
                return "after " + seq + ": record " + std::to_string(k) + " is " + log.records[k].texts[0];
        }
        // Counts only the changes from unwrapped to wrapped, so a log that stays wrapped adds
        // nothing.
        if (log.wrapped && !wasWrapped)
            ++wraps;
        wasWrapped = log.wrapped;
        lastSurvivors = log.records.size();
    }
    // Only comparisons are printed, so the expected line does not hang on exact wrap or survivor
    // counts.
    return "ok wraps>10 " + std::to_string(wraps > 10) + " survivors>3 " + std::to_string(lastSurvivors > 3);
}

// Events in batches to a log the limit of which goes down and up between
// them, read back after every one: the chain is followed, the newest last,
// each event once and in order; once two limits' worth of records went in
// under a new limit, every record lies below it.
std::string churn(unsigned seed)
{
    // The limits go alternately down and up, with 4096 twice, so shrinking and regrowing follow
    // one another.
    static const uint32_t kLimits[] = {16384, 4096, 9000, 65536, 5000, 12000, 4096, 30000};
    const char *path = "/var/log/churn.log";
    std::mt19937 rng(seed);
    int seq = 0;
    size_t wrapped = 0;
    for (uint32_t limit : kLimits) {
        // The settings file is rewritten before each batch; the next write reads the new limit
        // from it.
        FILE *conf = fopen(VEXA_LOG_CONF, "we");
        fprintf(conf, "syslogfile=\"%s\"\nsyslogfilesize_MAX=\"%u\"\n", path, limit);
        fclose(conf);
        // Counts the record bytes written since this limit took effect. It restarts at zero for
        // each limit.
        uint64_t sinceChange = 0;
        for (int i = 0; i < 150; ++i, ++seq) {
            const std::string text = std::to_string(seq);
            // Padding of 0 to 699 bytes.
            const std::string pad(rng() % 700, 'p');
            if (VEXALogSet(1, 1, 7, text.c_str(), pad.c_str(), nullptr, nullptr) != 0)
                return "write " + text + " failed";
            const logtest::Log log = readLog(fileBytes(path));
            if (!log.error.empty())
                return "after " + text + ": " + log.error;
            // Adds one for each read that finds the log wrapped.
            wrapped += log.wrapped;
            if (log.records.empty() || log.records.back().texts[0] != text)
                return "after " + text + ": newest missing";
            for (size_t k = 0; k < log.records.size(); ++k)
                if (log.records[k].texts[0] != std::to_string(seq - static_cast<int>(log.records.size() - 1 - k)))
                    return "after " + text + ": record " + std::to_string(k) + " is " + log.records[k].texts[0];
            // After twice the limit in new records, each record must end at least 2 bytes inside
            // it (offset + length + 2 <= limit). Under 4096, a record at 3900 of length 200 fails,
            // since 4102 > 4096.
            sinceChange += log.records.back().length;
            for (const logtest::Record &r : log.records)
                if (sinceChange >= 2 * limit && r.offset + r.length + 2 > limit)
                    return "after " + text + ": record at " + std::to_string(r.offset) + " past " +
                           std::to_string(limit);
        }
    }
    // Passes only if more than 100 of the 1200 reads found the log wrapped.
    return "churn ok wrapped " + std::to_string(wrapped > 100);
}

// Maps the word after "fail" to the call failcall breaks; at() throws on any other word.
const std::map<std::string, failcall::Call> &kCalls()
{
    static const std::map<std::string, failcall::Call> table = {{"fsync", failcall::Call::Fsync},
                                                                 {"fchown", failcall::Call::Fchown},
                                                                 {"fchmod", failcall::Call::Fchmod},
                                                                 {"fclose", failcall::Call::Fclose}};
    return table;
}

// set CLASS T1 T2 T3 T4 | big CLASS LEN | change MAX CLASS | many N LIMIT
// PADMAX | tmpfs | limit | rmconf | fill CLASS COUNT PAD | churn SEED |
// umask OCTAL | fsize BYTES | fail CALL (on the settings file's copy)
int probe(std::vector<std::string> ops)
{
    // Each verb moves i past the arguments it reads, so several verbs chain within one probe run
    // and share one process.
    for (size_t i = 0; i < ops.size(); ++i) {
        const std::string &op = ops[i];
        if (op == "set") {
            const int cls = atoi(ops[i + 1].c_str());
            // The level argument 0x10001 is stored as level 1 (its low 16 bits), and the event
            // code as given, as the first record test checks.
            const int r = VEXALogSet(cls, 0x10001, 0x11800E02, text(ops[i + 2]), text(ops[i + 3]), text(ops[i + 4]),
                                     text(ops[i + 5]));
            i += 5;
            vexatest::probe::say("set " + std::to_string(r));
        } else if (op == "big") {
            // Builds a record whose only text is LEN bytes, to probe the size ceiling.
            const std::string t(static_cast<size_t>(atoi(ops[i + 2].c_str())), 'b');
            const int r = VEXALogSet(atoi(ops[i + 1].c_str()), 1, 1, t.c_str(), nullptr, nullptr, nullptr);
            i += 2;
            vexatest::probe::say("big " + std::to_string(r));
        } else if (op == "change") {
            // Takes the new maximum first, then the class.
            const int r = VEXALogChangeSize(atoi(ops[i + 1].c_str()), atoi(ops[i + 2].c_str()));
            i += 2;
            vexatest::probe::say("change " + std::to_string(r));
        } else if (op == "many") {
            // Seed 13 is fixed so the run repeats exactly.
            vexatest::probe::say(many(atoi(ops[i + 1].c_str()), static_cast<uint32_t>(atoi(ops[i + 2].c_str())),
                                      static_cast<uint32_t>(atoi(ops[i + 3].c_str())), 13));
            i += 3;
        } else if (op == "tmpfs") {
            // The log folder in memory, inside this root's own mounts: the
            // writer's syncs then cost nothing.
            if (mount("tmpfs", "/var/log", "tmpfs", 0, nullptr) != 0)
                vexatest::probe::say("mount failed");
        } else if (op == "limit") {
            // The limit the last write worked under, as the log code left it in this process.
            vexatest::probe::say("limit " + std::to_string(gLogSizeLimit));
        } else if (op == "rmconf") {
            unlink(VEXA_LOG_CONF);
        } else if (op == "fill") {
            const int cls = atoi(ops[i + 1].c_str());
            const int count = atoi(ops[i + 2].c_str());
            const std::string pad(static_cast<size_t>(atoi(ops[i + 3].c_str())), 'f');
            i += 3;
            int k = 0;
            // Stops at the first failed write and reports how many went in.
            while (k < count && VEXALogSet(cls, 1, 7, std::to_string(k).c_str(), pad.c_str(), nullptr, nullptr) == 0)
                ++k;
            vexatest::probe::say("fill " + std::to_string(k));
        } else if (op == "churn") {
            // churn mounts its own tmpfs, since its 1200 writes each sync the file.
            if (mount("tmpfs", "/var/log", "tmpfs", 0, nullptr) != 0)
                vexatest::probe::say("mount failed");
            vexatest::probe::say(churn(static_cast<unsigned>(atoi(ops[++i].c_str()))));
        } else if (op == "umask") {
            umask(static_cast<mode_t>(strtol(ops[++i].c_str(), nullptr, 8)));
        } else if (op == "fsize") {
            // Writes past this size fail (EFBIG) instead of killing us.
            signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both n. Together with the ignored signal, a write past
            // n fails instead of ending the process.
            const rlim_t n = static_cast<rlim_t>(atol(ops[++i].c_str()));
            const struct rlimit lim = {n, n};
            setrlimit(RLIMIT_FSIZE, &lim);
        } else if (op == "fail") {
            // Only paths beginning with the settings file name plus "." are affected, so the
            // settings file's copy fails but the logs do not.
            failcall::Arm({.call = kCalls().at(ops[++i]), .pathPrefix = std::string(VEXA_LOG_CONF) + "."});
        }
    }
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

std::string confWith(const std::string &sizeKey, const std::string &size)
{
    // A settings text naming only the system log and one size key; other classes get no file line
    // from it.
    return "syslogfile\t=\t\"/var/log/vexasys.log\"\n" + sizeKey + "\t=\t\"" + size + "\"\n";
}

// What the writer puts back when the settings file is missing, compared byte for byte: seven file
// and size pairs, each at 65536.
const char kDefaultConf[] =
    "syslogfile\t=\t\"/var/log/vexasys.log\"\n"
    "syslogfilesize_MAX\t=\t\"65536\"\n"
    "manlogfile\t=\t\"/var/log/vexaman1.log\"\n"
    "manlogfilesize_MAX\t=\t\"65536\"\n"
    "connlogfile\t=\t\"/var/log/vexaconn.log\"\n"
    "connlogfilesize_MAX\t=\t\"65536\"\n"
    "bkplogfile\t=\t\"/var/log/vexabackup.log\"\n"
    "bkplogfilesize_MAX\t=\t\"65536\"\n"
    "copylogfile\t=\t\"/var/log/vexacopy.log\"\n"
    "copylogfilesize_MAX\t=\t\"65536\"\n"
    "netbkplogfile\t=\t\"/var/log/vexanetbkp.log\"\n"
    "netbkplogfilesize_MAX\t=\t\"65536\"\n"
    "surlogfile\t=\t\"/var/log/vexasur.log\"\n"
    "surlogfilesize_MAX\t=\t\"65536\"\n";

class LogRoot : public ::testing::Test {
protected:
    approot::Appliance app{"vexalog"};

    void SetUp() override
    {
        // /tmp is sticky and world-writable; USERNAME is what records store as their user.
        app.mkdir("/var/log");
        app.mkdir("/tmp", 01777);
        app.setEnv("USERNAME", "tester");
    }
    Lines run(const Lines &ops) { return vexatest::probe::run(app, ops); }
    logtest::Log log(const char *path = kSys) { return readLog(app.readFile(path)); }
    // A substring search over every syslog line the root captured.
    bool syslogHas(const std::string &text)
    {
        for (const std::string &l : app.syslog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(LogRoot, MissingConfigurationComesBackAndTheFirstRecordLandsAt16)
{
    // With no settings file, the call rewrites the defaults but reports a limit of 131072, not
    // their 65536. The NULL second text and the empty third come back as "" and " ".
    EXPECT_EQ(run({"set", "2", "a", "NULL", "", "bc", "limit"}), (Lines{"set 0", "limit 131072"}));
    EXPECT_EQ(app.readFile(VEXA_LOG_CONF), kDefaultConf);
    const std::string bytes = app.readFile(kSys);
    const logtest::Log l = readLog(bytes);
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.records.size(), 1u);
    const logtest::Record &r = l.records[0];
    EXPECT_EQ(r.offset, 16u);
    EXPECT_EQ(r.level, 1u);  // the low 16 bits
    EXPECT_EQ(r.event, 0x11800E02u);
    EXPECT_EQ(r.program, kProgram);
    EXPECT_EQ(r.user, "tester");
    EXPECT_EQ(r.texts[0], "a");
    EXPECT_EQ(r.texts[1], "");
    EXPECT_EQ(r.texts[2], " ");
    EXPECT_EQ(r.texts[3], "bc");
    EXPECT_NEAR(static_cast<double>(r.time), static_cast<double>(time(nullptr)), 60);
    // 24 fixed bytes, then the 21-byte program, the 6-byte user "tester" and the texts (1 + 0 + 1
    // + 2), so 55 bytes in all, ending at 71.
    EXPECT_EQ(r.length, 24 + strlen(kProgram) + 6 + 1 + 0 + 1 + 2);
    EXPECT_EQ(l.oldest, 16u);
    EXPECT_EQ(l.write, 16 + r.length);
    EXPECT_EQ(bytes.size(), l.write);
    // Bytes 4 to 7 of the header stay zero. The magic sits at 0, the oldest offset at 8 and the
    // write offset at 12, which makes 16 header bytes.
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(app.run({"/usr/bin/stat", "-c", "%a", kSys}).out, "600\n");
    // Only the class written gets a file; the other configured logs are not created.
    EXPECT_FALSE(app.exists("/var/log/vexaman1.log"));
}

TEST_F(LogRoot, ThousandsOfEventsStayWithinTheLimitNewestKeptInOrder)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    // The tmpfs keeps 3000 synced writes quick; many reads the log back after each.
    EXPECT_EQ(run({"tmpfs", "many", "3000", "4096", "400"}), (Lines{"ok wraps>10 1 survivors>3 1"}));
}

TEST_F(LogRoot, ExactFitIsWrittenInPlaceOneByteMoreWraps)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    run({"set", "1", std::string(100, 'a'), "NULL", "NULL", "NULL"});
    const logtest::Log first = log();
    ASSERT_EQ(first.records.size(), 1u);
    // 51 bytes: 24 fixed, 21 program, 6 user, with the NULL texts adding nothing.
    const uint32_t fixed = first.records[0].length - 100;  // everything but text 1
    // n is 101, the length of a record with 50 text bytes.
    const uint32_t n = fixed + 50;                         // the last record: 50 bytes of text
    // A sound log of two records ending one byte short of where the last
    // record fits: W + n + 2 == limit + 1.
    const uint32_t end = 4096 - 2 - n + 1;
    // Pads the second record so the log ends at 4096 - 2 - 101 + 1 = 3994. The first ends at 16 +
    // 151 = 167, so the padding is 3994 - 167 - 51 = 3776.
    run({"set", "1", std::string(end - first.write - fixed, 'b'), "NULL", "NULL", "NULL"});
    const std::string fixture = app.readFile(kSys);
    const logtest::Log sound = readLog(fixture);
    ASSERT_EQ(sound.error, "");
    ASSERT_EQ(sound.write, end);
    ASSERT_EQ(sound.records.size(), 2u);

    // A 100-byte record ends at 4094, leaving exactly 2 bytes, and is written in place.
    run({"set", "1", std::string(49, 'c'), "NULL", "NULL", "NULL"});  // W + n - 1 + 2 == limit
    const logtest::Log exact = log();
    EXPECT_EQ(exact.error, "");
    EXPECT_FALSE(exact.wrapped);
    EXPECT_EQ(exact.write, 4094u);
    EXPECT_EQ(exact.records.size(), 3u);

    app.writeFile(kSys, fixture, 0600);  // the sound log again
    // A 101-byte record would leave only 1 byte, so it wraps to 16 and ends at 117. The record at
    // 16 is dropped and the oldest moves to 167.
    run({"set", "1", std::string(50, 'd'), "NULL", "NULL", "NULL"});
    const std::string bytes = app.readFile(kSys);
    const logtest::Log wrapped = readLog(bytes);
    EXPECT_EQ(wrapped.error, "");
    EXPECT_TRUE(wrapped.wrapped);
    // The wrap marks the end of the old lap with two zero bytes at 3994.
    EXPECT_EQ(bytes.substr(end), std::string("\0\0", 2));  // the lap ends at the old write offset
    EXPECT_EQ(wrapped.oldest, sound.records[1].offset);      // the first record made room
    EXPECT_EQ(wrapped.write, 16 + n);
    ASSERT_EQ(wrapped.records.size(), 2u);
    EXPECT_EQ(wrapped.records[0].texts[0], sound.records[1].texts[0]);
    EXPECT_EQ(wrapped.records[1].offset, 16u);
    EXPECT_EQ(wrapped.records[1].texts[0], std::string(50, 'd'));
}

TEST_F(LogRoot, WriteOffsetLeftAboveALoweredLimitWraps)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "65536"));
    run({"set", "1", std::string(1000, 'a'), "NULL", "NULL", "NULL"});
    const logtest::Log first = log();
    // The first record is 1051 bytes and ends at 1067, so t2 = 4095 - 1067 - 51 = 2977.
    const uint32_t fixed = first.records[0].length - 1000;
    const uint32_t t2 = 4095 - first.write - fixed;  // ends at 4095, above 4096 - 2
    run({"set", "1", std::string(t2, 'b'), "NULL", "NULL", "NULL"});
    ASSERT_EQ(log().write, 4095u);

    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    // Under the lowered limit, 4095 lies above 4094, so "c" wraps to 16 and overwrites the first
    // record. The second survives as the oldest, above the write offset.
    EXPECT_EQ(run({"set", "1", "c", "NULL", "NULL", "NULL"}), (Lines{"set 0"}));
    const std::string bytes = app.readFile(kSys);
    const logtest::Log l = readLog(bytes);
    EXPECT_EQ(l.error, "");
    EXPECT_LE(bytes.size(), 4096u);
    EXPECT_TRUE(l.wrapped);
    EXPECT_GT(l.oldest, l.write);
    ASSERT_EQ(l.records.size(), 2u);
    EXPECT_EQ(l.records[0].texts[0], std::string(t2, 'b'));
    EXPECT_EQ(l.records[1].texts[0], "c");
    EXPECT_EQ(l.records[1].offset, 16u);
}

TEST_F(LogRoot, OversizedEventsAreRefusedAndLeaveTheFileUntouched)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    run({"set", "1", "first", "NULL", "NULL", "NULL"});
    const std::string before = app.readFile(kSys);
    const uint32_t fixed = readLog(before).records[0].length - 5;
    // The largest text allowed: 4096 - 18 - 51 = 4027, which makes a record of 4078 bytes.
    const int most = static_cast<int>(4096 - 18 - fixed);  // n == limit - 18
    // One byte more is refused before anything is written, as the unchanged file shows.
    EXPECT_EQ(run({"big", "1", std::to_string(most + 1)}), (Lines{"big -1"}));
    EXPECT_EQ(app.readFile(kSys), before);
    EXPECT_EQ(run({"big", "1", std::to_string(most)}), (Lines{"big 0"}));
    const logtest::Log l = log();
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(l.records.back().length, 4096u - 18);

    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "16777216"));
    const std::string now = app.readFile(kSys);
    // A 65536-byte text is refused even under a 16 MiB limit, and the file stays as it was.
    EXPECT_EQ(run({"big", "1", "65536"}), (Lines{"big -1"}));
    EXPECT_EQ(app.readFile(kSys), now);
}

TEST_F(LogRoot, ConfigurationMissingUsesTheSystemLimitOnceThenShrinks)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "131072"));
    // Pads up to 3000 bytes grow the log past 65536 without wrapping.
    run({"many", "60", "131072", "3000"});
    const std::string grown = app.readFile(kSys);
    ASSERT_GT(grown.size(), 65536u);
    ASSERT_FALSE(readLog(grown).wrapped);
    // With the settings file gone, this call works under 131072 and does not shrink the log; only
    // its defaults are written back.
    EXPECT_EQ(run({"rmconf", "set", "1", "once", "NULL", "NULL", "NULL", "limit"}), (Lines{"set 0", "limit 131072"}));
    EXPECT_EQ(app.readFile(VEXA_LOG_CONF), kDefaultConf);
    EXPECT_GT(app.readFile(kSys).size(), grown.size());  // not shrunk on that call

    const logtest::Log full = log();
    // The next call reads 65536 from the rewritten settings and shrinks the log to fit below it.
    EXPECT_EQ(run({"set", "1", "after", "NULL", "NULL", "NULL", "limit"}), (Lines{"set 0", "limit 65536"}));
    const std::string bytes = app.readFile(kSys);
    const logtest::Log l = readLog(bytes);
    EXPECT_EQ(l.error, "");
    EXPECT_LE(bytes.size(), 65536u);
    EXPECT_EQ(l.oldest, 16u);
    ASSERT_GE(l.records.size(), 3u);
    EXPECT_EQ(l.records.back().texts[0], "after");
    // The newest records of before, in order, with nothing left out between.
    const size_t kept = l.records.size() - 1;
    for (size_t k = 0; k < kept; ++k)
        EXPECT_EQ(l.records[k].texts[0], full.records[full.records.size() - kept + k].texts[0]) << k;
}

TEST_F(LogRoot, ShrinkOfAWrappedLogKeepsTheNewestInOrderUnwrapped)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "8192"));
    // Only "ok " is checked; the wrap and survivor counts vary with the limit.
    EXPECT_EQ(run({"many", "120", "8192", "400"}).at(0).substr(0, 3), "ok ");
    const std::string before = app.readFile(kSys);
    const logtest::Log full = readLog(before);
    ASSERT_TRUE(full.wrapped);
    ASSERT_GT(before.size(), 4096u);
    // Shrinking a wrapped log rewrites it unwrapped, from 16, to exactly its write offset.
    EXPECT_EQ(run({"change", "4096", "1"}), (Lines{"change 0"}));
    const std::string bytes = app.readFile(kSys);
    const logtest::Log l = readLog(bytes);
    EXPECT_EQ(l.error, "");
    EXPECT_FALSE(l.wrapped);
    EXPECT_EQ(l.oldest, 16u);
    EXPECT_EQ(bytes.size(), l.write);
    EXPECT_LE(bytes.size(), 4096u);
    ASSERT_GE(l.records.size(), 2u);
    // Records go oldest first, so the first dropped ones are those that vanished.
    const size_t dropped = full.records.size() - l.records.size();
    uint32_t cbDropped = 0;
    for (size_t k = 0; k < dropped; ++k)
        cbDropped += full.records[k].length;
    // Together the dropped records must free the excess over 4096; without the last of them they
    // must not.
    EXPECT_GE(cbDropped, before.size() - 4096);
    EXPECT_LT(cbDropped - full.records[dropped - 1].length, before.size() - 4096);  // no more than needed
    for (size_t k = 0; k < l.records.size(); ++k)
        EXPECT_EQ(l.records[k].texts[0], full.records[dropped + k].texts[0]) << k;
    EXPECT_EQ(app.run({"/usr/bin/stat", "-c", "%a", kSys}).out, "600\n");
}

TEST_F(LogRoot, ChangeSizeLeavesSmallOrMissingFilesAndRefusesBadMaxima)
{
    // A missing file is left alone and reported in the syslog, and the call still returns 0.
    EXPECT_EQ(run({"change", "4096", "3"}), (Lines{"change 0"}));
    EXPECT_TRUE(syslogHas("VEXALogChangeSize : logfile /var/log/vexaconn.log not existed"));
    app.writeFile(VEXA_LOG_CONF, confWith("connlogfilesize_MAX", "65536"));
    run({"set", "3", "a", "b", "c", "d"});
    const std::string before = app.readFile("/var/log/vexaconn.log");
    // Maxima below 4096 or above 16777216 are refused. A class whose file is missing takes 4096.
    EXPECT_EQ(run({"change", std::to_string(before.size()), "3", "change", "4096", "4", "change", "4095", "3",
                   "change", "16777217", "3"}),
              (Lines{"change -1", "change 0", "change -1", "change -1"}));
    // A file already under the new maximum is not touched.
    EXPECT_EQ(run({"change", "4096", "3"}), (Lines{"change 0"}));
    EXPECT_EQ(app.readFile("/var/log/vexaconn.log"), before);
}

TEST_F(LogRoot, SizeKeyThatIsNoSaneDecimalCountsAsMissing)
{
    // Each of these falls back to the connection log's 65536, under which a 5000-byte text fits.
    for (const char *bad : {"4095", "16777217", "12ab", "", "-4096", "99999999999"}) {
        app.writeFile(VEXA_LOG_CONF, confWith("connlogfilesize_MAX", bad));
        EXPECT_EQ(run({"big", "3", "5000", "limit"}), (Lines{"big 0", "limit 65536"})) << bad;
    }
    app.writeFile(VEXA_LOG_CONF, confWith("connlogfilesize_MAX", "4096"));
    // A valid 4096 is used, and the same text is refused.
    EXPECT_EQ(run({"big", "3", "5000", "limit"}), (Lines{"big -1", "limit 4096"}));
}

TEST_F(LogRoot, ClassesAndTheirFiles)
{
    app.writeFile(VEXA_LOG_CONF, kDefaultConf);
    // Classes 2 and 8 are written; 4, 9 and 0 fail.
    EXPECT_EQ(run({"set", "2", "two", "NULL", "NULL", "NULL", "set", "4", "x", "NULL", "NULL", "NULL", "set", "9",
                   "x", "NULL", "NULL", "NULL", "set", "0", "x", "NULL", "NULL", "NULL", "set", "8", "sur", "NULL",
                   "NULL", "NULL"}),
              (Lines{"set 0", "set -1", "set -1", "set -1", "set 0"}));
    EXPECT_EQ(log().records.at(0).texts[0], "two");
    EXPECT_EQ(log("/var/log/vexasur.log").records.at(0).texts[0], "sur");
    const Lines sl = app.syslog();
    int classErrors = 0;
    int opened = 0;
    for (const std::string &l : sl) {
        // Three calls fail, yet exactly two "logclass error!" lines are expected.
        classErrors += l.find("logclass error!") != std::string::npos;
        // Counts the notices at syslog priority <14> (user facility, info level) that the settings
        // file was opened; only the class 8 call makes one.
        opened += l.find("<14>") == 0 && l.find("VEXA : log file /etc/vexalog.conf opened") != std::string::npos;
    }
    EXPECT_EQ(classErrors, 2);
    EXPECT_EQ(opened, 1);  // class 8 only
}

// A hand-built log. oldest and write go into the header at 8 and 12, size is the file's length,
// and each pair writes a 2-byte length at an offset.
struct Damage {
    const char *name;
    uint32_t oldest, write;
    uint32_t size;                       // bytes of the file
    std::vector<std::pair<uint32_t, uint32_t>> lengths;  // u16 at offset
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

class DamagedLog : public LogRoot, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedLog, StartsAgainEmptyWithTheNewRecord)
{
    const Damage &d = GetParam();
    // Everything not set below is 0x7f; the magic goes at 0.
    std::string b(d.size, '\x7f');
    b.replace(0, 4, "VEXA");
    // Stores v little-endian over the given number of bytes.
    auto put = [&](uint32_t at, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            b[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    };
    put(8, d.oldest, 4);
    put(12, d.write, 4);
    for (const auto &[at, len] : d.lengths)
        put(at, len, 2);
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    app.writeFile(kSys, b, 0600);
    // The writer finds the header unsound, starts a fresh log holding only the new 300-byte
    // record, and notes it in the syslog.
    EXPECT_EQ(run({"set", "1", std::string(300, 'n'), "NULL", "NULL", "NULL"}), (Lines{"set 0"}));
    const logtest::Log l = log();
    EXPECT_EQ(l.error, "");
    EXPECT_EQ(l.oldest, 16u);
    ASSERT_EQ(l.records.size(), 1u);
    EXPECT_EQ(l.records[0].texts[0], std::string(300, 'n'));
    EXPECT_TRUE(syslogHas("logfile /var/log/vexasys.log damaged, started anew"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLog,
    ::testing::Values(Damage{.name = "oldest_below_16", .oldest = 8, .write = 16, .size = 100, .lengths = {}},
                      Damage{.name = "oldest_past_the_file", .oldest = 3000, .write = 16, .size = 100, .lengths = {}},
                      Damage{.name = "write_past_the_file", .oldest = 16, .write = 4000, .size = 200, .lengths = {}},
                      Damage{.name = "wrap_meets_no_record", .oldest = 16, .write = 4090, .size = 4096,
                             .lengths = {}},
                      Damage{.name = "record_below_24", .oldest = 16, .write = 4000, .size = 4000,
                             .lengths = {{16, 10}}},
                      Damage{.name = "record_past_the_limit", .oldest = 16, .write = 4000, .size = 4000,
                             .lengths = {{16, 5000}}},
                      Damage{.name = "wrapped_record_past_the_limit", .oldest = 300, .write = 100, .size = 4000,
                             .lengths = {{300, 5000}}},
                      Damage{.name = "wrapped_record_below_24", .oldest = 300, .write = 100, .size = 4000,
                             .lengths = {{300, 23}}},
                      // 16 to 99 no record, the older lap empty at 100.
                      Damage{.name = "newer_lap_not_followed", .oldest = 100, .write = 60, .size = 102,
                             .lengths = {{100, 0}}},
                      Damage{.name = "older_lap_past_the_file", .oldest = 200, .write = 16, .size = 300,
                             .lengths = {}}),
    [](const ::testing::TestParamInfo<Damage> &i) { return std::string(i.param.name); });

TEST_F(LogRoot, HeaderWithoutMagicIsRenewedWithoutTruncating)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    // 1000 bytes with no magic, readable by others.
    app.writeFile(kSys, std::string(1000, 'q'), 0644);
    run({"set", "1", "fresh", "NULL", "NULL", "NULL"});
    const std::string bytes = app.readFile(kSys);
    const logtest::Log l = readLog(bytes);
    // The fresh header and record overwrite the start but the file keeps its length; the bytes
    // past the write offset stay 'q' and the mode becomes 600.
    EXPECT_EQ(bytes.size(), 1000u);
    ASSERT_EQ(l.records.size(), 1u);
    EXPECT_EQ(l.records[0].texts[0], "fresh");
    EXPECT_EQ(bytes.substr(l.write), std::string(1000 - l.write, 'q'));
    EXPECT_EQ(app.run({"/usr/bin/stat", "-c", "%a", kSys}).out, "600\n");
}

TEST_F(LogRoot, UnopenableLogCostsTenRetriesAndBusyLockIsWrittenAnyway)
{
    app.writeFile(VEXA_LOG_CONF, "syslogfile=\"/var/log/none/sys.log\"\n");
    EXPECT_EQ(run({"set", "1", "x", "NULL", "NULL", "NULL"}), (Lines{"set -1"}));
    // Opening fails ten times with a one-second pause each; the call then returns -1.
    EXPECT_EQ(app.pauses(), Lines(10, "sleep 1.000000000"));
    EXPECT_TRUE(syslogHas("logfile /var/log/none/sys.log open error while writing!"));

    app.clearPauses();
    app.writeFile(VEXA_LOG_CONF, kDefaultConf);
    run({"set", "1", "first", "NULL", "NULL", "NULL"});
    // The shell holds an exclusive flock on the log through descriptor 9 and closes it for the
    // probe. The probe waits its ten pauses and then writes without the lock.
    const std::string cmd = "exec 9<" + std::string(kSys) + " && flock -x 9 && " + vexatest::probe::command() +
                            " set 1 second NULL NULL NULL 9<&-";
    const approot::RunResult r = app.run({"/bin/sh", "-c", cmd});
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"set 0"})) << r.err;
    EXPECT_EQ(app.pauses(), Lines(10, "sleep 1.000000000"));
    ASSERT_EQ(log().records.size(), 2u);
    EXPECT_EQ(log().records[1].texts[0], "second");
}

TEST_F(LogRoot, ShrinkThatNeverGetsTheLockLeavesTheLogAlone)
{
    app.writeFile(VEXA_LOG_CONF, kDefaultConf);
    ASSERT_EQ(run({"fill", "1", "60", "300"}), Lines{"fill 60"});
    const std::string before = app.readFile(kSys);
    app.clearPauses();
    // The same held lock, but for a shrink: after ten pauses it gives up and the file stays byte
    // for byte.
    const std::string cmd = "exec 9<" + std::string(kSys) + " && flock -x 9 && " + vexatest::probe::command() +
                            " change 8192 1 9<&-";
    const approot::RunResult r = app.run({"/bin/sh", "-c", cmd});
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"change -1"})) << r.err;
    EXPECT_EQ(app.pauses(), Lines(10, "sleep 1.000000000"));
    EXPECT_EQ(app.readFile(kSys), before);
    EXPECT_TRUE(syslogHas("sdk/vexalog1 : logfile /var/log/vexasys.log busy, not shrunk"));
}

TEST(LogUser, RootIsRecordedAsAdminAndAnEmptyUserNameStays)
{
    // The user databases give uid 0 the name root and bob uid 1026.
    approot::Appliance app("vexalog-user");
    app.mkdir("/var/log");
    app.mkdir("/tmp", 01777);
    app.writeFile("/etc/passwd", "root:x:0:0:root:/root:/bin/ash\nbob:x:1026:100::/home/bob:/bin/sh\n");
    app.writeFile("/etc/shadow", "root:*:19000:0:99999:7:::\nbob:*:19000:0:99999:7:::\n", 0600);
    app.writeFile("/etc/vexauser.conf", "");
    app.writeFile("/usr/vexa/etc/private/smbpasswd", "", 0600);
    app.writeFile("/usr/vexa/etc/smb.conf", "[global]\n\tsecurity = user\n");
    app.writeFile(VEXA_LOG_CONF, kDefaultConf);
    // USERNAME is unset here, so the record names the probe's user; uid 0 is stored as "admin".
    EXPECT_EQ(vexatest::probe::run(app, {"set", "1", "by-uid", "NULL", "NULL", "NULL"}), (Lines{"set 0"}));
    // USERNAME set but empty stays empty in the record.
    const approot::RunResult r = app.run({"/bin/sh", "-c", "USERNAME= " + vexatest::probe::command() +
                                                               " set 1 empty NULL NULL NULL"});
    EXPECT_EQ(vexatest::probe::said(r.out), (Lines{"set 0"})) << r.err;
    const logtest::Log l = readLog(app.readFile(kSys));
    ASSERT_EQ(l.records.size(), 2u);
    EXPECT_EQ(l.records[0].user, "admin");
    EXPECT_EQ(l.records[1].user, "");
}

}  // namespace

namespace {

// 24 + 21 + 6 = 51: the bytes of every record before its texts.
constexpr uint32_t kOwnFields = 24 + sizeof kProgram - 1 + 6;  // program and user "tester"

std::vector<std::string> firstTexts(const logtest::Log &l)
{
    std::vector<std::string> t;
    for (const logtest::Record &r : l.records)
        t.push_back(r.texts[0]);
    return t;
}

// What a reader walks after one more event: the records before but the
// dropped oldest ones, then the new one.
std::vector<std::string> keptThen(const logtest::Log &before, size_t dropped, const std::string &text)
{
    std::vector<std::string> t = firstTexts(before);
    // Dropping more than there are leaves only the new text.
    t.erase(t.begin(), t.begin() + static_cast<long>(std::min(dropped, t.size())));
    t.push_back(text);
    return t;
}

TEST_F(LogRoot, SoundRingLosesOnlyTheOldestTheNewRecordNeeds)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    // The sequence digit (one byte for 0 to 9) plus 348 bytes of pad make records of exactly 400
    // bytes.
    const std::string pad(400 - kOwnFields - 1, 'p');  // records of 400 bytes
    EXPECT_EQ(run({"fill", "1", "10", std::to_string(pad.size())}), Lines{"fill 10"});
    const logtest::Log full = log();
    // Ten records end at 16 + 4000. A new 400-byte record would need 4418, above 4096.
    ASSERT_EQ(full.write, 4016u);
    // Unwrapped: to 16, dropping the records at 16 and 416 (the oldest
    // offset must end above the new record's end).
    EXPECT_EQ(run({"set", "1", "a", pad, "NULL", "NULL"}), Lines{"set 0"});
    const logtest::Log once = log();
    EXPECT_EQ(once.error, "");
    EXPECT_EQ(firstTexts(once), keptThen(full, 2, "a"));
    // The new record spans 16 to 416; the record at 416 is dropped too, since the oldest must lie
    // past the new end.
    EXPECT_EQ(once.oldest, 816u);
    // Wrapped: at the write offset, dropping the one at 816.
    EXPECT_EQ(run({"set", "1", "b", pad, "NULL", "NULL"}), Lines{"set 0"});
    EXPECT_EQ(firstTexts(log()), keptThen(once, 1, "b"));
    // "b" goes at 416, ends at 816 and drops only the record there.
    EXPECT_EQ(log().oldest, 1216u);
}

// One lowered-limit case: the class, the log read back, the settings while filling and the smaller
// ones for the event, the fill size, the probe operations run first and the limit the event must
// report.
struct Lowered {
    const char *name;
    int cls;
    const char *file;      // the log written
    std::string fullConf;  // while it fills
    std::string lowConf;   // for the one more event
    int count, pad;        // events that fill it
    Lines pre;             // probe operations before the event
    const char *limit;     // the limit the event is written under
};

void PrintTo(const Lowered &c, std::ostream *os)
{
    *os << c.name;
}

class LoweredLimit : public LogRoot, public ::testing::WithParamInterface<Lowered> {};

TEST_P(LoweredLimit, RingWrapsWithinTheNewLimitKeepingItsRecords)
{
    const Lowered &c = GetParam();
    app.writeFile(VEXA_LOG_CONF, c.fullConf);
    EXPECT_EQ(run({"fill", std::to_string(c.cls), std::to_string(c.count), std::to_string(c.pad)}),
              Lines{"fill " + std::to_string(c.count)});
    const logtest::Log full = log(c.file);
    ASSERT_FALSE(full.wrapped);
    // The filled log must reach past the new limit, or no wrap would be needed.
    ASSERT_GT(full.write, static_cast<uint32_t>(atoi(c.limit)));
    app.writeFile(VEXA_LOG_CONF, c.lowConf);
    Lines ops = c.pre;
    ops.insert(ops.end(), {"set", std::to_string(c.cls), "new", "NULL", "NULL", "NULL", "limit"});
    EXPECT_EQ(run(ops), (Lines{"set 0", std::string("limit ") + c.limit}));
    const logtest::Log l = log(c.file);
    EXPECT_EQ(l.error, "");
    // Only the first record gives way; the new one lands at 16.
    EXPECT_EQ(firstTexts(l), keptThen(full, 1, "new"));
    EXPECT_EQ(l.records.back().offset, 16u);
    EXPECT_FALSE(syslogHas("damaged"));
}

// Returns its argument unchanged, marking a whole settings text in the case table beside confWith.
std::string conf(const std::string &lines)
{
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoweredLimit,
    ::testing::Values(
        Lowered{"failed_shrink", 1, kSys, confWith("syslogfilesize_MAX", "65536"),
                confWith("syslogfilesize_MAX", "32768"), 60, 1000, {"fsize", "16384"}, "32768"},
        Lowered{"configured_file", 1, "/var/log/other.log",
                conf("syslogfile=\"/var/log/other.log\"\nsyslogfilesize_MAX=\"65536\"\n"),
                conf("syslogfile=\"/var/log/other.log\"\nsyslogfilesize_MAX=\"32768\"\n"), 60, 1000, {}, "32768"},
        Lowered{"size_key_missing_system", 1, kSys, confWith("syslogfilesize_MAX", "262144"),
                conf("syslogfile=\"/var/log/vexasys.log\"\n"), 45, 3000, {}, "131072"},
        Lowered{"size_key_missing_connection", 3, "/var/log/vexaconn.log", confWith("connlogfilesize_MAX", "131072"),
                conf("connlogfile=\"/var/log/vexaconn.log\"\n"), 70, 1000, {}, "65536"},
        Lowered{"size_key_6e4", 3, "/var/log/vexaconn.log", confWith("connlogfilesize_MAX", "131072"),
                confWith("connlogfilesize_MAX", "6e4"), 70, 1000, {}, "65536"}),
    [](const ::testing::TestParamInfo<Lowered> &i) { return std::string(i.param.name); });

TEST_F(LogRoot, RandomEventsUnderLimitsLoweredAndRaised)
{
    EXPECT_EQ(run({"churn", "7"}), Lines{"churn ok wrapped 1"});
}

TEST_F(LogRoot, HeaderCutShortGetsOffsets16ThenTheEvent)
{
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "4096"));
    // Lengths 4 to 15 hold the magic but not both offsets. The syslog is cleared so each length
    // must log its own message.
    for (size_t len = 4; len < 16; ++len) {
        app.clearSyslog();
        app.writeFile(kSys, "VEXA" + std::string(len - 4, '\x11'), 0600);
        EXPECT_EQ(run({"set", "1", "only", "NULL", "NULL", "NULL"}), Lines{"set 0"}) << len;
        const logtest::Log l = log();
        EXPECT_EQ(l.error, "") << len;
        EXPECT_EQ(firstTexts(l), Lines{"only"}) << len;
        EXPECT_TRUE(syslogHas("logfile /var/log/vexasys.log header cut short, started anew")) << len;
    }
}

TEST_F(LogRoot, LinkIsFollowedWhereOnlyRootWritesItsFolder)
{
    // The target folder is made with the default mode, unlike the sticky folder in the next test.
    constexpr char kTarget[] = "/volume1/@logs/vexasys.log";
    app.mkdir("/volume1");
    app.mkdir("/volume1/@logs");
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "8192"));
    EXPECT_EQ(run({"fill", "1", "5", "500"}), Lines{"fill 5"});
    app.writeFile(kTarget, app.readFile(kSys), 0600);
    app.symlink(kTarget, kSys);
    const logtest::Log before = log(kTarget);
    app.clearPauses();
    EXPECT_EQ(run({"set", "1", "linked", "NULL", "NULL", "NULL"}), Lines{"set 0"});
    // Following the link costs no pauses.
    EXPECT_EQ(app.pauses(), Lines{});
    EXPECT_EQ(firstTexts(log(kTarget)), keptThen(before, 0, "linked"));
    EXPECT_EQ(app.run({"/usr/bin/readlink", kSys}).out, std::string(kTarget) + "\n");

    // The shrink replaces the file the link names.
    EXPECT_EQ(run({"change", "4096", "1"}), Lines{"change 0"});
    // After the shrink the link still names the target, and the new log sits there.
    EXPECT_EQ(app.run({"/usr/bin/readlink", kSys}).out, std::string(kTarget) + "\n");
    const logtest::Log shrunk = log(kTarget);
    EXPECT_EQ(shrunk.error, "");
    EXPECT_LE(app.readFile(kTarget).size(), 4096u);
    EXPECT_EQ(shrunk.records.back().texts[0], "linked");
}

TEST_F(LogRoot, LinkInAFolderOthersWriteIsRefusedAtOnce)
{
    app.mkdir("/volume1");
    // Sticky and world-writable: a link here is refused before any retry, and the file it names
    // stays unread and unwritten.
    app.mkdir("/volume1/public", 01777);
    app.writeFile("/etc/secret", "root:secret\n", 0600);
    app.symlink("/etc/secret", "/volume1/public/sys.log");
    app.writeFile(VEXA_LOG_CONF, "syslogfile=\"/volume1/public/sys.log\"\nsyslogfilesize_MAX=\"4096\"\n");
    app.clearPauses();
    EXPECT_EQ(run({"set", "1", "x", "NULL", "NULL", "NULL"}), Lines{"set -1"});
    EXPECT_EQ(app.pauses(), Lines{});
    EXPECT_EQ(app.readFile("/etc/secret"), "root:secret\n");
    EXPECT_TRUE(syslogHas("logfile /volume1/public/sys.log is a link in a folder others can write, not followed"));
}

std::string statOf(approot::Appliance &app, const char *path)
{
    return app.run({"/usr/bin/stat", "-c", "%a %U", path}).out;
}

TEST_F(LogRoot, SettingsFileIsRootsAndReadableWhateverTheUmask)
{
    // Even with umask 000, the rewritten settings file is mode 644 and owned by root.
    EXPECT_EQ(run({"umask", "000", "set", "1", "x", "NULL", "NULL", "NULL"}), Lines{"set 0"});
    EXPECT_EQ(app.readFile(VEXA_LOG_CONF), kDefaultConf);
    EXPECT_EQ(statOf(app, VEXA_LOG_CONF), "644 root\n");
}

TEST_F(LogRoot, SettingsFileFailingOnceIsMissingThenWrittenWhole)
{
    // A 100-byte file size limit, which the defaults exceed, or one failing call on the copy.
    const Lines failures[] = {{"fsize", "100"}, {"fail", "fsync"}, {"fail", "fchown"}, {"fail", "fchmod"},
                              {"fail", "fclose"}};
    for (const Lines &failure : failures) {
        app.clearSyslog();
        Lines ops = failure;
        ops.insert(ops.end(), {"set", "1", "x", "NULL", "NULL", "NULL"});
        EXPECT_EQ(run(ops), Lines{"set -1"}) << failure[1];
        // Neither the settings file nor its copy is left in /etc after the failure.
        EXPECT_EQ(app.run({"/bin/sh", "-c", "ls -a /etc | grep vexalog"}).out, "") << failure[1];
        EXPECT_TRUE(syslogHas("VEXALogSetLogConf : /etc/vexalog.conf not written")) << failure[1];
        // The next call writes the defaults whole.
        EXPECT_EQ(run({"set", "1", "y", "NULL", "NULL", "NULL"}), Lines{"set 0"}) << failure[1];
        EXPECT_EQ(app.readFile(VEXA_LOG_CONF), kDefaultConf) << failure[1];
        EXPECT_EQ(statOf(app, VEXA_LOG_CONF), "644 root\n");
        // Removes the settings file so the next failure starts from none.
        run({"rmconf"});
    }
}

TEST_F(LogRoot, SettingsFileCutInsideAFileNameLeavesTheBuiltInFile)
{
    // The text stops inside the quoted file name.
    app.writeFile(VEXA_LOG_CONF, "syslogfile\t=\t\"/var/log/vexas");
    app.clearPauses();
    // The log goes to the built-in system file, with no pauses.
    EXPECT_EQ(run({"set", "1", "x", "NULL", "NULL", "NULL"}), Lines{"set 0"});
    EXPECT_EQ(app.pauses(), Lines{});
    EXPECT_EQ(firstTexts(log()), Lines{"x"});
}

}  // namespace

namespace {

// Writers that opened the log and wait for its lock (held by the test)
// while the limit is lowered and one or two others shrink the log; the
// lock is then let go and the paused ones go on one at a time, in the
// order given: every call that returned 0 has its record in the log, and
// the shrinks together drop no more than the new limit asks.
struct Crowd {
    const char *name;
    int waiting;          // writers that opened the log before the shrink
    int shrinking;        // writers that shrink it, after the limit is lowered
    bool shrinkersFirst;  // the shrinkers go on before the waiting ones
};

class LogCrowd : public LogRoot, public ::testing::WithParamInterface<Crowd> {};

TEST_P(LogCrowd, EveryWriteThatReturned0IsInTheLog)
{
    const Crowd c = GetParam();
    app.writeFile(VEXA_LOG_CONF, confWith("syslogfilesize_MAX", "65536"));
    // Sixty records of about 352 bytes make roughly 21000 bytes, which the 8192 limit set later
    // must cut back.
    ASSERT_EQ(run({"fill", "1", "60", "300"}), Lines{"fill 60"});
    const std::string probe = vexatest::probe::command();
    // Each writer pauses at its lock with its own pair of FIFOs (the
    // shell's descriptors are one digit): it tells on one, waits on the
    // other.  9 is the test's own hold of the lock: the writers' open is
    // certain to come before the shrink, their lock after it.
    std::string sh = "set -e; cd /tmp; exec 9<" + std::string(kSys) + "; flock -x 9\n";
    std::vector<std::string> names;
    for (int w = 1; w <= c.waiting; ++w)
        names.push_back("waiting" + std::to_string(w));
    for (int k = 1; k <= c.shrinking; ++k)
        names.push_back("shrinker" + std::to_string(k));
    std::string waiters;
    std::string shrinkers;
    for (size_t i = 0; i < names.size(); ++i) {
        // Descriptors 3 + 2i and 4 + 2i: i = 0 takes 3 and 4, and the third name takes 7 and 8,
        // all below 9.
        const std::string gate = std::to_string(3 + 2 * i);
        const std::string tell = std::to_string(4 + 2 * i);
        const std::string &n = names[i];
        const bool waiting = i < static_cast<size_t>(c.waiting);
        // The limit is lowered once, after every waiting writer is started and before the first
        // shrinker.
        if (!waiting && i == static_cast<size_t>(c.waiting)) {
            sh += "printf 'syslogfile=\"%s\"\\nsyslogfilesize_MAX=\"8192\"\\n' " + std::string(kSys) + " >" +
                  VEXA_LOG_CONF + "\n";
        }
        // Opening each FIFO read-write keeps the open from blocking while no peer has it.
        sh += "mkfifo g" + n + " t" + n + "; exec " + gate + "<>g" + n + " " + tell + "<>t" + n + "\n";
        // A shrinker says it is done when it never had to wait.
        sh += "( VEXA_PAUSE_TELL=t" + n + " VEXA_PAUSE_GATE=g" + n + " " + probe + " set 1 " + n +
              " NULL NULL NULL; echo done >&" + tell + " ) 9<&- & p" + std::to_string(i) + "=$!\n";
        // The script goes on only after this writer has reached its lock or finished.
        sh += "read x <&" + tell + "\n";
        (waiting ? waiters : shrinkers) += "echo >&" + gate + "; wait $p" + std::to_string(i) + "\n";
    }
    // Dropping the test's lock lets the released writers take it.
    sh += "exec 9<&-\n";
    sh += c.shrinkersFirst ? shrinkers + waiters : waiters + shrinkers;
    const approot::RunResult r = app.run({"/bin/sh", "-c", sh});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Every writer printed "set 0", so each must have exactly one record.
    EXPECT_EQ(vexatest::probe::said(r.out), Lines(names.size(), "set 0")) << r.err;

    const logtest::Log l = log();
    EXPECT_EQ(l.error, "");
    std::map<std::string, int> seen;
    for (const logtest::Record &rec : l.records)
        ++seen[rec.texts[0]];
    for (const std::string &n : names)
        EXPECT_EQ(seen[n], 1) << n;
    // The oldest filler records went, the newest stayed.
    EXPECT_EQ(seen["0"], 0);
    EXPECT_EQ(seen["59"], 1);
}

// At most three writers, which keeps every FIFO descriptor one digit long.
INSTANTIATE_TEST_SUITE_P(Cases, LogCrowd,
                         ::testing::Values(Crowd{"two_shrinker_first", 1, 1, true},
                                           Crowd{"two_waiting_first", 1, 1, false},
                                           Crowd{"three_shrinker_first", 2, 1, true},
                                           Crowd{"three_waiting_first", 2, 1, false},
                                           Crowd{"two_shrinkers_first", 1, 2, true},
                                           Crowd{"two_shrinkers_waiting_first", 1, 2, false}),
                         [](const ::testing::TestParamInfo<Crowd> &i) { return std::string(i.param.name); });

}  // namespace

namespace {

TEST(LogOffset, IsWhereTheDescriptorStands)
{
    vexatest::TempDir dir("vexalog-offset");
    const int fd = open((dir / "f").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(VEXALogGetOffset(fd), 0);
    // Writes the 8 header-like bytes and returns their count.
    ASSERT_EQ(VEXALogWriteByte(fd, "VEXA\0\0\0\0", 8), 8);
    EXPECT_EQ(VEXALogGetOffset(fd), 8);
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(VEXALogGetOffset(fd), 3);
    // Past what an int holds, and no descriptor at all: -1.
    ASSERT_EQ(lseek(fd, 0x80000000LL, SEEK_SET), 0x80000000LL);
    // An offset of 2^31 does not fit an int, so -1 comes back; a closed or negative descriptor
    // also gives -1.
    EXPECT_EQ(VEXALogGetOffset(fd), -1);
    close(fd);
    EXPECT_EQ(VEXALogGetOffset(fd), -1);
    EXPECT_EQ(VEXALogGetOffset(-1), -1);
}

}  // namespace
