#pragma once

// Gives the memory the allocator keeps after freeing back to the system. glibc keeps
// freed small blocks for reuse, so a window or report that held hundreds of thousands of
// rows would otherwise leave the process at its peak size after it closed.
void releaseFreedMemory();
