// Network-backup accounts in both rsync files, inside the appliance root,
// with a stand-in rsync service script that notes how it was called.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "root_probe.h"
#include "rsync_oracle.h"
#include "services/netbkp/vexa_netbkp.h"

namespace {

using vexatest::probe::orNull;
using vexatest::probe::num;
using vexatest::probe::readOr;
using vexatest::probe::say;
using Lines = std::vector<std::string>;

constexpr char kCalls[] = "/var/log/rsyncd.calls";


// Reads a flat token list as a sequence of operations, each taking a fixed number of following
// tokens, and reports one line per operation through say. For example, "set - admin S 1" consumes
// five tokens and prints "set 0" on success. Arguments go through orNull before they reach the
// library, and the tables spell an absent argument as "-". A count goes through num. An unknown
// operation stops the run with status 92 instead of skipping it, so a mistyped table shows up as a
// failure rather than as silently missing lines.
int probe(vexatest::probe::Ops next)
{
    while (next.more()) {
        const std::string op = next();
        // "set" prints only the raw return value. "try" below makes the same call but formats it
        // with result, which adds a second field such as "0x0D00" in the refused-name test.
        if (op == "set") {
            const std::string o = next(), n = next(), s = next();
            const int what = num(next());
            say("set " + std::to_string(VEXANetBackupSetServerPasswd(orNull(o), orNull(n), orNull(s), what)));
        } else if (op == "try") {
            const std::string o = next(), n = next(), s = next();
            const int what = num(next());
            say(vexatest::probe::result("try", VEXANetBackupSetServerPasswd(orNull(o), orNull(n), orNull(s), what)));
        } else if (op == "tryget") {
            // The buffer starts as "untouched" so that the printed line shows whether the getter
            // wrote anything. Here the length is always sizeof buf (64), unlike in "get".
            char buf[64] = "untouched";
            const std::string name = next();
            say(vexatest::probe::result("tryget", VEXANetBackupGetServerPasswd(orNull(name), buf, sizeof buf)) + " " +
                buf);
        } else if (op == "trydel") {
            // next() is evaluated inside the call, so "trydel" consumes exactly one token.
            say(vexatest::probe::result("trydel", NetBackupDelSecret(orNull(next()))));
        } else if (op == "get") {
            const std::string name = next();
            // The length passed to the getter comes from the table, not from sizeof buf. This lets
            // tests pass 0 or 3 and see whether the result is truncated or the buffer is left
            // alone.
            char buf[64] = "untouched";
            const int r = VEXANetBackupGetServerPasswd(orNull(name), buf, num(next()));
            say("get " + std::to_string(r) + " " + buf);
        } else if (op == "del") {
            say("del " + std::to_string(NetBackupDelSecret(orNull(next()))));
        } else if (op == "crypt") {
            const std::string pass = next();
            // The crypt buffer is 32 bytes. The length token decides how much the function may
            // write, and it may be 0 or negative.
            char buf[32] = "untouched";
            const int r = VEXANetBkpCryptPass(orNull(pass), buf, num(next()));
            say("crypt " + std::to_string(r) + " " + buf);
        } else if (op == "reserved") {
            say("reserved " + std::to_string(VEXANetBackupIsReservedUser(orNull(next()))));
        } else if (op == "stat") {
            // statLine reports the file's state in the form the tables expect, such as "stat 0 640
            // 0:25".
            say(vexatest::probe::statLine(next()));
        } else {
            // 92 is a status that the ops never produce themselves, so an unknown op is
            // distinguishable from a failing call.
            return 92;
        }
    }
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

constexpr char kConf[] = "uid = nobody\nlock file = /var/run/rsyncd.lock\n";
// Sentinel used both as input (write no such file before the run) and as expected output (the file
// must not exist afterwards, via readOr's fallback). It cannot collide with real contents because
// no file read back has it as its whole text.
constexpr char kMissing[] = "<missing>";

struct Change {
    const char *name;
    std::string conf;
    std::string secrets;  // kMissing: no file
    // Tokens for probe. For "set" they are the old name, the new name, the secret and the
    // operation code; the rows use 1 to add, 2 to rename and 3 to delete, and 4 is refused.
    Lines ops;
    // The lines probe must say, in order.
    Lines said;
    std::string confAfter;
    std::string secretsAfter;
    std::string calls;  // what the service script got, one argument a line
};

// The rows pin down the account rules. "admin" is stored as root. An add to an existing line
// replaces that line and leaves the neighbours that share a prefix. A differently cased name gets
// its own secrets line but is listed once. Deleting the last listed account leaves "nobody:deny".
// A successful change logs "stop" then "start". A failure after the stop leaves only "stop", while
// a refusal before any work leaves no log at all. In the list-too-long row, the 110-character list
// line stays as it was.
std::vector<Change> changes()
{
    return {
        {.name = "admin_is_added_as_root",
         .conf = kConf,
         .secrets = kMissing,
         .ops = {"set", "-", "admin", "tuQ/8RzuuEul2|cGFzcw==", "1", "get", "admin", "64", "stat", SZF_RSYNCD_SECRETS},
         .said = {"set 0", "get 0 tuQ/8RzuuEul2|cGFzcw==", "stat 0 640 0:25"},
         .confAfter = std::string(kConf) + "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:tuQ/8RzuuEul2|cGFzcw==\n",
         .calls = "stop\nstart\n"},
        {.name = "other_spelling_is_listed_once_and_gets_a_line_of_its_own",
         .conf = "auth users = root, rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "rsync2:other\nrsync:old\nroot:r\n",
         .ops = {"set", "-", "RSYNC", "new", "1", "get", "rsync", "64"},
         .said = {"set 0", "get 0 old"},
         .confAfter = "auth users = root, rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "rsync2:other\nrsync:old\nroot:r\nRSYNC:new\n",
         .calls = "stop\nstart\n"},
        {.name = "add_replaces_the_line_of_the_account",
         .conf = "auth users = root, rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "rsync2:other\nrsync:old\nroot:r\n",
         .ops = {"set", "-", "rsync", "new", "1", "get", "rsync", "64", "get", "rsync2", "64", "stat",
                 SZF_RSYNCD_SECRETS},
         .said = {"set 0", "get 0 new", "get 0 other", "stat 0 640 0:25"},
         .confAfter = "auth users = root, rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "rsync2:other\nrsync:new\nroot:r\n",
         .calls = "stop\nstart\n"},
        {.name = "rename_replaces_entry_and_line",
         .conf = "auth users = rsync,guest\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "rsync2:b\nrsync:a\n",
         .ops = {"set", "rsync", "root", "s", "2", "get", "root", "64"},
         .said = {"set 0", "get 0 s"},
         .confAfter = "auth users = root,guest\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "rsync2:b\nroot:s\n",
         .calls = "stop\nstart\n"},
        {.name = "rename_drops_an_older_line_of_the_new_name",
         .conf = "auth users = rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:stale\nrsync:a\n",
         .ops = {"set", "rsync", "admin", "s", "2", "get", "root", "64"},
         .said = {"set 0", "get 0 s"},
         .confAfter = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:s\n",
         .calls = "stop\nstart\n"},
        {.name = "unlisted_delete_keeps_the_list_and_drops_the_line",
         .conf = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "rsync2:b\nrsync:a\nroot:r\n",
         .ops = {"set", "rsync", "-", "-", "3"},
         .said = {"set 0"},
         .confAfter = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "rsync2:b\nroot:r\n",
         .calls = "stop\nstart\n"},
        {.name = "delete_compares_names_without_blanks",
         .conf = "auth users = \"root,\trsync \"\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "rsync:a\n",
         .ops = {"set", "rsync", "-", "-", "3"},
         .said = {"set 0"},
         .confAfter = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "",
         .calls = "stop\nstart\n"},
        {.name = "delete_without_list_adds_none",
         .conf = kConf,
         .secrets = "rsync:a\n",
         .ops = {"set", "rsync", "-", "-", "3"},
         .said = {"set 0"},
         .confAfter = std::string(kConf) + "secrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "",
         .calls = "stop\nstart\n"},
        {.name = "indented_list_is_rewritten_in_place",
         .conf = "[backup]\n\tauth users = root\n\tpath = /volume1\n#secrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set 0"},
         .confAfter = "[backup]\n\tauth users = root,rsync\n\tpath = /volume1\n#secrets file = /etc/rsyncd.secrets\n"
                      "secrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:r\nrsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "indented_comments_are_not_the_lines",
         .conf = "[backup]\n\t# auth users = nobody\n\tauth users = root\n ;secrets file = /etc/rsyncd.secrets\n"
                 "\t# secrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set 0"},
         .confAfter = "[backup]\n\t# auth users = nobody\n\tauth users = root,rsync\n"
                      " ;secrets file = /etc/rsyncd.secrets\n\t# secrets file = /etc/rsyncd.secrets\n"
                      "secrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:r\nrsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "only_a_commented_list_gets_a_list_line",
         .conf = "[backup]\n  # auth users = nobody\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "admin", "s", "1"},
         .said = {"set 0"},
         .confAfter = "[backup]\n  # auth users = nobody\nsecrets file = /etc/rsyncd.secrets\nauth users = root\n",
         .secretsAfter = "root:s\n",
         .calls = "stop\nstart\n"},
        {.name = "list_in_another_spelling_is_rewritten_in_place",
         .conf = "[NetBackup]\n\tAUTH USERS=root\n\tSecrets File = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set 0"},
         .confAfter = "[NetBackup]\n\tauth users = root,rsync\n\tSecrets File = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:r\nrsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "continued_list_becomes_one_line",
         .conf = "auth users = root \\\n  guest\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set 0"},
         .confAfter = "auth users = root,guest,rsync\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:r\nrsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "rename_keeps_the_rule_options",
         .conf = "auth users = guest:deny root:rw\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "root", "rsync", "x", "2"},
         .said = {"set 0"},
         .confAfter = "auth users = guest:deny,rsync:rw\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "rsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "last_account_deleted_leaves_the_module_closed",
         .conf = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "admin", "-", "-", "3"},
         .said = {"set 0"},
         .confAfter = "auth users = nobody:deny\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "",
         .calls = "stop\nstart\n"},
        {.name = "module_without_list_gets_its_lines",
         .conf = "[NetBackup]\n\tpath = /volume1/NetBackup\n[photo]\n\tpath = /volume1/photo\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set 0"},
         .confAfter = "[NetBackup]\n\tsecrets file = /etc/rsyncd.secrets\n\tauth users = rsync\n"
                      "\tpath = /volume1/NetBackup\n[photo]\n\tpath = /volume1/photo\n",
         .secretsAfter = "root:r\nrsync:x\n",
         .calls = "stop\nstart\n"},
        {.name = "empty_secret_is_refused",
         .conf = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "", "1", "set", "root", "root", "", "2"},
         .said = {"set -1", "set -1"},
         .confAfter = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n",
         .secretsAfter = "root:r\n",
         .calls = kMissing},
        {.name = "list_too_long_for_its_line_fails_and_leaves_the_service_stopped",
         .conf = "auth users = " + std::string(110, 'u') + "\n",
         .secrets = "root:r\n",
         .ops = {"set", "-", "rsync", "x", "1"},
         .said = {"set -1"},
         .confAfter = "auth users = " + std::string(110, 'u') + "\n",
         .secretsAfter = "root:r\n",
         .calls = "stop\n"},
        {.name = "missing_conf_fails_after_the_stop",
         .conf = kMissing,
         .secrets = "root:r\n",
         .ops = {"set", "-", "root", "x", "1"},
         .said = {"set -1"},
         .confAfter = kMissing,
         .secretsAfter = "root:r\n",
         .calls = "stop\n"},
        {.name = "missing_argument_changes_nothing",
         .conf = kConf,
         .secrets = "root:r\n",
         .ops = {"set", "-", "-", "x", "1", "set", "root", "-", "x", "2", "set", "-", "root", "x", "4"},
         .said = {"set -1", "set -1", "set -1"},
         .confAfter = kConf,
         .secretsAfter = "root:r\n",
         .calls = kMissing},
    };
}

// gtest prints a parameter through PrintTo, so failure messages show the row's name instead of
// dumping the secrets and the expected file contents.
void PrintTo(const Change &c, std::ostream *os)
{
    *os << c.name;
}

// Each instance runs one Change row in a fresh appliance root.
class NetBkpChange : public ::testing::TestWithParam<Change> {};

TEST_P(NetBkpChange, FilesAndServiceCalls)
{
    const Change &c = GetParam();
    // Each row gets its own appliance root, so files and the call log never leak between rows.
    approot::Appliance app("netbkp");
    // Rows marked kMissing get no file at all, which is how the missing-conf row makes the
    // function fail after it has already stopped the service.
    if (c.conf != kMissing)
        app.writeFile(SZF_RSYNCD_CONF, c.conf);
    if (c.secrets != kMissing)
        app.writeFile(SZF_RSYNCD_SECRETS, c.secrets, 0600);
    // The script records "$1" for each invocation, so kCalls ends up as the ordered list of
    // service actions, for example "stop\nstart\n".
    app.writeFile(SZF_RSYNCD_SCRIPT, std::string("#!/bin/sh\necho \"$1\" >> ") + kCalls + "\n", 0755);
    EXPECT_EQ(vexatest::probe::run(app, c.ops), c.said);
    // readOr returns kMissing for an absent file, so a row can require that the function did not
    // create the conf.
    EXPECT_EQ(readOr(app, SZF_RSYNCD_CONF, kMissing), c.confAfter);
    EXPECT_EQ(readOr(app, SZF_RSYNCD_SECRETS, kMissing), c.secretsAfter);
    EXPECT_EQ(readOr(app, kCalls, kMissing), c.calls);
    // Each change that went through pauses 2 seconds before the start.
    EXPECT_EQ(app.pauses(), c.calls == "stop\nstart\n" ? Lines{"sleep 2.000000000"} : Lines{});
    // "tuQ/8RzuuEul2" is what the crypt test gets for "password" and is the crypt part of the
    // admin row's secret. No syslog line may contain it.
    for (const std::string &line : app.syslog())
        EXPECT_EQ(line.find("tuQ/8RzuuEul2"), std::string::npos) << line;
}

// The row's name becomes the test name, so it must stay made of letters, digits and underscores,
// as gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, NetBkpChange, ::testing::ValuesIn(changes()),
                         [](const ::testing::TestParamInfo<Change> &i) { return std::string(i.param.name); });

// Lookups and deletes must match the whole name at the start of a line, not a prefix or a
// substring.
TEST(NetBkp, SecretsLineIsFoundByTheWholeName)
{
    approot::Appliance app("netbkp");
    // Names that share their first 15 characters are still two names.
    app.writeFile(SZF_RSYNCD_SECRETS,
                  "rsync2:two\nxrsync:x\nrsync:one\nroot:r\nbackupaccount01a:a\nbackupaccount01b:b\n");
    // Traced in order: "rsync" finds "one", not "rsync2" or "xrsync". "ro" finds nothing and
    // leaves the buffer alone. "admin" reads root's "r", which fits in 3 bytes. "root" with length
    // 0 returns 0 but writes nothing. "backupaccount01b" finds "b" and not its 01a twin. Deleting
    // an absent name such as "nobody" still returns 0, and only the null name fails.
    EXPECT_EQ(vexatest::probe::run(app, {"get", "rsync", "64", "get", "ro", "64", "get", "admin", "3", "get",
                                         "root", "0", "get", "backupaccount01b", "64", "del", "rsync", "del",
                                         "backupaccount01b", "del", "nobody", "del", "-"}),
              (Lines{"get 0 one", "get -1 untouched", "get 0 r", "get 0 untouched", "get 0 b", "del 0", "del 0",
                     "del 0", "del -1"}));
    // Only the two deleted lines are gone, and the lines around them keep their order.
    EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), "rsync2:two\nxrsync:x\nroot:r\nbackupaccount01a:a\n");
}

TEST(NetBkp, DeleteWithoutSecretsFileFails)
{
    approot::Appliance app("netbkp");
    // With no secrets file at all, deleting a name returns -1 instead of the 0 that an absent line
    // in an existing file gives.
    EXPECT_EQ(vexatest::probe::run(app, {"del", "root"}), Lines{"del -1"});
}

TEST(NetBkp, CryptAndReservedNames)
{
    approot::Appliance app("netbkp");
    // Crypt with room for 32 bytes gives the full 13 characters. A length of 3 keeps 2 characters
    // plus the terminator, so "tu". A length of 0 returns 0 and writes nothing. A null password or
    // a length of -1 returns -1. Reserved names match rsync, admin and root regardless of case,
    // but not "rsync2" or a null name.
    EXPECT_EQ(vexatest::probe::run(app, {"crypt", "password", "32", "crypt", "password", "3", "crypt", "password", "0",
                                         "crypt", "-", "32", "crypt", "password", "-1", "reserved", "RSync",
                                         "reserved", "ADMIN", "reserved", "root", "reserved", "rsync2", "reserved",
                                         "-"}),
              (Lines{"crypt 0 tuQ/8RzuuEul2", "crypt 0 tu", "crypt 0 untouched", "crypt -1 untouched",
                     "crypt -1 untouched", "reserved 1", "reserved 1", "reserved 1", "reserved 0", "reserved 0"}));
}

TEST(NetBkp, CryptAnsweringWithAStarFails)
{
    approot::Appliance app("netbkp");
    // With CRYPTFAIL_LIB preloaded, crypt answers with a star, as the test's name says. The
    // function must then return -1, leave the buffer alone and log the message below.
    app.setEnv("LD_PRELOAD", CRYPTFAIL_LIB);
    EXPECT_EQ(vexatest::probe::run(app, {"crypt", "password", "32"}), Lines{"crypt -1 untouched"});
    bool logged = false;
    // Any one matching syslog line is enough. The flag only ever turns true.
    for (const std::string &line : app.syslog())
        logged = logged || line.find("crypt() failed!!") != std::string::npos;
    EXPECT_TRUE(logged);
}

// rsync's daemon reads copies of what the account functions wrote: every
// account added or renamed lists the module with its secret's text; a
// wrong secret or a removed account is refused.
constexpr char kModuleConf[] =
    "uid = nobody\n"
    "[NetBackup]\n"
    "\tpath = /volume1/NetBackup\n"
    "\t# auth users = nobody\n"
    "\tauth users = root\n"
    "\t# secrets file = /etc/rsyncd.secrets\n";

// Each test starts from a module whose active list is only root. A commented list line and a
// commented secrets line sit in it, which the function must not mistake for the real ones.
class NetBkpDaemon : public ::testing::Test {
protected:
    approot::Appliance app{"netbkp"};

    void SetUp() override
    {
        app.writeFile(SZF_RSYNCD_CONF, kModuleConf);
        // Mode 0640 is what the function leaves after a change, so the starting state matches what
        // the oracle is given.
        app.writeFile(SZF_RSYNCD_SECRETS, "root:Root-Secret|cm9vdA==\n", 0640);
        // This script does nothing, because these tests check what the daemon admits, not the
        // service calls.
        app.writeFile(SZF_RSYNCD_SCRIPT, "#!/bin/sh\n", 0755);
    }

    // The daemon on copies of both files as they are now.
    std::unique_ptr<vexatest::RsyncOracle> daemon()
    {
        // Every state handed to the daemon has first had the secrets file's mode and owner checked
        // by the probe, so admission is never tested on a file with the wrong mode.
        const Lines st = vexatest::probe::run(app, {"stat", SZF_RSYNCD_SECRETS});
        EXPECT_EQ(st, Lines{"stat 0 640 0:25"});
        // The oracle gets copies of the two files' text plus mode 0640, so later changes to the
        // appliance do not affect a daemon already built. That is why each block below builds a
        // new one.
        return std::make_unique<vexatest::RsyncOracle>(app.readFile(SZF_RSYNCD_CONF), app.readFile(SZF_RSYNCD_SECRETS),
                                                       0640, "/volume1/NetBackup");
    }

    static void expectAdmitted(vexatest::RsyncOracle &d, const std::string &user, const std::string &secret)
    {
        // A listing that exits 0 and names "data" counts as admitted.
        const vexatest::RsyncOracle::Result r = d.list("NetBackup", user, secret);
        EXPECT_EQ(r.status, 0) << user << ": " << r.out;
        EXPECT_NE(r.out.find("data"), std::string::npos) << user << ": " << r.out;
    }

    static void expectRefused(vexatest::RsyncOracle &d, const std::string &user, const std::string &secret)
    {
        const vexatest::RsyncOracle::Result r = d.list("NetBackup", user, secret);
        // rsync's exit code 5 (an error starting the client-server protocol) plus "auth failed" in
        // the output counts as a refusal. Any other failure breaks both checks.
        EXPECT_EQ(r.status, 5) << user << ": " << r.out;
        EXPECT_NE(r.out.find("auth failed"), std::string::npos) << user << ": " << r.out;
    }
};

TEST_F(NetBkpDaemon, AddedAndRenamedAccountsAreAdmitted)
{
    // the secret's text as the services write it: crypt form, "|", base64
    const std::string rsyncSecret = "tuQ/8RzuuEul2|cGFzcw==";
    EXPECT_EQ(vexatest::probe::run(app, {"set", "-", "rsync", rsyncSecret, "1"}), Lines{"set 0"});
    {
        auto d = daemon();
        expectAdmitted(*d, "rsync", rsyncSecret);
        expectAdmitted(*d, "root", "Root-Secret|cm9vdA==");
        // A secret one character short is refused, so the daemon compares the whole text.
        expectRefused(*d, "rsync", "tuQ/8RzuuEul2|cGFzcw=");
        expectRefused(*d, "root", "");
    }
    // admin is kept as root
    EXPECT_EQ(vexatest::probe::run(app, {"set", "rsync", "admin", "New|c2Vj", "2"}), Lines{"set 0"});
    {
        auto d = daemon();
        expectAdmitted(*d, "root", "New|c2Vj");
        expectRefused(*d, "root", "Root-Secret|cm9vdA==");
        expectRefused(*d, "rsync", rsyncSecret);
    }
    // Adding rsync back and then deleting root leaves only rsync admitted. This checks that a
    // delete does not take the other account's line with it.
    EXPECT_EQ(vexatest::probe::run(app, {"set", "-", "rsync", "Back|YWdhaW4=", "1", "set", "root", "-", "-", "3"}),
              (Lines{"set 0", "set 0"}));
    {
        auto d = daemon();
        expectAdmitted(*d, "rsync", "Back|YWdhaW4=");
        expectRefused(*d, "root", "New|c2Vj");
    }
}

// A name that the files would read as something else (a comment, a group,
// two names, a name and a secret, a wildcard) is refused before anything
// is touched, in every operation that writes or looks for it.
TEST(NetBkp, NamesTheFilesWouldMisreadAreRefused)
{
    // The secrets file holds lines beginning with "#" and ";". A lookup that treated them as names
    // would make "#w" or ";w" look present.
    const std::string conf = "auth users = root\nsecrets file = /etc/rsyncd.secrets\n";
    const std::string secrets = "root:r\n#w:x\n;w:y\n";
    // The names include comment starters, a group sign, blanks, commas, colons, line breaks,
    // wildcards, a backslash and the empty name. Each must be refused with the same code by every
    // operation that takes a name.
    for (const std::string bad : {";w", "#w", "@w", "a b", "a\tb", "a,b", "a:b", "a\nb", "a\rb", "r*", "ro?t", "[r]oot",
                                  "a\\b", ""}) {
        // A fresh root per name keeps one name's failure from hiding another's.
        approot::Appliance app("netbkp");
        app.writeFile(SZF_RSYNCD_CONF, conf);
        app.writeFile(SZF_RSYNCD_SECRETS, secrets, 0600);
        app.writeFile(SZF_RSYNCD_SCRIPT, std::string("#!/bin/sh\necho \"$1\" >> ") + kCalls + "\n", 0755);
        // The same bad name goes in as the new name of an add and of a rename, as the old name of
        // a rename, as the name to delete, and to the getter and the deleter. All six calls must
        // refuse it.
        EXPECT_EQ(vexatest::probe::run(app, {"try", "-", bad, "s", "1", "try", "root", bad, "s", "2", "try", bad,
                                             "root", "s", "2", "try", bad, "-", "-", "3", "tryget", bad, "trydel",
                                             bad}),
                  (Lines{"try -1 0x0D00", "try -1 0x0D00", "try -1 0x0D00", "try -1 0x0D00",
                         "tryget -1 0x0D00 untouched", "trydel -1 0x0D00"}))
            << bad;
        EXPECT_EQ(app.readFile(SZF_RSYNCD_CONF), conf) << bad;
        EXPECT_EQ(app.readFile(SZF_RSYNCD_SECRETS), secrets) << bad;
        // No call log means the refusal came before the service was stopped.
        EXPECT_FALSE(app.exists(kCalls)) << bad;
    }
}

// rsync's daemon reads the account list in the spellings rsyncd.conf(5)
// allows, before and after each change: the call's account is admitted or
// refused as the call means, every other account as before, and the lines
// around the list stay as they were.
struct Spelling {
    const char *name;
    // Text before the list line or lines, kept verbatim after every change.
    std::string head;  // up to the list's line(s)
    // The list in the spelling under test. Its line or lines are the only ones the function may
    // rewrite.
    std::string list;
    // Text after the list, also kept verbatim.
    std::string tail;
};

// Prints only the row's name in failure messages.
void PrintTo(const Spelling &c, std::ostream *os)
{
    *os << c.name;
}

// The global setting and module header that most rows put before their list.
constexpr char kModule[] = "uid = nobody\n[NetBackup]\n\tpath = /volume1/NetBackup\n";
// The secrets file line, in the indented form that most rows put after their list.
constexpr char kSecretsAt[] = "\tsecrets file = /etc/rsyncd.secrets\n";

// Each instance runs one Spelling row through an add, a rename and a delete, judging each result
// by what the daemon admits.
class NetBkpSpelling : public ::testing::TestWithParam<Spelling> {
protected:
    // Who the daemon admits with these secrets: "root in", "rsync out"...
    static Lines admitted(approot::Appliance &app, const std::map<std::string, std::string> &tried)
    {
        // std::map iterates in key order, so the result lines always come as guest, root, rsync.
        // The test below relies on that when it reads before[1] and before[2].
        vexatest::RsyncOracle d(app.readFile(SZF_RSYNCD_CONF), app.readFile(SZF_RSYNCD_SECRETS), 0640,
                                "/volume1/NetBackup");
        Lines out;
        for (const auto &[user, secret] : tried) {
            const vexatest::RsyncOracle::Result r = d.list("NetBackup", user, secret);
            // Each attempt must be either admitted or an authentication failure. Any other error
            // means the config that was written no longer parses as intended.
            EXPECT_TRUE(r.status == 0 || r.out.find("auth failed") != std::string::npos) << user << ": " << r.out;
            out.push_back(user + (r.status == 0 ? " in" : " out"));
        }
        return out;
    }
};

TEST_P(NetBkpSpelling, OnlyTheCallsAccountChanges)
{
    const Spelling &c = GetParam();
    // The files are compared against the exact head and tail, so the row's text must not be
    // normalized on the way in.
    const std::string conf = c.head + c.list + c.tail;
    // The secrets file has no rsync line, so rsync starts refused in every spelling. Guest's state
    // depends on the row, for example denied or not listed.
    const std::string secrets = "root:Root-S\nguest:Guest-S\n";
    const std::map<std::string, std::string> tried = {{"guest", "Guest-S"}, {"root", "Root-S"}, {"rsync", "Rsync-S"}};
    auto fresh = [&](approot::Appliance &app) {
        app.writeFile(SZF_RSYNCD_CONF, conf);
        app.writeFile(SZF_RSYNCD_SECRETS, secrets, 0640);
        app.writeFile(SZF_RSYNCD_SCRIPT, "#!/bin/sh\n", 0755);
    };
    // The untouched files are checked first, so a spelling the daemon itself reads differently
    // fails here rather than in the change checks.
    approot::Appliance start("netbkp");
    fresh(start);
    const Lines before = admitted(start, tried);  // guest, root, rsync
    ASSERT_EQ(before[1], "root in") << conf;
    ASSERT_EQ(before[2], "rsync out") << conf;

    struct Op {
        Lines ops;
        Lines after;
    };
    // Guest keeps whatever before[0] was in every case. An add admits rsync beside root, a rename
    // moves admission from root to rsync, and deleting root leaves neither admitted.
    const Op ops[] = {
        {{"set", "-", "rsync", "Rsync-S", "1"}, {before[0], "root in", "rsync in"}},
        {{"set", "root", "rsync", "Rsync-S", "2"}, {before[0], "root out", "rsync in"}},
        {{"set", "root", "-", "-", "3"}, {before[0], "root out", "rsync out"}},
    };
    // A fresh root for each operation means the three changes are checked independently and never
    // stack.
    for (const Op &op : ops) {
        approot::Appliance app("netbkp");
        fresh(app);
        EXPECT_EQ(vexatest::probe::run(app, op.ops), Lines{"set 0"});
        // op.ops[4] is the operation code, which identifies the failing change in the message.
        EXPECT_EQ(admitted(app, tried), op.after) << op.ops[4] << "\n" << app.readFile(SZF_RSYNCD_CONF);
        const std::string after = app.readFile(SZF_RSYNCD_CONF);
        // Everything before and after the list must come back byte for byte, whatever the list's
        // own lines became.
        EXPECT_TRUE(after.starts_with(c.head) && after.ends_with(c.tail)) << op.ops[4] << "\n" << after;
    }
}

// The rows cover list spellings that the daemon accepts: spacing and case in the name, continued
// lines, commented lists nearby, a later setting overriding an earlier one, rule options, a global
// list, and module sections that repeat or follow other modules.
INSTANTIATE_TEST_SUITE_P(
    Table, NetBkpSpelling,
    ::testing::Values(
        Spelling{.name = "no_blanks_around_the_sign", .head = kModule, .list = "\tauth users=root\n", .tail = kSecretsAt},
        Spelling{.name = "upper_case_name", .head = kModule, .list = "\tAUTH USERS = root\n", .tail = kSecretsAt},
        Spelling{.name = "name_without_its_blank", .head = kModule, .list = "authusers = root\n", .tail = kSecretsAt},
        Spelling{.name = "blanks_inside_the_name",
                 .head = kModule,
                 .list = "  Auth \t Users\t=\troot, guest\n",
                 .tail = "\tSecrets File=/etc/rsyncd.secrets\n"},
        Spelling{.name = "list_split_by_blanks", .head = kModule, .list = "\tauth users = root guest\n", .tail = kSecretsAt},
        Spelling{.name = "list_continued_on_the_next_line",
                 .head = kModule,
                 .list = "\tauth users = root \\\n\t\tguest\n",
                 .tail = kSecretsAt},
        Spelling{.name = "name_continued_on_the_next_line",
                 .head = kModule,
                 .list = "\tauth \\\n users = guest,root\n",
                 .tail = kSecretsAt},
        Spelling{.name = "commented_lists_around",
                 .head = std::string(kModule) + "  ; auth users = nobody\n\t# auth users = nobody \\\n",
                 .list = "\tauth users = root\n",
                 .tail = std::string("\t;auth users = nobody\n") + kSecretsAt},
        Spelling{.name = "later_setting_wins",
                 .head = std::string(kModule) + "\tauth users = nobody\n",
                 .list = "\tauth users = root\n",
                 .tail = kSecretsAt},
        Spelling{.name = "list_split_only_at_commas", .head = kModule, .list = "\tauth users = , root , guest\n", .tail = kSecretsAt},
        Spelling{.name = "rules_with_options",
                 .head = kModule,
                 .list = "\tauth users = guest:deny root:rw\n",
                 .tail = kSecretsAt},
        Spelling{.name = "global_list",
                 .head = "uid = nobody\n",
                 .list = "Auth Users = root,guest\n",
                 .tail = std::string("[NetBackup]\n\tpath = /volume1/NetBackup\n") + kSecretsAt},
        Spelling{.name = "module_list_over_the_global_one",
                 .head = "uid = nobody\nauth users = guest\n[NetBackup]\n\tpath = /volume1/NetBackup\n",
                 .list = "\tauth users = root\n",
                 .tail = kSecretsAt},
        Spelling{.name = "another_module_first",
                 .head = "uid = nobody\n[photo]\n\tpath = /volume1/photo\n\tauth users = guest\n"
                         "[ NetBackup ]\n\tpath = /volume1/NetBackup\n",
                 .list = "\tauth users = root\n",
                 .tail = std::string(kSecretsAt) + "[global]\n\tauth users = guest\n"},
        Spelling{.name = "module_in_two_runs",
                 .head = "uid = nobody\n[NetBackup]\n\tpath = /volume1/NetBackup\n\tauth users = nobody\n"
                         "[photo]\n\tpath = /volume1/photo\n[NetBackup]\n",
                 .list = "\tauth users = root\n",
                 .tail = kSecretsAt},
        Spelling{.name = "only_root_listed", .head = kModule, .list = "\tauth users = root\n", .tail = kSecretsAt}),
    [](const ::testing::TestParamInfo<Spelling> &i) { return std::string(i.param.name); });

}  // namespace
