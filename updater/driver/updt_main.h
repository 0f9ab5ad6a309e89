/* The updater's whole run, as the program's main() calls it. */
#ifndef UPDT_MAIN_H
#define UPDT_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* The whole run: argv as main() got it; returns the exit code. */
int UPDTMain(int argc, char **argv);

#ifdef __cplusplus
}
#endif

#endif
