/*
 * Rewrites a cache set's source files from the open cache. Each target gets a temporary file, fill
 * writes all their texts, then every file is finished and moved into place. The written files'
 * stats are then stored in the cache so that it matches them again. The call is refused unless the
 * cache is open, every source path has a target, and the cache still mirrors the files. Dumps of
 * several files run under cacheWriteGuarded and mark the cache stale when a move fails; a one-file
 * dump only has its exceptions turned into -1.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/err/err_guard.h"
#include "base/file/file_tmp_file.h"
#include "services/accounts/account_dump.h"

namespace vexaaccounts {

namespace {

// The index of the file written at path, or -1.
int fileAt(std::span<const DumpFile> files, const char *path)
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (strcmp(files[i].target, path) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The temporary files; those not moved in are removed last made first.
struct TmpFiles {
    std::vector<std::unique_ptr<vralfile::TmpFile>> all;
    ~TmpFiles()
    {
        // Pops from the back so the last file made is destroyed first, instead of relying on the
        // vector's unspecified element destruction order.
        while (!all.empty())
            all.pop_back();
    }
};

int run(const vexabdb::CacheSet &set, void *db, bool open, std::span<const DumpFile> files, const DumpLog &log,
        DumpFill fill)
{
    bool mapped = true;
    for (int i = 0; i < set.nSources; ++i)
        mapped = mapped && fileAt(files, set.sources[i].path) >= 0;
    if (!open || !mapped) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // The cache must still mirror the files: an edit made since, or a
    // write that failed half-way, is never overwritten by it.
    if (!vexabdb::cacheIsCurrent(set, db)) {
        VRAL_LOG_FROM(LOG_ERR, log.site.file, log.site.line, "%s", log.notCurrent);
        VRAL_ERR_SET(ERR_OPEN_FAILED);
        return -1;
    }
    std::vector<struct stat> st(static_cast<size_t>(set.nSources));
    std::vector<std::string *> texts;
    texts.reserve(files.size());
    TmpFiles tmp;
    tmp.all.reserve(files.size());
    for (const DumpFile &f : files) {
        tmp.all.push_back(std::make_unique<vralfile::TmpFile>(f.target, f.tmp, f.defaultMode));
        if (!tmp.all.back()->ok())
            return -1;
        texts.push_back(&tmp.all.back()->text());
    }
    if (fill(texts) != 0)
        return -1;
    // All files are finished before any is moved in, so a finish failure leaves every target
    // untouched.
    for (const auto &f : tmp.all) {
        if (f->finish() != 0)
            return -1;
    }
    for (const auto &f : tmp.all) {
        if (f->moveIn() != 0) {
            if (log.moveFailed != nullptr)
                VRAL_LOG_FROM(LOG_ERR, log.site.file, log.site.line, "%s errno=%d/%m", log.moveFailed, errno);
            // With one file, a failed move leaves nothing half-written, so the cache is not marked
            // stale.
            if (files.size() > 1)
                vexabdb::cacheMarkStale(set, db);
            return -1;
        }
    }
    // The stats come from each temporary file's written(), matched to source i by path, so two
    // sources on one target share one stat.
    for (int i = 0; i < set.nSources; ++i)
        st[static_cast<size_t>(i)] = tmp.all[static_cast<size_t>(fileAt(files, set.sources[i].path))]->written();
    if (vexabdb::cacheStoreSources(set, db, st.data()) != 0) {
        VRAL_LOG_FROM(LOG_ERR, log.site.file, log.site.line, "%s vexaerr=0x%04X", log.storeFailed, VRALErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

int dumpSet(const vexabdb::CacheSet &set, void *db, bool open, std::span<const DumpFile> files, const DumpLog &log,
            DumpFill fill) noexcept
{
    const auto body = [&] { return run(set, db, open, files, log, fill); };
    return files.size() > 1 ? vexabdb::cacheWriteGuarded(set, db, body) : vral::NoThrow(-1, body);
}

}  // namespace vexaaccounts
