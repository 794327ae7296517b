// Preloaded by the test environment (scripts/testenv) into the programs it runs under
// Wine. glibc gives back only the top of its heap, so what Wine's X11 and OpenGL code
// frees below a block still in use stays resident; Windows' heap decommits free blocks
// of a page or more once 64 KB are free. Here the free pages go back after every
// megabyte freed.
#include <malloc.h>
#include <stdatomic.h>
#include <stddef.h>

void __libc_free(void* block);

enum { trimEvery = 1 << 20 };

static atomic_size_t freedSinceTrim;

void free(void* block)
{
    if (!block) {
        return;
    }
    const size_t size = malloc_usable_size(block);
    __libc_free(block);
    if (atomic_fetch_add_explicit(&freedSinceTrim, size, memory_order_relaxed) + size >= trimEvery) {
        atomic_store_explicit(&freedSinceTrim, 0, memory_order_relaxed);
        malloc_trim(0);
    }
}
