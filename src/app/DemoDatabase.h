#pragma once

#include "DemoGenerator.h"

#include <QString>

// The embedded demo database, made the first time a client without configuration starts
// so that a fresh installation is usable at once. True when `file` is there (already, or
// made now); false when the user cancelled the progress window or it could not be made
// (the error box said why), and then nothing is left at `file`.
bool ensureDemoDatabase(const QString& file, const demo::Options& options = {});
