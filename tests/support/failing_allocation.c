/* Preloaded into the tool by the allocation-failure tests: counts the allocations made from
 * the moment it is loaded and fails one of them, or every one from some point on.
 *
 *   LORVENK_FAIL_ALLOCATION=N   the N-th allocation (from 1) returns NULL; unset: none does
 *   LORVENK_FAIL_FROM_THEN_ON=1 and so does every later one
 *   LORVENK_ALLOCATION_COUNT=F  the count of allocations is written to file F at exit
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* p, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_long made;
static long fail_at; /* 0: none */
static int from_then_on;
static const char* count_file;

__attribute__((constructor)) static void read_settings(void) {
    const char* at = getenv("LORVENK_FAIL_ALLOCATION");
    fail_at = at != NULL ? strtol(at, NULL, 10) : 0;
    const char* on = getenv("LORVENK_FAIL_FROM_THEN_ON");
    from_then_on = on != NULL && on[0] == '1';
    count_file = getenv("LORVENK_ALLOCATION_COUNT");
}

__attribute__((destructor)) static void write_count(void) {
    if (count_file == NULL) {
        return;
    }
    char text[32];
    const int len = snprintf(text, sizeof text, "%ld\n", (long)atomic_load(&made));
    const int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, text, (size_t)len) != len) {
            /* the test reads no count and fails */
        }
        close(fd);
    }
}

/* Counts one allocation; true when it is to fail. */
static int fails(void) {
    const long n = atomic_fetch_add(&made, 1) + 1;
    if (fail_at > 0 && (n == fail_at || (from_then_on && n > fail_at))) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

void* malloc(size_t size) {
    return fails() ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    return fails() ? NULL : __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    if (p != NULL && size == 0) {
        return __libc_realloc(p, size); /* a free */
    }
    return fails() ? NULL : __libc_realloc(p, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return fails() ? NULL : __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
    return fails() ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (fails()) {
        return ENOMEM;
    }
    void* p = __libc_memalign(alignment, size);
    if (p == NULL) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
