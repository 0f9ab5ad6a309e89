// The one line reader, offered to the updater on purpose: whole lines of
// any length (or of at most a bound the caller gives), and a read cut
// short never passing for the file's end.
#ifndef VEXA_FILE_LINE_READER_H
#define VEXA_FILE_LINE_READER_H

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace vralfile {

// Reads whole lines of any length, newline included.  Next() is false at the
// end of the file and on a read error; Failed() tells the two apart.  With
// a bound (maxLine bytes, newline included), a longer line is a failure
// too (TooLong()), found before more than the bound is held in memory.
class LineReader {
public:
    explicit LineReader(FILE *fp, size_t maxLine = 0) : fp_(fp), max_(maxLine) {}
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    bool Next();
    bool Failed() const { return failed_; }
    bool TooLong() const { return tooLong_; }

    // The line's bytes, newline included; data() is NUL-terminated.
    std::string_view Line() const { return {buf_, len_}; }
    char *Data() { return buf_; }
    size_t Length() const { return len_; }
    bool EndsWithNewline() const { return len_ > 0 && buf_[len_ - 1] == '\n'; }

private:
    bool NextBounded();

    FILE *fp_;
    size_t max_;
    char *buf_ = nullptr;
    size_t cap_ = 0;
    size_t len_ = 0;
    bool failed_ = false;
    bool tooLong_ = false;
};

// VRALFileGetKeyValue with every line of the file bounded to maxLine bytes
// (newline included, 0: any length): a longer line makes the read fail (-1,
// ERR_BAD_FORMAT recorded) without more than maxLine bytes held.  For
// files that others may write, whose valid lines are short.
int GetKeyValueBounded(const char *szFile, const char *szKey, char *buf, int cb, int flags, size_t maxLine);

}  // namespace vralfile

#endif
