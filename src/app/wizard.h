#pragma once

// Shows the wizard modally; returns when it has closed.
void RunWizard();
