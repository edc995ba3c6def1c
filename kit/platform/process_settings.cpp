// Settings that hold for the whole process, made as the kit starts.
#include <malloc.h>
#include <signal.h>

#include <cstring>

#include "gl_state.h"

// Mesa's software renderers (llvmpipe, softpipe) malloc and free blocks of a few hundred
// kilobytes around every draw and flush. With glibc's defaults each free at the top of the heap
// gave the pages back and the next draw faulted them in again, zeroed: about 16 brk calls and
// 590 page faults a race frame. Keeping up to 64 MB of free top and serving blocks up to 32 MB
// from the heap took the race bench from 4766 brk calls and 176k page faults over 300 frames to
// about 80 and 3.5k. A driver for a graphics card keeps its buffers in memory of its own, so
// there the heap keeps glibc's defaults.
void KeepFreedHeapForSoftwareGl() {
#if defined(__GLIBC__)
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer || (!std::strstr(renderer, "llvmpipe") && !std::strstr(renderer, "softpipe"))) return;
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

// Xlib writes a new connection's set-up at once; a server that accepts and then closes it (one
// that is resetting) turns that write into SIGPIPE, whose default ends the program without a
// word, before the kit can try again or say why. The game writes to no pipe whose reader's end
// should end it. A handler the program set itself is left alone.
void IgnoreBrokenPipes() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}
