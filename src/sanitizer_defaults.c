/* Built into every program and test of a sanitizer build (and only there).
 *
 * A sanitizer that finds a fault ends the process with status 86, a status
 * of its own. Their default is 1 (ThreadSanitizer's 66), the same as a
 * pulsegen-wav write error, so a test that expects status 1 would pass over
 * a leak or an undefined behaviour found on that very path. Options given
 * in the environment (ASAN_OPTIONS and the like) still override these. */

#define PULSEGEN_SANITIZER_EXIT "exitcode=86"

const char* __asan_default_options(void);
const char* __lsan_default_options(void);
const char* __ubsan_default_options(void);
const char* __tsan_default_options(void);

const char* __asan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __lsan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __ubsan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __tsan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
