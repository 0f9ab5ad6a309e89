/*
 * Tests approot::Appliance, a root built over the host in which commands run with their own files,
 * devices, system log, uptime and network interface. Each test builds its own appliance, writes
 * fixture files into it, runs scripts or the probe program through run, and compares what the
 * command printed with what the appliance reports afterwards: its files, its change list against
 * the fixture, its console and syslog. Several tests also check that the host's /etc/passwd,
 * interfaces and processes stay as they were.
 */
#include "approot.h"
#include "reach_all.h"
#include "test_tmp.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using approot::Appliance;
using approot::Change;

namespace {

// The probe program's path, given by the build; tests run it inside the root with a subcommand
// (syslog, uptime, mtu, speed).
const std::string kProbe = APPROOT_PROBE;

std::string hostFile(const std::string &path)
{
    // A missing file yields an empty string with no failure, which the host checks below rely on,
    // such as the absent /etc/userns-made.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Host interfaces with their MTUs.
std::map<std::string, int> hostInterfaces()
{
    std::map<std::string, int> out;
    // One datagram socket serves as the handle for the SIOCGIFMTU query on every name, and an
    // interface whose MTU cannot be read maps to -1. The name list ends at the entry with index 0.
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    struct if_nameindex *names = if_nameindex();
    for (auto *n = names; n != nullptr && n->if_index != 0; ++n) {
        ifreq ifr{};
        strncpy(ifr.ifr_name, n->if_name, IFNAMSIZ - 1);
        out[n->if_name] = ioctl(sock, SIOCGIFMTU, &ifr) == 0 ? ifr.ifr_mtu : -1;
    }
    if_freenameindex(names);
    close(sock);
    return out;
}

approot::RunResult sh(Appliance &app, const std::string &script)
{
    return app.run({"/bin/sh", "-c", script});
}

std::string changesText(const std::vector<Change> &changes)
{
    std::string out;
    // Kind letter and path, in the order changes() gives them; the expected texts below are sorted
    // by path, so that order is part of what they check.
    for (const auto &c : changes)
        out += std::string(1, c.kind) + " " + c.path + "\n";
    return out;
}

// What `ls -A /tmp` shows inside, given the fixture's names there: those
// and, for a build tree under /tmp, the first folder of its path.
std::string tmpListing(std::set<std::string> names)
{
    const std::string build = VEXA_BINARY_DIR;
    // For VEXA_BINARY_DIR /tmp/b1/build, find gives 7 and the inserted name is b1; with no slash
    // after /tmp/ the rest of the path is taken.
    if (build.rfind("/tmp/", 0) == 0)
        names.insert(build.substr(5, build.find('/', 5) - 5));
    std::string out;
    for (const auto &n : names)
        out += n + "\n";
    return out;
}

}  // namespace

TEST(ApplianceTest, HostPasswdAndNetworkStayUntouched)
{
    const std::string passwdBefore = hostFile("/etc/passwd");
    const auto netBefore = hostInterfaces();
    Appliance app("host");
    app.setEth0(1500, 1000);
    // The script changes the passwd file and both MTUs inside. The host's file and interface table
    // must compare equal afterwards, while the appliance keeps the new passwd and reports eth0's
    // MTU of 9000; the change list names only the file.
    auto r = sh(app, "echo 'intruder:x:0:0::/root:/bin/sh' > /etc/passwd && ip link set eth0 mtu 9000 && "
                     "ip link set lo mtu 1280 && cat /etc/passwd");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "intruder:x:0:0::/root:/bin/sh\n");
    EXPECT_EQ(app.readFile("/etc/passwd"), "intruder:x:0:0::/root:/bin/sh\n");
    EXPECT_EQ(app.eth0MtuAfterRun(), 9000);
    EXPECT_EQ(hostFile("/etc/passwd"), passwdBefore);
    EXPECT_EQ(hostInterfaces(), netBefore);
    EXPECT_EQ(changesText(app.changes()), "M /etc/passwd\n");
}

// Runs `script` in a root built on a host whose "/etc", "/var", "/usr/vexa"
// and "/volume9" hold planted files.  The host is never changed: a child
// process takes a mount namespace of its own, lays a copy-on-write layer
// (a tmpfs) over "/", plants there and builds the root from inside it.
// Returns what the script printed, then what the view said of each planted
// path, or the step that failed.
std::string runOnPlantedHost(Appliance &app, const std::string &script, const std::vector<std::string> &planted)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Every exit of the child goes through here: the text goes down the pipe, flushCoverage is
        // called before _exit (which skips exit handlers), and without _exit a failed step would
        // fall through to the next one.
        auto report = [&](const std::string &text) {
            if (write(fds[1], text.data(), text.size()) < 0) {
            }
            approot::flushCoverage();
            _exit(0);
        };
        const std::string fake = app.dir() + "/fakehost";
        const std::string cow = fake + "/cow";
        const std::string merged = fake + "/merged";
        std::filesystem::create_directories(cow);
        std::filesystem::create_directories(merged);
        // Making all mounts private first keeps the tmpfs, the overlay and the binds that follow
        // from propagating back to the host's mount namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            report("no mount namespace");
        if (mount("tmpfs", cow.c_str(), "tmpfs", 0, "mode=0755") != 0)
            report("no tmpfs");
        std::filesystem::create_directories(cow + "/up");
        std::filesystem::create_directories(cow + "/work");
        // The overlay's lower layer is the whole host tree, and writes, the planted files among
        // them, go to the upper folder on the tmpfs, so they exist only in this namespace.
        const std::string opts = "lowerdir=/,upperdir=" + cow + "/up,workdir=" + cow + "/work";
        if (mount("overlay", merged.c_str(), "overlay", 0, opts.c_str()) != 0)
            report("no overlay over /");
        for (const auto &p : planted) {
            std::filesystem::create_directories(std::filesystem::path(merged + p).parent_path());
            std::ofstream(merged + p) << "planted on the host\n";
        }
        // What the overlay does not reach through: the kernel's folders and
        // the build tree, where the root's scratch folder lies.
        for (const std::string &m : {std::string("/dev"), std::string("/proc"), std::string("/sys"),
                                     std::string(VEXA_BINARY_DIR)})
            if (mount(m.c_str(), (merged + m).c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                report("cannot bind " + m);
        // After chroot the merged tree is "/", so the root the run below builds sees the planted
        // host as its host.
        if (chroot(merged.c_str()) != 0 || chdir("/") != 0)
            report("cannot enter the planted host");
        std::string out = sh(app, script).out;
        for (const auto &p : planted)
            out += p + (app.exists(p) ? " seen\n" : " hidden\n");
        report(out);
    }
    // The parent closes its write end so that read sees end of file once the child exits; a child
    // that reports nothing leaves out empty.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

TEST(ApplianceTest, HostEtcVarAndApplianceFoldersAreNotSeenInside)
{
    const std::vector<std::string> planted = {"/etc/crontab", "/etc/vexa-planted", "/var/vexa-planted",
                                              "/var/log/vexa-planted", "/usr/vexa/etc/vexa-planted",
                                              "/volume9/vexa-planted"};
    Appliance app("planted");
    app.writeFile("/etc/fixture.conf", "mine\n");
    app.writeFile("/var/fixture.log", "mine\n");
    const std::string out = runOnPlantedHost(
        app,
        "ls -A /etc /var; cat /etc/crontab /etc/vexa-planted /var/vexa-planted /var/log/vexa-planted "
        "/usr/vexa/etc/vexa-planted /volume9/vexa-planted 2>/dev/null; ls -d /usr/vexa /volume9 2>/dev/null; "
        "ls /usr/bin/env",
        planted);
    // The fixture's files, the appliance's own folders and accounts, the
    // loader's cache and the alternative names of the host's programs.
    std::string etc = "/etc:\n";
    const std::set<std::string> fromHost = {"alternatives", "ld.so.cache"};
    // The names are listed in the order ls sorts them, and the two that come from the host are
    // expected only when the host has them.
    for (const std::string n : {"alternatives", "fixture.conf", "group", "ld.so.cache", "passwd"})
        if (fromHost.count(n) == 0 || std::filesystem::exists("/etc/" + n))
            etc += n + "\n";
    // The cat and ls -d lines print nothing, their errors going to /dev/null, so /usr/vexa and
    // /volume9 are absent inside, while /usr/bin/env shows that the host's programs are still
    // there.
    std::string expected = etc + "\n/var:\nfixture.log\nlock\nlog\nrun\n/usr/bin/env\n";
    for (const auto &p : planted)
        expected += p + " hidden\n";
    EXPECT_EQ(out, expected);
    // The planted text must not have reached the real host either, which holds only if the child's
    // overlay took the writes.
    for (const auto &p : planted)
        EXPECT_NE(hostFile(p), "planted on the host\n") << p << " reached the host";
}

TEST(ApplianceTest, ChangesListCreatedModifiedAndRemovedFiles)
{
    Appliance app("changes");
    app.writeFile("/etc/keep.conf", "same\n");
    app.writeFile("/etc/edit.conf", "old\n");
    app.writeFile("/etc/mode.conf", "x\n", 0644);
    app.writeFile("/etc/gone.conf", "bye\n");
    app.writeFile("/etc/tree/a", "a\n");
    app.writeFile("/etc/tree/b", "b\n");
    app.writeFile("/usr/vexa/etc/old/x", "x\n");
    app.writeFile("/tmp/fixture", "pre\n");
    auto r = sh(app,
                "set -e; echo new > /etc/edit.conf; chmod 600 /etc/mode.conf; rm /etc/gone.conf; "
                "mkdir -p /var/fresh/sub; echo n > /var/fresh/sub/file; "
                "rm -rf /etc/tree; mkdir /etc/tree; echo b2 > /etc/tree/b; echo c > /etc/tree/c; "
                "rm -r /usr/vexa/etc/old; echo t > /tmp/made; rm /tmp/fixture; "
                "echo console > /dev/console; cat /etc/keep.conf > /dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    // keep.conf, only read, and the write to /dev/console are absent. /etc/tree, removed and made
    // again, is not listed itself: a shows as removed, c as added and the rewritten b as modified.
    // The removed folder old is one entry, not one per file, while the new /var/fresh lists every
    // entry under it.
    EXPECT_EQ(changesText(app.changes()),
              "M /etc/edit.conf\n"
              "D /etc/gone.conf\n"
              "M /etc/mode.conf\n"
              "D /etc/tree/a\n"
              "M /etc/tree/b\n"
              "A /etc/tree/c\n"
              "D /tmp/fixture\n"
              "A /tmp/made\n"
              "D /usr/vexa/etc/old\n"
              "A /var/fresh\n"
              "A /var/fresh/sub\n"
              "A /var/fresh/sub/file\n");
    EXPECT_EQ(app.readFile("/etc/edit.conf"), "new\n");
    EXPECT_EQ(app.readFile("/etc/keep.conf"), "same\n");
    EXPECT_FALSE(app.exists("/etc/gone.conf"));
    EXPECT_FALSE(app.exists("/etc/tree/a"));
    EXPECT_EQ(app.readFile("/etc/tree/b"), "b2\n");
    EXPECT_EQ(app.console(), "console\n");
}

TEST(ApplianceTest, RunsAccumulateOnOneAppliance)
{
    Appliance app("accumulate");
    ASSERT_EQ(sh(app, "echo one > /etc/first").status, 0);
    auto r = sh(app, "cat /etc/first && echo two > /etc/second && rm /etc/first");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\n");
    // Changes are taken against the fixture, not against the last run: /etc/first, added by one
    // run and removed by the next, leaves no entry.
    EXPECT_EQ(changesText(app.changes()), "A /etc/second\n");
}

TEST(ApplianceTest, FixtureLayersStackAndHideTheHostTmp)
{
    vexatest::TempDir extra("layer");
    std::filesystem::create_directories(extra / "etc");
    vexatest::writeFile(extra / "etc/both", "extra\n");
    vexatest::writeFile(extra / "etc/only-extra", "from extra\n");
    Appliance app("layers");
    // The extra layer lies below the appliance's own fixture files: its only-extra shows through,
    // while the appliance's own /etc/both wins over the extra one.
    app.addLayer(extra.path());
    app.writeFile("/etc/both", "own\n");
    app.writeFile("/tmp/pre", "p\n");
    app.symlink("/etc/both", "/etc/link");
    app.symlink("/nowhere", "/etc/dangling");
    auto r = sh(app, "cat /etc/both /etc/only-extra /etc/link; ls -A /tmp; stat -c %a /tmp");
    ASSERT_EQ(r.status, 0) << r.err;
    // Inside, /tmp holds only the fixture's file (and the build folder when the build lies under
    // /tmp) and has mode 1777, whatever the host's /tmp holds.
    EXPECT_EQ(r.out, "own\nfrom extra\nown\n" + tmpListing({"pre"}) + "1777\n");
    EXPECT_EQ(app.readFile("/etc/link"), "own\n");
    EXPECT_EQ(app.readFile("/etc/only-extra"), "from extra\n");
    EXPECT_FALSE(app.exists("/etc/dangling"));
    EXPECT_TRUE(app.exists("/bin/sh"));  // the host's "/" lies below
    // Fixture files and layers are the base the change list is taken against, so none of them
    // counts as a change.
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

TEST(ApplianceTest, SystemLogIsRecordedInOrder)
{
    Appliance app("syslog");
    auto r = app.run({kProbe, "syslog", "11", "first message"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline in the second message is logged as #012, and logger's user.notice arrives as
    // priority 13: user facility 8 plus notice 5.
    r = sh(app, kProbe + " syslog 14 'two\nlines'; logger -u /dev/log -p user.notice -t tagged third");
    ASSERT_EQ(r.status, 0) << r.err;
    auto log = app.syslog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind("<11>", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("approot_probe: first message"), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("<14>", 0), 0u) << log[1];
    EXPECT_NE(log[1].find("two#012lines"), std::string::npos) << log[1];
    EXPECT_EQ(log[2].rfind("<13>", 0), 0u) << log[2];
    EXPECT_NE(log[2].find("tagged: third"), std::string::npos) << log[2];
    app.clearSyslog();
    EXPECT_TRUE(app.syslog().empty());
}

TEST(ApplianceTest, UptimeShowsInProcAndSysinfo)
{
    // Values run from minutes to about 58 days; each reading must be at least the set value and at
    // most 59 seconds beyond it.
    for (long uptime : {120L, 400L, 5000000L}) {
        Appliance app("uptime");
        app.setUptime(uptime);
        // cut keeps the whole seconds of the first field of /proc/uptime, the probe prints the
        // sysinfo value, and both are read as numbers from the same output.
        auto r = sh(app, "cut -d. -f1 /proc/uptime; " + kProbe + " uptime");
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        long proc = -1, info = -1;
        in >> proc >> info;
        EXPECT_GE(proc, uptime);
        EXPECT_LT(proc, uptime + 60);
        EXPECT_GE(info, uptime);
        EXPECT_LT(info, uptime + 60);
    }
}

TEST(ApplianceTest, HardwareVersionEntryReadsBackWhenGiven)
{
    Appliance app("hw");
    const std::string entry = "/proc/sys/kernel/vexa_hw_version";
    // The entry is absent until setHwVersion gives it, then reads back exactly beside the other
    // kernel entries, and none of this counts as a change.
    auto r = sh(app, "test -e " + entry + " && echo present || echo absent");
    EXPECT_EQ(r.out, "absent\n");
    app.setHwVersion("VX207-b\n");
    r = sh(app, "cat " + entry + "; cat /proc/sys/kernel/ostype");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "VX207-b\nLinux\n");
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

TEST(ApplianceTest, CpuFolderOfSysShowsReadOnlyBesideTheFixturesSys)
{
    if (access("/sys/devices/system/cpu/online", R_OK) != 0)
        GTEST_SKIP() << "the host shows no CPU folder";
    Appliance app("syscpu");
    app.writeFile("/sys/block/md0/md/dev-sda3/state", "in_sync\n");
    // The host's CPU folder shows through and refuses writes, while the fixture's own /sys/block
    // file reads back.
    auto r = sh(app, "cat /sys/devices/system/cpu/online /sys/block/md0/md/dev-sda3/state; "
                     "touch /sys/devices/system/cpu/x 2>/dev/null || echo read-only");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, hostFile("/sys/devices/system/cpu/online") + "in_sync\nread-only\n");
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

TEST(ApplianceTest, Eth0MtuAndSpeedAreSetAndRead)
{
    Appliance app("eth0");
    app.setEth0(9000, 1000);
    // eth9 was never set up, so both of its queries report ENODEV; the last call sets eth0's MTU
    // to 1500, which eth0MtuAfterRun then reports.
    auto r = sh(app, kProbe + " mtu eth0; " + kProbe + " speed eth0; " + kProbe + " speed eth9; " + kProbe +
                         " mtu eth9; " + kProbe + " mtu eth0 1500");
    EXPECT_EQ(r.out, "9000\n1000\nENODEV\nENODEV\n1500\n") << r.err;
    EXPECT_EQ(app.eth0MtuAfterRun(), 1500);
    // Each run starts from the configured interface again.
    r = app.run({kProbe, "mtu", "eth0"});
    EXPECT_EQ(r.out, "9000\n");
    EXPECT_EQ(app.eth0MtuAfterRun(), 9000);
}

TEST(ApplianceTest, NoEth0WithoutSetup)
{
    Appliance app("noeth0");
    auto r = app.run({kProbe, "speed", "eth0"});
    EXPECT_EQ(r.out, "ENODEV\n");
    EXPECT_EQ(app.eth0MtuAfterRun(), -1);
}

TEST(ApplianceTest, BoundFoldersAreSharedWithTheHost)
{
    vexatest::TempDir state("state");
    vexatest::TempDir other("other");
    vexatest::writeFile(state / "seed", "seed\n");
    Appliance app("bind");
    // One folder is bound at its own host path and one at another path inside; writes through
    // either land in the host folder, and bound folders never show in the change list.
    app.bind(state.path(), state.path());
    app.bind(other.path(), "/var/sim/state");
    auto r = sh(app, "cat " + state.path() + "/seed && echo in > " + state.path() +
                         "/written && echo there > /var/sim/state/file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "seed\n");
    EXPECT_EQ(hostFile(state / "written"), "in\n");
    EXPECT_EQ(hostFile(other / "file"), "there\n");
    EXPECT_EQ(app.readFile("/var/sim/state/file"), "there\n");
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

// The build tree reaches a root this way when it lies under /tmp.  A
// read-write folder bound below it, though given first, stays on top.
TEST(ApplianceTest, ReadOnlyFolderShowsUnderTheHiddenTmp)
{
    vexatest::TempDir ro("ro");
    vexatest::TempDir state("state");
    vexatest::writeFile(ro / "seed", "seed\n");
    std::filesystem::create_directories(ro / "sub");
    Appliance app("bindro");
    app.bind(state.path(), "/tmp/view/sub");
    app.bindReadOnly(ro.path(), "/tmp/view");
    // The write into the read-only view fails, its message going to r.err, and prints refused; the
    // last command succeeds, so the status is still 0, and only the read-write folder under the
    // view takes a file.
    auto r = sh(app, "cat /tmp/view/seed; ls -A /tmp; echo no > /tmp/view/new || echo refused; "
                     "echo yes > /tmp/view/sub/file");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "seed\n" + tmpListing({"view"}) + "refused\n");
    EXPECT_FALSE(std::filesystem::exists(ro / "new"));
    EXPECT_EQ(hostFile(state / "file"), "yes\n");
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

TEST(ApplianceTest, ExitStatusAndSignalsPropagate)
{
    // A command killed by a signal reports 128 plus the signal number, as shells do, and a program
    // that does not exist reports 127.
    struct Case {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/true"}, 0},
        {{"/bin/sh", "-c", "exit 7"}, 7},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"/bin/sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
        {{"/no/such/program"}, 127},
    };
    Appliance app("status");
    for (const auto &c : cases) {
        auto r = app.run(c.argv);
        EXPECT_EQ(r.status, c.status) << c.argv.back() << ": " << r.err;
    }
}

TEST(ApplianceTest, HungCommandTimesOutAndLeavesNothingRunning)
{
    // Markers of this run only: other runs of this test may share the machine.
    const std::string hung = "approot-hung-" + std::to_string(getpid()) + ".";
    // The marker ends in a dot so that process 12's marker is not found inside process 123's.
    const std::string daemon = "approot-daemon-" + std::to_string(getpid()) + ".";
    Appliance app("timeout");
    // Hung on a FIFO that nobody writes: no pause, which the root would
    // end at once; the marker is the blocked shell's $0.
    const std::string block = "mkfifo /tmp/never 2>/dev/null; /bin/sh -c 'read x < /tmp/never' ";
    // With a one-second limit the blocked run must end with status 124, well within 30 seconds.
    app.setTimeout(1);
    auto start = std::chrono::steady_clock::now();
    auto r = sh(app, block + hung + " & read y < /tmp/never");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 124);
    EXPECT_LT(took, std::chrono::seconds(30));
    // A daemon left behind by a command that ended goes with the root, too.
    app.setTimeout(120);
    // This run ends normally but leaves the backgrounded shell blocked; neither marker may then be
    // found in any process on the host.
    r = sh(app, block + daemon + " & echo started");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "started\n");
    DIR *d = opendir("/proc");
    while (struct dirent *de = readdir(d)) {
        std::string cmdline = hostFile(std::string("/proc/") + de->d_name + "/cmdline");
        EXPECT_EQ(cmdline.find(hung), std::string::npos);
        EXPECT_EQ(cmdline.find(daemon), std::string::npos);
    }
    closedir(d);
}

TEST(ApplianceTest, EnvironmentIsCleanAndControlled)
{
    // A variable set on the host before the appliance exists must not reach the command. PATH and
    // HOME have fixed values, setEnv's variable is added and verify_asan_link_order=0 appears.
    setenv("APPROOT_TEST_LEAK", "host", 1);
    Appliance app("env");
    app.setEnv("ICU_DATA", "/usr/share/icu");
    app.mkdir("/srv/work", 0750);
    auto r = app.run({"/usr/bin/env"}, "/srv/work");
    unsetenv("APPROOT_TEST_LEAK");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("HOME=/root\n"), std::string::npos);
    EXPECT_NE(r.out.find("ICU_DATA=/usr/share/icu\n"), std::string::npos);
    EXPECT_NE(r.out.find("verify_asan_link_order=0"), std::string::npos);
    EXPECT_EQ(r.out.find("APPROOT_TEST_LEAK"), std::string::npos);
    r = app.run({"/bin/pwd"}, "/srv/work");
    EXPECT_EQ(r.out, "/srv/work\n");
    EXPECT_EQ(app.run({"/bin/true"}, "/no/such/folder").status, 125);
}

TEST(ApplianceTest, DevHoldsTheUsualNodes)
{
    Appliance app("dev");
    app.writeFile("/dev/mtd7", "flash\n");
    // /dev/zero, /dev/null and /dev/urandom behave as the usual devices and /dev/log is a socket,
    // while a fixture file written under /dev reads back as a plain file.
    auto r = sh(app, "head -c 4 /dev/zero | od -An -tx1; echo gone > /dev/null; cat /dev/mtd7; "
                     "head -c 8 /dev/urandom | wc -c; test -S /dev/log && echo log");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " 00 00 00 00\nflash\n8\nlog\n");
    EXPECT_TRUE(app.changes().empty()) << changesText(app.changes());
}

TEST(ApplianceTest, FixtureWrittenAfterARunShowsThrough)
{
    Appliance app("refix");
    app.writeFile("/etc/tree/a", "a\n");
    app.writeFile("/etc/tree/b", "b\n");
    app.writeFile("/etc/opq/old", "o\n");
    app.writeFile("/etc/file", "f\n");
    // The run removes /etc/tree and /etc/file and makes /etc/opq anew; the fixture writes that
    // follow must show through those removals.
    ASSERT_EQ(sh(app, "rm -r /etc/tree /etc/file; rm -rf /etc/opq; mkdir /etc/opq; echo n > /etc/opq/new").status,
              0);
    app.writeFile("/etc/tree/c", "c\n");  // under a removed folder
    app.writeFile("/etc/file", "again\n");
    app.writeFile("/etc/opq/fix", "x\n");  // under a folder made anew
    auto r = sh(app, "ls /etc/tree /etc/opq; cat /etc/file");
    ASSERT_EQ(r.status, 0) << r.err;
    // In /etc/tree only the new c appears, a and b staying removed, and /etc/opq holds both the
    // run's new file and the later fixture's fix. /etc/file, rewritten by the fixture, matches it
    // again and has no entry.
    EXPECT_EQ(r.out, "/etc/opq:\nfix\nnew\n\n/etc/tree:\nc\nagain\n");
    EXPECT_EQ(changesText(app.changes()),
              "A /etc/opq/new\n"
              "D /etc/opq/old\n"
              "D /etc/tree/a\n"
              "D /etc/tree/b\n");
}

TEST(ApplianceTest, OrdinaryUserGetsARootThroughAUserNamespace)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root to switch to an ordinary user";
    vexatest::TempDir tmp("userns");
    // The scratch folder belongs to user 65534 so that the tool, run as that user through setpriv,
    // can build its root there.
    ASSERT_EQ(chown(tmp.path().c_str(), 65534, 65534), 0);
    const std::string as = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const std::string tool = vexatest::shellQuote(Appliance::toolPath());
    const std::string scratch = vexatest::shellQuote(tmp / "s");
    // Two runs of the tool on one scratch folder: the first checks that it is user 0 inside and
    // writes two files with an uptime of 50, and the second prints the changes the first left.
    std::string cmd = as + tool + " --dir " + scratch + " --uptime 50 -- /bin/sh -c " +
                      vexatest::shellQuote("test \"$(id -u)\" = 0 && echo made > /etc/userns-made && "
                                           "cut -d. -f1 /proc/uptime > /etc/up") +
                      " && " + as + tool + " --dir " + scratch + " --changes";
    // The user reaches the tool and its scratch folder wherever the build
    // lies (also under a folder closed to others).
    const vexatest::ShellRun run = vexatest::runWithBuildReachable(cmd);
    const std::string &out = run.out;
    // A kernel that refuses the overlay to an ordinary user gives status 125 with that message,
    // and the test is then skipped.
    if (run.status == 125 && run.err.find("approot: cannot mount the overlay") != std::string::npos)
        GTEST_SKIP() << "this kernel gives ordinary users no overlay: " << run.err;
    ASSERT_EQ(run.status, 0) << out << run.err;
    EXPECT_EQ(out, "A /etc/up\nA /etc/userns-made\n");
    // The uptime file lies in the scratch folder's upper tree on the host and must read at least
    // 50 and less than 110 seconds, and the host's /etc must have no userns-made.
    long up = atol(hostFile(tmp / "s/upper/etc/up").c_str());
    EXPECT_GE(up, 50);
    EXPECT_LT(up, 110);
    EXPECT_EQ(hostFile("/etc/userns-made"), "");
    // The work folders a user namespace leaves must not stop the clean-up.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
}
