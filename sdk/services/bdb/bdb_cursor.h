// The cursor step other families walk a database with, without a copy of
// each record.
#ifndef VEXA_BDB_CURSOR_H
#define VEXA_BDB_CURSOR_H

#include <db_185.h>

#include "services/bdb/vexa_bdb.h"

namespace vexabdb {

// One step of VEXABDbCursorGet (same codes, logs and marker skipping)
// that leaves the record where the library returns it: k and v point into
// the library's page, valid until the next call on h, never to be written.
// For BDB_CURSOR_SET, k holds the search key on entry.  0 or -1.
int cursorStep(VEXABDB *h, int fSkipMeta, DBT *k, DBT *v);

}  // namespace vexabdb

#endif
