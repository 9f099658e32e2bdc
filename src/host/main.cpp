// The desktop app: one window showing the page, backed by the dispatcher.
#include "host/app_host.h"

int main() { return mv::host::run(); }
