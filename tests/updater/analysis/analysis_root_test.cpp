// The package analysis inside the appliance root: version files, model
// ids, the system volume on RAID and disk models, "/writeable" and the
// migration flags.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "analysis_internal.h"
#include "approot.h"
#include "root_probe.h"
#include "simfixture.h"
#include "test_tmp.h"
#include "updt_analysis.h"
#include "updt_patch.h"
#include "updt_run.h"

namespace {

using vexatest::probe::say;
using Lines = std::vector<std::string>;

// The migration flags with the photo bit mask among them, by name.
const std::map<std::string, int *> &allFlags()
{
    // Built on the first call and shared by every later probe run in the process.
    static const std::map<std::string, int *> flags = analysistest::allFlags();
    return flags;
}

// analyze <package folder> <bantam 0|1> <no initrd 0|1>
int probe(vexatest::probe::Ops next)
{
    // Operations run in the order given, each taking its own arguments from next(); the test reads
    // the lines passed to say.
    while (next.more()) {
        const std::string op = next();
        if (op == "analyze") {
            snprintf(gszPatchDir, sizeof gszPatchDir, "%s", next().c_str());
            gIsBantam = std::stoi(next());
            gNoInitrd = std::stoi(next());
            // Set before each analysis so that the "use" and "fix" values printed afterwards show
            // only what the analysis itself changed.
            gUseMtdBuffer = 1;
            gFixFisDir = 0;
            say("rc " + std::to_string(ErrUPDTIAnalyze_WholeSystem()));
            say("use " + std::to_string(gUseMtdBuffer) + " fix " + std::to_string(gFixFisDir) + " save " +
                std::to_string(gSaveWriteable));
            std::string set = "flags";
            // Only nonzero flags are printed, in the map's name order, which is why the expected
            // flag lines are alphabetical.
            for (const auto &[name, flag] : allFlags()) {
                if (*flag != 0)
                    set += " " + name + "=" + std::to_string(*flag);
            }
            say(set);
        } else if (op == "analyze-peak") {
            // The same in a child, with its peak memory (KiB) from wait4.
            snprintf(gszPatchDir, sizeof gszPatchDir, "%s", next().c_str());
            // analyze-peak always runs as a non-bantam analysis without initrd.
            gIsBantam = 0;
            gNoInitrd = 1;
            int fds[2];
            if (pipe(fds) != 0)
                return 94;
            // The analysis runs in a child so that wait4's ru_maxrss measures it alone; the rc
            // comes back over the pipe because the exit status only tells whether that write
            // succeeded.
            const pid_t pid = fork();
            if (pid == 0) {
                const int rc = ErrUPDTIAnalyze_WholeSystem();
                _exit(write(fds[1], &rc, sizeof rc) == sizeof rc ? 0 : 1);
            }
            // The parent closes its write end so that, if the child dies without writing, read
            // returns short and the probe fails with 95.
            close(fds[1]);
            int rc = -1000;
            const bool got = read(fds[0], &rc, sizeof rc) == sizeof rc;
            close(fds[0]);
            int status = 0;
            struct rusage ru {};
            if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !got)
                return 95;
            say("rc " + std::to_string(rc));
            say("peak " + std::to_string(ru.ru_maxrss));
        } else if (op == "sparse") {
            // The file grown to the size without a byte written: a hole.
            const std::string path = next();
            // truncate lengthens the file without writing data.
            if (truncate(path.c_str(), std::stoll(next())) != 0)
                return 96;
        } else if (op == "space") {
            say("space " + std::to_string(IsSystemPartitionSufficient(std::stoll(next()))));
        } else if (op == "resizeable") {
            say("resizeable " + std::to_string(IsSystemPartitionResizeable()));
        } else if (op == "tmpfs") {
            // a small file system at a folder, for the free-space rule
            const std::string dir = next();
            const std::string size = next();
            // The size string is passed straight to tmpfs, so values such as "1m" or "2m" work.
            if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
                return 93;
        } else {
            // Probe failures use codes 92 to 96, apart from the analysis codes the tests expect.
            return 92;
        }
    }
    return 0;
}

VEXATEST_ROOT_PROBE(probe)

const char *const kPkg = "/volume1/upd@te";

struct Firmware {
    std::string model = "vexa_q80";
    std::string major = "2", minor = "1", phase = "0", build = "500";
};

std::string versionText(const Firmware &f)
{
    return "majorversion=\"" + f.major + "\"\nminorversion=\"" + f.minor + "\"\nbuildphase=\"" + f.phase +
           "\"\nbuildnumber=\"" + f.build + "\"\n";
}

class AnalysisRoot : public ::testing::Test {
protected:
    approot::Appliance app{"analysis"};
    vexatest::TempDir state{"analysissk"};
    Firmware installed;
    Firmware package{"vexa_q80", "2", "2", "0", "600"};
    // Package extractsize in KiB; the tests show the system volume has to hold extractsize + 10240
    // KiB.
    std::string extract = "100000";
    bool raid = false;

    void SetUp() override
    {
        // Each test starts with a chip in state "normal" and a first partition of 600000 sectors
        // (300000 KiB), with the third at sector 1400000.
        simkernel::makeChip(state.path(), "normal");
        simkernel::attach(app, state.path());
        disk(600000, 1400000);
    }

    // The first partition of /dev/hda of sectors1 sectors; the third at start3.
    void disk(long long sectors1, long long start3)
    {
        // The sfdisk placed in the root reports these partition values to the analysis.
        app.writeFile("/sbin/sfdisk", analysistest::sfdiskScript(sectors1, start3), 0755);
    }
    void raidVolume(uint64_t bytes)
    {
        raid = true;
        analysistest::md0Of(state.path(), bytes);
        // The member listing in sysfs is written once; later calls only change md0's size.
        if (!sysfsShown_) {
            analysistest::md0Members(app, sysfs_.path());
            sysfsShown_ = true;
        }
    }
    void write()
    {
        // Files are rewritten from the current fields on each run, so a test changes installed,
        // package or extract and then calls analyze or code.
        app.writeFile("/etc.defaults/vexainfo.conf",
                      "unique=\"" + installed.model + "\"\nsupportraid=\"" + (raid ? "yes" : "no") + "\"\n");
        app.writeFile("/etc.defaults/VERSION", versionText(installed));
        app.writeFile(std::string(kPkg) + "/VERSION",
                      versionText(package) + "unique=\"" + package.model + "\"\nextractsize=\"" + extract + "\"\n");
    }
    Lines analyze(bool bantam = false, bool noInitrd = false)
    {
        write();
        return vexatest::probe::run(app, {"analyze", kPkg, bantam ? "1" : "0", noInitrd ? "1" : "0"});
    }
    int code(bool bantam = false, bool noInitrd = false)
    {
        const Lines out = analyze(bantam, noInitrd);
        // Skips the "rc " prefix; -1000 means the probe printed nothing.
        return out.empty() ? -1000 : std::stoi(out[0].substr(3));
    }
    std::string syslogText() const
    {
        std::string all;
        for (const std::string &l : app.syslog())
            all += l + "\n";
        return all;
    }

private:
    vexatest::TempDir sysfs_{"analysissys"};
    bool sysfsShown_ = false;
};

}  // namespace

TEST_F(AnalysisRoot, NewerBuildOnADiskModelPassesAndLogsTheVersions)
{
    installed.build = "770";
    package.build = "900";
    // With an initrd, the newer build sets the migration flags for build 770, and the driver
    // buffer stays in use.
    EXPECT_EQ(analyze(), (Lines{"rc 0", "use 1 fix 0 save 0",
                                "flags gAddMailAccounts=1 gRewritePasswdHomes=1 gRewriteUserConf=1 "
                                "gUpdateCodepage=1 gUpdateNetBackup=1"}));
    EXPECT_NE(app.readFile("/var/log/vexaupdate.log").find("\tUpgrade from version 2.1.0.770 to version 2.2.0.900\n"),
              std::string::npos);
    EXPECT_FALSE(app.exists("/tmp/update.message"));
}

TEST_F(AnalysisRoot, NewerBuildOnARaidModelMeasuresMd0)
{
    // (100000 + 10240) KiB is exactly the need for extractsize 100000, so the array passes; with
    // build 420 the photo mask is 3 and more flags are set.
    raidVolume((100000 + 10240) * 1024ULL);
    installed.build = "420";
    EXPECT_EQ(analyze(), (Lines{"rc 0", "use 1 fix 0 save 0",
                                "flags gAddMailAccounts=1 gChmodPhotoEaDir=1 gDropMediaDb=1 gDumpPgsqlDbs=1 "
                                "gFixFtpPortRange=1 gMoveMTUValue=1 gPhotoDbUpdates=3 gRewritePasswdHomes=1 "
                                "gRewriteUserConf=1 gUpdateCodepage=1 gUpdateNetBackup=1 gUpdateRsyncdConf=1 "
                                "gUpdateRsyncdSecrets=1 gUpdateSmmspGroup=1 gUpdateUsbBackup=1"}));
    // one KiB less than the need refuses
    raidVolume((100000 + 10240 - 1) * 1024ULL);
    EXPECT_EQ(code(), 16);
}

TEST_F(AnalysisRoot, HugeRaidVolumeDoesNotWrap)
{
    // Need 4000000000 + 10240 KiB, below 2^32 KiB, so it passes only if the size is kept in 64
    // bits.
    raidVolume(4ULL << 40);  // 4 TiB: 2^32 KiB
    extract = "4000000000";
    EXPECT_EQ(code(), 0);
}

TEST_F(AnalysisRoot, HugeFirstPartitionDoesNotWrap)
{
    // 2^33 sectors: 2^32 KiB, which a 32-bit size would read as 0
    disk(1LL << 33, 1400000);
    extract = "4000000000";
    EXPECT_EQ(code(), 0);
    // Need (2^32 - 10240 + 1) + 10240 = 2^32 + 1 KiB, one more than the partition holds.
    extract = std::to_string((1LL << 32) - 10240 + 1);
    EXPECT_EQ(code(), 16);
}

TEST_F(AnalysisRoot, WithoutInitrdNoMigrationFlagIsSet)
{
    installed.build = "100";
    package.build = "900";
    const Lines out = analyze(false, true);
    // Without an initrd, no migration flag is printed and the driver buffer is cleared.
    EXPECT_EQ(out, (Lines{"rc 0", "use 0 fix 0 save 0", "flags"}));
}

TEST_F(AnalysisRoot, OldBuildsClearTheDriverBuffer)
{
    installed.build = "350";
    // Build 350 clears the buffer and 351 keeps it.
    EXPECT_EQ(analyze(false, true)[1], "use 0 fix 0 save 0");
    installed.build = "351";
    EXPECT_EQ(analyze(false, true)[1], "use 1 fix 0 save 0");
}

TEST_F(AnalysisRoot, FlashDirectoryRepairForOneBantamBuild)
{
    installed.model = "vexalink_powerpc_q80z+_1hd";
    package.model = "VEXALINK_POWERPC_Q80Z+_1HD";
    installed.build = "284";
    // The repair is asked for only with bantam and build 284 of this model; the model names differ
    // only in case.
    EXPECT_EQ(analyze(true, true)[1], "use 0 fix 1 save 0");
    EXPECT_EQ(analyze(false, true)[1], "use 0 fix 0 save 0");
    installed.build = "285";
    EXPECT_EQ(analyze(true, true)[1], "use 0 fix 0 save 0");
}

TEST_F(AnalysisRoot, FactoryPartitionCountsEnlargedWhenTheThirdLeavesRoom)
{
    // 273042 sectors: 136521 KiB, or 265041 KiB once resizeable
    disk(273042, 1333332);
    // At these values the partition counts as 265041 KiB, so extractsize 254801 is the largest
    // that passes.
    extract = std::to_string(265041 - 10240);
    EXPECT_EQ(code(), 0);
    extract = std::to_string(265041 - 10240 + 1);
    EXPECT_EQ(code(), 16);

    disk(273042, 1333331);
    // With the third partition one sector earlier, the factory size of 136521 KiB is used.
    extract = std::to_string(136521 - 10240);
    EXPECT_EQ(code(), 0);
    extract = std::to_string(136521 - 10240 + 1);
    EXPECT_EQ(code(), 16);
    EXPECT_NE(syslogText().find("System Partition is not resizeable. (1333331)"), std::string::npos);
    // what would fit the enlarged partition does not fit this one
    extract = std::to_string(265041 - 10240);
    // The enlarged need is now refused, and the syslog shows the factory size against it.
    EXPECT_EQ(code(), 16);
    EXPECT_NE(syslogText().find("System Partition is not sufficient. (136521 < 265041)"), std::string::npos);

    // any other size is taken as it is
    disk(273043, 1333332);
    extract = std::to_string(136521 - 10240);
    EXPECT_EQ(code(), 0);
    extract = std::to_string(136521 - 10240 + 1);
    EXPECT_EQ(code(), 16);
}

TEST_F(AnalysisRoot, TooLittleSpaceSetsTheMessage)
{
    // Need 39761 + 10240 = 50001 KiB, one more than the 50000 KiB partition.
    disk(100000, 1400000);  // 50000 KiB
    extract = "39761";
    EXPECT_EQ(code(), 16);
    EXPECT_EQ(app.readFile("/tmp/update.message"),
              "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all files and "
              "restore to factory default.\"\n");
    EXPECT_NE(syslogText().find("System Partition is not sufficient. (50000 < 50001)"), std::string::npos);
    // 39760 + 10240 = 50000 KiB fits exactly.
    extract = "39760";
    EXPECT_EQ(code(), 0);
}

TEST_F(AnalysisRoot, NoMeasurableVolumeRefuses)
{
    // An sfdisk that fails leaves /dev/hda1 unmeasured, and the analysis refuses with 16.
    app.writeFile("/sbin/sfdisk", "#!/bin/sh\nexit 1\n", 0755);
    EXPECT_EQ(code(), 16);
    EXPECT_NE(syslogText().find("RCPartitionConfigs(/dev/hda1) failed"), std::string::npos);

    // a RAID model without its array
    raid = true;
    simkernel::MdArray md;
    // A RAID model whose md0 is not running cannot be measured either.
    md.running = false;
    simkernel::setMd(state.path(), 0, md);
    EXPECT_EQ(code(), 16);
    EXPECT_NE(syslogText().find("Failed to get RAID info, err=0, errno=0x600"), std::string::npos);
}

TEST_F(AnalysisRoot, RefusalsByVersionFileAndModel)
{
    struct Case {
        const char *what;
        void (*change)(Firmware &inst, Firmware &pkg, std::string &extract);
        int code;
    };
    // Codes seen here: 10 when the package build is not newer, 12 for a model mismatch, 8 for an
    // installed model longer than 32, 13 for major 1 on either side, 6 and 7 for bad installed and
    // package values, 16 when the size need cannot fit.
    const Case cases[] = {
        {"same build", [](Firmware &i, Firmware &p, std::string &) { p.build = i.build; }, 10},
        {"older build", [](Firmware &, Firmware &p, std::string &) { p.build = "499"; }, 10},
        {"other model", [](Firmware &, Firmware &p, std::string &) { p.model = "vexa_q81"; }, 12},
        {"model differing in case only", [](Firmware &, Firmware &p, std::string &) { p.model = "VEXA_Q80"; }, 0},
        {"empty package model", [](Firmware &, Firmware &p, std::string &) { p.model = ""; }, 12},
        {"empty installed model", [](Firmware &i, Firmware &, std::string &) { i.model = ""; }, 12},
        {"installed model of 33 characters", [](Firmware &i, Firmware &p, std::string &) {
             i.model = std::string(33, 'm');
             p.model = i.model;
         }, 8},
        {"models of 32 characters", [](Firmware &i, Firmware &p, std::string &) {
             i.model = std::string(32, 'm');
             p.model = i.model;
         }, 0},
        {"models of 32 characters differing in case", [](Firmware &i, Firmware &p, std::string &) {
             i.model = std::string(32, 'm');
             p.model = std::string(31, 'm') + "M";
         }, 0},
        {"models of 32 characters differing in the last", [](Firmware &i, Firmware &p, std::string &) {
             i.model = std::string(32, 'm');
             p.model = std::string(31, 'm') + "n";
         }, 12},
        {"package major 1", [](Firmware &, Firmware &p, std::string &) { p.major = "1"; }, 13},
        {"installed major 1", [](Firmware &i, Firmware &, std::string &) { i.major = "1"; }, 13},
        {"installed build 0", [](Firmware &i, Firmware &, std::string &) { i.build = "0"; }, 6},
        {"installed build not a number", [](Firmware &i, Firmware &, std::string &) { i.build = "x12"; }, 6},
        {"installed build negative", [](Firmware &i, Firmware &, std::string &) { i.build = "-5"; }, 6},
        {"installed major 0", [](Firmware &i, Firmware &, std::string &) { i.major = "0"; }, 6},
        {"package build 0", [](Firmware &, Firmware &p, std::string &) { p.build = "0"; }, 7},
        {"package build negative", [](Firmware &, Firmware &p, std::string &) { p.build = "-600"; }, 7},
        {"package major not a number", [](Firmware &, Firmware &p, std::string &) { p.major = "two"; }, 7},
        {"extractsize 0", [](Firmware &, Firmware &, std::string &e) { e = "0"; }, 7},
        {"extractsize negative", [](Firmware &, Firmware &, std::string &e) { e = "-20000"; }, 7},
        {"extractsize not a number", [](Firmware &, Firmware &, std::string &e) { e = "lots"; }, 7},
        {"extractsize at the limit", [](Firmware &, Firmware &, std::string &e) { e = "9223372036854775807"; }, 16},
        {"extractsize beyond the limit", [](Firmware &, Firmware &, std::string &e) { e = "99999999999999999999"; },
         16},
        {"extractsize just below overflow",
         [](Firmware &, Firmware &, std::string &e) { e = "9223372036854765568"; }, 16},
    };
    for (const Case &c : cases) {
        // Each case starts from the same defaults, so only its own change differs.
        installed = Firmware{};
        package = Firmware{"vexa_q80", "2", "2", "0", "600"};
        extract = "100000";
        c.change(installed, package, extract);
        EXPECT_EQ(code(), c.code) << c.what;
    }
}

TEST_F(AnalysisRoot, MissingKeysAndFiles)
{
    write();
    struct Case {
        const char *what;
        const char *file;
        // An empty content makes the case remove the file instead of writing it.
        std::string content;  // empty: remove
        int code;
        const char *message;
    };
    const std::string pkgFile = std::string(kPkg) + "/VERSION";
    const Case cases[] = {
        {"no installed version file", "/etc.defaults/VERSION", "", 6, "fail to read major version"},
        {"no installed minor", "/etc.defaults/VERSION",
         "majorversion=\"2\"\nbuildphase=\"0\"\nbuildnumber=\"500\"\n", 6, "fail to read minor version"},
        {"no installed phase", "/etc.defaults/VERSION",
         "majorversion=\"2\"\nminorversion=\"1\"\nbuildnumber=\"500\"\n", 6, "fail to read buildphase"},
        {"no installed build", "/etc.defaults/VERSION", "majorversion=\"2\"\nminorversion=\"1\"\nbuildphase=\"0\"\n",
         6, "fail to read buildnumber"},
        {"no installed model", "/etc.defaults/vexainfo.conf", "supportraid=\"no\"\n", 8, nullptr},
        {"no installed info file", "/etc.defaults/vexainfo.conf", "", 8, nullptr},
        {"no package version file", pkgFile.c_str(), "", 7, "the file [/volume1/upd@te/VERSION]"},
        {"no package model", pkgFile.c_str(), versionText(Firmware{"", "2", "2", "0", "600"}) + "extractsize=\"1\"\n",
         9, nullptr},
        {"no package size", pkgFile.c_str(), versionText(Firmware{"", "2", "2", "0", "600"}) + "unique=\"vexa_q80\"\n",
         7, "fail to get patch size"},
        {"no package build", pkgFile.c_str(), "unique=\"vexa_q80\"\nmajorversion=\"2\"\nminorversion=\"1\"\n"
                                              "buildphase=\"0\"\nextractsize=\"1\"\n",
         7, "fail to read new build number"},
    };
    for (const Case &c : cases) {
        // All three files are rewritten first, so each case spoils only its own file.
        write();
        if (c.content.empty())
            app.run({"/bin/rm", "-f", c.file});
        else
            app.writeFile(c.file, c.content);
        // Cleared so that the expected message must come from this run.
        app.clearSyslog();
        // Run directly instead of through probe::run so that stderr can be shown when no output
        // arrives.
        const approot::RunResult r = app.run(vexatest::probe::argv({"analyze", kPkg, "0", "0"}));
        const Lines out = vexatest::probe::said(r.out);
        ASSERT_FALSE(out.empty()) << c.what << r.err;
        EXPECT_EQ(out[0], "rc " + std::to_string(c.code)) << c.what;
        if (c.message != nullptr) {
            EXPECT_NE(syslogText().find(c.message), std::string::npos) << c.what << "\n" << syslogText();
        }
    }
}

TEST_F(AnalysisRoot, PackageVersionFileMustBeARegularReadableFile)
{
    write();
    const std::string pkgFile = std::string(kPkg) + "/VERSION";
    // An empty package VERSION is refused with 7.
    app.writeFile(pkgFile, "");
    EXPECT_EQ(vexatest::probe::said(app.run(vexatest::probe::argv({"analyze", kPkg, "0", "0"})).out)[0], "rc 7");
    write();
    // Mode 0044 leaves the owner without read permission, and the file is refused with 7.
    app.run({"/bin/chmod", "0044", pkgFile});
    EXPECT_EQ(vexatest::probe::said(app.run(vexatest::probe::argv({"analyze", kPkg, "0", "0"})).out)[0], "rc 7");
    // changes after a run are made inside the root, over what it left
    const std::string quoted = vexatest::shellQuote(pkgFile);
    // A folder in place of the file is refused with 7 as well.
    app.run({"/bin/sh", "-c", "rm -f " + quoted + " && mkdir " + quoted});
    EXPECT_EQ(vexatest::probe::said(app.run(vexatest::probe::argv({"analyze", kPkg, "0", "0"})).out)[0], "rc 7");
}

class WriteableRoot : public AnalysisRoot {
protected:
    void SetUp() override
    {
        AnalysisRoot::SetUp();
        // This model at build 261, with /writeable present, is a case where the analysis sets the
        // save flag.
        installed.model = "quorlan_ixp420_1hd";
        package.model = "QUORLAN_IXP420_1HD";
        installed.build = "261";
        app.mkdir("/writeable");
    }
    Lines analyzeWith(const std::string &freeSize)
    {
        write();
        Lines ops;
        // An empty freeSize leaves /writeable unmounted; otherwise a tmpfs of that size is mounted
        // first, in the same probe run as the analysis.
        if (!freeSize.empty())
            ops = {"tmpfs", "/writeable", freeSize};
        for (const char *o : {"analyze", kPkg, "0", "0"})
            ops.push_back(o);
        return vexatest::probe::run(app, ops);
    }
};

TEST_F(WriteableRoot, DefaultFsComesFromTheFactoryFileElseReiserfs)
{
    app.writeFile("/etc/vexainfo.conf", "hostname=\"box\"\n");
    app.writeFile("/etc.defaults/vexainfo.conf", "");
    // write() replaces the empty defaults file, and the next line adds defaultfs="ext3" to it.
    write();
    app.writeFile("/etc.defaults/vexainfo.conf",
                  "unique=\"quorlan_ixp420_1hd\"\nsupportraid=\"no\"\ndefaultfs=\"ext3\"\n");
    const approot::RunResult r = app.run(vexatest::probe::argv({"analyze", kPkg, "0", "0"}));
    const Lines out = vexatest::probe::said(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "rc 0");
    EXPECT_EQ(out[1], "use 0 fix 0 save 1");
    // The missing key is appended to /etc/vexainfo.conf with the factory value.
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), "hostname=\"box\"\ndefaultfs=\"ext3\"\n");

    app.writeFile("/etc/vexainfo.conf", "hostname=\"box\"\n");
    // write() has rewritten the defaults file without defaultfs, so reiserfs is written.
    EXPECT_EQ(analyzeWith("")[0], "rc 0");
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), "hostname=\"box\"\ndefaultfs=\"reiserfs\"\n");
}

TEST_F(WriteableRoot, PresentOrUnreadableDefaultFsIsNotWritten)
{
    app.writeFile("/etc/vexainfo.conf", "defaultfs=\"xfs\"\n");
    EXPECT_EQ(analyzeWith("")[0], "rc 0");
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), "defaultfs=\"xfs\"\n");

    // a value longer than the analysis reads is there all the same
    const std::string longValue = "defaultfs=\"" + std::string(100, 'f') + "\"\n";
    app.writeFile("/etc/vexainfo.conf", longValue);
    EXPECT_EQ(analyzeWith("")[0], "rc 0");
    EXPECT_EQ(app.readFile("/etc/vexainfo.conf"), longValue);

    // a file that cannot be written: code 22
    app.run({"/bin/sh", "-c", "rm -f /etc/vexainfo.conf && mkdir /etc/vexainfo.conf"});
    EXPECT_EQ(analyzeWith("")[0], "rc 22");
}

TEST_F(WriteableRoot, FreeSpaceOnWriteable)
{
    app.writeFile("/etc/vexainfo.conf", "defaultfs=\"xfs\"\n");
    // A 1 MiB /writeable is refused with 16 and, unlike the system volume check, leaves no
    // update.message.
    EXPECT_EQ(analyzeWith("1m")[0], "rc 16");
    EXPECT_FALSE(app.exists("/tmp/update.message"));
    // A 2 MiB /writeable is accepted.
    EXPECT_EQ(analyzeWith("2m")[0], "rc 0");
}

TEST_F(WriteableRoot, RuleOnlyForOldBuildsOfTheFourModelsWithTheFolder)
{
    app.writeFile("/etc/vexainfo.conf", "defaultfs=\"xfs\"\n");
    installed.build = "262";
    // Build 262 is past the rule, so save stays 0 even on a 1 MiB /writeable.
    EXPECT_EQ(analyzeWith("1m")[1], "use 0 fix 0 save 0");
    installed.build = "261";
    installed.model = package.model = "vexa_q80";
    EXPECT_EQ(analyzeWith("1m")[1], "use 0 fix 0 save 0");
    installed.model = package.model = "vexalink_powerpc_q80z+_1hd";
    // This model at build 261 with the folder gets the save flag.
    EXPECT_EQ(analyzeWith("")[1], "use 0 fix 0 save 1");
    app.run({"/bin/rmdir", "/writeable"});
    // Without the folder the save flag stays 0.
    EXPECT_EQ(analyzeWith("")[1], "use 0 fix 0 save 0");
}

// A package VERSION of 300 MiB that is one hole (4 KiB on disk): after its
// keys, or from its first byte.  Either is refused as an unreadable
// package version file, and the analysis's peak memory stays near that of
// a valid package.
TEST_F(AnalysisRoot, SparseVersionFileIsRefusedWithoutCostingMemory)
{
    write();
    // Peak memory of a valid package, the baseline for the sparse cases.
    const Lines valid = vexatest::probe::run(app, {"analyze-peak", kPkg});
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[0], "rc 0");
    const long base = std::stol(valid[1].substr(5));
    const std::string version = std::string(kPkg) + "/VERSION";
    struct Case {
        const char *name;
        std::string before;  // what the file holds ahead of the hole
    };
    const Case cases[] = {
        {"keys_then_a_hole", versionText(package) + "unique=\"" + package.model + "\"\n"},
        {"all_hole", ""},
    };
    for (const Case &c : cases) {
        app.writeFile(version, c.before);
        // 300 << 20 bytes is 300 MiB, added as a hole by truncate before the analysis runs.
        const Lines out = vexatest::probe::run(app, {"sparse", version, std::to_string(300LL << 20), "analyze-peak", kPkg});
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_EQ(out[0], "rc 7") << c.name;
        const long peak = std::stol(out[1].substr(5));
        // Both peaks are in KiB, so the growth has to stay under 16 MiB.
        EXPECT_LT(peak - base, 16 * 1024) << c.name << ": peak " << peak << " KiB against " << base << " KiB";
    }
}
