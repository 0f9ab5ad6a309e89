// The flash road on the simulated flash inside the appliance root: the
// backup, the write with its moves of erase blocks, the faults the flash
// can show and the roll-back after them, and the directory repair.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "approot.h"
#include "simfixture.h"
#include "test_tmp.h"
#include "updt_patch.h"

namespace fs = std::filesystem;

namespace {

// One erase block, 64 KiB; sizes in these tests are counted in it, so 16 * kBlock is 0x100000, the
// zImage size the probe prints.
constexpr uint32_t kBlock = 0x10000;

// Each test calls make(), then package(), then run(): make() builds the simulated chip and takes
// the baseline that every later comparison reads, package() needs the table set by make(), and
// run() binds the appliance the first time it is called.
class FlashRoad : public ::testing::Test {
protected:
    // The default "normal" table gives the chip whose base is 0xFF800000; "bantam" gives the one
    // based at 0xFFE00000.
    void make(const std::string &table = "normal")
    {
        // Stored first, because package(), run() and base() all read table_.
        table_ = table;
        simkernel::makeChip(state_, table);
        // Baseline taken before any run; a test that rewrites the directory afterwards must take
        // it again, or expectFlashAsBefore() fails on its own edit.
        before_ = simkernel::chipBytes(state_);
        dirBefore_ = simkernel::readDirectory(state_);
    }

    void package(const std::map<std::string, uint64_t> &images)
    {
        simkernel::PackageLayout contents;
        contents.build = kBuild;
        contents.table = table_;
        contents.images = images;
        if (images.empty())
            contents.images = {{"VERSION.only", 1}};  // no image at all
        simkernel::makePackage(pkg_, contents);
        // For a non-empty map nothing by this name exists, and std::filesystem::remove then just
        // returns false without throwing.
        fs::remove(pkg_ + "/VERSION.only");
    }

    // The appliance is attached and the package folder bound only on the first call, so a second
    // run() in one test reuses the same appliance, chip and syslog. The probe's path goes in front
    // of the caller's arguments, and the package folder is the working directory.
    approot::RunResult run(std::vector<std::string> args = {})
    {
        if (!attached_) {
            simkernel::attach(app_, state_);
            app_.bind(pkg_, pkg_);
            attached_ = true;
        }
        args.insert(args.begin(), PATCHPROBE_PATH);
        // The probe chooses the bantam partition layout only when it gets this flag, so it must
        // match the table the chip was built with.
        if (table_ == "bantam")
            args.push_back("--bantam");
        approot::RunResult r = app_.run(args, pkg_);
        // Kept for said(); each run overwrites it.
        last_ = r.out;
        // The syslog goes into err only so that the streamed failure messages show it.
        for (const std::string &m : app_.syslog())
            r.err += m + "\n";  // shown when an expectation fails
        return r;
    }

    // Matches text followed by a newline, so said("patch=0") is false on a line "patch=0
    // touched=1". It can still match the tail of a longer line.
    bool said(const std::string &line) const { return last_.find(line + "\n") != std::string::npos; }

    // Substring search over every syslog message; true at the first message that contains the
    // text.
    bool logged(const std::string &text)
    {
        for (const std::string &m : app_.syslog())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Looks in the baseline directory and returns a reference into dirBefore_. A missing name
    // throws, which fails the test.
    const simkernel::DirEntry &oldEntry(const std::string &name) const
    {
        for (const auto &e : dirBefore_)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    }

    // Returns a copy because it is given a directory read afresh, usually a temporary.
    static simkernel::DirEntry entryOf(const std::vector<simkernel::DirEntry> &dir, const std::string &name)
    {
        for (const auto &e : dir)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    }

    // Bytes of a partition as they were before the run. For example, zImage at 0xFF840000 on the
    // normal chip (base 0xFF800000) starts at offset 0x40000, and its 0x100000 bytes are taken
    // from there.
    std::string oldPartition(const std::string &name) const
    {
        const auto &e = oldEntry(name);
        return before_.substr(e.flashBase - base(), e.size);
    }

    // Chip address of the first byte of before_. On the normal chip, 128 blocks of 0x10000 from
    // 0xFF800000 reach exactly 0x100000000.
    uint32_t base() const { return table_ == "bantam" ? 0xFFE00000u : 0xFF800000u; }

    // Made by the same generator and build as the package, so the bytes on flash can be compared
    // exactly with the file that was written.
    std::string image(const std::string &file, uint64_t size) const
    {
        return simkernel::imageBytes(file, kBuild, size);
    }

    void expectFlashAsBefore()
    {
        // Compared with == inside EXPECT_TRUE, so a failure prints the short message and not two
        // chip-sized strings.
        EXPECT_TRUE(simkernel::chipBytes(state_) == before_) << "the flash changed";
    }

    // The updater's backup folder inside the package; a run removes it on success unless it is
    // told to keep it.
    bool backupExists() const { return fs::exists(pkg_ + "/b@ckup"); }

    // Build number given both to the package and to image(), so that expected and written bytes
    // agree.
    static constexpr int kBuild = 1500;
    // Declared before state_ and pkg_, because members are initialized in declaration order and
    // those two paths are built from it.
    vexatest::TempDir tmp_{"flash"};
    std::string state_ = tmp_ / "kernel";
    std::string pkg_ = tmp_ / "pkg";
    approot::Appliance app_{"flash"};
    std::string table_ = "normal";
    std::string before_;
    std::vector<simkernel::DirEntry> dirBefore_;
    bool attached_ = false;
    std::string last_;
};

// A full default package with no faults: the backup, the write and the removal of the backup all
// succeed.
TEST_F(FlashRoad, WritesEveryImageAndRecordsItsEntry)
{
    make();
    const auto images = simkernel::defaultImages("normal");
    package(images);
    auto r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(said("backup=0"));
    EXPECT_TRUE(said("patch=0 touched=1"));

    auto dir = simkernel::readDirectory(state_);
    // The partition rd.gz is written from the file rd.bin; the other two share their file's name.
    for (const auto &[part, file] : std::vector<std::pair<std::string, std::string>>{
             {"zImage", "zImage"}, {"rd.gz", "rd.bin"}, {"AllLib.tgz", "AllLib.tgz"}}) {
        SCOPED_TRACE(part);
        const uint64_t len = images.at(file);
        EXPECT_TRUE(simkernel::partitionData(state_, part, len) == image(file, len));
        const auto e = entryOf(dir, part);
        // An image that fits keeps its entry's address and size; only the data length becomes the
        // image length.
        EXPECT_EQ(e.flashBase, oldEntry(part).flashBase);
        EXPECT_EQ(e.size, oldEntry(part).size);
        EXPECT_EQ(e.dataLength, len);
        // Erased behind the image.
        std::string whole = simkernel::partitionBytes(state_, part);
        // Every byte after the image up to the partition's end reads 0xFF, so no earlier data is
        // left behind it.
        EXPECT_EQ(whole.find_first_not_of('\xff', len), std::string::npos);
    }
    // These partitions have no image in the default package, so both their bytes and their raw
    // directory entries must be unchanged.
    for (const char *part : {"RedBoot", "vendor", "vexacfg", "RedBoot Config"}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(simkernel::partitionBytes(state_, part) == oldPartition(part));
        EXPECT_EQ(entryOf(dir, part).raw, oldEntry(part).raw);
    }
    // Without --keep-backup, the folder is removed once the write succeeds.
    EXPECT_FALSE(backupExists());
    EXPECT_TRUE(logged("skip updating [RedBoot]"));
}

// --keep-backup leaves the folder so that each copy can be checked against the baseline, including
// names that contain a space.
TEST_F(FlashRoad, BackupHoldsEveryPartitionWholeUnderItsDirectoryName)
{
    make();
    package(simkernel::defaultImages("normal"));
    auto r = run({"--keep-backup"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const auto &e : dirBefore_) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(vexatest::readFile(pkg_ + "/b@ckup/mtd_" + e.name) == oldPartition(e.name));
    }
    EXPECT_TRUE(fs::exists(pkg_ + "/b@ckup/mtd_RedBoot Config"));
    // The log names the device by number; the partition "RedBoot Config" is /dev/mtd6 on the
    // normal chip.
    EXPECT_TRUE(logged("copying /dev/mtd6 to " + pkg_ + "/b@ckup/mtd_RedBoot Config"));
}

// Device 3 is detached from the directory and made one block smaller than the AllLib.tgz entry.
// The check of devices against entries must then fail with status 15 before any process named dd
// is started.
TEST_F(FlashRoad, ADeviceNotMatchingItsEntryStopsTheBackupBeforeAnyCopy)
{
    make();
    package(simkernel::defaultImages("normal"));
    sk::State st = simkernel::loadState(state_);
    // fromdir = 0 marks this device's range as set here, not taken from the directory, so the size
    // below takes effect.
    st.part[3].fromdir = 0;
    st.part[3].start = oldEntry("AllLib.tgz").flashBase;
    st.part[3].size = oldEntry("AllLib.tgz").size - kBlock;
    simkernel::saveState(state_, st);
    auto r = run();
    EXPECT_EQ(r.status, 15) << r.out;
    EXPECT_TRUE(said("backup=-1"));
    EXPECT_FALSE(backupExists());
    EXPECT_TRUE(simkernel::opsMatching(state_, {"proc=dd"}).empty());
    expectFlashAsBefore();
}

// Reads by the main process on mtd3 fail after 100000 bytes, so the copy of AllLib.tgz breaks
// partway; no erase may follow.
TEST_F(FlashRoad, AFailedReadOfTheBackupFailsItAndLeavesTheFlash)
{
    make();
    package(simkernel::defaultImages("normal"));
    simkernel::addFault(state_, "fail read proc=main dev=mtd3 after=100000");
    auto r = run();
    EXPECT_EQ(r.status, 15) << r.out;
    EXPECT_TRUE(said("backup=-1"));
    EXPECT_TRUE(simkernel::opsMatching(state_, {"req=MEMERASE"}).empty());
    expectFlashAsBefore();
}

// zImage needs one block more; rd.gz (no image, 5 spare) and AllLib.tgz
// (no image, 7 spare) may give; AllLib.tgz has more.  rd.gz moves up one
// block and is rewritten from its copy; AllLib.tgz moves and shrinks and
// keeps the front of its copy.
TEST_F(FlashRoad, MovedPartitionsWithoutImagesAreRewrittenFromTheirCopies)
{
    make();
    package({{"zImage", 16 * kBlock + 1}});
    // 16 * kBlock + 1 rounds up to 17 blocks, one more than zImage's 16, so a neighbour must give
    // up a block.
    auto r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto dir = simkernel::readDirectory(state_);

    const auto z = entryOf(dir, "zImage");
    EXPECT_EQ(z.flashBase, oldEntry("zImage").flashBase);
    EXPECT_EQ(z.size, 17 * kBlock);
    EXPECT_EQ(z.dataLength, 16 * kBlock + 1);
    EXPECT_TRUE(simkernel::partitionData(state_, "zImage", 16 * kBlock + 1) == image("zImage", 16 * kBlock + 1));

    const auto rd = entryOf(dir, "rd.gz");
    EXPECT_EQ(rd.flashBase, oldEntry("rd.gz").flashBase + kBlock);
    EXPECT_EQ(rd.size, oldEntry("rd.gz").size);
    EXPECT_EQ(rd.dataLength, oldEntry("rd.gz").dataLength);
    // rd.gz keeps its size and only moves, so its whole old content must appear at the new
    // address.
    EXPECT_TRUE(simkernel::partitionBytes(state_, "rd.gz") == oldPartition("rd.gz"));

    const auto lib = entryOf(dir, "AllLib.tgz");
    EXPECT_EQ(lib.flashBase, oldEntry("AllLib.tgz").flashBase + kBlock);
    EXPECT_EQ(lib.size, oldEntry("AllLib.tgz").size - kBlock);
    EXPECT_EQ(lib.dataLength, oldEntry("AllLib.tgz").dataLength);
    // AllLib.tgz lost its last block, so only its first lib.size old bytes can be kept.
    EXPECT_TRUE(simkernel::partitionBytes(state_, "AllLib.tgz") == oldPartition("AllLib.tgz").substr(0, lib.size));

    // The boot loader, without an image, gave nothing and stayed.
    EXPECT_EQ(entryOf(dir, "RedBoot").raw, oldEntry("RedBoot").raw);
    EXPECT_TRUE(simkernel::partitionBytes(state_, "vendor") == oldPartition("vendor"));
}

// Under -g a partition that has to move needs an image of its own; here rd.gz and AllLib.tgz have
// none, so the table fails (status 20) before any request named M22 and without touching the
// flash.
TEST_F(FlashRoad, WithGroupUpdateAMovedPartitionNeedsItsOwnImage)
{
    make();
    package({{"zImage", 16 * kBlock + 1}});
    auto r = run({"-g"});
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_TRUE(said("patch=-1 touched=0"));
    EXPECT_TRUE(simkernel::opsMatching(state_, {"req=M22"}).empty());
    expectFlashAsBefore();
}

TEST_F(FlashRoad, WithGroupUpdateMovedPartitionsAreWrittenFromTheirImages)
{
    make();
    auto images = simkernel::defaultImages("normal");
    // 17 blocks, one more than zImage holds, so another partition has to give one up.
    images["zImage"] = 17 * kBlock;
    package(images);
    auto r = run({"-g"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Under -g the probe prints no successful backup line.
    EXPECT_FALSE(said("backup=0"));
    auto dir = simkernel::readDirectory(state_);
    // rd.gz has the most to spare (22 blocks).
    EXPECT_EQ(entryOf(dir, "zImage").size, 17 * kBlock);
    EXPECT_EQ(entryOf(dir, "rd.gz").flashBase, oldEntry("rd.gz").flashBase + kBlock);
    EXPECT_EQ(entryOf(dir, "rd.gz").size, oldEntry("rd.gz").size - kBlock);
    EXPECT_EQ(entryOf(dir, "AllLib.tgz").flashBase, oldEntry("AllLib.tgz").flashBase);
    for (const auto &[part, file] : std::vector<std::pair<std::string, std::string>>{
             {"zImage", "zImage"}, {"rd.gz", "rd.bin"}, {"AllLib.tgz", "AllLib.tgz"}}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(simkernel::partitionData(state_, part, images.at(file)) == image(file, images.at(file)));
    }
}

// vexacfg cannot grow, and 3 blocks exceed it. The resize is refused before the first write; the
// roll-back still reports 0, and no backup folder is left.
TEST_F(FlashRoad, AnImageTooLargeForAFixedPartitionIsRefusedBeforeWriting)
{
    make();
    auto images = simkernel::defaultImages("normal");
    images["vexacfg"] = 3 * kBlock;
    package(images);
    auto r = run();
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_TRUE(said("patch=-1 touched=0"));
    EXPECT_TRUE(said("rollback=0"));
    EXPECT_TRUE(logged("fail to resize"));
    expectFlashAsBefore();
    EXPECT_FALSE(backupExists());
}

// A directory where the zImage file belongs fails the filling of the table (init=-1, status 19),
// before any backup.
TEST_F(FlashRoad, AnImageThatIsNotARegularFileFailsTheTable)
{
    make();
    auto images = simkernel::defaultImages("normal");
    images.erase("zImage");
    package(images);
    fs::create_directory(pkg_ + "/zImage");
    auto r = run();
    EXPECT_EQ(r.status, 19) << r.out;
    EXPECT_TRUE(said("init=-1"));
    expectFlashAsBefore();
}

// A zero-length file leaves zImage as it was: the entry keeps its old data length, update=0, and
// mtd1 is never erased.
TEST_F(FlashRoad, AnEmptyImageIsNotWritten)
{
    make();
    auto images = simkernel::defaultImages("normal");
    images.erase("zImage");
    package(images);
    vexatest::writeFile(pkg_ + "/zImage", "");
    auto r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // start 0xFF840000 and size 0x00100000 are zImage's old 16 blocks, unchanged.
    EXPECT_TRUE(said("entry 1 zImage start=0xFF840000 size=0x00100000 datalen=0x000C5EDA update=0"));
    EXPECT_TRUE(simkernel::opsMatching(state_, {"dev=mtd1", "req=MEMERASE"}).empty());
    EXPECT_TRUE(simkernel::partitionBytes(state_, "zImage") == oldPartition("zImage"));
}

// The probe deletes AllLib.tgz after the table is filled. The write must notice before the first
// flash request (no M22, flash unchanged) and fail with status 20.
TEST_F(FlashRoad, AnImageGoneSinceTheTableWasBuiltFailsBeforeAnyFlashOperation)
{
    make();
    package(simkernel::defaultImages("normal"));
    auto r = run({"--remove-after-init", "AllLib.tgz"});
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_TRUE(said("patch=-1 touched=0"));
    EXPECT_TRUE(logged("is gone or changed"));
    EXPECT_TRUE(simkernel::opsMatching(state_, {"req=M22"}).empty());
    expectFlashAsBefore();
}

// Filling the patch table from the directory and the package.  The normal
// chip has 128 blocks of 64 KiB; the span from zImage to the end of the
// directory holds 124 of them, and every entry's blocks count against it,
// the boot loader's 4 too.
struct InitCase {
    // Case name, also printed by PrintTo and shown by the test runner.
    const char *what;
    std::map<std::string, uint64_t> images;
    // When null, the directory on the chip is left as make() built it.
    std::function<void(std::vector<simkernel::DirEntry> &)> editDirectory = nullptr;
    // Expected value on the probe's "init=" line; 0 or -1 in these cases.
    int result;
    std::vector<std::string> lines = {};  // printed by the probe
    std::string logged = "";              // part of a system-log message
};

// Returns a mutable reference so that edits land in the vector later written back; an unknown name
// throws.
simkernel::DirEntry &entryIn(std::vector<simkernel::DirEntry> &dir, const std::string &name)
{
    for (auto &e : dir)
        if (e.name == name)
            return e;
    throw std::runtime_error("no entry " + name);
}

void renameEntry(std::vector<simkernel::DirEntry> &dir, const std::string &from, const std::string &to)
{
    entryIn(dir, from).name = to;
}

// The test runner prints a parameter through this overload, so failures show the case's text
// instead of raw bytes.
void PrintTo(const InitCase &c, std::ostream *os)
{
    *os << c.what;
}

// Reuses the FlashRoad fixture with an InitCase parameter.
class FillTable : public FlashRoad, public ::testing::WithParamInterface<InitCase> {};

TEST_P(FillTable, FromTheDirectoryAndThePackage)
{
    const InitCase &c = GetParam();
    make();
    package(c.images);
    if (c.editDirectory) {
        // A copy of the baseline directory, edited and then written back.
        std::vector<simkernel::DirEntry> dir = dirBefore_;
        // Each entry's raw field is cleared before the edit, as in the other tests here that
        // rewrite the directory.
        for (auto &e : dir)
            e.raw.clear();
        c.editDirectory(dir);
        simkernel::writeDirectory(state_, dir);
        // Writing the directory changed the chip, so the baseline is taken again; the check at the
        // end then sees only what the probe did.
        before_ = simkernel::chipBytes(state_);
    }
    // --init-only stops after the table is filled, so every case must leave the flash byte for
    // byte as it was.
    auto r = run({"--init-only"});
    EXPECT_TRUE(said("init=" + std::to_string(c.result))) << r.out << r.err;
    for (const std::string &line : c.lines)
        EXPECT_TRUE(said(line)) << line << "\n" << r.out;
    if (!c.logged.empty()) {
        EXPECT_TRUE(logged(c.logged)) << c.logged << "\n" << r.err;
    }
    expectFlashAsBefore();
}

// Worked counts for the span of 124 blocks, flashsize 0x7C0000 = 124 * 0x10000: the case with 16 +
// 32 + 67 image blocks reaches 124 together with the other entries, and 68 gives 125, the total
// the log shows. 0x100000 fills zImage's 16 blocks, so balance is 0, and 0x100001 needs a 17th
// block, so balance is -1. With the directory at 0xFFFF0000 and zImage at 0xFF840000, 0x7B0000
// plus the directory's one block gives 0x7C0000; moving zImage to 0xFFFF0000 leaves a span of
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillTable,
    ::testing::Values(
        InitCase{.what = "image of exactly the partition's blocks",
                 .images = {{"zImage", 16 * kBlock}},
                 .result = 0,
                 .lines = {"table 1 zImage datalen=0x00100000 balance=0 update=1",
                           "table 0 RedBoot datalen=0x0003A448 balance=0 update=0"},
                 .logged = "file [RedBoot.msys] not included in the patch package "},
        InitCase{.what = "one byte more needs another block",
                 .images = {{"zImage", 16 * kBlock + 1}},
                 .result = 0,
                 .lines = {"table 1 zImage datalen=0x00100001 balance=-1 update=1"},
                 .logged = "PATCHINFO: part[zImage] file[zImage] start = [0xFF840000]"},
        InitCase{.what = "every block of the span in use passes",
                 .images = {{"zImage", 16 * kBlock}, {"rd.bin", 32 * kBlock}, {"AllLib.tgz", 67 * kBlock}},
                 .result = 0,
                 .lines = {"table 3 AllLib.tgz datalen=0x00430000 balance=4 update=1"},
                 .logged = "flashsize = 0x007C0000, eraseblock = 0x00010000"},
        InitCase{.what = "one block more than the span fails",
                 .images = {{"zImage", 16 * kBlock}, {"rd.bin", 32 * kBlock}, {"AllLib.tgz", 68 * kBlock}},
                 .result = -1,
                 .logged = "the binary size exceeds flash size limit(total = 125)"},
        InitCase{.what = "a table partition missing from the directory",
                 .images = {{"zImage", kBlock}},
                 .editDirectory =
                     [](std::vector<simkernel::DirEntry> &d) {
                         // Removing vexacfg leaves the table's partition 5 with no directory entry
                         // to find, so init returns -1.
                         d.erase(std::remove_if(d.begin(), d.end(),
                                                [](const auto &e) { return e.name == "vexacfg"; }),
                                 d.end());
                     },
                 .result = -1,
                 .logged = "get idx of partition 5 [vexacfg] fail"},
        InitCase{.what = "names compared ignoring case",
                 .images = {{"zImage", kBlock}},
                 .editDirectory = [](std::vector<simkernel::DirEntry> &d) { renameEntry(d, "RedBoot", "REDBOOT"); },
                 .result = 0,
                 .lines = {"table 0 RedBoot datalen=0x0003A448 balance=0 update=0"}},
        InitCase{.what = "a directory entry of size 0",
                 .images = {{"zImage", kBlock}},
                 .editDirectory = [](std::vector<simkernel::DirEntry> &d) { entryIn(d, "FIS Directory").size = 0; },
                 .result = -1,
                 .logged = "ulAddrMtd7 = ffff0000, ulAddrMtd0 = ff840000, ulSizeMtd7 = 0"},
        InitCase{.what = "the directory below zImage",
                 .images = {{"zImage", kBlock}},
                 .editDirectory =
                     [](std::vector<simkernel::DirEntry> &d) { entryIn(d, "zImage").flashBase = 0xFFFF0000u; },
                 .result = -1,
                 .logged = "flashsize == 0"},
        // The directory itself is checked whatever the table needs.
        InitCase{.what = "an entry off the erase blocks",
                 .images = {{"zImage", kBlock}},
                 .editDirectory = [](std::vector<simkernel::DirEntry> &d) { entryIn(d, "vendor").flashBase += 0x100; },
                 .result = -1,
                 .logged = "is not erase-block aligned"},
        InitCase{.what = "one name listed twice",
                 .images = {{"zImage", kBlock}},
                 .editDirectory = [](std::vector<simkernel::DirEntry> &d) { renameEntry(d, "vendor", "ZIMAGE"); },
                 .result = -1,
                 .logged = "partition [ZIMAGE] is listed twice"}),
    [](const ::testing::TestParamInfo<InitCase> &info) { return "case" + std::to_string(info.index); });

// The main process's write on mtd1 is corrupted at byte 20000. The logged offset 0x4000 is 16384,
// the start of the 16384-byte piece holding that byte. zImage is erased and written again (two
// successful erases), ends with the right bytes, and progress reaches P:100.
TEST_F(FlashRoad, StoredWronglyOnceIsWrittenAgain)
{
    make();
    const auto images = simkernel::defaultImages("normal");
    package(images);
    simkernel::addFault(state_, "corrupt write dev=mtd1 proc=main at=20000");
    auto r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(logged("error at offset 0x4000"));
    EXPECT_EQ(simkernel::opsMatching(state_, {"dev=mtd1", "req=MEMERASE", "res=0"}).size(), 2u);
    EXPECT_TRUE(simkernel::partitionData(state_, "zImage", images.at("zImage")) ==
                image("zImage", images.at("zImage")));
    EXPECT_EQ(app_.readFile("/tmp/update.progress").substr(0, 6), "P:100:");
}

// The write and the roll-back make three attempts at a partition: an
// operation that fails twice passes at the third, one that fails three
// times fails the partition.  The request log shows the attempts made.
struct AttemptCase {
    // Case name, printed by PrintTo.
    const char *what;
    // Fault rules added to the simulated kernel before the run; nth counts erases on mtd1 across
    // the write and the roll-back together.
    std::vector<std::string> rules;
    int status;
    int rollback;             // what the roll-back returned; 1: none ran
    size_t erases;            // on zImage's device, refused ones too
    size_t refused;           // of those, failed by a rule
    std::string logged;       // part of a system-log message
};

void PrintTo(const AttemptCase &c, std::ostream *os)
{
    *os << c.what;
}

class Attempts : public FlashRoad, public ::testing::WithParamInterface<AttemptCase> {};

// The erases counted include the refused ones, so the count shows how many attempts were made, not
// just how many succeeded.
TEST_P(Attempts, AreCountedFromTheRequestLog)
{
    const AttemptCase &c = GetParam();
    make();
    const auto images = simkernel::defaultImages("normal");
    package(images);
    for (const std::string &rule : c.rules)
        simkernel::addFault(state_, rule);
    auto r = run();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A rollback value of 1 means that no roll-back ran, so no "rollback=" text may appear at all.
    if (c.rollback != 1) {
        EXPECT_TRUE(said("rollback=" + std::to_string(c.rollback))) << r.out;
    } else {
        EXPECT_EQ(r.out.find("rollback="), std::string::npos);
    }
    const auto erases = simkernel::opsMatching(state_, {"dev=mtd1", "req=MEMERASE"});
    size_t refused = 0;
    for (const std::string &line : erases)
        refused += !simkernel::opsField(line, "fault").empty();
    EXPECT_EQ(erases.size(), c.erases);
    EXPECT_EQ(refused, c.refused);
    EXPECT_TRUE(logged(c.logged)) << c.logged << "\n" << r.err;
    // When the roll-back failed (-1) the flash is left partly restored, so neither check applies.
    if (c.status == 0) {
        EXPECT_TRUE(simkernel::partitionData(state_, "zImage", images.at("zImage")) ==
                    image("zImage", images.at("zImage")));
    } else if (c.rollback == 0) {
        expectFlashAsBefore();
    }
}

// Counts traced: two refused erases plus the third that passes give 3. Three refused and then the
// roll-back's passing erase give 4. In the roll-back cases the write's first erase passes and the
// first M23 on mtd7 fails; erases 2 and 3 are refused and 4 passes (rollback 0). Refusing 2, 3 and
// 4 as well uses up the roll-back's three attempts (rollback -1).
INSTANTIATE_TEST_SUITE_P(
    Cases, Attempts,
    ::testing::Values(
        AttemptCase{.what = "write: erase fails twice, the third attempt passes",
                    .rules = {"fail erase dev=mtd1 nth=1", "fail erase dev=mtd1 nth=2"},
                    .status = 0, .rollback = 1, .erases = 3, .refused = 2,
                    .logged = "Finish updating [zImage]"},
        AttemptCase{.what = "write: erase fails three times",
                    .rules = {"fail erase dev=mtd1 nth=1", "fail erase dev=mtd1 nth=2", "fail erase dev=mtd1 nth=3"},
                    .status = 20, .rollback = 0, .erases = 4, .refused = 3,
                    .logged = "Try to Update [/dev/mtd1] 3 counts failed"},
        // zImage's record fails the write at once; its roll-back then meets
        // the failing erases.
        AttemptCase{.what = "roll-back: erase fails twice, the third attempt passes",
                    .rules = {"fail m23 dev=mtd7 nth=1", "fail erase dev=mtd1 nth=2", "fail erase dev=mtd1 nth=3"},
                    .status = 20, .rollback = 0, .erases = 4, .refused = 2,
                    .logged = "UPDTRollBack: Finish recovering [zImage]"},
        AttemptCase{.what = "roll-back: erase fails three times",
                    .rules = {"fail m23 dev=mtd7 nth=1", "fail erase dev=mtd1 nth=2", "fail erase dev=mtd1 nth=3",
                              "fail erase dev=mtd1 nth=4"},
                    .status = 20, .rollback = -1, .erases = 4, .refused = 3,
                    .logged = "Try to recover [/dev/mtd1] 3 counts failed"}),
    [](const ::testing::TestParamInfo<AttemptCase> &info) { return "case" + std::to_string(info.index); });

// Defaults describe a roll-back that succeeds and restores every byte.
struct FaultCase {
    const char *what;
    std::vector<std::string> rules;
    int rollback = 0;            // what the roll-back returned
    // The test compares this with the whole chip, so false asserts that the chip differs.
    bool flashAsBefore = true;   // every byte of the chip
    std::string logged = "";     // part of a system-log message
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.what;
}

// Reuses the FlashRoad fixture with a FaultCase parameter.
class FlashFault : public FlashRoad, public ::testing::WithParamInterface<FaultCase> {};

// One fault each; the write fails.  The roll-back puts back every byte,
// or, when a fault hits it too, fails and keeps the copies.
TEST_P(FlashFault, TheFlashIsRestoredByteForByte)
{
    const FaultCase &c = GetParam();
    make();
    auto images = simkernel::defaultImages("normal");
    // With zImage one block larger, entries move, so the roll-back has to restore addresses and
    // sizes as well as bytes.
    images["zImage"] = 17 * kBlock;  // with a move, so that ranges change too
    package(images);
    for (const std::string &rule : c.rules)
        simkernel::addFault(state_, rule);
    auto r = run();
    EXPECT_EQ(r.status, 20) << r.out << r.err;
    // touched=1: every case fails after the flash has been changed, so each one goes through a
    // real roll-back.
    EXPECT_TRUE(said("patch=-1 touched=1"));
    EXPECT_TRUE(said("rollback=" + std::to_string(c.rollback))) << r.out;
    // Checked so that a rule that never matched cannot pass as a clean roll-back.
    bool acted = false;
    for (const std::string &line : simkernel::opsLog(state_))
        acted = acted || !simkernel::opsField(line, "fault").empty();
    EXPECT_TRUE(acted) << "the fault never acted";
    if (!c.logged.empty()) {
        EXPECT_TRUE(logged(c.logged)) << c.logged << "\n" << r.err;
    }
    // Compared with the flag, so a case can also assert that the chip ended up different.
    EXPECT_EQ(simkernel::chipBytes(state_) == before_, c.flashAsBefore) << "the flash as before";
    // The backup folder is removed after a successful roll-back and kept after a failed one.
    EXPECT_EQ(backupExists(), c.rollback != 0);
}

// For "write fails midway", nth counts writes across all attempts: each attempt makes four
// 16384-byte writes (65536 bytes, one block) and fails at its fifth, which is write 5, 10 and 15
// in turn.
INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFault,
    ::testing::Values(
        FaultCase{.what = "erase fails three times",
                  .rules = {"fail erase dev=mtd1 nth=1", "fail erase dev=mtd1 nth=2", "fail erase dev=mtd1 nth=3"}},
        // The roll-back writes through the same process: the faults end
        // with the write's three attempts.
        FaultCase{.what = "every write attempt fails",
                  .rules = {"fail write dev=mtd2 nth=1", "fail write dev=mtd2 nth=2", "fail write dev=mtd2 nth=3"}},
        FaultCase{.what = "M22 fails", .rules = {"fail m22 dev=mtd2"}},
        FaultCase{.what = "M23 fails", .rules = {"fail m23 dev=mtd7"}},
        // Each attempt fails at its fifth write of 16384 bytes.
        FaultCase{.what = "write fails midway",
                  .rules = {"fail write dev=mtd3 nth=5", "fail write dev=mtd3 nth=10", "fail write dev=mtd3 nth=15"}},
        // zImage's record fails the write; then a fault in its roll-back
        // (its entry was never changed, so a failed record leaves it).
        // A request failing once is another attempt; failing in all three
        // it leaves the roll-back incomplete.
        FaultCase{.what = "M22 fails once in the roll-back",
                  .rules = {"fail m23 dev=mtd7 nth=1", "fail m22 dev=mtd1 nth=2"},
                  .logged = "UPDTRollBack: VEXAMTDModifyPartitionSize() fail"},
        FaultCase{.what = "M22 fails in the roll-back",
                  .rules = {"fail m23 dev=mtd7 nth=1", "fail m22 dev=mtd1 nth=2 always"},
                  .rollback = -1,
                  .flashAsBefore = false,
                  .logged = "UPDTRollBack: VEXAMTDModifyPartitionSize() fail"},
        FaultCase{.what = "M23 fails once in the roll-back",
                  .rules = {"fail m23 dev=mtd7 nth=1", "fail m23 dev=mtd7 nth=2"},
                  .logged = "UPDTRollBack: VEXAMTDModifyFISEntry() fail"},
        FaultCase{.what = "M23 fails in the roll-back",
                  .rules = {"fail m23 dev=mtd7 nth=1", "fail m23 dev=mtd7 nth=2 always"},
                  .rollback = -1,
                  .logged = "UPDTRollBack: VEXAMTDModifyFISEntry() fail"},
        FaultCase{.what = "unlock fails in the roll-back",
                  .rules = {"fail m23 dev=mtd7 nth=1", "fail unlock dev=mtd1 nth=2 always"},
                  .rollback = -1,
                  .flashAsBefore = false,
                  .logged = "Try to recover [/dev/mtd1] 3 counts failed"}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return "fault" + std::to_string(info.index); });

// A secret of the appliance that no copy may reach.
constexpr char kShadow[] = "root:$6$salt$hash:19000:0:99999:7:::\n";

// The package folder's owner swaps b@ckup for a folder of links to
// "/etc/shadow" once the first partition is copied: every copy still goes
// into the folder the updater made, and nothing outside it changes.  (The
// copies are kept at the end here, to be looked at.)
TEST_F(FlashRoad, ABackupFolderSwappedDuringTheBackupRedirectsNoCopy)
{
    // The fault stops the main process with SIGSTOP after one byte of mtd1 is read, so the swap
    // happens between copies.
    make();
    package(simkernel::defaultImages("normal"));
    app_.writeFile("/etc/shadow", kShadow, 0600);
    // The copy of the second partition stops after its first byte.
    simkernel::addFault(state_, "signal read proc=main dev=mtd1 after=1 sig=" + std::to_string(SIGSTOP));
    // The probe carries out the folder swap as user 65534, pointing the links at /etc/shadow, and
    // keeps the backup for the checks below.
    auto r = run({"--race-as", "65534", "/etc/shadow", "--keep-backup"});
    // Without race=0 the swap never happened, and the checks below would prove nothing.
    ASSERT_TRUE(said("race=0")) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(app_.readFile("/etc/shadow"), kShadow);
    // Every change the appliance records has to lie under /tmp/; a copy written through a link
    // would show up as a change elsewhere.
    for (const approot::Change &c : app_.changes())
        EXPECT_EQ(c.path.rfind("/tmp/", 0), 0u) << c.kind << " " << c.path;

    // The updater's folder, moved by the owner, holds every copy whole,
    // readable by root alone.
    const std::string moved = pkg_ + "/b@ckup.swapped";
    struct stat st {};
    ASSERT_EQ(::lstat(moved.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    // 0700 and owner root: only root can enter the folder the updater made.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const auto &e : dirBefore_) {
        SCOPED_TRACE(e.name);
        const std::string copy = moved + "/mtd_" + e.name;
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Every copy is a regular file with mode 0600, not a link, and holds the partition's old
        // bytes.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(vexatest::readFile(copy) == oldPartition(e.name));
    }
}

// A failed roll-back keeps b@ckup as the only way back; the next run moves
// it aside, says where, and makes its own.
TEST_F(FlashRoad, ABackupKeptByAFailedRollBackSurvivesTheRetry)
{
    make();
    package(simkernel::defaultImages("normal"));
    // Every erase on mtd1 fails, so both the write and the roll-back of zImage fail, and b@ckup is
    // kept.
    simkernel::addFault(state_, "fail erase dev=mtd1 always");
    auto r = run();
    ASSERT_TRUE(said("rollback=-1")) << r.out << r.err;
    // The kept copies are read before the second run, because that run moves the folder.
    std::map<std::string, std::string> kept;
    for (const auto &e : dirBefore_)
        kept[e.name] = vexatest::readFile(pkg_ + "/b@ckup/mtd_" + e.name);

    // Faults and the syslog are cleared so that the second run succeeds and logged() sees only its
    // messages.
    simkernel::clearFaults(state_);
    app_.clearSyslog();
    r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The earlier folder is renamed with the suffix .1 before the new backup is made.
    EXPECT_TRUE(logged(pkg_ + "/b@ckup of an earlier run is kept as " + pkg_ + "/b@ckup.1")) << r.err;
    for (const auto &e : dirBefore_) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(vexatest::readFile(pkg_ + "/b@ckup.1/mtd_" + e.name) == kept[e.name]);
        EXPECT_TRUE(kept[e.name] == oldPartition(e.name));
    }
    EXPECT_FALSE(backupExists());  // this run's own, removed after its success
}

// A bit read wrongly while a partition is copied: the copy is read back
// against its device at once, and the run stops before any erase.
TEST_F(FlashRoad, ACopyThatDiffersFromItsDeviceFailsTheBackup)
{
    make();
    package(simkernel::defaultImages("normal"));
    // The read of mtd1 by the main process is corrupted at byte 20000, so the copy of zImage
    // differs from its device by one byte.
    simkernel::addFault(state_, "corrupt read dev=mtd1 proc=main at=20000");
    auto r = run();
    EXPECT_EQ(r.status, 15) << r.out << r.err;
    EXPECT_TRUE(said("backup=-1"));
    // The check compares the copy with the device at once, before the next partition is copied.
    EXPECT_TRUE(logged("backup [" + pkg_ + "/b@ckup/mtd_zImage] differs from /dev/mtd1")) << r.err;
    EXPECT_TRUE(simkernel::opsMatching(state_, {"req=MEMERASE"}).empty());
    expectFlashAsBefore();
}

// A package that needs no move of erase blocks, on a directory whose
// zImage reaches into rd.gz: refused before the first flash operation.
TEST_F(FlashRoad, AnOverlappingDirectoryIsRefusedBeforeAnyFlashOperation)
{
    make();
    std::vector<simkernel::DirEntry> dir = dirBefore_;
    for (auto &e : dir)
        e.raw.clear();
    // zImage grows one block into the start of rd.gz.
    entryIn(dir, "zImage").size += kBlock;
    simkernel::writeDirectory(state_, dir);
    // zImage's device follows the directory, as the kernel reads it at boot.
    sk::State st = simkernel::loadState(state_);
    // The device's size is made to match the grown entry, so the overlap is the only thing wrong.
    st.part[1].size += kBlock;
    simkernel::saveState(state_, st);
    // The directory and device were rewritten, so the baseline is taken again.
    before_ = simkernel::chipBytes(state_);
    package(simkernel::defaultImages("normal"));
    auto r = run();
    EXPECT_EQ(r.status, 19) << r.out << r.err;
    EXPECT_TRUE(said("init=-1"));
    EXPECT_TRUE(logged("partitions [zImage] and [rd.gz] overlap")) << r.err;
    // No erase, resize, unlock or write may appear in the request log.
    for (const char *op : {"req=MEMERASE", "req=M22", "req=MEMUNLOCK", "op=write"})
        EXPECT_TRUE(simkernel::opsMatching(state_, {op}).empty()) << op;
    expectFlashAsBefore();
}

// Something other than a regular file where an image belongs.
struct ImageCase {
    // Case name, printed by PrintTo.
    const char *what;
    // Creates the non-regular file at the zImage path in the package.
    std::function<void(const std::string &path)> plant;
};

void PrintTo(const ImageCase &c, std::ostream *os)
{
    *os << c.what;
}

class BadImage : public FlashRoad, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(BadImage, IsRefusedAndNothingIsWritten)
{
    make();
    auto images = simkernel::defaultImages("normal");
    images.erase("zImage");
    package(images);
    // Written first so the test can show the refused image never caused this file to be read or
    // overwritten.
    app_.writeFile("/etc/shadow", kShadow, 0600);
    GetParam().plant(pkg_ + "/zImage");
    auto r = run();
    EXPECT_EQ(r.status, 19) << r.out << r.err;
    EXPECT_TRUE(said("init=-1"));
    // The three kinds, a link to a file, a link to nothing and a FIFO, must all be refused with
    // the same message.
    EXPECT_TRUE(logged("file [zImage] is not a regular file")) << r.err;
    EXPECT_TRUE(simkernel::opsMatching(state_, {"req=MEMERASE"}).empty());
    expectFlashAsBefore();
    EXPECT_EQ(app_.readFile("/etc/shadow"), kShadow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadImage,
    ::testing::Values(
        ImageCase{.what = "a link to a secret",
                  .plant = [](const std::string &path) { fs::create_symlink("/etc/shadow", path); }},
        ImageCase{.what = "a dangling link",
                  .plant = [](const std::string &path) { fs::create_symlink("/nowhere/zImage", path); }},
        ImageCase{.what = "a FIFO", .plant = [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }}),
    [](const ::testing::TestParamInfo<ImageCase> &info) { return "image" + std::to_string(info.index); });

// The directory spells a name its own way: the copy, the new entry and the
// restored one all use that spelling.
TEST_F(FlashRoad, EntriesAreNamedAsTheDirectorySpellsThem)
{
    make();
    std::vector<simkernel::DirEntry> dir = dirBefore_;
    for (auto &e : dir) {
        e.raw.clear();
        // Only the spelling changes; the table names the partition zImage, and the probe must
        // carry on with the directory's spelling.
        if (e.name == "zImage")
            e.name = "ZIMAGE";
    }
    simkernel::writeDirectory(state_, dir);
    before_ = simkernel::chipBytes(state_);
    package(simkernel::defaultImages("normal"));
    // The second M23 on mtd7 fails. The first is zImage's record, so the write fails at rd.gz and
    // the roll-back then restores zImage.
    simkernel::addFault(state_, "fail m23 dev=mtd7 nth=2");  // rd.gz's record: the write fails
    auto r = run();
    EXPECT_EQ(r.status, 20) << r.out << r.err;
    EXPECT_TRUE(said("rollback=0"));
    EXPECT_TRUE(logged("copying /dev/mtd1 to " + pkg_ + "/b@ckup/mtd_ZIMAGE"));
    EXPECT_TRUE(logged("restoring /dev/mtd1 from " + pkg_ + "/b@ckup/mtd_ZIMAGE"));
    // Only successful records count: one when zImage was written and one when it was restored,
    // both with the directory's spelling.
    const auto records = simkernel::opsMatching(state_, {"req=M23", "res=0"});
    int named = 0;
    for (const std::string &line : records) {
        EXPECT_EQ(line.find("name='zImage'"), std::string::npos) << line;
        named += line.find("name='ZIMAGE'") != std::string::npos;
    }
    EXPECT_EQ(named, 2) << "written, then restored";
    expectFlashAsBefore();
}

TEST_F(FlashRoad, AMigrationFailureAfterTheWriteRestoresTheFlash)
{
    make();
    auto images = simkernel::defaultImages("normal");
    images["zImage"] = 17 * kBlock;
    package(images);
    // The migration is made to fail after a successful write (status 17), and the roll-back must
    // still restore every byte, including the moved entries.
    auto r = run({"--fail-after-write"});
    EXPECT_EQ(r.status, 17) << r.out;
    EXPECT_TRUE(said("patch=0 touched=1"));
    EXPECT_TRUE(said("rollback=0"));
    expectFlashAsBefore();
}

TEST_F(FlashRoad, AFailedRollBackKeepsTheCopiesAndGoesOn)
{
    make();
    package(simkernel::defaultImages("normal"));
    // Every erase on mtd1 fails, so zImage cannot be restored, yet the roll-back goes on to the
    // partitions after it.
    simkernel::addFault(state_, "fail erase dev=mtd1 always");
    auto r = run();
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_TRUE(said("rollback=-1"));
    EXPECT_TRUE(backupExists());
    EXPECT_TRUE(logged("the old partitions stay in " + pkg_ + "/b@ckup"));
    // The partitions after the failing one were still restored.
    EXPECT_GE(simkernel::opsMatching(state_, {"dev=mtd3", "req=MEMERASE", "res=0"}).size(), 1u);
    EXPECT_TRUE(simkernel::partitionBytes(state_, "AllLib.tgz") == oldPartition("AllLib.tgz"));
}

TEST_F(FlashRoad, AMissingCopyIsNotErasedInTheRollBack)
{
    make();
    package(simkernel::defaultImages("normal"));
    // The write of rd.gz fails; the copies disappear before the roll-back.
    simkernel::addFault(state_, "fail erase dev=mtd2 always");
    // --drop-copies deletes the copies before the roll-back, which must then refuse to erase a
    // partition it cannot refill.
    auto r = run({"--drop-copies"});
    EXPECT_EQ(r.status, 20) << r.out;
    EXPECT_TRUE(said("rollback=-1"));
    EXPECT_TRUE(logged("is missing or not"));
    // The single erase on mtd1 is the write's own; the roll-back made none.
    EXPECT_TRUE(simkernel::opsMatching(state_, {"dev=mtd1", "req=MEMERASE"}).size() == 1u);
}

TEST_F(FlashRoad, BantamTableWritesThroughItsOwnDevices)
{
    // On the bantam chip the directory is device 5, which the M23 check and the repair tests use.
    make("bantam");
    // The capacity counts every partition against the span from zImage to
    // the directory; the boot loader lies below zImage on this chip.
    const std::map<std::string, uint64_t> images = {{"zImage", 0xC8000}, {"rd.bin", 0x80000}};
    package(images);
    auto r = run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(simkernel::partitionData(state_, "rd.gz", images.at("rd.bin")) == image("rd.bin", images.at("rd.bin")));
    EXPECT_FALSE(simkernel::opsMatching(state_, {"dev=mtd5", "req=M23", "res=0"}).empty());
}

TEST_F(FlashRoad, LockAllPassesOverTheDirectoryAndTheBootConfiguration)
{
    make();
    package({});
    // Mode 0 unlocks every partition except the boot configuration and the directory, which stay
    // locked. Checking the first and last block of each covers its whole range.
    auto r = run({"--lock-all", "0"});
    EXPECT_TRUE(said("lockall=0")) << r.out;
    for (const auto &e : dirBefore_) {
        SCOPED_TRACE(e.name);
        const bool keep = e.name == "RedBoot Config" || e.name == "FIS Directory";
        EXPECT_EQ(simkernel::isLocked(state_, e.flashBase), keep);
        EXPECT_EQ(simkernel::isLocked(state_, e.flashBase + e.size - kBlock), keep);
    }
    // Mode 1 locks every partition, the two kept ones included.
    r = run({"--lock-all", "1"});
    EXPECT_TRUE(said("lockall=0")) << r.out;
    for (const auto &e : dirBefore_)
        EXPECT_TRUE(simkernel::isLocked(state_, e.flashBase)) << e.name;
    // A failing lock on mtd2 stops the pass. The single MEMLOCK on mtd3 in the log comes from the
    // second run; the third never reached it.
    simkernel::addFault(state_, "fail lock dev=mtd2");
    r = run({"--lock-all", "1"});
    EXPECT_TRUE(said("lockall=-1")) << r.out;
    EXPECT_TRUE(logged("UPDTLockAll: VEXAMTDLockPartition(/dev/mtd2) fail"));
    EXPECT_EQ(simkernel::opsMatching(state_, {"dev=mtd3", "req=MEMLOCK"}).size(), 1u);  // not reached the third time
}

// The built-in directory image is written to device 5, with 0xFF after it to the device's end, and
// the directory is locked again.
TEST_F(FlashRoad, DirectoryRepairWritesTheBuiltInImageAndRelocks)
{
    make("bantam");
    package({});
    auto r = run({"--repair"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(said("repair=0"));
    // The whole of window 5: the image's bytes first, then erased bytes.
    std::string dir = simkernel::windowBytes(state_, 5);
    EXPECT_EQ(dir.substr(0, UPDT_FIS_IMAGE_SIZE),
              std::string(reinterpret_cast<const char *>(gFisImageQ80ZPlus), UPDT_FIS_IMAGE_SIZE));
    EXPECT_EQ(dir.find_first_not_of('\xff', UPDT_FIS_IMAGE_SIZE), std::string::npos);
    const auto &d = oldEntry("FIS Directory");
    EXPECT_TRUE(simkernel::isLocked(state_, d.flashBase));
}

// Faults of the device during the directory repair: a failure before the
// erase leaves the directory as it was; a failed erase or write is tried
// again.  The directory ends locked whatever happened.
struct RepairCase {
    // Case name, printed by PrintTo.
    const char *what;
    std::vector<std::string> rules;
    // Expected value on the probe's "repair=" line.
    int result;
    bool rewritten;     // the built-in image is on the flash
    // Only successful erases on mtd5 are counted.
    size_t erases = 0;  // erases that reached the flash
};

void PrintTo(const RepairCase &c, std::ostream *os)
{
    *os << c.what;
}

class RepairFault : public FlashRoad, public ::testing::WithParamInterface<RepairCase> {};

// The directory has to end up locked in every case, including those where the repair fails.
TEST_P(RepairFault, LeavesTheDirectoryWholeAndLocked)
{
    const RepairCase &c = GetParam();
    make("bantam");
    package({});
    for (const std::string &rule : c.rules)
        simkernel::addFault(state_, rule);
    auto r = run({"--repair"});
    EXPECT_TRUE(said("repair=" + std::to_string(c.result))) << r.out << r.err;
    bool acted = false;
    for (const std::string &line : simkernel::opsLog(state_))
        acted = acted || !simkernel::opsField(line, "fault").empty();
    EXPECT_TRUE(acted) << "the fault never acted";
    // Bytes of the built-in image, compared with the start of the directory window.
    const std::string image(reinterpret_cast<const char *>(gFisImageQ80ZPlus), UPDT_FIS_IMAGE_SIZE);
    if (c.rewritten) {
        std::string dir = simkernel::windowBytes(state_, 5);
        EXPECT_EQ(dir.substr(0, UPDT_FIS_IMAGE_SIZE), image);
        EXPECT_EQ(dir.find_first_not_of('\xff', UPDT_FIS_IMAGE_SIZE), std::string::npos);
    } else {
        // When the image was not written, the whole chip must match the baseline, the old
        // directory included.
        expectFlashAsBefore();
    }
    EXPECT_EQ(simkernel::opsMatching(state_, {"dev=mtd5", "req=MEMERASE", "res=0"}).size(), c.erases);
    EXPECT_TRUE(simkernel::isLocked(state_, oldEntry("FIS Directory").flashBase));
}

// Erase counts traced: a refused erase followed by one that passes gives 1. A failed write is
// retried from a fresh erase, so there are 2 successful erases. With every erase refused, none
// reaches the flash and the old directory stays.
INSTANTIATE_TEST_SUITE_P(
    Faults, RepairFault,
    ::testing::Values(
        RepairCase{.what = "device info fails", .rules = {"fail getinfo dev=mtd5"}, .result = -1, .rewritten = false},
        RepairCase{.what = "open fails", .rules = {"fail open dev=mtd5"}, .result = -1, .rewritten = false},
        RepairCase{.what = "read fails", .rules = {"fail read dev=mtd5"}, .result = -1, .rewritten = false},
        RepairCase{.what = "unlock fails", .rules = {"fail unlock dev=mtd5"}, .result = -1, .rewritten = false},
        RepairCase{.what = "erase fails once", .rules = {"fail erase dev=mtd5 nth=1"}, .result = 0,
                   .rewritten = true, .erases = 1},
        RepairCase{.what = "write fails once", .rules = {"fail write dev=mtd5 nth=1"}, .result = 0,
                   .rewritten = true, .erases = 2},
        // The device info, the saved copy, the unlock and the erase open
        // it first.
        RepairCase{.what = "opening for the write fails once", .rules = {"fail open dev=mtd5 nth=5"}, .result = 0,
                   .rewritten = true, .erases = 2},
        RepairCase{.what = "every erase fails", .rules = {"fail erase dev=mtd5 always"}, .result = -1,
                   .rewritten = false}),
    [](const ::testing::TestParamInfo<RepairCase> &info) { return "repair" + std::to_string(info.index); });

TEST_F(FlashRoad, DirectoryRepairPassesWhenOneWriteIsCorrupted)
{
    make("bantam");
    package({});
    // A single corrupted byte at 0x300 is caught when the write is checked, and the whole
    // directory is erased and written again; that gives the two successful erases.
    simkernel::addFault(state_, "corrupt write dev=mtd5 proc=main at=0x300");
    auto r = run({"--repair"});
    EXPECT_TRUE(said("repair=0")) << r.out;
    EXPECT_EQ(simkernel::opsMatching(state_, {"dev=mtd5", "req=MEMERASE", "res=0"}).size(), 2u);
    EXPECT_EQ(simkernel::windowBytes(state_, 5).substr(0, UPDT_FIS_IMAGE_SIZE),
              std::string(reinterpret_cast<const char *>(gFisImageQ80ZPlus), UPDT_FIS_IMAGE_SIZE));
}

TEST_F(FlashRoad, AFailedDirectoryRepairPutsTheOldDirectoryBack)
{
    make("bantam");
    package({});
    // Every write is corrupted at 0x10, so every attempt fails, and the saved directory is written
    // back through the same fault.
    simkernel::addFault(state_, "corrupt write dev=mtd5 proc=main at=0x10 always");
    auto r = run({"--repair"});
    EXPECT_TRUE(said("repair=-1")) << r.out;
    // The saved bytes go back through the same (faulty) writes only once
    // more; everything else of the directory is as before.
    std::string now = simkernel::chipBytes(state_);
    const auto &d = oldEntry("FIS Directory");
    const size_t off = d.flashBase - base();
    std::string a = now.substr(off, d.size), b = before_.substr(off, d.size);
    // Byte 0x10 is taken from the baseline because the faulty write put it back wrong; every other
    // byte of the directory must match.
    a[0x10] = b[0x10];
    EXPECT_TRUE(a == b);
    // Even after a failed repair, the directory is locked again.
    EXPECT_TRUE(simkernel::isLocked(state_, d.flashBase));
}

}  // namespace
