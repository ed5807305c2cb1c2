/*
 * Reads the flag that makes start_detached_thread fail before creating a thread.
 */
#include "core/detached_thread.h"

#include "core/core_test_hooks.h"

bool detached_thread_start_fails() { return thread_starts_fail; }
