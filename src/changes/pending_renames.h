#pragma once

// Notes in the log when Windows still has file renames queued for the next
// restart; nothing else depends on it.
void checkPendingRenames();
