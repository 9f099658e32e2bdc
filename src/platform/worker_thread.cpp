#include "platform/worker_thread.h"
#include "platform/layer.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace mv::platform {

void prepare_worker_thread(const char* name) noexcept {
  ::pthread_setname_np(::pthread_self(), name);
  sigset_t blocked;
  sigfillset(&blocked);
  // What the thread raises itself. A fault blocked would not be kept away,
  // only end the process without its handlers (sanitizer reports); a write to
  // a reader that has gone away or past the size limit keeps its usual end.
  for (const int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT, SIGPIPE, SIGXFSZ})
    sigdelset(&blocked, own);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace mv::platform
