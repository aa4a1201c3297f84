#pragma once

// Set by the cancel button of the cancellable progress window and tested by the
// loops it accompanies; cleared only when the next such window is created, so a
// loop that ends after the window is gone still sees it.
extern bool CancelRequested;
