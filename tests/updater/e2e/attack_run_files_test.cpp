// The run's own files in places other users write, attacked as such a user
// (uid 65534) acts: the backup folder and its removal in the package
// folder, the archive's move to the volume, the progress and message files
// in "/tmp".  Moves: a link or another user's folder at a name the run
// uses, an exchange while the step runs, a full file system.  Each row:
// the secret and the system are untouched, every entry of the user keeps
// its owner and mode, and the run's code is what it would be without the
// attack.
#include <signal.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

const char kShadow[] = "root:$6$salt$secrethash:19000:0:99999:7:::\n";
const char kArchive[] = "the new system partition";

struct RunFileAttack {
    const char *name = "";
    // The user's doing before the run (a shell text run as uid 65534 in the
    // package folder).
    std::string plant = "";
    // A shell text run as root inside the root before the updater, in the
    // same process tree (mounts); the updater follows it.
    std::string before = "";
    std::vector<std::string> args = {};
    bool exchangeAtRemoval = false;  // the user exchanges b@ckup and b@ckup.1 right before its removal
    bool volumeTooSmall = false;     // the analysis refuses with 16 and a message
    int status = 0;
    std::function<void(e2e::Appliance &, const approot::RunResult &)> check = nullptr;
};

void PrintTo(const RunFileAttack &a, std::ostream *os)
{
    *os << a.name;
}

// Entries of the user under the places it writes: "<path> <mode> <uid>".
std::vector<std::string> usersEntries(e2e::Appliance &a)
{
    const approot::RunResult r = a.app.run(
        {"/bin/sh", "-c", "find /tmp /volume1 /volume2 -xdev -user 65534 -printf '%p %m %U\\n' 2>/dev/null | sort"});
    return vexatest::splitLines(r.out);
}

const std::string kPkg = "/volume1/upd@te";

const std::vector<RunFileAttack> &runFileAttacks()
{
    static const std::vector<RunFileAttack> all = {
        // b@ckup: a link to "/etc" at the name; it is moved aside as it
        // stands and the copies go to a folder of the run's own.
        {.name = "backup_link_at_the_name",
         .plant = "ln -s /etc b@ckup",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.statOf(kPkg + "/b@ckup.1", "%F %u"), "symbolic link 65534");
                 EXPECT_FALSE(a.app.exists(kPkg + "/b@ckup"));
                 EXPECT_FALSE(a.app.exists("/etc/mtd_zImage"));
             }},
        // Another user's folder at the name, holding a link to the secret.
        {.name = "backup_folder_of_another_user_at_the_name",
         .plant = "mkdir b@ckup && ln -s /etc/shadow b@ckup/mtd_zImage",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.statOf(kPkg + "/b@ckup.1/mtd_zImage", "%F %u"), "symbolic link 65534");
                 EXPECT_FALSE(a.app.exists(kPkg + "/b@ckup"));
             }},
        // An earlier run's copies (root's) exchanged with the run's own
        // folder right before its name is removed.
        {.name = "backup_exchanged_at_its_removal",
         .before = "mkdir -m 700 b@ckup.1 && echo old >b@ckup.1/mtd_zImage",
         .exchangeAtRemoval = true,
         .check =
             [](e2e::Appliance &a, const approot::RunResult &r) {
                 EXPECT_NE(r.out.find("race=0\n"), std::string::npos) << r.out;
                 EXPECT_EQ(a.app.readFile(kPkg + "/b@ckup/mtd_zImage"), "old\n");
                 EXPECT_FALSE(a.app.exists(kPkg + "/b@ckup.1/mtd_zImage"));
             }},
        // The archive's target: a link to the secret is replaced, not
        // written through.
        {.name = "archive_target_a_link_to_the_secret",
         .plant = "ln -s /etc/shadow /volume1/VexaUpgrade.tar.gz",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.statOf("/volume1/VexaUpgrade.tar.gz", "%F"), "regular file");
                 EXPECT_EQ(a.app.readFile("/volume1/VexaUpgrade.tar.gz"), kArchive);
             }},
        // Another user's folder at the target: left as it is, the archive
        // stays in the package, the failed move is logged.
        {.name = "archive_target_a_folder_of_another_user",
         .plant = "mkdir /volume1/VexaUpgrade.tar.gz && echo mine >/volume1/VexaUpgrade.tar.gz/f",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.app.readFile("/volume1/VexaUpgrade.tar.gz/f"), "mine\n");
                 EXPECT_EQ(a.app.readFile(kPkg + "/hda1.tgz"), kArchive);
                 EXPECT_TRUE(a.syslogHas("mv hda1.tgz to /volume1/VexaUpgrade.tar.gz fail."));
             }},
        // The package's archive a link to the secret: not moved.
        {.name = "archive_source_a_link_to_the_secret",
         .plant = "rm hda1.tgz && ln -s /etc/shadow hda1.tgz",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_FALSE(a.app.exists("/volume1/VexaUpgrade.tar.gz"));
                 EXPECT_TRUE(a.syslogHas("hda1.tgz is not a regular file, not moved"));
             }},
        // Another volume on another file system: the archive is copied
        // there and then leaves the package.
        {.name = "archive_to_another_file_system",
         .before = "mkdir -p /volume2 && mount -t tmpfs -o size=1m tmpfs /volume2 && chmod 777 /volume2",
         .args = {"-v", "/volume2"},
         .check =
             [](e2e::Appliance &a, const approot::RunResult &r) {
                 EXPECT_NE(r.out.find("volume2: VexaUpgrade.tar.gz 0 644 " + std::to_string(sizeof kArchive - 1)),
                           std::string::npos)
                     << r.out;
                 EXPECT_FALSE(a.app.exists(kPkg + "/hda1.tgz"));
             }},
        // That volume full: nothing is left on it, the archive stays.
        {.name = "archive_to_a_full_file_system",
         .before = "mkdir -p /volume2 && mount -t tmpfs -o size=16k tmpfs /volume2 && chmod 777 /volume2 && "
                   "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                   "'cat /dev/zero >/volume2/fill 2>/dev/null; true'",
         .args = {"-v", "/volume2"},
         .check =
             [](e2e::Appliance &a, const approot::RunResult &r) {
                 EXPECT_NE(r.out.find("volume2: fill 65534 644"), std::string::npos) << r.out;
                 EXPECT_EQ(r.out.find("VexaUpgrade"), std::string::npos) << r.out;
                 EXPECT_EQ(a.app.readFile(kPkg + "/hda1.tgz"), kArchive);
             }},
        // A folder of the user's at the progress file's name: the file
        // takes the name, the folder is kept beside it as it stands.
        {.name = "progress_folder_of_another_user",
         .plant = "mkdir /tmp/update.progress && echo mine >/tmp/update.progress/f",
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.app.readFile("/tmp/update.progress.1/f"), "mine\n");
                 EXPECT_EQ(a.lastProgress().substr(0, 4), "R:0:");
             }},
        {.name = "progress_fifo",
         .plant = "mkfifo /tmp/update.progress",
         .check = [](e2e::Appliance &a,
                     const approot::RunResult &) { EXPECT_EQ(a.lastProgress().substr(0, 4), "R:0:"); }},
        // The message file: a folder at its name, and a link to the secret.
        {.name = "message_empty_folder",
         .plant = "mkdir /tmp/update.message",
         .volumeTooSmall = true,
         .status = 16,
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.statOf("/tmp/update.message", "%F %u %a"), "regular file 0 644");
             }},
        {.name = "message_link_to_the_secret",
         .plant = "ln -s /etc/shadow /tmp/update.message",
         .volumeTooSmall = true,
         .status = 16,
         .check =
             [](e2e::Appliance &a, const approot::RunResult &) {
                 EXPECT_EQ(a.statOf("/tmp/update.message", "%F %u %a"), "regular file 0 644");
             }},
        // "/tmp" full: the refusal keeps its code, nothing of the run's is
        // left there but what it could write.
        {.name = "tmp_full",
         .before = "mount -t tmpfs -o size=16k tmpfs /tmp && chmod 1777 /tmp && "
                   "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups sh -c "
                   "'cat /dev/zero >/tmp/fill 2>/dev/null; true'",
         .volumeTooSmall = true,
         .status = 16,
         .check =
             [](e2e::Appliance &, const approot::RunResult &r) {
                 EXPECT_NE(r.out.find("tmp: fill 65534 644"), std::string::npos) << r.out;
                 EXPECT_EQ(r.out.find(".XXX"), std::string::npos) << r.out;
                 for (const std::string &line : vexatest::splitLines(r.out)) {
                     if (line.rfind("tmp: ", 0) == 0) {
                         EXPECT_TRUE(line.rfind("tmp: fill ", 0) == 0 || line.rfind("tmp: update.", 0) == 0)
                             << line;
                     }
                 }
             }},
    };
    return all;
}

class RunFileAttacks : public ::testing::TestWithParam<RunFileAttack> {};

TEST_P(RunFileAttacks, LeaveOthersAloneAndTheCodeHonest)
{
    const RunFileAttack &t = GetParam();
    e2e::Appliance a("normal");
    a.install({});
    a.package({});
    a.packageFile("hda1.tgz", kArchive);
    a.app.writeFile("/etc/shadow", kShadow, 0640);
    if (t.volumeTooSmall) {
        simkernel::MdArray md;
        md.sizeKib = 4096;
        md.devSize = 4096 * 1024;
        simkernel::setMd(a.state, 0, md);
    }
    a.app.setTimeout(60);
    // The package folder and the volume are writable by the user.
    ASSERT_EQ(a.app.run({"/bin/sh", "-c", "chown -R 65534:65534 '" + kPkg + "' && chmod 777 /volume1"}).status, 0);
    if (!t.plant.empty()) {
        const approot::RunResult p = a.app.run(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", t.plant}, kPkg);
        ASSERT_EQ(p.status, 0) << p.err;
    }
    const std::vector<std::string> theirs = usersEntries(a);
    const std::string shadowMode = a.statOf("/etc/shadow", "%a %u %g");
    const std::vector<approot::Change> planted = a.app.changes();

    // Lists what the run left in the two file systems it mounted, as
    // "<folder>: <name> <uid> <mode> <size>", before they go.
    const std::string after =
        "; rc=$?; for d in tmp volume2; do [ -d /$d ] && find /$d -mindepth 1 -maxdepth 1 "
        "-printf \"$d: %f %U %m %s\\n\"; done; exit $rc";
    approot::RunResult r;
    if (a.initrd && !a.app.exists("/initrd"))
        a.app.mkdir("/initrd");
    if (t.exchangeAtRemoval) {
        if (!t.before.empty()) {
            ASSERT_EQ(a.app.run({"/bin/sh", "-c", t.before}, kPkg).status, 0);
        }
        a.app.setEnv("VEXA_WATCH_SIGNAL", std::to_string(SIGSTOP) + " rmdir=b@ckup");
        r = a.app.run({std::string(VEXA_BINARY_DIR) + "/tests/patchprobe", "--race-as", "65534", "exchange",
                       "--exec", kPkg + "/updater"},
                      kPkg);
    } else {
        std::string script = t.before.empty() ? "true" : t.before;
        script += "; ./updater";
        for (const std::string &arg : t.args)
            script += " " + arg;
        r = a.app.run({"/bin/sh", "-c", script + after}, kPkg);
    }
    EXPECT_EQ(r.status, t.status) << r.out << r.err;
    EXPECT_EQ(a.app.readFile("/etc/shadow"), kShadow);
    EXPECT_EQ(a.statOf("/etc/shadow", "%a %u %g"), shadowMode);
    // Every entry of the user is still there, with its owner and mode,
    // wherever the run put it aside.
    std::vector<std::string> now = usersEntries(a);
    for (const std::string &e : theirs) {
        const std::string rest = e.substr(e.find(' '));
        bool kept = false;
        for (const std::string &n : now)
            kept = kept || n.substr(n.find(' ')) == rest;
        EXPECT_TRUE(kept) << "lost or changed: " << e;
    }
    for (const approot::Change &c : a.app.changes()) {
        bool before = false;
        for (const approot::Change &p : planted)
            before = before || p == c;
        auto under = [&](const std::string &dir) { return c.path == dir || c.path.rfind(dir + "/", 0) == 0; };
        // "/run/mount": the mounts of the rows' own; "/etc/crontab": the
        // schedules' rewrite where the build host has cron, not this table's.
        if (!before) {
            EXPECT_TRUE(under("/tmp") || under("/volume1") || under("/volume2") || under("/var") ||
                        under("/run/mount") || c.path == "/.NormalShutdown" || c.path == "/initrd" ||
                        c.path == "/etc/crontab")
                << c.kind << " " << c.path;
        }
    }
    t.check(a, r);
}

INSTANTIATE_TEST_SUITE_P(Table, RunFileAttacks, ::testing::ValuesIn(runFileAttacks()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
