/* A library for the loader's test that exports nothing at all (built with
 * hidden visibility) but has start code and imports from the C library, as
 * any small library does. The loader must refuse it as not the engine, and
 * on Linux before its start code runs. */
#include <stdio.h>

__attribute__((constructor)) static void Started(void) {
    fputs("the library's start code ran\n", stderr);
}

static int Answer(void) { return 42; }
int (*const kt_no_entry_answer)(void) = Answer;
