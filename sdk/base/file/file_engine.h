// The file engine's pieces that other families build on: reading a file's
// lines (ScanLines), rewriting a file whole (Rewriter), and the section and
// line edits behind the extern "C" operations.  The rest of the engine is
// private to base/file (file_internal.h).
#ifndef VRAL_FILE_ENGINE_H
#define VRAL_FILE_ENGINE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/err/vral_err.h"
#include "base/file/file_line_reader.h"
#include "base/file/file_tmp_file.h"

struct _tag_VRALSzHash;

namespace vralfile {

struct FileCloser {
    void operator()(FILE *fp) const
    {
        if (fp != nullptr)
            fclose(fp);
    }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// Opens a file to read a value or a line from.  -1 when it cannot be opened
// (ERR_OPEN_FAILED); 0 for a directory, which reads as a file without lines
// (ERR_NOT_FOUND); 1 when its lines can be read.
int OpenToRead(const char *szFile, UniqueFile *pFp);

// Reading pass of the value and line readers: opens szFile as OpenToRead
// does and hands each line to take(reader) until that returns false.  -1
// (recorded) when the file cannot be opened or read, or holds a line longer
// than maxLine bytes when one is given (ERR_BAD_FORMAT), 0 for a
// directory, 1 once the pass is done.
template <typename Take>
int ScanLines(const char *szFile, Take take, size_t maxLine = 0)
{
    UniqueFile fp;
    int rc = OpenToRead(szFile, &fp);
    if (rc <= 0)
        return rc;
    LineReader reader(fp.get(), maxLine);
    while (reader.Next() && take(reader)) {
    }
    if (reader.Failed()) {
        VRAL_ERR_SET(reader.TooLong() ? ERR_BAD_FORMAT : ERR_READ_FAILED);
        return -1;
    }
    return 1;
}

// Writes a new copy of a file beside it and renames it over the file with
// the old owner, group and mode.  Anything not committed is removed.
class Rewriter {
public:
    Rewriter() = default;
    ~Rewriter();
    Rewriter(const Rewriter &) = delete;
    Rewriter &operator=(const Rewriter &) = delete;

    // Makes the temporary file for szFile, of st's owner and mode; records
    // ERR_OPEN_FAILED (ERR_WRITE_FAILED when the owner or mode cannot be
    // given).  0 or -1.
    int Begin(const char *szFile, const struct stat &st);

    FILE *Stream() { return out_; }
    // False (ERR_WRITE_FAILED recorded once) after any failed write.
    bool Write(std::string_view data);
    bool WriteKeyLine(const char *format, const char *key, const char *value);
    bool Ok() const { return ok_; }

    // Flush, close, sync, rename, sync of the folder (the owner and mode
    // were given at Begin).  Records ERR_WRITE_FAILED or ERR_RENAME_FAILED.
    // 0 or -1.
    int Commit();
    // Drops the temporary file.
    void Abort();

private:
    void Fail();

    // The one writer beneath; this streams into it.
    std::optional<TmpFile> tmp_;
    FILE *out_ = nullptr;
    bool ok_ = true;
};

// The rewrite behind VRALFileModifySection: every section oldSection
// gives way to the header of newSection (NULL keeps the name) and the map's
// pairs when replace is set, or to nothing; of the old section's lines only
// those that keep(line) accepts stay, in order, after them.  1 done, 0 not
// found (ERR_NOT_FOUND, file rewritten unchanged), -1.
int ModifySection(const char *szFile, const char *oldSection, const char *newSection, struct _tag_VRALSzHash *pMap,
                  bool replace, const char *format, const std::function<bool(std::string_view)> &keep);

// Puts text in place of count lines of an existing file, from line first
// (counted from 0), when those lines, newlines included, are still
// expected; count 0 inserts text before line first.  The file's own
// reader (rsync's, cron's syntax) found them.  1 done; -1 (recorded) on a
// failure or when the lines differ now (ERR_NOT_FOUND), the file untouched.
int ReplaceLines(const char *szFile, long first, long count, std::string_view expected, std::string_view text);

}  // namespace vralfile

#endif
