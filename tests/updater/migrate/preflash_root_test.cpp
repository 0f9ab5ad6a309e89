// The steps before the flash write, each on its own, inside the appliance
// root: the FTP port range, the rsync files, the smmsp group line and the
// code-page keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "migrate_probe.h"
#include "root_probe.h"
#include "services/netbkp/vexa_netbkp.h"
#include "updt_preflash.h"

namespace {

using vexatest::probe::readOr;
using vexatest::probe::say;
using Lines = std::vector<std::string>;

// The configuration file read and rewritten by the FTP and code-page steps.
constexpr char kInfo[] = "/etc/vexainfo.conf";
// Stands for "no file". runStep writes nothing for it, and readOr returns it when the path is
// absent, so a file missing before and after the step compares equal as text.
constexpr char kNone[] = "<missing>";

// Words are taken one at a time from next. A pre-flash step's word runs that step, but only the
// FTP step's result is said; the other steps are judged by the files they leave. An unknown word
// ends the probe with 92 at once, and the words after it never run.
int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        if (op == "ftp") {
            say("ftp " + std::to_string(UpdateFTPPassivePortRange()));
        } else if (op == "rsyncdconf") {
            UpdateRsyncdConf();
        } else if (op == "secrets") {
            CheckAndUpdateRsyncdSecrets();
        } else if (op == "smmsp") {
            CheckAndUpdateSmmspGroup();
        } else if (op == "codepage") {
            UpdateCodepageConfig();
        } else if (op == "stat") {
            // The word after "stat" is consumed here as the path, so "stat" must always be
            // followed by one.
            say(vexatest::probe::statLine(next()));
        } else if (!runStepOp(op)) {
            return 92;
        }
    }
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

// One file before and after one step.
struct FileCase {
    const char *name;
    std::string before;  // kNone: no file
    // The text expected after the step, or kNone when the file must not exist.
    std::string after;
    // The lines the probe must say; empty when the step says nothing.
    Lines said = {};
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const FileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each instance takes its case's name, so names must be unique within a table and valid as test
// names.
std::string caseName(const ::testing::TestParamInfo<FileCase> &i)
{
    return i.param.name;
}

// Writes before with mode 0600 unless it is kNone, runs the words and checks the file against
// after. It returns what was said so the caller can compare it with said. The 0600 is why the
// rsyncd.conf cases expect 644 after the step.
Lines runStep(approot::Appliance &app, const std::string &path, const FileCase &c, const Lines &ops)
{
    if (c.before != kNone)
        app.writeFile(path, c.before, 0600);
    const Lines said = vexatest::probe::run(app, ops);
    EXPECT_EQ(readOr(app, path, kNone), c.after);
    return said;
}

// ---- FTP passive port range ---------------------------------------------

class FtpRange : public ::testing::TestWithParam<FileCase> {};

TEST_P(FtpRange, CappedOnlyWhenSound)
{
    approot::Appliance app("ftp");
    EXPECT_EQ(runStep(app, kInfo, GetParam(), {"ftp"}), GetParam().said);
}

// conf puts the ports between a hostname line and a lang line, so every case also checks that
// those neighbours stay untouched.
std::vector<FileCase> ftpCases()
{
    auto conf = [](const std::string &keys) { return "hostname=\"box\"\n" + keys + "lang=\"enu\"\n"; };
    // A range low..high holds high - low + 1 ports, and at most 128 are kept. So 5000..5127 (128
    // ports) stays, 5000..5128 (129) is cut to 5000..5127, and 1..65535 becomes 1..128. A missing,
    // non-numeric, reversed, zero, out-of-range or overflowing value leaves the file alone and
    // still returns 0. Only a missing file, or a value of 130 digits, returns -1.
    return {
        {.name = "exactly_128_ports_stay",
         .before = conf("ftplowport=\"5000\"\nftphighport=\"5127\"\n"),
         .after = conf("ftplowport=\"5000\"\nftphighport=\"5127\"\n"),
         .said = {"ftp 0"}},
        {.name = "129_ports_are_capped",
         .before = conf("ftplowport=\"5000\"\nftphighport=\"5128\"\n"),
         .after = conf("ftplowport=\"5000\"\nftphighport=\"5127\"\n"),
         .said = {"ftp 0"}},
        {.name = "whole_range_is_capped",
         .before = conf("ftplowport=\"1\"\nftphighport=\"65535\"\n"),
         .after = conf("ftplowport=\"1\"\nftphighport=\"128\"\n"),
         .said = {"ftp 0"}},
        {.name = "missing_low_port_changes_nothing",
         .before = conf("ftphighport=\"6500\"\n"),
         .after = conf("ftphighport=\"6500\"\n"),
         .said = {"ftp 0"}},
        {.name = "missing_high_port_changes_nothing",
         .before = conf("ftplowport=\"6000\"\n"),
         .after = conf("ftplowport=\"6000\"\n"),
         .said = {"ftp 0"}},
        {.name = "text_changes_nothing",
         .before = conf("ftplowport=\"low\"\nftphighport=\"6500\"\n"),
         .after = conf("ftplowport=\"low\"\nftphighport=\"6500\"\n"),
         .said = {"ftp 0"}},
        {.name = "number_with_text_changes_nothing",
         .before = conf("ftplowport=\"6000\"\nftphighport=\"6500x\"\n"),
         .after = conf("ftplowport=\"6000\"\nftphighport=\"6500x\"\n"),
         .said = {"ftp 0"}},
        {.name = "reversed_range_changes_nothing",
         .before = conf("ftplowport=\"6500\"\nftphighport=\"6000\"\n"),
         .after = conf("ftplowport=\"6500\"\nftphighport=\"6000\"\n"),
         .said = {"ftp 0"}},
        {.name = "port_zero_changes_nothing",
         .before = conf("ftplowport=\"0\"\nftphighport=\"6000\"\n"),
         .after = conf("ftplowport=\"0\"\nftphighport=\"6000\"\n"),
         .said = {"ftp 0"}},
        {.name = "port_beyond_65535_changes_nothing",
         .before = conf("ftplowport=\"6000\"\nftphighport=\"65536\"\n"),
         .after = conf("ftplowport=\"6000\"\nftphighport=\"65536\"\n"),
         .said = {"ftp 0"}},
        {.name = "overflowing_number_changes_nothing",
         .before = conf("ftplowport=\"-18446744073709551615\"\nftphighport=\"6000\"\n"),
         .after = conf("ftplowport=\"-18446744073709551615\"\nftphighport=\"6000\"\n"),
         .said = {"ftp 0"}},
        {.name = "missing_file_fails", .before = kNone, .after = kNone, .said = {"ftp -1"}},
        {.name = "unreadable_value_fails",
         .before = conf("ftplowport=\"" + std::string(130, '1') + "\"\n"),
         .after = conf("ftplowport=\"" + std::string(130, '1') + "\"\n"),
         .said = {"ftp -1"}},
    };
}

// Each case of ftpCases becomes one instance, named by caseName.
INSTANTIATE_TEST_SUITE_P(Table, FtpRange, ::testing::ValuesIn(ftpCases()), caseName);

// ---- rsyncd.conf ----------------------------------------------------------

class RsyncdConf : public ::testing::TestWithParam<FileCase> {};

// A secrets file with mode 0644 is put in first, so the same step's effect on it can be seen: its
// mode changes while its text stays.
TEST_P(RsyncdConf, NoChrootAfterTheLockFileLine)
{
    approot::Appliance app("rsyncdconf");
    app.writeFile(SZF_RSYNCD_SECRETS, "root:x|eA==\n", 0644);
    // The two stat lines come after the step and are compared with said, first the conf and then
    // the secrets file.
    EXPECT_EQ(runStep(app, SZF_RSYNCD_CONF, GetParam(), {"rsyncdconf", "stat", SZF_RSYNCD_CONF, "stat",
                                                          SZF_RSYNCD_SECRETS}),
              GetParam().said);
    EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), "root:x|eA==\n");
}

std::vector<FileCase> rsyncdConfCases()
{
    // The secrets file ends the same way in every case, even when rsyncd.conf is missing.
    constexpr char kSecretsProtected[] = "stat 0 640 0:25";
    // "use chroot = no" goes right after the lock file line, and a last line without a newline
    // gets one first. The setting already present in any case or spacing counts, but a comment
    // starting with # or ;, even indented, does not. Without a lock file line only the mode
    // changes, and a missing file stays missing.
    return {
        {.name = "inserted_after_the_lock_file_line",
         .before = "uid = nobody\nlock file = /var/run/rsyncd.lock\nlog file = /var/log/rsyncd.log\n",
         .after = "uid = nobody\nlock file = /var/run/rsyncd.lock\nuse chroot = no\nlog file = /var/log/rsyncd.log\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "inserted_after_a_last_line_without_newline",
         .before = "uid = nobody\nlock file = /var/run/rsyncd.lock",
         .after = "uid = nobody\nlock file = /var/run/rsyncd.lock\nuse chroot = no\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "present_line_only_gets_the_mode",
         .before = "lock file = /var/run/rsyncd.lock\n  use chroot = no\n",
         .after = "lock file = /var/run/rsyncd.lock\n  use chroot = no\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "commented_line_does_not_count",
         .before = "#use chroot = no\nlock file = /var/run/rsyncd.lock\n",
         .after = "#use chroot = no\nlock file = /var/run/rsyncd.lock\nuse chroot = no\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        // As rsync reads them: the setting in another spelling counts, a
        // comment after blanks does not, the lock file in any spelling.
        {.name = "setting_in_another_spelling_counts",
         .before = "lock file = /var/run/rsyncd.lock\nUSE CHROOT=No\n",
         .after = "lock file = /var/run/rsyncd.lock\nUSE CHROOT=No\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "indented_comments_do_not_count",
         .before = "  # use chroot = no\n\t; lock file = /old.lock\nLock File=/var/run/rsyncd.lock\nuid = nobody\n",
         .after = "  # use chroot = no\n\t; lock file = /old.lock\nLock File=/var/run/rsyncd.lock\nuse chroot = no\n"
                  "uid = nobody\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "without_lock_file_line_only_the_mode_changes",
         .before = "uid = nobody\n",
         .after = "uid = nobody\n",
         .said = {"stat 0 644 0:0", kSecretsProtected}},
        {.name = "missing_file_stays_missing",
         .before = kNone,
         .after = kNone,
         .said = {"stat -1 0 0:0", kSecretsProtected}},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, RsyncdConf, ::testing::ValuesIn(rsyncdConfCases()), caseName);

// ---- rsyncd.secrets -------------------------------------------------------

constexpr char kSecretsBefore[] =
    "root:tuQ/8RzuuEul2|cGFzcw==\n"
    "  \"rsync:tuQ/8RzuuEul2|pass!\"  \n"
    "nobar\n"
    "admin:tuQ/8RzuuEul2|\n"
    "guest:tuQ/8RzuuEul2|abc\n";
// The quoted rsync line loses its quotes and surrounding blanks, and the line without a colon is
// dropped. The root and admin lines stay as they were. Every kept line keeps its name and the part
// before "|".
constexpr char kSecretsAfter[] =
    "root:tuQ/8RzuuEul2|cGFzcw==\n"
    "rsync:tuQ/8RzuuEul2|cGFzcyEA\n"
    "admin:tuQ/8RzuuEul2|\n"
    "guest:tuQ/8RzuuEul2|YWJj\n";

// No syslog line may hold any secret value, before or after encoding, or the shared part before
// "|".
void expectNoSecretInLog(const approot::Appliance &app)
{
    for (const std::string &line : app.syslog()) {
        for (const char *secret : {"pass!", "cGFzcw==", "cGFzcyEA", "YWJj", "tuQ/8RzuuEul2"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// A stale .tmp beside the secrets file must be gone afterwards. The step itself says nothing; the
// only line is the stat line showing mode 640.
TEST(RsyncdSecrets, EverySecretBecomesBase64)
{
    approot::Appliance app("secrets");
    app.writeFile(SZF_RSYNCD_SECRETS, kSecretsBefore, 0644);
    app.writeFile(SZF_RSYNCD_SECRETS ".tmp", "left over\n", 0644);
    EXPECT_EQ(vexatest::probe::run(app, {"secrets", "stat", SZF_RSYNCD_SECRETS}), Lines{"stat 0 640 0:25"});
    EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), kSecretsAfter);
    EXPECT_FALSE(app.exists(SZF_RSYNCD_SECRETS ".tmp"));
    expectNoSecretInLog(app);
}

// With a symlink at the .tmp name, the secrets file is still rewritten, and the file the link
// points to keeps its bytes.
TEST(RsyncdSecrets, LinkAtTheTemporaryNameIsNotFollowed)
{
    approot::Appliance app("secrets");
    app.writeFile(SZF_RSYNCD_SECRETS, kSecretsBefore, 0644);
    app.writeFile("/var/spool/elsewhere", "theirs\n", 0644);
    app.symlink("/var/spool/elsewhere", SZF_RSYNCD_SECRETS ".tmp");
    EXPECT_EQ(vexatest::probe::run(app, {"secrets"}), Lines{});
    EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), kSecretsAfter);
    EXPECT_EQ(app.readFile("/var/spool/elsewhere"), "theirs\n");
}

TEST(RsyncdSecrets, FailedWriteKeepsTheOldFileWhole)
{
    approot::Appliance app("secrets");
    // Plain secrets that grow when encoded, past a file-size limit of one
    // 512-byte block.
    std::string before;
    // Forty plain secrets make the encoded file larger than the old one. ulimit -f 1 caps written
    // files at one block, and trap '' XFSZ ignores the signal, so the oversized write fails with
    // an error instead of ending the shell.
    for (int i = 0; i < 40; ++i)
        before += "user" + std::to_string(i) + ":tuQ/8RzuuEul2|plain!\n";
    app.writeFile(SZF_RSYNCD_SECRETS, before, 0640);
    const approot::RunResult r =
        app.run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; " + vexatest::probe::command() + " secrets"});
    // Status 0 shows the probe got through its words despite the failed write.
    EXPECT_EQ(r.status, 0) << r.err;
    // The old file keeps every byte, no .tmp is left, and no change is recorded.
    EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), before);
    EXPECT_FALSE(app.exists(SZF_RSYNCD_SECRETS ".tmp"));
    EXPECT_EQ(app.changes(), (std::vector<approot::Change>{}));
    expectNoSecretInLog(app);
}

TEST(RsyncdSecrets, FullFileSystemKeepsTheOldFileWhole)
{
    approot::Appliance app("secrets");
    std::string before;
    for (int i = 0; i < 40; ++i)
        before += "user" + std::to_string(i) + ":tuQ/8RzuuEul2|plain!\n";
    app.writeFile(SZF_RSYNCD_SECRETS, before, 0640);
    // "/etc" becomes a small file system, filled up, that holds the
    // secrets file (and the loader's cache); the checks run in the same
    // mount namespace.
    const std::string cmd =
        "mkdir -p /run/save && cp /etc/rsyncd.secrets /run/save/ && "
        "{ cp /etc/ld.so.cache /run/save/ 2>/dev/null || true; } && "
        "mount -t tmpfs -o size=64k none /etc && cp /run/save/* /etc/ && "
        "{ dd if=/dev/zero of=/etc/fill bs=4096 2>/dev/null || true; } && " +
        vexatest::probe::command() +
        " secrets && cmp -s /etc/rsyncd.secrets /run/save/rsyncd.secrets && echo same && "
        "{ test -e /etc/rsyncd.secrets.tmp || echo 'no temporary'; }";
    // Each command is chained with &&, so "same" is printed only when the probe exits 0 and the
    // secrets file still matches the saved copy. "no temporary" is printed only when no .tmp
    // remains. dd fills /etc until it is full, and its failure is ignored.
    const approot::RunResult r = app.run({"/bin/sh", "-c", cmd});
    EXPECT_EQ(r.status, 0) << r.err;
    // Both words, in this order, show the old file kept whole and nothing left beside it.
    EXPECT_EQ(vexatest::splitLines(r.out), (Lines{"same", "no temporary"}));
    expectNoSecretInLog(app);
}

TEST(RsyncdSecrets, MissingFileChangesNothing)
{
    approot::Appliance app("secrets");
    // A missing secrets file makes the step say nothing and record no change.
    EXPECT_EQ(vexatest::probe::run(app, {"secrets"}), Lines{});
    EXPECT_EQ(app.changes(), (std::vector<approot::Change>{}));
    // The failed open is named as such.
    bool named = false;
    // named stays true once any line holds both the function's name and the failed open of
    // /etc/rsyncd.secrets with errno 2.
    for (const std::string &line : app.syslog())
        named = named || (line.find("(CheckAndUpdateRsyncdSecrets):") != std::string::npos &&
                          line.find(" fail to open [/etc/rsyncd.secrets]! errno=2/") != std::string::npos);
    EXPECT_TRUE(named);
}

// ---- smmsp group line -----------------------------------------------------

class SmmspGroup : public ::testing::TestWithParam<FileCase> {};

TEST_P(SmmspGroup, AdminBeforeALastNobody)
{
    approot::Appliance app("smmsp");
    EXPECT_EQ(runStep(app, "/etc/group", GetParam(), {"smmsp"}), GetParam().said);
}

std::vector<FileCase> smmspCases()
{
    // The smmsp line sits between two other groups, and users also lists nobody, so each case also
    // checks that only the smmsp line changes.
    auto group = [](const std::string &members) {
        return "root:x:0:\nsmmsp:x:25:" + members + "\nusers:x:100:nobody\n";
    };
    // A member list of over a thousand characters that ends with nobody must still be left
    // unchanged.
    const std::string longMembers = std::string(1000, 'm') + ",nobody";
    // admin goes just before nobody when nobody is the last member, and otherwise at the end. An
    // empty list becomes just admin. A line that already lists administrator, a line too long, or
    // a file without a smmsp line stays as it is. No case says anything.
    return {
        {.name = "postfix", .before = group("postfix"), .after = group("postfix,admin")},
        {.name = "nobody_alone", .before = group("nobody"), .after = group("admin,nobody")},
        {.name = "postfix_nobody", .before = group("postfix,nobody"), .after = group("postfix,admin,nobody")},
        {.name = "nobody_postfix", .before = group("nobody,postfix"), .after = group("nobody,postfix,admin")},
        {.name = "no_members", .before = group(""), .after = group("admin")},
        {.name = "administrator_stays", .before = group("administrator"), .after = group("administrator")},
        {.name = "line_too_long_stays", .before = group(longMembers), .after = group(longMembers)},
        {.name = "no_smmsp_line", .before = "root:x:0:\n", .after = "root:x:0:\n"},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, SmmspGroup, ::testing::ValuesIn(smmspCases()), caseName);

// ---- code pages -----------------------------------------------------------

class CodePages : public ::testing::TestWithParam<FileCase> {};

TEST_P(CodePages, NumbersBecomeLanguageCodes)
{
    approot::Appliance app("codepage");
    EXPECT_EQ(runStep(app, kInfo, GetParam(), {"codepage"}), GetParam().said);
}

std::vector<FileCase> codePageCases()
{
    // conf builds the hostname, codepage, lang and media lines in that order; key builds one
    // key="value" line.
    auto conf = [](const std::string &cp, const std::string &media) {
        return "hostname=\"box\"\n" + cp + "lang=\"enu\"\n" + media;
    };
    auto key = [](const char *k, const std::string &v) { return std::string(k) + "=\"" + v + "\"\n"; };
    // Known numbers become language codes, for example 936 to chs, 437 to enu, 1254 to trk. Any
    // other value (850, a long number, text, empty or unknown) becomes enu, while a language code
    // or UTF8 stays. A missing codepage_mediaservice is added at the end as enu, and
    // codepage_apple is removed.
    return {
        {.name = "936_and_missing",
         .before = conf(key("codepage", "936"), "codepage_apple=\"10000\"\n"),
         .after = conf(key("codepage", "chs"), "") + key("codepage_mediaservice", "enu")},
        {.name = "437", .before = conf(key("codepage", "437"), key("codepage_mediaservice", "932")),
         .after = conf(key("codepage", "enu"), key("codepage_mediaservice", "jpn"))},
        {.name = "language_codes_stay",
         .before = conf(key("codepage", "jpn"), key("codepage_mediaservice", "UTF8")),
         .after = conf(key("codepage", "jpn"), key("codepage_mediaservice", "UTF8"))},
        {.name = "long_number_and_text",
         .before = conf(key("codepage", "12345678"), key("codepage_mediaservice", "936x")),
         .after = conf(key("codepage", "enu"), key("codepage_mediaservice", "enu"))},
        {.name = "empty_and_unknown_code",
         .before = conf(key("codepage", ""), key("codepage_mediaservice", "xyz") + "codepage_apple=\"1\"\n"),
         .after = conf(key("codepage", "enu"), key("codepage_mediaservice", "enu"))},
        {.name = "every_table_row",
         .before = key("codepage", "852") + key("codepage_mediaservice", "866"),
         .after = key("codepage", "plk") + key("codepage_mediaservice", "rus")},
        {.name = "more_rows",
         .before = key("codepage", "949") + key("codepage_mediaservice", "950"),
         .after = key("codepage", "krn") + key("codepage_mediaservice", "cht")},
        {.name = "turkish",
         .before = key("codepage", "1254") + key("codepage_mediaservice", "850"),
         .after = key("codepage", "trk") + key("codepage_mediaservice", "enu")},
    };
}

// Each case of codePageCases becomes one instance, named by caseName.
INSTANTIATE_TEST_SUITE_P(Table, CodePages, ::testing::ValuesIn(codePageCases()), caseName);

}  // namespace
