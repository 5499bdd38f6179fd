#pragma once

// Notes in the log when Windows still has file renames queued for the next
// restart; true then. Nothing else depends on it.
bool checkPendingRenames();
