#pragma once

// Program entry: everything main() does, kept in the library so that tests
// can drive it too.
int rondasMain(int argc, char* argv[]);
