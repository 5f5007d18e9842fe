/*
 * Supplies the destructor body that every derived sink's destructor calls.
 */
#include "ProgressSink.h"

ProgressSink::~ProgressSink() = default;
