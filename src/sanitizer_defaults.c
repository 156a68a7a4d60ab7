/* Built into every program and test of a sanitizer build (and only there).
 *
 * A sanitizer that finds a fault ends the process with status 86, a status
 * of its own. Their default is 1 (ThreadSanitizer's 66), the same as a
 * pulsegen-wav write error, so a test that expects status 1 would pass over
 * a leak or an undefined behaviour found on that very path. Options given
 * in the environment (ASAN_OPTIONS and the like) still override these.
 *
 * ThreadSanitizer judges the accesses of our own (instrumented) code only:
 * it does not check the memory that the libraries built without it (Qt,
 * GLib, X, Wayland, libpulse) touch through its interceptors when they call
 * them (memcpy, write, close, new and delete). Those libraries hand their
 * objects and descriptors between their own threads through atomics it
 * cannot see, which it would report as races of theirs, in every program
 * that opens a window. Their locks are still seen, and every access our
 * code makes is still checked, whichever thread calls it: a write without
 * the sound layer's lock, planted in SoundSetLooping, is reported against
 * the layer's thread. */

#define PULSEGEN_SANITIZER_EXIT "exitcode=86"
#define PULSEGEN_TSAN_DEFAULTS PULSEGEN_SANITIZER_EXIT ":ignore_noninstrumented_modules=1"

const char* __asan_default_options(void);
const char* __lsan_default_options(void);
const char* __ubsan_default_options(void);
const char* __tsan_default_options(void);

const char* __asan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __lsan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __ubsan_default_options(void) { return PULSEGEN_SANITIZER_EXIT; }
const char* __tsan_default_options(void) { return PULSEGEN_TSAN_DEFAULTS; }
