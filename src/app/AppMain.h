#pragma once

// Program entry: everything main() does, kept in the library so that tests
// can drive it too.
int rondasMain(int argc, char* argv[]);

// What the windowed program sets up once the application object exists: its name,
// Portuguese dates and numbers whatever LANG says, and Qt's own dialogs (file picker,
// calendar, buttons) in Portuguese when Qt's translations are installed. Returns how
// many of Qt's catalogues were installed (0 without them).
int setUpDesktopApplication();
